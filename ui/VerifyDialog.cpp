/*
 * Lists the verdicts of a target check in a non-modal dialog, one read-only row per table,
 * coloured green when the table is equal and red otherwise, with a count of equal tables below.
 * The constructor builds the three-column grid once; ShowVerdicts empties and refills it on each
 * call.
 */
#include "ui/VerifyDialog.h"

#include <QBrush>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/GridCells.h"

namespace vorlanex {

namespace {

QTableWidgetItem* cell(const std::string& text) {
    return ReadOnlyCell(QString::fromStdString(text));
}

}  // namespace

TFRM_Verify::TFRM_Verify(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FRM_Verify"));
    setWindowTitle(tr("Verify Target"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("GRD_Verdicts"));
    m_grid->setHorizontalHeaderLabels({tr("Table"), tr("Result"), tr("Rows that differ")});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Word wrap lets the details column hold several lines per row.
    m_grid->setWordWrap(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_grid);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("LBL_VerifyTotals"));
    layout->addWidget(m_totals);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(760, 340);
}

void TFRM_Verify::ShowVerdicts(const std::vector<TableVerdict>& verdicts) {
    m_grid->setRowCount(0);
    int equal = 0;
    for (const TableVerdict& verdict : verdicts) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        const std::vector<std::string> lines = VerdictLines(verdict);
        std::string details;
        // The first verdict line is left out and the first two characters of each other line are
        // cut off; what remains is joined with line breaks.
        for (size_t i = 1; i < lines.size(); ++i)
            details += (details.empty() ? "" : "\n") + lines[i].substr(2);
        // An error replaces those details entirely.
        if (!verdict.Error.empty())
            details = verdict.Error;
        const QColor colour = verdict.Equal() ? QColor(0, 128, 0) : QColor(Qt::red);
        // An equal table names its source row count, as in "equal (120 rows)"; any other gets
        // VerdictWords.
        const std::string result = verdict.Equal()
                                       ? "equal (" + std::to_string(verdict.SourceRows) + " rows)"
                                       : VerdictWords(verdict);
        const std::string texts[] = {verdict.Table, result, details};
        for (int column = 0; column < 3; ++column) {
            QTableWidgetItem* item = cell(texts[column]);
            // The colour goes on all three cells of the row.
            item->setForeground(QBrush(colour));
            m_grid->setItem(row, column, item);
        }
        equal += verdict.Equal() ? 1 : 0;
    }
    m_totals->setText(tr("%1 of %2 tables equal").arg(equal).arg(verdicts.size()));
    show();
    // Row heights are measured after show, when the stretched details column has its laid-out
    // width.
    m_grid->resizeRowsToContents();
    raise();
}

}  // namespace vorlanex
