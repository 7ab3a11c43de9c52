#include "export/ScriptExecutor.h"

#include <memory>

#include "export/ScriptFile.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {
constexpr std::string_view kTableMarker = "-- Table:";
constexpr std::string_view kDeleteMarker = "-- Delete Records";
constexpr const char* kFunctionName = "ExecuteScript";
constexpr int kRefreshEvery = 75;
constexpr std::string_view kInsertStart = "INSERT INTO ";
constexpr std::string_view kValuesStart = " VALUES (";
constexpr std::string_view kNulInText =
    "invalid byte sequence for encoding \"UTF8\": 0x00: the target's text cannot hold a NUL "
    "byte, and the statement was not sent";
constexpr std::string_view kNotUtf8 =
    "invalid byte sequence for encoding \"UTF8\": the statement holds bytes that are not UTF-8 "
    "text, and was not sent";

// Where the quotes of a statement's first line start to count. Only the values of an INSERT
// hold literals that can spread over lines; names are written without escaping, so an
// apostrophe in a table or column name must not open a literal. npos: the statement has no
// such literals and ends at the first line that holds a ";".
size_t LiteralsStart(std::string_view firstLine) noexcept {
    if (firstLine.substr(0, kInsertStart.size()) != kInsertStart)
        return std::string_view::npos;
    return firstLine.find(kValuesStart);
}
}  // namespace

std::string DeleteStatementTableLabel(std::string_view statement) {
    const size_t where = statement.find(" WHERE ");
    if (where != std::string_view::npos) {
        constexpr size_t kStart = 12;  // just after "DELETE FROM "
        if (where <= kStart)
            return {};
        return std::string(statement.substr(kStart, where - kStart));
    }
    const size_t from = statement.find(" FROM ");
    if (from == std::string_view::npos || statement.empty())
        return {};
    const size_t begin = from + 6;
    const size_t end = statement.size() - 1;
    return begin < end ? std::string(statement.substr(begin, end - begin)) : std::string();
}

bool IsValidUtf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // No overlong forms, no UTF-16 surrogates.
            if (c == 0xE0)
                low = 0xA0;
            if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

bool HoldsNulEscape(std::string_view statement) noexcept {
    for (size_t i = 0; i < statement.size(); ++i) {
        if (statement[i] != '\'')
            continue;
        const bool escapes = i > 0 && (statement[i - 1] == 'E' || statement[i - 1] == 'e');
        // Walk the literal to its closing quote; a doubled quote stays inside.
        for (++i; i < statement.size(); ++i) {
            if (statement[i] == '\'') {
                if (i + 1 < statement.size() && statement[i + 1] == '\'') {
                    ++i;
                    continue;
                }
                break;
            }
            if (escapes && statement[i] == '\\') {
                if (statement.substr(i + 1, 3) == "000")
                    return true;
                ++i;  // the escaped character
            }
        }
    }
    return false;
}

bool TStatementAssembler::AddLine(std::string_view line, std::string_view lineEnd) {
    std::string_view scanned = line;
    if (m_statement.empty()) {
        const size_t start = LiteralsStart(line);
        m_scanLiterals = start != std::string_view::npos;
        scanned.remove_prefix(m_scanLiterals ? start : 0);
    }
    m_statement += line;
    if (m_scanLiterals ? m_scanner.Feed(scanned) : scanned.find(';') != std::string_view::npos)
        m_terminated = true;
    if (m_terminated && !m_scanner.InsideLiteral())
        return true;
    // The statement goes on in the next line; keep the line break it holds.
    m_statement += lineEnd;
    return false;
}

void TStatementAssembler::Clear() noexcept {
    m_statement.clear();
    m_terminated = false;
    m_scanner.Reset();
}

bool TStatementScanner::Feed(std::string_view text) noexcept {
    bool terminated = false;
    for (char c : text) {
        if (m_quote) {
            // A doubled quote inside a literal toggles twice and so stays inside.
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            m_quote = c;
        } else if (c == ';') {
            terminated = true;
        }
    }
    return terminated;
}

