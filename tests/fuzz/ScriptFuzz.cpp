// The program's own scripts read back into statements: whatever bytes the values hold, in
// every destination engine's dialect, the reader finds exactly the statements that were written.
// Into MySQL and PostgreSQL, a row that a load (LOAD DATA, COPY in its text or binary form)
// takes must carry exactly the values its literals hold; into SQLite, every row is bound with
// exactly its values.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "../unit/export/FakeRow.h"
#include "FuzzCheck.h"
#include "export/PgCopyText.h"
#include "export/ScriptExecutor.h"
#include "export/ScriptFormat.h"
#include "export/SqlText.h"
#include "export/writers/SqliteBindWriter.h"
#include "model/LocaleFormats.h"

namespace {

// The value of one quoted literal as the program writes it for MySQL or PostgreSQL (E'' or
// plain), read independently of the loader: nothing when it is not such a literal.
std::optional<std::string> literalValue(std::string_view text, bool mysql) {
    bool escapes = mysql;
    if (!mysql && (text.starts_with("E'") || text.starts_with("e'"))) {
        escapes = true;
        text.remove_prefix(1);
    }
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'')
        return std::nullopt;
    std::string value;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' && text[i + 1] == '\'') {
            value += '\'';
            ++i;
        } else if (escapes && c == '\\') {
            const char next = text[++i];
            value += next == 'r' ? '\r' : next == 'n' ? '\n' : next == '0' ? '\0' : next;
        } else {
            value += c;
        }
    }
    return value;
}

// The fields of one tuple of COPY's binary form, read independently of its writer; nothing
// stands for NULL.
std::vector<std::optional<std::string>> binaryFields(std::string_view tuple) {
    const auto number = [&](size_t at, int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | static_cast<unsigned char>(tuple[at + i]);
        return value;
    };
    FUZZ_CHECK(tuple.size() >= 2);
    std::vector<std::optional<std::string>> fields;
    size_t at = 2;
    for (std::uint64_t i = 0, count = number(0, 2); i < count; ++i) {
        FUZZ_CHECK(at + 4 <= tuple.size());
        const std::uint64_t length = number(at, 4);
        at += 4;
        if (length == 0xFFFFFFFF) {
            fields.emplace_back();
            continue;
        }
        FUZZ_CHECK(at + length <= tuple.size());
        fields.emplace_back(std::string(tuple.substr(at, length)));
        at += length;
    }
    FUZZ_CHECK(at == tuple.size());
    return fields;
}

// The fields of one line of the loaders' text form; nothing stands for NULL.
std::vector<std::optional<std::string>> loadFields(std::string_view line) {
    std::vector<std::optional<std::string>> fields(1, std::string());
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back(std::string());
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            if (next == 'N')
                fields.back().reset();
            else
                *fields.back() += next == 't'   ? '\t'
                                  : next == 'n' ? '\n'
                                  : next == 'r' ? '\r'
                                  : next == '0' ? '\0'
                                                : next;
        } else if (c != '\n' && fields.back()) {
            *fields.back() += c;
        }
    }
    return fields;
}

