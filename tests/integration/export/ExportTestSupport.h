/*
 * Helpers for the export integration tests. Dialect spells the SQL that differs per engine, and
 * TestDatabase opens either a fresh SQLite file or the test server's database with that dialect
 * attached. TestHost stands in for the window: it does nothing when settings are collected, runs a
 * hook at each event point and records running changes. RunFixture owns the schema, connection
 * info and options, and builds a new status display and TExportRun on each Export call, so Status
 * and Run always refer to the latest run. Tests then inspect LogLines, files read with ReadFile,
 * or pieces cut out by PiecesBetween. LoadWithNativeClient feeds scripts to sqlite3, psql or
 * mariadb, taking server credentials from environment variables.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"
#include "db/EngineDetection.h"
#include "export/ExportRun.h"
#include "export/TargetCheck.h"
#include "model/ConnectionString.h"
#include "model/SchemaModel.h"
#include "support/TestConnection.h"
#include "support/TestServers.h"

namespace vorlanex::testing {

// The SQL spellings that differ between the engines the tests create tables in.
struct Dialect {
    // Every method branches on this; SQLite takes whichever branch is left for engines that are
    // neither PostgreSQL nor MariaDB.
    Engine Kind;
    std::string Quote(const std::string& name) const {
        // The name is wrapped as it is, so order lines becomes "order lines", or `order lines` on
        // MariaDB.
        return Kind == Engine::MariaDB ? "`" + name + "`" : "\"" + name + "\"";
    }
    std::string DoubleType() const {
        return Kind == Engine::PostgreSQL ? "DOUBLE PRECISION" : "DOUBLE";
    }
    std::string TimestampType() const { return Kind == Engine::MariaDB ? "DATETIME" : "TIMESTAMP"; }
    std::string BlobType() const {
        // SQLite gets BLOB, PostgreSQL BYTEA, MariaDB LONGBLOB.
        return Kind == Engine::PostgreSQL ? "BYTEA" : Kind == Engine::MariaDB ? "LONGBLOB" : "BLOB";
    }
    std::string TextType() const { return Kind == Engine::MariaDB ? "LONGTEXT" : "TEXT"; }
    std::string Bool(bool value) const {
        // PostgreSQL needs real boolean literals; the others store booleans as the integers 1 and
        // 0.
        if (Kind == Engine::PostgreSQL)
            return value ? "TRUE" : "FALSE";
        return value ? "1" : "0";
    }
    std::string Blob(const std::string& hex) const {
        // The hex digits come without a prefix: "ff" becomes '\xff'::bytea on PostgreSQL and X'ff'
        // elsewhere.
        return Kind == Engine::PostgreSQL ? "'\\x" + hex + "'::bytea" : "X'" + hex + "'";
    }
    // A string literal; MariaDB reads backslashes as escapes.
    std::string Text(const std::string& text) const {
        std::string out = "'";
        for (char c : text) {
            // Quotes are doubled on every engine, so O'Brien becomes 'O''Brien'; only MariaDB also
            // doubles backslashes, so a\b becomes 'a\\b'.
            if (c == '\'')
                out += "''";
            else if (c == '\\' && Kind == Engine::MariaDB)
                out += "\\\\";
            else
                out += c;
        }
        return out + "'";
    }
    std::string YearOf(const std::string& column) const {
        switch (Kind) {
            case Engine::SQLite:
                return "CAST(strftime('%Y', " + column + ") AS INTEGER)";
            case Engine::PostgreSQL:
                return "CAST(EXTRACT(YEAR FROM " + column + ") AS INTEGER)";
            case Engine::MariaDB:
                return "YEAR(" + column + ")";
        }
        // Reached only for a Kind outside the three enumerators; the column then comes back
        // unchanged.
        return column;
    }
};

// One database of a test: a fresh SQLite file, or the test server's database.
class TestDatabase : public TestConnection {
public:
    // The base class is built first, so the SQLite file exists before TestConnection connects; the
    // second ConnectionStringFor call finds it and returns the same string.
    TestDatabase(Engine kind, const std::filesystem::path& folder, const std::string& tag)
        : TestConnection(ConnectionStringFor(kind, folder, tag)),
          m_dialect{kind},
          m_connectionString(ConnectionStringFor(kind, folder, tag)) {
        // m_sqliteFile stays empty for server engines, so SQLiteFile() is meaningful only on
        // SQLite.
        if (kind == Engine::SQLite)
            m_sqliteFile = folder / (tag + ".sqlite");
    }

    const Dialect& SQL() const { return m_dialect; }
    Engine Kind() const { return m_dialect.Kind; }
    const std::string& ConnectionString() const { return m_connectionString; }
    const std::filesystem::path& SQLiteFile() const { return m_sqliteFile; }

    // CreateNumbered calls this on fresh files where the table does not exist yet, so the drop
    // goes through ExecQuietly instead of Exec.
    void DropTable(const std::string& name) { ExecQuietly("DROP TABLE " + m_dialect.Quote(name)); }

private:
    // A fresh SQLite file (the layer never creates a missing one), or the test server.
    static std::string ConnectionStringFor(Engine kind, const std::filesystem::path& folder,
                                           const std::string& tag) {
        if (kind != Engine::SQLite)
            return ServerConnectionString(kind);
        const std::filesystem::path file = folder / (tag + ".sqlite");
        // The file is created empty because the database layer will not create a missing SQLite
        // file.
        if (!std::filesystem::exists(file))
            std::ofstream(file).close();
        return "Provider=SQLite;Data Source=" + file.string();
    }

    Dialect m_dialect;
    std::filesystem::path m_sqliteFile;
    std::string m_connectionString;
};

// The host of a run in a test: no controls to collect, and a hook at every event point.
class TestHost : public IRunHost {
public:
    // Tests fill Info and Misc directly, so there are no controls to collect.
    void CollectSettings(TConnInfo&, MiscOptions&) override {}
    std::string TemplateFilePath() const override { return TemplatePath; }
    void ProcessPendingEvents() override {
        ++Events;
        // Tests cancel runs or sample the status log from this hook, since it fires at each point
        // where the run yields to events.
        if (OnEvents)
            OnEvents();
    }
    // Appended in order, so a normal run leaves {true, false}.
    void RunningChanged(bool running) override { RunningStates.push_back(running); }

    std::string TemplatePath;
    int Events = 0;
    std::function<void()> OnEvents;
    std::vector<bool> RunningStates;
};

// Everything one export run needs, owned in one place.
struct RunFixture {
    RunFixture(db::IConnection& source, db::IConnection& target, std::filesystem::path folder)
        : Source(source), Target(target), Folder(std::move(folder)) {}

    TExportRun& MakeRun() {
        // Status is created before Run because the run receives it by reference; both are replaced
        // on every call, which drops the previous run.
        Status = std::make_unique<TStatusDisplay>(&Host);
        Run = std::make_unique<TExportRun>(
            ExportContext{Source, Target, Schema, Info, Misc, PrimaryKeys}, Host, *Status,
            ExportSettings{Folder, LocaleFormats{}});
        return *Run;
    }
    ExportOutcome Export() {
        TExportRun& run = MakeRun();
        // Refreshed on every call, so tests only set the destination fields through Info before
        // calling Export.
        Info.DSNFrom = Source.ConnectionString();
        Info.DSNTo = Target.ConnectionString();
        Info.SourceEngine = GetConnectionEngine(Info.DSNFrom);
        return run.TLB_ExportClick({Info.ODBCDestination, Info.FileName});
    }
    // The status log as text: runs separated by "|", colours and styles marked.
    std::vector<std::string> LogLines() const {
        // Needs Status, so Export must have run. A line made of runs "A: " and red "120" reads "A:
        // |red:120"; a bold-underlined heading reads "*Exporting Records".
        std::vector<std::string> lines;
        for (const auto& line : Status->Log().Lines()) {
            std::string text;
            for (const auto& run : line.Runs) {
                if (!text.empty())
                    text += "|";
                if (run.BoldUnderline)
                    text += "*";
                if (run.Colour == StatusColour::Red)
                    text += "red:";
                if (run.Colour == StatusColour::Green)
                    text += "green:";
                text += run.Text;
            }
            lines.push_back(text);
        }
        return lines;
    }

    db::IConnection& Source;
    db::IConnection& Target;
    std::filesystem::path Folder;
    TZTDBSchema Schema;
    TConnInfo Info;
    MiscOptions Misc;
    PrimaryKeyList PrimaryKeys;
    TestHost Host;
    std::unique_ptr<TStatusDisplay> Status;
    std::unique_ptr<TExportRun> Run;
};

// Loads a script with the engine's own command-line client, stopping at the first error.
inline int LoadWithNativeClient(TestDatabase& db, const std::filesystem::path& script) {
    std::string command;
    switch (db.Kind()) {
        case Engine::SQLite:
            // -bail stops sqlite3 at the first failing statement.
            command =
                "sqlite3 -bail '" + db.SQLiteFile().string() + "' < '" + script.string() + "'";
            break;
        case Engine::PostgreSQL:
            // ON_ERROR_STOP makes psql stop and exit non-zero at the first error; -X skips the
            // user's startup file and -q with the redirect keeps output quiet.
            command =
                "PGPASSWORD=\"$VORLANEX_TEST_PG_PASSWORD\" psql -q -X -v ON_ERROR_STOP=1 "
                "-h 127.0.0.1 -p \"$VORLANEX_TEST_PG_PORT\" -U \"$VORLANEX_TEST_PG_USER\" "
                "-d \"$VORLANEX_TEST_PG_DB\" -f '" +
                script.string() + "' >/dev/null";
            break;
        case Engine::MariaDB:
            command =
                "mariadb --no-defaults -h 127.0.0.1 -P \"$VORLANEX_TEST_MARIADB_PORT\" "
                "-u \"$VORLANEX_TEST_MARIADB_USER\" -p\"$VORLANEX_TEST_MARIADB_PASSWORD\" "
                "\"$VORLANEX_TEST_MARIADB_DB\" < '" +
                script.string() + "'";
            break;
    }
    // The result is std::system's status, so 0 means the client finished without an error.
    return std::system(command.c_str());
}

inline TZTTable& AddTable(TZTDBSchema& schema, const std::string& name,
                          const std::vector<std::string>& fields = {}) {
    // With no fields given, the table has an empty field list, as the run tests use for tables A
    // and B; the reference is returned so callers can set members such as Export.
    TZTTable& table = schema.AddTable();
    table.TableName = name;
    for (const auto& field : fields)
        table.AddField().FieldName = field;
    return table;
}

// Creates the run's tables that its target lacks from its source's catalog, as check --create
// does, with the run's connection strings and destination in place for the export after it.
inline CheckReport CreateMissingTables(RunFixture& run) {
    run.Info.DSNFrom = run.Source.ConnectionString();
    run.Info.DSNTo = run.Target.ConnectionString();
    run.Info.SourceEngine = GetConnectionEngine(run.Info.DSNFrom);
    // Set to the executing destination, so an Export that follows runs into the target.
    run.Info.ODBCDestination = true;
    CheckOptions options;
    options.CreateMissingTables = true;
    return CheckTarget(run.Source, run.Target, run.Schema, run.Info, run.Misc, options);
}

inline std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps the CRLF endings that the tests compare byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every piece of the text that follows an opening, up to the next closing after it.
inline std::vector<std::string> PiecesBetween(const std::string& text, std::string_view opening,
                                              std::string_view closing) {
    std::vector<std::string> pieces;
    // The next search starts one past each opening, so overlapping openings each give a piece.
    // Text "a[1]b[2]" with "[" and "]" gives {"1", "2"}; if there is no closing, substr takes the
    // rest of the text.
    for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
        const size_t start = at + opening.size();
        pieces.push_back(text.substr(start, text.find(closing, start) - start));
    }
    return pieces;
}

}  // namespace vorlanex::testing
