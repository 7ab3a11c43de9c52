// The program's own scripts read back into statements: whatever bytes the values hold, in
// every destination engine's dialect, the reader finds exactly the statements that were written.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "../unit/export/FakeRow.h"
#include "FuzzCheck.h"
#include "export/ScriptExecutor.h"
#include "export/SqlText.h"
#include "model/LocaleFormats.h"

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
    std::string script = separator + "-- Table: " + table.TableName + "\r\n" + separator;
    std::vector<std::string> written;
    while (input.remaining_bytes() > 0 && written.size() < 16) {
        auto value = [&]() -> std::optional<std::string> {
            if (input.ConsumeIntegralInRange(0, 7) == 0)
                return std::nullopt;
            return input.ConsumeRandomLengthString(64);
        };
        testing::FakeRow row({{"id", FieldType::Integer, std::to_string(written.size())},
                              {"name", FieldType::String, value()},
                              {"note", FieldType::Memo, value()},
                              {"data", FieldType::Bytes, value(), {}, true}});
        std::string line = head;
        values.Append(row, line);
        written.push_back(line);
        script += line + "\r\n";
    }

    // Read back line by line as the script reader does, LF or CR LF ending a line.
    std::vector<std::string> found;
    TStatementAssembler assembler;
    for (size_t pos = 0; pos < script.size();) {
        const size_t newline = script.find('\n', pos);
        const size_t end = newline == std::string::npos ? script.size() : newline;
        std::string_view line(script.data() + pos, end - pos);
        std::string_view lineEnd;
        if (newline != std::string::npos) {
            lineEnd = "\n";
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
                lineEnd = "\r\n";
            }
        }
        pos = newline == std::string::npos ? script.size() : newline + 1;
        if (!assembler.InsideLiteral() && (IsCommentLine(line) || IsBlank(line)))
            continue;
        std::string taken(line);
        if (assembler.AddLine(taken, lineEnd)) {
            found.push_back(assembler.Statement());
            assembler.Clear();
        }
    }
    FUZZ_CHECK(assembler.Statement().empty());
    FUZZ_CHECK(found == written);
    return 0;
}