// Splits the VALUES row of an INSERT at its top-level commas. Backslashes escape inside MySQL's
// literals and PostgreSQL's E'' ones.
std::vector<std::string_view> rowValues(std::string_view row, bool mysql) {
    std::vector<std::string_view> values;
    row = row.substr(1, row.size() - 2);
    size_t start = 0;
    bool quoted = false;
    bool escapes = false;
    for (size_t i = 0; i <= row.size(); ++i) {
        if (i < row.size() && row[i] == '\'') {
            if (!quoted)
                escapes = mysql || (i > 0 && (row[i - 1] == 'E' || row[i - 1] == 'e'));
            quoted = !quoted;
        } else if (i < row.size() && row[i] == '\\' && quoted && escapes)
            ++i;
        else if (i == row.size() || (row[i] == ',' && !quoted)) {
            std::string_view value = row.substr(start, i - start);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            values.push_back(value);
            start = i + 1;
        }
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlanex;
    FuzzedDataProvider input(data, size);
    const auto engine = EngineFromValue(input.ConsumeIntegralInRange<std::uint8_t>(0, 9));
    TZTTable table;
    table.TableName = input.ConsumeBool() ? "t" : "order lines";
    const char* names[] = {"id", "name", "note", "data"};
    for (const char* name : names)
        table.AddField().FieldName = name;
    TRowValueText values(table, engine, LocaleFormats{});
    TConnInfo info;
    info.DBEngine = engine;
    const std::string head = BuildColumnLists(table, info).InsertHead;

    // The script as the export writes it: markers, separators, then one INSERT line per row.
    const std::string separator = SeparatorLine() + "\r\n";
    std::string script =
        separator + std::string(kTableMarkerLine) + table.TableName + "\r\n" + separator;
    std::vector<std::string> written;
    // The values of each row written: name, note and data.
    std::vector<std::vector<std::optional<std::string>>> held;
    while (input.remaining_bytes() > 0 && written.size() < 16) {
        auto value = [&]() -> std::optional<std::string> {
            if (input.ConsumeIntegralInRange(0, 7) == 0)
                return std::nullopt;
            return input.ConsumeRandomLengthString(64);
        };
        held.push_back({value(), value(), value()});
        testing::FakeRow row({{"id", FieldType::Integer, std::to_string(written.size())},
                              {"name", FieldType::String, held.back()[0]},
                              {"note", FieldType::Memo, held.back()[1]},
                              {"data", FieldType::Bytes, held.back()[2], {}, true}});
        std::string line = head;
        values.Append(row, line);
        written.push_back(line);
        script += line + "\r\n";
    }

    // Read back line by line by the executor's own reader, LF or CR LF ending a line.
    std::vector<std::string> found;
    TScriptLines lines;
    for (size_t pos = 0; pos < script.size();) {
        const size_t newline = script.find('\n', pos);
        const size_t end = newline == std::string::npos ? script.size() : newline;
        std::string line(script.data() + pos, end - pos);
        std::string_view lineEnd;
        if (newline != std::string::npos) {
            lineEnd = "\n";
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
                lineEnd = "\r\n";
            }
        }
        pos = newline == std::string::npos ? script.size() : newline + 1;
        if (lines.Add(line, lineEnd) == ScriptLine::Statement) {
            // A row read on the way is the row the lexer finds.
            if (const std::optional<InsertParts> known = lines.KnownParts()) {
                const std::optional<InsertParts> parts = SplitInsert(lines.Statement());
                FUZZ_CHECK(parts.has_value());
                FUZZ_CHECK(known->Head == parts->Head && known->Row == parts->Row &&
                           known->Tail == parts->Tail);
            }
            found.push_back(lines.Statement());
            lines.ClearStatement();
        }
    }
    FUZZ_CHECK(lines.Statement().empty());
    FUZZ_CHECK(found == written);

    // Read one after another, with the head known from the statement before, the parts are
    // those of each statement read alone.
    TInsertSplitter splitter;
    for (const std::string& statement : written) {
        const std::optional<InsertParts> parts = splitter.Split(statement);
        const std::optional<InsertParts> alone = SplitInsert(statement);
        FUZZ_CHECK(parts.has_value() == alone.has_value());
        FUZZ_CHECK(!parts || (parts->Head == alone->Head && parts->Row == alone->Row &&
                              parts->Tail == alone->Tail));
    }

    // Into SQLite, every row the program writes is bound as it stands, with exactly its values.
    if (engine == DatabaseEngine::SQLite) {
        std::vector<db::BoundValue> bound;
        std::string bytes;
        for (size_t r = 0; r < written.size(); ++r) {
            const std::optional<InsertParts> parts = SplitInsert(written[r]);
            FUZZ_CHECK(parts.has_value());
            FUZZ_CHECK(ReadSqliteRow(parts->Row, bound, bytes));
            FUZZ_CHECK(bound.size() == 4);
            FUZZ_CHECK(bound[0].Type == db::BoundValue::Kind::Integer &&
                       bound[0].Integer == static_cast<std::int64_t>(r));
            for (size_t i = 0; i < 3; ++i) {
                const db::BoundValue& value = bound[i + 1];
                if (!held[r][i]) {
                    FUZZ_CHECK(value.Type == db::BoundValue::Kind::Null);
                    continue;
                }
                FUZZ_CHECK(value.Type == (i == 2 ? db::BoundValue::Kind::Blob
                                                 : db::BoundValue::Kind::Text));
                FUZZ_CHECK(value.Bytes == *held[r][i]);
            }
        }
    }

    const bool mysql = engine == DatabaseEngine::MySQL;
    if (mysql || engine == DatabaseEngine::PostgreSQL) {
        const std::vector<CopyColumn> kinds{mysql ? CopyColumn::Integer : CopyColumn::Number,
                                            CopyColumn::Other, CopyColumn::Other,
                                            mysql ? CopyColumn::Other : CopyColumn::Bytea};
        for (const std::string& statement : written) {
            const std::optional<InsertParts> parts = SplitInsert(statement);
            FUZZ_CHECK(parts.has_value());
            std::string line;
            if (!AppendCopyRow(parts->Row, kinds, line,
                               mysql ? CopyLiterals::MySql : CopyLiterals::PostgreSQL))
                continue;
            const auto fields = loadFields(line);
            const auto values = rowValues(parts->Row, mysql);
            FUZZ_CHECK(fields.size() == values.size());
            for (size_t i = 1; i < 3; ++i) {
                if (values[i] == "NULL") {
                    FUZZ_CHECK(!fields[i].has_value());
                } else {
                    FUZZ_CHECK(fields[i].has_value());
                    FUZZ_CHECK(literalValue(values[i], mysql) == fields[i]);
                }
            }
        }
    }

    // Into PostgreSQL, COPY's binary form takes every row its text form takes, and carries
    // exactly the values held.
    if (engine == DatabaseEngine::PostgreSQL) {
        const std::vector<CopyColumn> textKinds{CopyColumn::Number, CopyColumn::Other,
                                                CopyColumn::Other, CopyColumn::Bytea};
        const std::vector<BinaryColumn> kinds{BinaryColumn::Int8, BinaryColumn::Text,
                                              BinaryColumn::Text, BinaryColumn::Bytea};
        for (size_t r = 0; r < written.size(); ++r) {
            const std::optional<InsertParts> parts = SplitInsert(written[r]);
            FUZZ_CHECK(parts.has_value());
            std::string line;
            std::string tuple;
            const bool binary = AppendBinaryRow(parts->Row, kinds, tuple);
            FUZZ_CHECK(binary == AppendCopyRow(parts->Row, textKinds, line));
            if (!binary)
                continue;
            const auto fields = binaryFields(tuple);
            FUZZ_CHECK(fields.size() == 4);
            std::string id;
            for (int shift = 56; shift >= 0; shift -= 8)
                id += static_cast<char>((r >> shift) & 0xFF);
            FUZZ_CHECK(fields[0] == id);
            for (size_t i = 0; i < 3; ++i)
                FUZZ_CHECK(fields[i + 1] == held[r][i]);
        }
    }
    return 0;
}
