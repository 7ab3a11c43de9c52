// Feeds arbitrary bytes to the INI reader and the template reader, in memory, and checks that
// what the store writes reads back: a key and its value, a field's list value, a whole template.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "model/NameCompare.h"
#include "model/SchemaModel.h"
#include "model/SharedRecords.h"
#include "storage/IniStore.h"
#include "storage/TemplateFile.h"

namespace {

using namespace vorlanex;

// Names the program could write: the store trims names when it reads them.
bool IsPlainName(const std::string& name, bool isKey) {
    if (name.find_first_of("\r\n") != std::string::npos)
        return false;
    if (TrimControl(name).size() != name.size())
        return false;
    if (isKey)
        return name.find('=') == std::string::npos &&
               (name.empty() || (name[0] != ';' && name[0] != '['));
    return name.find(']') == std::string::npos;
}

// What a template keeps of a text: no line break, no NUL, nothing blank at its ends.
bool Storable(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos &&
           TrimControl(text).size() == text.size() && !text.empty();
}

void ReadKey(std::string& bytes, const std::string& section, const std::string& key) {
    const IniStore store(IniStore::InMemory{bytes}, IniStore::WriteMode::Deferred);
    (void)store.ReadString(section, key, "default");
    (void)store.ReadInteger(section, key, -1);
    (void)store.ReadBool(section, key, true);
    (void)store.KeyCount();
    for (const std::string& line : store.ReadSectionValues(section))
        (void)SplitListItems(line);
}

void ReadTemplate(std::string& bytes) {
    TZTTemplate file;
    file.OpenText(bytes);
    TConnInfo conn;
    MiscOptions misc;
    TZTDBSchema schema;
    file.ReadDatabaseOptions(conn);
    file.ReadMiscOptions(misc);
    try {
        file.ReadTables(schema);
    } catch (const StorageError&) {
        // A flag that is not an integer, or a damaged count: reported, not a fault.
    }
}

std::string Describe(const TZTDBSchema& schema) {
    std::string text;
    for (int i = 0; const TZTTable* table = schema.GetTable(i); ++i) {
        text += "[" + table->TableName + "]" + std::to_string(table->Export) +
                std::to_string(table->Grayed) + "\n";
        for (int j = 0; const TZTField* field = table->GetField(j); ++j)
            text += " [" + field->FieldName + "]" + std::to_string(field->Export) +
                    std::to_string(field->ClearValue) + std::to_string(field->PrimaryKey) + "[" +
                    field->ReplacementValue + "]\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The whole input is the file; the names and the value to write are drawn from it as well.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(32);
    const std::string key = input.ConsumeRandomLengthString(32);
    const std::string value = input.ConsumeRandomLengthString(256);

    ReadKey(bytes, section, key);
    ReadKey(bytes, "Table Info", "TableCount");
    ReadTemplate(bytes);

    if (IsPlainName(section, false) && IsPlainName(key, true) &&
        value.find_first_of("\r\n") == std::string::npos) {
        std::string text = bytes;
        {
            IniStore store(IniStore::InMemory{text}, IniStore::WriteMode::Deferred);
            store.WriteString(section, key, value);
            store.Flush();
        }
        const IniStore reread(IniStore::InMemory{text}, IniStore::WriteMode::Deferred);
        FUZZ_CHECK(reread.ReadString(section, key, "missing") == TrimControl(value));
    }

    // A template written from a selection reads back into the same selection.
    TZTDBSchema schema;
    while (input.remaining_bytes() > 0 && schema.CountTables(kCountAll) < 4) {
        TZTTable& table = schema.AddTable();
        table.TableName = input.ConsumeRandomLengthString(24);
        table.Export = input.ConsumeBool();
        table.Grayed = input.ConsumeBool();
        const int fields = input.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < fields; ++i) {
            TZTField& field = table.AddField();
            field.FieldName = input.ConsumeRandomLengthString(24);
            field.Export = input.ConsumeBool();
            field.ClearValue = input.ConsumeBool();
            field.PrimaryKey = input.ConsumeBool();
            field.ReplacementValue = input.ConsumeRandomLengthString(24);
            if (!Storable(field.FieldName) ||
                (!field.ReplacementValue.empty() && !Storable(field.ReplacementValue)))
                return 0;
        }
        if (!Storable(table.TableName))
            return 0;
    }
    std::string text;
    TZTTemplate written;
    written.OpenText(text);
    written.WriteTemplate(TConnInfo{}, MiscOptions{}, schema);
    written.CloseFile();
    TZTTemplate read;
    read.OpenText(text);
    TZTDBSchema back;
    read.ReadTables(back);
    FUZZ_CHECK(Describe(back) == Describe(schema));
    return 0;
}
