/*
 * Shows one table's rows from the source and the target side by side on two tabs, with both row
 * counts in the status bar. Showing the dialog starts a 250 ms single-shot timer whose handler
 * loads each connected side through loadGrid: a SELECT * opened into a QueryTableModel that
 * fetches more rows as the grid scrolls, then a COUNT(*) for the side's count, after which
 * updateCounts rewrites the panels. FormatCount groups the digits of those counts.
 */
#include "ui/TableView.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "db/Database.h"
#include "db/EngineDetection.h"
#include "export/SqlText.h"
#include "ui/Prompts.h"
#include "ui/QueryTableModel.h"
#include "ui/Scopes.h"

namespace vorlanex {

namespace {

QTableView* makeGrid(QWidget* parent, const char* name) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(false);
    grid->setAlternatingRowColors(true);
    grid->setWordWrap(false);
    grid->horizontalHeader()->setSectionsMovable(false);
    // Rows keep one fixed height, the font's line plus 6 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return grid;
}

}  // namespace

std::string FormatCount(std::int64_t count, char thousandSeparator) {
    const std::string digits = std::to_string(count < 0 ? -count : count);
    std::string text = count < 0 ? "-" : "";
    // Digits are grouped from the right: a separator goes before each digit with a multiple of
    // three digits after it, so 1234567 with ',' gives "1,234,567" and -1234 gives "-1,234"; a
    // '\0' separator leaves the digits ungrouped.
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && thousandSeparator != '\0')
            text += thousandSeparator;
        text += digits[i];
    }
    return text;
}

TFRM_TableView::TFRM_TableView(db::IConnection& source, db::IConnection& target,
                               std::string tableName, IPrompts& prompts, LocaleFormats locale,
                               QWidget* parent)
    : QDialog(parent),
      m_source(source),
      m_target(target),
      m_tableName(std::move(tableName)),
      m_prompts(prompts),
      m_locale(std::move(locale)) {
    setObjectName(QStringLiteral("TFRM_TableView"));
    setWindowTitle(QStringLiteral("Table View"));
    resize(945, 601);
    setSizeGripEnabled(true);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PC_TableView"));
    m_sourceGrid = makeGrid(m_pages, "GRD_Source");
    m_targetGrid = makeGrid(m_pages, "GRD_Target");
    m_pages->addTab(m_sourceGrid, QStringLiteral("Source View"));
    m_pages->addTab(m_targetGrid, QStringLiteral("Target View"));

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("SB_TableView"));
    bar->setSizeGripEnabled(false);
    m_tablePanel = new QLabel(bar);
    m_tablePanel->setObjectName(QStringLiteral("SB_TableViewPanel0"));
    m_tablePanel->setMinimumWidth(300);
    m_countPanel = new QLabel(bar);
    m_countPanel->setObjectName(QStringLiteral("SB_TableViewPanel1"));
    bar->addWidget(m_tablePanel);
    bar->addWidget(m_countPanel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(m_pages, 1);
    layout->addWidget(bar);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(250);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TFRM_TableView::Timer1Timer);
}

TFRM_TableView::~TFRM_TableView() = default;

// Each show starts the timer again, so showing the dialog again reloads both grids.
void TFRM_TableView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window paints first; the load follows.
    m_timer->start();
}

void TFRM_TableView::Timer1Timer() {
    // Stopping first means a direct call while the timer is pending loads only once.
    m_timer->stop();
    const BusyCursor busy;
    // A side without a connection keeps an empty grid and no count, which the panel shows as 0.
    if (m_source.Connected())
        loadGrid(m_source, *m_sourceGrid, m_sourceCount);
    if (m_target.Connected())
        loadGrid(m_target, *m_targetGrid, m_targetCount);
}

void TFRM_TableView::loadGrid(db::IConnection& connection, QTableView& grid,
                              std::optional<std::int64_t>& count) {
    // The name as each side's statements need it: "Order Details", a table named select.
    const std::string table =
        QuoteName(m_tableName, GetConnectionEngine(connection.ConnectionString()));
    auto query = connection.CreateQuery();
    query->SetSQL("SELECT * FROM " + table);
    query->Prepare();
    // Only Open is guarded: on a DatabaseAccessError the message is shown and this side keeps its
    // grid and count unchanged.
    try {
        query->Open();
    } catch (const db::DatabaseAccessError& error) {
        // What the driver said, after the program's own words.
        m_prompts.ShowMessage(this,
                              QString::fromLatin1(kErrorWhileDoingQuery) + QStringLiteral(": ") +
                                  QString::fromStdString(error.what()),
                              MessageKind::Error);
        return;
    }
    // The grid is the model's Qt parent and deletes it.
    auto* model = new QueryTableModel(std::move(query), &grid);
    // A side that fails while scrolling keeps what it showed and says why, once.
    connect(model, &QueryTableModel::fetchFailed, this, [this](const QString& message) {
        m_prompts.ShowMessage(
            this, QString::fromLatin1(kErrorWhileDoingQuery) + QStringLiteral(": ") + message,
            MessageKind::Error);
    });
    // The first rows show at once; the rest follow as the grid scrolls to them.
    model->fetchMore({});
    grid.setModel(model);
    // Columns are sized to the first fetched rows only; later rows do not widen them.
    grid.resizeColumnsToContents();

    // The count is the table's, not the rows read into the grid so far.
    count.reset();
    // Any DatabaseError from the count, or an empty result, leaves count empty for the fallback
    // below.
    try {
        auto counter = connection.CreateQuery();
        counter->SetSQL("SELECT COUNT(*) FROM " + table);
        counter->Open();
        if (!counter->Eof())
            count = counter->AsInteger(0);
    } catch (const db::DatabaseError&) {
        count.reset();
    }
    // The fallback is the rows fetched into the grid so far, which can be fewer than the table
    // holds.
    if (!count)
        count = model->rowCount();
    updateCounts();
}

// Both panels are rewritten each time, using whatever count each side has at that point.
void TFRM_TableView::updateCounts() {
    m_tablePanel->setText(QStringLiteral("Table: ") + QString::fromStdString(m_tableName));
    const char separator = m_locale.ThousandSeparator;
    m_countPanel->setText(
        QStringLiteral("Source/Target Record Count: ") +
        QString::fromStdString(FormatCount(m_sourceCount.value_or(0), separator)) +
        QStringLiteral(" / ") +
        QString::fromStdString(FormatCount(m_targetCount.value_or(0), separator)));
}

}  // namespace vorlanex
