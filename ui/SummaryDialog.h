#pragma once

#include <QDialog>

#include "export/RunSummary.h"

class QLabel;
class QTableWidget;

namespace vorlanex {

// The last run table by table, beside the window: what was read, what the target took and
// what it refused. It stays open until dismissed and shows each new run in turn.
class TFRM_Summary : public QDialog {
    Q_OBJECT
public:
    explicit TFRM_Summary(QWidget* parent = nullptr);
    void ShowSummary(const RunSummary& summary);
    QTableWidget* Grid() const noexcept { return m_grid; }

private:
    QTableWidget* m_grid;
    QLabel* m_totals;
};

}  // namespace vorlanex
