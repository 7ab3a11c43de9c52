/*
 * The dialog asks the planner once with no rules, keeps each column's planned target type in
 * m_planned and shows the plan as a tree: bold table rows that cannot be edited, each with
 * editable column rows below it. Editing a target type runs typeEdited, which collects EditedRules
 * and asks the planner again. showPlan then rebuilds the tree from the answer and keeps the same
 * table chosen. While showPlan refills the tree, m_filling is set so the itemChanged signals it
 * fires start no new plan. showStatement shows the current table's statement from m_statements,
 * and the lower pane lists the statements added after a run.
 */
#include "ui/CreateTablesDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vorlanex {

namespace {

// Column indexes of m_columns, in the order of its header labels.
enum TreeColumn { NameColumn, SourceTypeColumn, TargetTypeColumn };

constexpr const char* kHint =
    "Double-click a target type to change it. A changed type is kept in the template as a type "
    "rule for its column.";
constexpr const char* kAfterRun = "Added once the rows of a run have arrived:";
constexpr const char* kNoKeys =
    "Indexes and foreign keys are not added: tick \"Add indexes and keys\" in Options to have "
    "a run add them.";
constexpr const char* kNothingAfterRun = "Nothing: the target has every index and foreign key.";

// Trimmed, so blanks typed around a type do not make it differ from the planned one, and table and
// column names match the keys of m_planned and m_statements.
std::string text(const QTreeWidgetItem* item, int column) {
    return item->text(column).trimmed().toStdString();
}

// A read-only text view in the system's fixed-width font, used for both statement panes.
QPlainTextEdit* statementView(QWidget* parent, const char* name) {
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setReadOnly(true);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return view;
}

}  // namespace

