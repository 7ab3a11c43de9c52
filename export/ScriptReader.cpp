/*
 * Turns script lines into statements. TScriptReader reads a line, keeps it as header text while
 * the header lasts, and passes it to TScriptLines. TScriptLines sorts comment, blank and psql meta
 * lines into table markers, delete markers or breaks, and gives every other line to
 * TStatementAssembler. The assembler joins lines until a semicolon outside any quoted literal ends
 * the statement; when m_heads finds a row start in the first line, it also records where that row
 * lies. TStatementScanner carries the open quote from one line to the next.
 */
#include "export/ScriptReader.h"

#include "export/InsertText.h"
#include "export/ScriptFormat.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

constexpr std::string_view kDeleteFrom = "DELETE FROM ";

bool IsLine(std::string_view statement, std::string_view line) noexcept {
    return SameName(TrimControl(statement), line);
}

}  // namespace

// For example, "DELETE FROM t WHERE x=1;" gives "t", the text between the 12-character prefix and
// " WHERE ". "DELETE FROM t;" gives the text after " FROM " without its last character: begin 12,
// end 13, which is "t".
std::string DeleteStatementTableLabel(std::string_view statement) {
    const size_t where = statement.find(" WHERE ");
    if (where != std::string_view::npos) {
        // A WHERE that starts no later than the end of the prefix leaves no name, so the label is
        // empty.
        if (where <= kDeleteFrom.size())
            return {};
        return std::string(statement.substr(kDeleteFrom.size(), where - kDeleteFrom.size()));
    }
    const size_t from = statement.find(" FROM ");
    if (from == std::string_view::npos || statement.empty())
        return {};
    const size_t begin = from + 6;
    const size_t end = statement.size() - 1;
    return begin < end ? std::string(statement.substr(begin, end - begin)) : std::string();
}

bool TStatementScanner::Feed(std::string_view text) noexcept {
    bool terminated = false;
    // Returns true when this text holds a semicolon outside any literal. m_quote lasts across
    // calls, so a literal that spans lines resumes in the next call.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (m_quote) {
            // A doubled quote inside a literal toggles twice and so stays inside. The literal's
            // text up to its quote is passed over at once.
            const size_t close = text.find(m_quote, i);
            // With no closing quote in this text, the rest of the text is literal and m_quote
            // stays set for the next line.
            if (close == std::string_view::npos)
                break;
            i = close;
            m_quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            m_quote = c;
        } else if (c == ';') {
            terminated = true;
        }
    }
    return terminated;
}

bool TStatementAssembler::AddLine(std::string& line, std::string_view lineEnd) {
    const size_t before = m_statement.size();
    // The first line is swapped in rather than copied, so a long one-line statement is not held
    // twice; line is left empty either way.
    if (m_statement.empty())
        m_statement.swap(line);
    else
        m_statement += line;
    line.clear();
    std::string_view scanned = std::string_view(m_statement).substr(before);
    // The row start is looked for only in the first line. When none is found, quotes are never
    // tracked for this statement.
    if (before == 0) {
        m_rowStart = m_rowEnd = std::string::npos;
        const size_t start = m_heads.RowStart(scanned);
        m_scanLiterals = start != std::string_view::npos;
        if (m_scanLiterals) {
            // Most INSERTs are one line of plain values: read once, here.
            if (const size_t end = PlainRowEnd(scanned, start); end != std::string_view::npos) {
                m_rowStart = start;
                m_rowEnd = end;
                m_terminated = true;
                return true;
            }
        }
        // Text before the row start is not scanned, so a quote in the INSERT's head opens no
        // literal.
        scanned.remove_prefix(m_scanLiterals ? start : 0);
    }
    // A statement without a row start ends at any semicolon, even one inside quotes.
    if (m_scanLiterals ? m_scanner.Feed(scanned) : scanned.find(';') != std::string_view::npos)
        m_terminated = true;
    // m_terminated stays set once a semicolon has been seen, and the statement ends only once no
    // literal is still open after it.
    if (m_terminated && !m_scanner.InsideLiteral())
        return true;
    // The statement goes on in the next line; keep the line break it holds.
    m_statement += lineEnd;
    return false;
}

// The row is kept as offsets because m_statement grows as lines are added. The views returned here
// hold only until the statement changes or is cleared.
std::optional<InsertParts> TStatementAssembler::KnownParts() const noexcept {
    if (m_rowStart == std::string::npos)
        return std::nullopt;
    const std::string_view statement(m_statement);
    return InsertParts{statement.substr(0, m_rowStart),
                       statement.substr(m_rowStart, m_rowEnd - m_rowStart)};
}

void TStatementAssembler::Clear() noexcept {
    m_rowStart = m_rowEnd = std::string::npos;
    m_statement.clear();
    m_terminated = false;
    m_scanner.Reset();
}

ScriptLine TScriptLines::Add(std::string& line, std::string_view lineEnd) {
    // A psql meta-command (\set ON_ERROR_ROLLBACK on) is the client's, not the server's.
    const bool clientCommand =
        m_assembler.Statement().empty() && TrimControl(line).starts_with('\\');
    // Inside an open literal, a blank line or one that looks like a comment is part of the value.
    if (!m_assembler.InsideLiteral() && (IsCommentLine(line) || IsBlank(line) || clientCommand)) {
        // The table marker is checked first, so a line that holds both markers counts as a table
        // marker.
        const bool table = line.find(kTableMarker) != std::string::npos;
        const bool deletes = !table && line.find(kDeleteMarker) != std::string::npos;
        if (table || deletes)
            m_inHeader = false;
        if (table) {
            m_table = TableOfMarkerLine(line, TrimControl(line).size());
            m_inTableBlock = true;
            return ScriptLine::TableMarker;
        }
        if (deletes) {
            m_inTableBlock = false;
            return ScriptLine::DeleteMarker;
        }
        return ScriptLine::Break;
    }
    if (!m_assembler.AddLine(line, lineEnd))
        return ScriptLine::Part;
    // Only statements with no row parts are compared with BEGIN; and COMMIT;, and only inside a
    // table block. Those lines are cleared so that they are not executed as statements.
    if (m_inTableBlock && !m_assembler.KnownParts()) {
        const bool begin = IsLine(m_assembler.Statement(), kBeginTransactionLine);
        if (begin || IsLine(m_assembler.Statement(), kCommitTransactionLine)) {
            m_assembler.Clear();
            return begin ? ScriptLine::BeginLine : ScriptLine::CommitLine;
        }
    }
    return ScriptLine::Statement;
}

bool TScriptReader::Next(ScriptLine& kind) {
    if (!m_file.ReadLine(m_line, m_lineEnd))
        return false;
    m_lineSize = m_line.size();
    // Header lines are few and short; the line itself may be taken over by its statement.
    if (m_lines.InHeader())
        m_header = m_line;
    kind = m_lines.Add(m_line, m_lineEnd);
    return true;
}

}  // namespace vorlanex
