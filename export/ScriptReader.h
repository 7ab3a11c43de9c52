#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "export/InsertText.h"
#include "export/ScriptFile.h"

namespace vorlanex {

// The label a DELETE statement's table gets in the status log.
std::string DeleteStatementTableLabel(std::string_view statement);

// Tracks whether the text read so far ends inside a quoted literal or name, so that a
// statement ends only at a ";" outside them and a line inside a literal is never a marker.
class TStatementScanner {
public:
    // Scans the text; true when it holds a ";" outside any literal.
    bool Feed(std::string_view text) noexcept;
    bool InsideLiteral() const noexcept { return m_quote != 0; }
    void Reset() noexcept { m_quote = 0; }

private:
    char m_quote = 0;
};

// Gathers a script's lines into statements. A statement ends with the line that holds its ";"
// outside quotes; in an INSERT only the quotes of the values count, since names are written
// without escaping. A line inside an open literal belongs to the statement, whatever it holds.
class TStatementAssembler {
public:
    // True while the statement gathered so far is inside a literal: its next line is neither a
    // comment nor a marker.
    bool InsideLiteral() const noexcept { return m_scanner.InsideLiteral(); }
    // Adds one line read without its line end; true when it completes the statement. The
    // first line of a statement is taken over rather than copied: line is left empty.
    bool AddLine(std::string& line, std::string_view lineEnd);
    std::string& Statement() noexcept { return m_statement; }
    // The parts of the statement completed, where its one line was a plain INSERT whose row was
    // read on the way (PlainRowEnd); otherwise nothing, and SplitInsert tells them.
    std::optional<InsertParts> KnownParts() const noexcept;
    void Clear() noexcept;

private:
    std::string m_statement;
    // Where the known row starts and ends in the statement; npos for none.
    std::size_t m_rowStart = std::string::npos;
    std::size_t m_rowEnd = std::string::npos;
    TStatementScanner m_scanner;
    // Where each INSERT's row starts, the head of the one before known.
    TInsertSplitter m_heads;
    bool m_terminated = false;
    bool m_scanLiterals = false;
};

// What one line of a script is to the one executing it.
enum class ScriptLine : std::uint8_t {
    // Part of a statement that goes on in the next line.
    Part,
    // The line that ends a statement: Statement() holds it whole.
    Statement,
    // A table block's own "BEGIN;" and "COMMIT;" (the executor has a transaction per block).
    BeginLine,
    CommitLine,
    // A comment or blank line outside any literal; the two markers are kinds of their own.
    Break,
    TableMarker,
    DeleteMarker,
};

// Tells what each line of a script of the program's format is: the one reading of the format
// that the executor, `exec` and the fuzzing share. Header lines (before the first section) are
// told apart, so that a rejects file can repeat them; a statement that spreads over lines is
// gathered whole.
class TScriptLines {
public:
    // Classifies the line, read without its line end. The first line of a statement is taken
    // over rather than copied: line may be left empty.
    ScriptLine Add(std::string& line, std::string_view lineEnd);
    // Whether the line last added stands before the script's first section.
    bool InHeader() const noexcept { return m_inHeader; }
    // The statement the last Statement line completed; at the end of the script, a statement it
    // ends in without its ";".
    std::string& Statement() noexcept { return m_assembler.Statement(); }
    std::optional<InsertParts> KnownParts() const noexcept { return m_assembler.KnownParts(); }
    // Call once a completed statement has been used.
    void ClearStatement() noexcept { m_assembler.Clear(); }
    // After a TableMarker: the name as the marker line writes it.
    const std::string& Table() const noexcept { return m_table; }

private:
    TStatementAssembler m_assembler;
    std::string m_table;
    bool m_inHeader = true;
    bool m_inTableBlock = false;
};

// A script file read line by line through TScriptLines.
class TScriptReader {
public:
    explicit TScriptReader(const std::filesystem::path& path) : m_file(path) {}
    // The script as its writer puts it into the pipe.
    explicit TScriptReader(TLinePipe& pipe) : m_file(pipe) {}

    // Reads and classifies the next line; false at the end of the file.
    bool Next(ScriptLine& kind);
    // The size of the line last read, without its line end.
    std::size_t LineSize() const noexcept { return m_lineSize; }
    // The line last read with its line end, while InHeader().
    std::string_view HeaderLine() const noexcept { return m_header; }
    std::string_view LineEnd() const noexcept { return m_lineEnd; }
    bool InHeader() const noexcept { return m_lines.InHeader(); }
    std::string& Statement() noexcept { return m_lines.Statement(); }
    std::optional<InsertParts> KnownParts() const noexcept { return m_lines.KnownParts(); }
    void ClearStatement() noexcept { m_lines.ClearStatement(); }
    const std::string& Table() const noexcept { return m_lines.Table(); }
    void Close() noexcept { m_file.Close(); }

private:
    TTextFileReader m_file;
    TScriptLines m_lines;
    std::string m_line;
    std::string m_header;
    std::string_view m_lineEnd;
    std::size_t m_lineSize = 0;
};

}  // namespace vorlanex