TFRM_CreateTables::TFRM_CreateTables(Planner planner, bool keysFollow, QWidget* parent)
    : QDialog(parent), m_planner(std::move(planner)), m_keysFollow(keysFollow) {
    setObjectName(QStringLiteral("FRM_CreateTables"));
    setWindowTitle(tr("Create Missing Tables"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(tr(kHint), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_columns = new QTreeWidget(splitter);
    m_columns->setObjectName(QStringLiteral("TRV_CreateColumns"));
    m_columns->setHeaderLabels({tr("Table / Column"), tr("Source type"), tr("Target type")});
    m_columns->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // These triggers open an editor only on items that carry ItemIsEditable, which showPlan gives
    // to column rows and not to table rows.
    m_columns->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    m_columns->setAccessibleName(tr("Columns of the tables to create"));

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* statementLabel = new QLabel(tr("Statement of the chosen table:"), right);
    m_statement = statementView(right, "TXT_CreateStatement");
    m_statement->setAccessibleName(statementLabel->text());
    statementLabel->setBuddy(m_statement);
    m_afterRunLabel = new QLabel(right);
    m_afterRunLabel->setWordWrap(true);
    m_afterRun = statementView(right, "TXT_AfterRun");
    m_afterRun->setAccessibleName(tr(kAfterRun));
    m_afterRunLabel->setBuddy(m_afterRun);
    rightLayout->addWidget(statementLabel);
    rightLayout->addWidget(m_statement, 1);
    rightLayout->addWidget(m_afterRunLabel);
    rightLayout->addWidget(m_afterRun, 1);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* create = buttons->addButton(tr("Create"), QDialogButtonBox::AcceptRole);
    create->setObjectName(QStringLiteral("BTN_Create"));
    create->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_columns, &QTreeWidget::itemChanged, this, &TFRM_CreateTables::typeEdited);
    // The lambda drops the signal's arguments; showStatement reads the current item itself.
    connect(m_columns, &QTreeWidget::currentItemChanged, this, [this] { showStatement(); });
    // An empty rule list gives the plan with no changes of the user's. Only the constructor fills
    // m_planned, so EditedRules compares each type with this first plan and not with the plan
    // shown last.
    const CheckReport plan = m_planner({});
    for (const CreatedTable& table : plan.Created) {
        for (const PlannedColumn& column : table.Columns)
            m_planned[{table.Table, column.Column}] = column.TargetType;
    }
    showPlan(plan);
    resize(980, 520);
}

// Walks every column row under every table row. A row whose trimmed target type is empty is
// skipped, and so is a row whose type equals its entry in m_planned. A row with no entry in
// m_planned gives a rule whenever its type is not empty. For example, a column "id" of table
// "orders" with source type "int" and planned "INTEGER", retyped as "BIGINT", gives the rule
// {"int", "orders.id", "BIGINT"}.
std::vector<ColumnTypeRule> TFRM_CreateTables::EditedRules() const {
    std::vector<ColumnTypeRule> rules;
    for (int t = 0; t < m_columns->topLevelItemCount(); ++t) {
        const QTreeWidgetItem* table = m_columns->topLevelItem(t);
        for (int c = 0; c < table->childCount(); ++c) {
            const QTreeWidgetItem* column = table->child(c);
            const std::string type = text(column, TargetTypeColumn);
            const auto planned =
                m_planned.find({text(table, NameColumn), text(column, NameColumn)});
            if (type.empty() || (planned != m_planned.end() && planned->second == type))
                continue;
            rules.push_back({text(column, SourceTypeColumn),
                             text(table, NameColumn) + "." + text(column, NameColumn), type});
        }
    }
    return rules;
}

// m_filling stays set from here until the tree and panes are rebuilt, because setFlags and similar
// calls on the new items emit itemChanged, and typeEdited would otherwise plan again from inside
// this rebuild.
void TFRM_CreateTables::showPlan(const CheckReport& plan) {
    m_filling = true;
    // The chosen table's name is read before clear() deletes the items, since the pointer is not
    // valid after that.
    const QTreeWidgetItem* current = m_columns->currentItem();
    const QString currentTable =
        current ? (current->parent() ? current->parent() : current)->text(NameColumn) : QString();
    m_columns->clear();
    m_statements.clear();
    QTreeWidgetItem* select = nullptr;
    for (const CreatedTable& created : plan.Created) {
        auto* table = new QTreeWidgetItem(m_columns, {QString::fromStdString(created.Table)});
        QFont bold = table->font(NameColumn);
        bold.setBold(true);
        table->setFont(NameColumn, bold);
        table->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        for (const PlannedColumn& column : created.Columns) {
            auto* item = new QTreeWidgetItem(table, {QString::fromStdString(column.Column),
                                                     QString::fromStdString(column.SourceType),
                                                     QString::fromStdString(column.TargetType)});
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            item->setToolTip(TargetTypeColumn, tr("Double-click to change the type"));
        }
        table->setExpanded(true);
        m_statements[created.Table] = created.Statement;
        // The first table is chosen unless a later one has the same name as the table chosen
        // before. If the plan has no tables, select stays null and the statement pane is cleared.
        if (!select || table->text(NameColumn) == currentTable)
            select = table;
    }
    m_columns->setCurrentItem(select);
    // When keys do not follow, the label explains why and the pane below it is hidden.
    m_afterRunLabel->setText(tr(m_keysFollow ? kAfterRun : kNoKeys));
    m_afterRun->setVisible(m_keysFollow);
    QString later;
    // Each statement ends with ";\n"; an empty list shows kNothingAfterRun instead.
    for (const CreatedTable& added : plan.AfterRun)
        later += QString::fromStdString(added.Statement) + QStringLiteral(";\n");
    m_afterRun->setPlainText(later.isEmpty() ? tr(kNothingAfterRun) : later);
    m_filling = false;
    // Called directly so the statement pane matches the new m_statements even when no
    // currentItemChanged signal reaches it.
    showStatement();
}

void TFRM_CreateTables::typeEdited(QTreeWidgetItem* item, int column) {
    // Changes made while filling, changes in other columns and changes on table rows (which have
    // no parent) start no new plan.
    if (m_filling || column != TargetTypeColumn || !item->parent())
        return;
    // The statements as Create would run them, the changed type in its place.
    showPlan(m_planner(EditedRules()));
}

// For a column row, the statement shown is its parent table's. An unknown table name gives an
// empty pane. A ";" is appended to the statement.
void TFRM_CreateTables::showStatement() {
    const QTreeWidgetItem* current = m_columns->currentItem();
    if (!current) {
        m_statement->clear();
        return;
    }
    const QTreeWidgetItem* table = current->parent() ? current->parent() : current;
    const auto found = m_statements.find(text(table, NameColumn));
    m_statement->setPlainText(found == m_statements.end()
                                  ? QString()
                                  : QString::fromStdString(found->second) + QStringLiteral(";"));
}

}  // namespace vorlanex
