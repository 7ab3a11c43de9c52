// The field list rule of the template: a field written as its list value reads back the same, and
// any value splits without harm.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzCheck.h"
#include "model/NameCompare.h"
#include "model/SchemaModel.h"
#include "storage/TemplateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlanex;
    FuzzedDataProvider input(data, size);
    TZTField field;
    field.FieldName = input.ConsumeRandomLengthString(40);
    field.Export = input.ConsumeBool();
    field.ClearValue = input.ConsumeBool();
    field.PrimaryKey = input.ConsumeBool();
    field.ReplacementValue = input.ConsumeRandomLengthString(40);
    const std::string arbitrary = input.ConsumeRemainingBytesAsString();
    SplitListItems(arbitrary);

    // What a template can hold: no line break (refused before writing), no NUL (it ends the
    // value), and a name as the catalog gives it, not blank at its ends.
    auto storable = [](const std::string& text) {
        return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    };
    if (!storable(field.FieldName) || !storable(field.ReplacementValue) ||
        TrimControl(field.FieldName).size() != field.FieldName.size() || field.FieldName.empty())
        return 0;
    const auto items = SplitListItems(FieldListValue(field));
    // A blank replacement is no replacement: written as it is, it may read as no item at all.
    if (IsBlank(field.ReplacementValue) && items.size() == 4)
        return 0;
    FUZZ_CHECK(items.size() == 5);
    FUZZ_CHECK(items[0] == field.FieldName);
    FUZZ_CHECK(items[1] == (field.Export ? "1" : "0"));
    FUZZ_CHECK(items[2] == (field.ClearValue ? "1" : "0"));
    FUZZ_CHECK(items[3] == (field.PrimaryKey ? "1" : "0"));
    if (IsBlank(field.ReplacementValue))
        FUZZ_CHECK(IsBlank(items[4]));
    else
        FUZZ_CHECK(items[4] == field.ReplacementValue);
    return 0;
}
