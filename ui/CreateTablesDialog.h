#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "export/TargetCheck.h"

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorlanex {

// The tables the target lacks, as they would be created, before anything is: each table with
// its columns, the type the source declares and the one the target gets, which the user may
// change; the statement of the chosen table; and the indexes and foreign keys a run adds once
// its rows have arrived. A changed type becomes a type rule for that column.
class TFRM_CreateTables : public QDialog {
    Q_OBJECT
public:
    // Works the statements out again under the given rules of the user's, running none.
    using Planner = std::function<CheckReport(const std::vector<ColumnTypeRule>&)>;

    TFRM_CreateTables(Planner planner, bool keysFollow, QWidget* parent = nullptr);
    // One rule per column whose type the user changed: its source type, "Table.Column" and the
    // type typed in.
    std::vector<ColumnTypeRule> EditedRules() const;
    QTreeWidget* Columns() const noexcept { return m_columns; }
    QPlainTextEdit* Statement() const noexcept { return m_statement; }
    QPlainTextEdit* AfterRun() const noexcept { return m_afterRun; }

private:
    void showPlan(const CheckReport& plan);
    void typeEdited(QTreeWidgetItem* item, int column);
    void showStatement();

    Planner m_planner;
    bool m_keysFollow;
    // The type each column gets without the user's changes, by table and column.
    std::map<std::pair<std::string, std::string>, std::string> m_planned;
    std::map<std::string, std::string> m_statements;
    bool m_filling = false;
    QTreeWidget* m_columns;
    QPlainTextEdit* m_statement;
    QLabel* m_afterRunLabel;
    QPlainTextEdit* m_afterRun;
};

}  // namespace vorlanex
