/*
 * Fills a non-modal dialog with one grid row per table of a run summary and a totals line beneath
 * it. The constructor lays out the nine read-only columns once; ShowSummary clears and refills
 * them on each call, hides the three existing-row columns when no table reports them, and brings
 * the dialog forward.
 */
#include "ui/SummaryDialog.h"

#include <QBrush>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/GridCells.h"

namespace vorlanex {

namespace {

// A count the run did not report shows as a dash rather than 0.
QString Count(const std::optional<std::int64_t>& value) {
    return value ? QLocale().toString(static_cast<qlonglong>(*value)) : QStringLiteral("-");
}

}  // namespace

TFRM_Summary::TFRM_Summary(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FRM_Summary"));
    setWindowTitle(tr("Run Summary"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // Inserted, Updated and Kept show where rows whose key the target held were kept or
    // updated.
    m_grid = new QTableWidget(0, 9, this);
    m_grid->setObjectName(QStringLiteral("GRD_Summary"));
    m_grid->setHorizontalHeaderLabels({tr("Table"), tr("Rows Read"), tr("Statements"), tr("Failed"),
                                       tr("Target Rows"), tr("Inserted"), tr("Updated"),
                                       tr("Kept"), tr("Seconds")});
    m_grid->verticalHeader()->hide();
    // The table name takes the spare width; the number columns fit their contents.
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 9; ++column)
        m_grid->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_grid);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("LBL_Totals"));
    layout->addWidget(m_totals);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(620, 300);
}

void TFRM_Summary::ShowSummary(const RunSummary& summary) {
    // Rows of the previous run are dropped first, so each call shows only the given summary.
    m_grid->setRowCount(0);
    std::int64_t rowsRead = 0;
    std::optional<std::int64_t> failed;
    bool existing = false;
    for (const TableSummary& table : summary.Tables) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        m_grid->setItem(row, 0, ReadOnlyCell(QString::fromStdString(table.Table), false));
        m_grid->setItem(row, 1, ReadOnlyCell(Count(table.RowsRead), true));
        m_grid->setItem(row, 2, ReadOnlyCell(Count(table.Statements), true));
        QTableWidgetItem* failedCell = ReadOnlyCell(Count(table.Failed), true);
        if (table.Failed.value_or(0) > 0)
            failedCell->setForeground(QBrush(Qt::red));
        m_grid->setItem(row, 3, failedCell);
        m_grid->setItem(row, 4, ReadOnlyCell(Count(table.TargetRows), true));
        m_grid->setItem(row, 5, ReadOnlyCell(Count(table.Inserted), true));
        m_grid->setItem(row, 6, ReadOnlyCell(Count(table.Updated), true));
        m_grid->setItem(row, 7, ReadOnlyCell(Count(table.Kept), true));
        m_grid->setItem(row, 8, ReadOnlyCell(QLocale().toString(table.Seconds, 'f', 2), true));
        // Tests whether the optionals hold a value, not whether they are nonzero: a table
        // reporting 0 kept rows still shows columns 5 to 7.
        existing = existing || table.Inserted || table.Updated || table.Kept;
        rowsRead += table.RowsRead;
        AddCount(failed, table.Failed);
    }
    for (int column = 5; column <= 7; ++column)
        m_grid->setColumnHidden(column, !existing);
    // A run of zero or negative seconds shows 0 rows/s instead of dividing; 12000 rows in 4 s
    // shows 3000 rows/s, grouped by the locale.
    const double rate = summary.Seconds > 0 ? static_cast<double>(rowsRead) / summary.Seconds : 0;
    // The failure clause is appended only when failed holds a value after the AddCount calls.
    m_totals->setText(
        tr("%1 rows read in %2 s (%3 rows/s)%4")
            .arg(QLocale().toString(static_cast<qlonglong>(rowsRead)),
                 QLocale().toString(summary.Seconds, 'f', 2), QLocale().toString(rate, 'f', 0),
                 failed ? tr("; %1 statement(s) failed")
                              .arg(QLocale().toString(static_cast<qlonglong>(*failed)))
                        : QString()));
    // show and raise bring an already open dialog to the front with the new run.
    show();
    raise();
}

}  // namespace vorlanex
