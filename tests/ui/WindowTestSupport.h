/*
 * Helpers for the window tests. TestDb builds fixture tables on a connection of the program's
 * database layer, and Named fetches a control by object name or stops the run. ModelLines renders
 * the status log's model and ShownLines renders what the status box actually displays, both into
 * the same "*red:text|…" form, so a test can compare the two directly; WithoutTime masks the
 * varying total-time line first. ModelEntry and ViewProbe wrap a view's model so a test reads and
 * changes rows, ticks and cells through setData, the way a click or an edit would.
 */
#pragma once

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFragment>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "ScriptedPrompts.h"
#include "db/Database.h"
#include "export/StatusDisplay.h"
#include "support/TestConnection.h"
#include "ui/MainWindow.h"

namespace vorlanex::testing {

// A database of the test's own on a connection of the program's database layer.
class TestDb : public TestConnection {
public:
    using TestConnection::TestConnection;
    // An SQLite database file, created empty.
    static std::string SQLiteFile(const std::filesystem::path& path) {
        // Opening with trunc creates the file or empties an existing one; SQLite treats a
        // zero-byte file as a new, empty database.
        std::ofstream(path, std::ios::binary | std::ios::trunc).close();
        return "Provider=SQLite;Data Source=" + path.string();
    }
    // A table "name" with an integer key and a text column, holding rows 1 to n.
    void Numbered(const std::string& table, int rows) {
        Exec("DROP TABLE IF EXISTS " + table);
        Exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name VARCHAR(40))");
        // With no rows the table stays empty, because an INSERT with an empty VALUES list would
        // not be valid SQL.
        if (rows == 0)
            return;
        std::string values;
        for (int i = 1; i <= rows; ++i) {
            // Builds one multi-row INSERT. For rows = 3 the list is "(1, 'row 1'),(2, 'row 2'),(3,
            // 'row 3')"; only the first tuple lacks the leading comma.
            values += (values.empty() ? "(" : ",(") + std::to_string(i) + ", 'row " +
                      std::to_string(i) + "')";
        }
        Exec("INSERT INTO " + table + " VALUES " + values);
    }
    const std::string& ConnectionString() { return Connection().ConnectionString(); }
};

// qFatal aborts the whole test process when no child has that object name, so callers dereference
// the result without checking it.
template <typename T>
T* Named(QObject& window, const char* name) {
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no control named %s", name);
    return child;
}

// A line of the status log as text: runs joined by "|", "*" for bold and underlined, "red:" and
// "green:" for their colours.
inline QString RunText(const QString& text, QColor colour, bool bold) {
    // The bold marker comes before the colour, so bold red "Error" gives "*red:Error" and plain
    // black text gives just "Error".
    QString run = bold ? QStringLiteral("*") : QString();
    // Only these two exact RGB values add a prefix; every other colour, black included, adds
    // nothing.
    if (colour == QColor(255, 0, 0))
        run += QStringLiteral("red:");
    else if (colour == QColor(0, 128, 0))
        run += QStringLiteral("green:");
    return run + text;
}

inline QStringList ModelLines(const TStatusLog& log) {
    QStringList lines;
    for (const auto& line : log.Lines()) {
        QStringList runs;
        for (const auto& run : line.Runs) {
            // Maps the log's colours onto the same two QColor values that RunText recognises;
            // anything else becomes black and so gets no prefix.
            const QColor colour = run.Colour == StatusColour::Red     ? QColor(255, 0, 0)
                                  : run.Colour == StatusColour::Green ? QColor(0, 128, 0)
                                                                      : QColor(0, 0, 0);
            runs << RunText(QString::fromStdString(run.Text), colour, run.BoldUnderline);
        }
        lines << runs.join(QLatin1Char('|'));
    }
    return lines;
}

// What the status box shows, in the same form: read from its document's formats.
inline QStringList ShownLines(QTextEdit& box) {
    QStringList lines;
    // Each text block of the box's document is compared as one line of the log.
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        QStringList runs;
        QString text;
        QTextCharFormat last;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Adjacent fragments with an equal format are merged, so runs split where the format
            // changes rather than wherever the document happened to store fragments.
            if (!text.isEmpty() && format == last) {
                text += fragment.text();
                continue;
            }
            if (!text.isEmpty())
                runs << RunText(text, last.foreground().color(), last.fontUnderline());
            text = fragment.text();
            last = format;
        }
        // Flushes the block's final run; an empty block produces an empty line, just as a log line
        // with no runs does.
        if (!text.isEmpty())
            runs << RunText(text, last.foreground().color(), last.fontUnderline());
        lines << runs.join(QLatin1Char('|'));
    }
    return lines;
}

