/*
 * Shows a target-check report in a non-modal dialog. ShowReport refills a four-column grid with
 * created tables first, then findings, then tables a run adds later, and sets a totals line below
 * the grid. While filling, it counts missing-table findings, and that count decides whether the
 * Create Missing Tables button shows. Clicking the button only emits CreateMissingRequested for
 * the owner to act on. Each ShowReport call replaces the previous rows, then shows and raises the
 * dialog.
 */
#include "ui/CheckDialog.h"

#include <QBrush>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/GridCells.h"
#include "ui/Icons.h"

namespace vorlanex {

namespace {

// Appended to the totals line only when the report has no findings.
constexpr const char* kNothingFound =
    "The target takes the ticked tables as they stand: nothing was found that would fail.";

// Converts the std::string to a QString and wraps it in a read-only cell.
QTableWidgetItem* Cell(const std::string& text) {
    return ReadOnlyCell(QString::fromStdString(text));
}

}  // namespace

TFRM_Check::TFRM_Check(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FRM_Check"));
    setWindowTitle(tr("Check Target"));
    // Non-modal, so the main window stays usable while the report is open.
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(0, 4, this);
    m_grid->setObjectName(QStringLiteral("GRD_Findings"));
    m_grid->setHorizontalHeaderLabels({tr("Severity"), tr("Table"), tr("Column"), tr("Finding")});
    m_grid->verticalHeader()->hide();
    // Severity, Table and Column fit their contents, and Finding takes the remaining width,
    // wrapped.
    for (int column = 0; column < 3; ++column)
        m_grid->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_grid->setWordWrap(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_grid);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("LBL_CheckTotals"));
    m_totals->setWordWrap(true);
    layout->addWidget(m_totals);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_create = buttons->addButton(tr("Create Missing Tables..."), QDialogButtonBox::ActionRole);
    m_create->setObjectName(QStringLiteral("BTN_CreateMissing"));
    m_create->setToolTip(
        tr("Create the ticked tables the target lacks from the source catalog; "
           "existing tables are never altered"));
    // The button does no work itself; it only forwards the request through the signal.
    connect(m_create, &QPushButton::clicked, this, &TFRM_Check::CreateMissingRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(760, 340);
}

void TFRM_Check::ShowReport(const CheckReport& report) {
    // Drops the previous report's rows before the new ones are appended.
    m_grid->setRowCount(0);
    for (const CreatedTable& created : report.Created) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        QTableWidgetItem* severity = Cell("Created");
        severity->setIcon(icons::CheckTarget());
        severity->setForeground(QBrush(QColor(0, 128, 0)));
        m_grid->setItem(row, 0, severity);
        m_grid->setItem(row, 1, Cell(created.Table));
        // Filling the empty Column cell too gives every row an item in all four columns.
        m_grid->setItem(row, 2, Cell({}));
        m_grid->setItem(row, 3, Cell(created.Statement));
    }
    // Reset here, so the count and the button reflect only this report.
    m_missingTables = 0;
    for (const CheckFinding& finding : report.Findings) {
        // Only findings of kind kMissingTable count, whatever their severity. Two such findings
        // give 2 and show the button; none hides it.
        m_missingTables += finding.Kind == kMissingTable ? 1 : 0;
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        const bool problem = finding.Severity == FindingSeverity::Problem;
        // Any severity other than Problem is shown as Warning.
        QTableWidgetItem* severity = Cell(problem ? "Problem" : "Warning");
        severity->setIcon(icons::Finding(problem));
        severity->setForeground(QBrush(problem ? QColor(Qt::red) : QColor(176, 96, 0)));
        m_grid->setItem(row, 0, severity);
        m_grid->setItem(row, 1, Cell(finding.Table));
        m_grid->setItem(row, 2, Cell(finding.Column));
        m_grid->setItem(row, 3, Cell(finding.Message));
    }
    // What a run adds once its rows have arrived, below the findings.
    for (const CreatedTable& later : report.AfterRun) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        QTableWidgetItem* severity = Cell("After run");
        severity->setForeground(QBrush(QColor(0, 64, 160)));
        severity->setToolTip(tr("Added by a run into the database once its rows have arrived"));
        m_grid->setItem(row, 0, severity);
        m_grid->setItem(row, 1, Cell(later.Table));
        m_grid->setItem(row, 2, Cell({}));
        m_grid->setItem(row, 3, Cell(later.Statement));
    }
    m_create->setVisible(m_missingTables > 0);
    QString totals = QString::fromStdString(CheckTotalsLine(report));
    // The nothing-found sentence is added whenever Findings is empty, even if Created or AfterRun
    // filled rows.
    if (report.Findings.empty())
        totals += QStringLiteral(". ") + tr(kNothingFound);
    m_totals->setText(totals);
    show();
    // Wrapped findings take the height of the width the shown grid gives them.
    m_grid->resizeRowsToContents();
    // Brings the dialog to the front when a later report arrives while it sits behind the window.
    raise();
}

}  // namespace vorlanex
