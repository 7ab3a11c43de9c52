#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

#include "model/LocaleFormats.h"

class QLabel;
class QTabWidget;
class QTableView;
class QTimer;

namespace vorlanex {

namespace db {
class IConnection;
}
class IPrompts;
class QueryTableModel;

inline constexpr const char* kErrorWhileDoingQuery = "Error while doing query";

// The rows of one table as they stand in the source and in the target, with each side's count.
class TFRM_TableView : public QDialog {
    Q_OBJECT
public:
    TFRM_TableView(db::IConnection& source, db::IConnection& target, std::string tableName,
                   IPrompts& prompts, LocaleFormats locale, QWidget* parent = nullptr);
    ~TFRM_TableView() override;

    // Loads both grids once; the timer runs it 250 ms after the window shows.
    void Timer1Timer();

    // The rows each side holds; nothing for a side not shown.
    std::optional<std::int64_t> SourceCount() const { return m_sourceCount; }
    std::optional<std::int64_t> TargetCount() const { return m_targetCount; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadGrid(db::IConnection& connection, QTableView& grid,
                  std::optional<std::int64_t>& count);
    void updateCounts();

    db::IConnection& m_source;
    db::IConnection& m_target;
    std::string m_tableName;
    IPrompts& m_prompts;
    LocaleFormats m_locale;
    QTabWidget* m_pages;
    QTableView* m_sourceGrid;
    QTableView* m_targetGrid;
    QLabel* m_tablePanel;
    QLabel* m_countPanel;
    QTimer* m_timer;
    std::optional<std::int64_t> m_sourceCount;
    std::optional<std::int64_t> m_targetCount;
};

// A count with the locale's thousands separator, without decimals.
std::string FormatCount(std::int64_t count, char thousandSeparator);

}  // namespace vorlanex