// The clock's reading made constant.
inline QStringList WithoutTime(QStringList lines) {
    for (QString& line : lines) {
        // The whole line is replaced, so anything after the prefix, such as the elapsed time, is
        // dropped.
        if (line.startsWith(QStringLiteral("-- Total Time: ")))
            line = QStringLiteral("-- Total Time: <time>");
    }
    return lines;
}

// An entry of the table list or a row of the field grid, read and changed through its view's
// model, as a click on a tick or an edit of a cell changes it.
class ModelEntry {
public:
    ModelEntry(QAbstractItemModel* model, int row) : m_model(model), m_row(row) {}
    // Returning this lets an entry be used with "->" as well as with ".".
    const ModelEntry* operator->() const { return this; }
    int row() const { return m_row; }
    QString text(int column = 0) const { return at(column).data(Qt::DisplayRole).toString(); }
    QIcon icon(int column) const { return at(column).data(Qt::DecorationRole).value<QIcon>(); }
    Qt::CheckState checkState(int column = 0) const {
        // A cell with no check-state data converts to 0, which is Qt::Unchecked.
        return static_cast<Qt::CheckState>(at(column).data(Qt::CheckStateRole).toInt());
    }
    void setCheckState(Qt::CheckState state) const { setCheckState(0, state); }
    void setCheckState(int column, Qt::CheckState state) const {
        // QVERIFY records a failure and returns from this function, so setData is skipped when the
        // cell is not checkable; the same holds for editing below.
        QVERIFY(m_model->flags(at(column)) & Qt::ItemIsUserCheckable);
        m_model->setData(at(column), state, Qt::CheckStateRole);
    }
    void setText(int column, const QString& text) const {
        QVERIFY(m_model->flags(at(column)) & Qt::ItemIsEditable);
        m_model->setData(at(column), text, Qt::EditRole);
    }
    // The flags of the row's cells together.
    Qt::ItemFlags flags() const {
        Qt::ItemFlags flags;
        // ORs the flags of every column, so a flag set on any cell of the row shows up here.
        for (int column = 0; column < m_model->columnCount(); ++column)
            flags |= m_model->flags(at(column));
        return flags;
    }
    QModelIndex at(int column) const { return m_model->index(m_row, column); }

private:
    QAbstractItemModel* m_model;
    int m_row;
};

// A list or grid view seen as its entries.
class ViewProbe {
public:
    explicit ViewProbe(QAbstractItemView* view) : m_view(view) {}
    const ViewProbe* operator->() const { return this; }
    QAbstractItemView* view() const { return m_view; }
    int count() const { return m_view->model()->rowCount(); }
    // These aliases answer to list-widget and tree-widget style names and simply forward to count
    // and item.
    int topLevelItemCount() const { return count(); }
    ModelEntry item(int row) const { return ModelEntry(m_view->model(), row); }
    ModelEntry topLevelItem(int row) const { return item(row); }
    std::optional<ModelEntry> currentItem() const {
        const QModelIndex current = m_view->currentIndex();
        // With no current index the result is empty, not an entry for row -1.
        if (!current.isValid())
            return std::nullopt;
        return ModelEntry(m_view->model(), current.row());
    }
    void setCurrentRow(int row) const { m_view->setCurrentIndex(m_view->model()->index(row, 0)); }
    void setCurrentItem(const ModelEntry& entry) const { setCurrentRow(entry.row()); }
    // Returns the first row whose column-0 display text matches exactly, or nothing.
    std::optional<ModelEntry> find(const QString& text) const {
        for (int row = 0; row < count(); ++row) {
            if (item(row).text() == text)
                return item(row);
        }
        return std::nullopt;
    }
    QRect visualItemRect(const ModelEntry& entry) const { return m_view->visualRect(entry.at(0)); }
    QWidget* viewport() const { return m_view->viewport(); }
    bool isEnabled() const { return m_view->isEnabled(); }

private:
    QAbstractItemView* m_view;
};

}  // namespace vorlanex::testing
