#pragma once

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFragment>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ScriptedPrompts.h"
#include "db/Database.h"
#include "export/StatusDisplay.h"
#include "ui/MainWindow.h"

namespace vorlanex::testing {

// A database of the test's own on a connection of the program's database layer.
class TestDb {
public:
    explicit TestDb(std::string connectionString) : m_connection(db::CreateConnection()) {
        m_connection->SetConnectionString(std::move(connectionString));
        m_connection->Open();
    }
    // An SQLite database file, created empty.
    static std::string SQLiteFile(const std::filesystem::path& path) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).close();
        return "Provider=SQLite;Data Source=" + path.string();
    }
    void Exec(const std::string& sql) {
        auto query = m_connection->CreateQuery();
        query->SetSQL(sql);
        query->ExecSQL();
    }
    std::string Scalar(const std::string& sql) {
        auto query = m_connection->CreateQuery();
        query->SetSQL(sql);
        query->Open();
        return query->Eof() ? std::string("<none>") : std::string(query->AsText(0));
    }
    // A table "name" with an integer key and a text column, holding rows 1 to n.
    void Numbered(const std::string& table, int rows) {
        Exec("DROP TABLE IF EXISTS " + table);
        Exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name VARCHAR(40))");
        if (rows == 0)
            return;
        std::string values;
        for (int i = 1; i <= rows; ++i) {
            values += (values.empty() ? "(" : ",(") + std::to_string(i) + ", 'row " +
                      std::to_string(i) + "')";
        }
        Exec("INSERT INTO " + table + " VALUES " + values);
    }
    const std::string& ConnectionString() const { return m_connection->ConnectionString(); }

private:
    std::unique_ptr<db::IConnection> m_connection;
};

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
    QString run = bold ? QStringLiteral("*") : QString();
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
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        QStringList runs;
        QString text;
        QTextCharFormat last;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!text.isEmpty() && format == last) {
                text += fragment.text();
                continue;
            }
            if (!text.isEmpty())
                runs << RunText(text, last.foreground().color(), last.fontUnderline());
            text = fragment.text();
            last = format;
        }
        if (!text.isEmpty())
            runs << RunText(text, last.foreground().color(), last.fontUnderline());
        lines << runs.join(QLatin1Char('|'));
    }
    return lines;
}

// The clock's reading made constant.
inline QStringList WithoutTime(QStringList lines) {
    for (QString& line : lines) {
        if (line.startsWith(QStringLiteral("-- Total Time: ")))
            line = QStringLiteral("-- Total Time: <time>");
    }
    return lines;
}

}  // namespace vorlanex::testing
