#pragma once

#include <QDialog>

#include "export/TargetCheck.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace vorlanex {

// What the target lacks or refuses for the ticked tables, told before an export: one row per
// finding, problems in red and warnings in amber. It stays beside the window until dismissed.
class TFRM_Check : public QDialog {
    Q_OBJECT
public:
    explicit TFRM_Check(QWidget* parent = nullptr);
    void ShowReport(const CheckReport& report);
    QTableWidget* Grid() const noexcept { return m_grid; }
    QLabel* Totals() const noexcept { return m_totals; }
    // The ticked tables the last report found missing in the target.
    int MissingTables() const noexcept { return m_missingTables; }

signals:
    // The user asks for the tables the target lacks to be created.
    void CreateMissingRequested();

private:
    QPushButton* m_create;
    int m_missingTables = 0;
    QTableWidget* m_grid;
    QLabel* m_totals;
};

}  // namespace vorlanex