int TScriptExecutor::ExecuteScript(const std::filesystem::path& scriptFile, int& failedCount) {
    std::unique_ptr<db::IQuery> query = m_target.CreateQuery();
    const auto fileSize = static_cast<std::int64_t>(FileSizeOf(scriptFile));
    m_status.ResetProgress(fileSize);
    TTextFileReader reader(scriptFile);

    TStatementAssembler assembler;
    std::string& pending = assembler.Statement();
    std::string currentTable;
    bool deleting = false;
    bool inTransaction = false;
    int statementCount = 0;
    bool atEnd = false;

    auto showCount = [&] {
        m_status.ReplaceLastStatusLine(std::string(TrimControl(currentTable)) + ": ",
                                       std::to_string(statementCount));
    };
    auto execute = [&] {
        if (m_options.TextMustBeUtf8 && !IsValidUtf8(pending)) {
            ++failedCount;
            m_errorLog.LogError(m_window, kFunctionName, kNotUtf8, pending);
            return;
        }
        if (m_options.TextRefusesNul && HoldsNulEscape(pending)) {
            ++failedCount;
            m_errorLog.LogError(m_window, kFunctionName, kNulInText, pending);
            return;
        }
        try {
            query->SetSQL(pending);
            query->ExecSQL();
        } catch (const db::DatabaseError& error) {
            // A statement stopped by Cancel did not fail; the run ends as cancelled.
            if (m_cancel.Requested())
                return;
            if (db::IsConnectionLost(error)) {
                m_errorLog.LogError(nullptr, kFunctionName, error.what(), pending);
                throw ConnectionLostError(
                    "The connection to the target was lost: " + std::string(error.what()) +
                    (deleting ? std::string(". The DELETE statements before it were committed; "
                                            "no rows were copied.")
                              : ". Nothing of table " + currentTable +
                                    " since its start was committed."));
            }
            ++failedCount;
            m_errorLog.LogError(m_window, kFunctionName, error.what(), pending);
        }
    };

    std::string line;
    std::string_view lineEnd;
    try {
        while (true) {
            if (m_cancel.Requested())
                break;
            if (!reader.ReadLine(line, lineEnd)) {
                atEnd = true;
                break;
            }
            m_status.AdvanceProgress(static_cast<std::int64_t>(line.size()));

            const bool insideLiteral = assembler.InsideLiteral();
            if (!insideLiteral && (IsCommentLine(line) || IsBlank(line))) {
                if (!currentTable.empty() && !deleting) {
                    showCount();
                    m_status.EndStatusLine();
                }
                if (line.find(kTableMarker) != std::string::npos) {
                    if (!currentTable.empty() && !deleting) {
                        inTransaction = false;
                        m_target.CommitTrans();
                    } else {
                        m_status.EndStatusLine();
                        m_status.SetStatus(kStatusExportingRecords);
                    }
                    deleting = false;
                    inTransaction = true;
                    m_target.BeginTrans();
                    statementCount = 0;
                    const size_t trimmedLength = TrimControl(line).size();
                    currentTable = trimmedLength > 9 && line.size() > 9
                                       ? line.substr(9, trimmedLength - 9)
                                       : std::string();
                    m_status.LogStatus(currentTable + ": ", "0", true);
                }
                if (line.find(kDeleteMarker) != std::string::npos) {
                    deleting = true;
                    m_status.SetStatus(kStatusDeletingRecords);
                }
                continue;
            }

            if (!assembler.AddLine(line, lineEnd))
                continue;
            execute();
            if (deleting) {
                currentTable = DeleteStatementTableLabel(pending);
                const std::int64_t affected = query->RowsAffected();
                m_status.LogStatus(currentTable + ": ", std::to_string(affected < 0 ? 0 : affected),
                                   true);
                if (m_host)
                    m_host->ProcessPendingEvents();
            } else {
                ++statementCount;
                if (statementCount % kRefreshEvery == 0)
                    showCount();
            }
            assembler.Clear();
        }
    } catch (...) {
        // The error reaches the run; what was executed of the open table block stays.
        reader.Close();
        if (inTransaction) {
            try {
                m_target.CommitTrans();
            } catch (...) {
            }
        }
        throw;
    }

    reader.Close();
    if (atEnd && !pending.empty()) {
        // A statement the file ends in before its ";" or its literal closes still runs, so that
        // it arrives or is logged and counted as failed.
        while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
            pending.pop_back();
        execute();
        if (!deleting)
            ++statementCount;
    }
    m_status.AdvanceProgress(fileSize);
    showCount();
    if (inTransaction) {
        inTransaction = false;
        m_target.CommitTrans();
    }
    return 0;
}

}  // namespace vorlanex
