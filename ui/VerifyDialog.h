#pragma once

#include <QDialog>
#include <vector>

#include "export/Verify.h"

class QLabel;
class QTableWidget;

namespace vorlanex {

// What verifying the copy found, a row per table: equal in green, differing in red with the
// rows missing, only in the target and differing. It stays beside the window until dismissed.
class TFRM_Verify : public QDialog {
    Q_OBJECT
public:
    explicit TFRM_Verify(QWidget* parent = nullptr);
    void ShowVerdicts(const std::vector<TableVerdict>& verdicts);
    QTableWidget* Grid() const noexcept { return m_grid; }

private:
    QTableWidget* m_grid;
    QLabel* m_totals;
};

}  // namespace vorlanex
