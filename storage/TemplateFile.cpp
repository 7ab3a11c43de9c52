/*
 * Reads and writes a template through an IniStore, opened on a file or on text in memory. The
 * template holds the connection settings, the misc options with their type rules, and a table list
 * whose tables each have a numbered section of flags, filters, masks and field lines. Each public
 * write runs its section writers inside WriteInOnePiece, which stages the changes in the Deferred
 * mode, flushes them once, and reverts the pending changes on any exception. Field, mask and rule
 * lines are comma lists built with Quoted and FieldListValue and split back with SplitListItems.
 * OpenFile or OpenText must come before any read or write, or Store throws.
 */
#include "storage/TemplateFile.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "model/ConnectionString.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

// Codes 1 to 32 are skipped around items and commas; NUL is not among them because SplitListItems
// cuts the value at the first NUL before it scans.
bool IsSkipped(char c) noexcept {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

// Every quote inside the text is doubled, so a"b is written as "a""b" and SplitListItems gives
// back a"b.
std::string Quoted(std::string_view text) {
    std::string result = "\"";
    for (char c : text) {
        // The reader takes a doubled quote inside quotes for one.
        if (c == '"')
            result += '"';
        result += c;
    }
    result += '"';
    return result;
}

// A name is quoted when the reader would otherwise cut it short: at a blank or control
// character, at a comma, or at a leading quote it would take for an opening one.
bool NameNeedsQuotes(std::string_view name) noexcept {
    // Without quotes, a name that starts with a quote would be read from the second character up
    // to the next quote.
    if (!name.empty() && name.front() == '"')
        return true;
    for (char c : name) {
        if (static_cast<unsigned char>(c) <= 32 || c == ',')
            return true;
    }
    return false;
}

// A flag item: 0 clears the flag; of any other integer the low 8 bits decide.
bool FlagItem(const std::string& item) {
    int value = 0;
    // Anything ParseIniInteger rejects, such as "yes" or an empty item, stops the read with an
    // error and does not fall back to a default.
    if (!ParseIniInteger(item, value)) {
        throw StorageError(FormatStorageMessage(kNotAnInteger, {item}));
    }
    // For example 256 gives false (0x100 has no low bits set), "0x101" gives true, and -1 gives
    // true, since its pattern ends in 0xFF.
    return (static_cast<unsigned>(value) & 0xFFu) != 0;
}

std::string Numbered(std::string_view key, int number) {
    return std::string(key) + std::to_string(number);
}

}  // namespace

// A field "Order Id" that is exported, with no other flags set and replacement N/A, gives "Order
// Id",1,0,0,"N/A". A blank replacement is written bare, so an empty one leaves a trailing comma,
// and SplitListItems reads that back as a fifth, empty item.
std::string FieldListValue(const TZTField& field) {
    std::string value =
        NameNeedsQuotes(field.FieldName) ? Quoted(field.FieldName) : field.FieldName;
    for (bool flag : {field.Export, field.ClearValue, field.PrimaryKey}) {
        value += flag ? ",1" : ",0";
    }
    value += ',';
    value +=
        IsBlank(field.ReplacementValue) ? field.ReplacementValue : Quoted(field.ReplacementValue);
    return value;
}

// Items end at a comma, and also at a blank or control character outside quotes, so a b gives two
// items. A quoted item runs to its closing quote or to the end of the value. Tracing "a""b" , x,
// gives the items a"b, x and an empty one. An empty or all-blank value gives no items, and ",,"
// gives three empty ones.
std::vector<std::string> SplitListItems(std::string_view value) {
    // A NUL ends the value, as it would in any C string holding it.
    value = value.substr(0, value.find('\0'));
    std::vector<std::string> items;
    std::size_t pos = 0;
    const std::size_t end = value.size();
    while (pos < end && IsSkipped(value[pos]))
        ++pos;
    while (pos < end) {
        std::string item;
        if (value[pos] == '"') {
            ++pos;
            while (pos < end) {
                if (value[pos] == '"') {
                    // A doubled quote inside quotes stands for one quote and does not close the
                    // item.
                    if (pos + 1 < end && value[pos + 1] == '"') {
                        item += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += value[pos++];
            }
        } else {
            // An unquoted item stops at the first blank, control character or comma, and may be
            // empty when a comma follows at once.
            const std::size_t start = pos;
            while (pos<end&& static_cast<unsigned char>(value[pos])> 32 && value[pos] != ',') {
                ++pos;
            }
            item.assign(value.substr(start, pos - start));
        }
        items.push_back(std::move(item));
        while (pos < end && IsSkipped(value[pos]))
            ++pos;
        // Text after an item that is not a comma is not dropped; the next round of the loop reads
        // it as a new item.
        if (pos < end && value[pos] == ',') {
            // A comma as the last character still marks one more item, so the empty last item is
            // kept. A comma with text after it adds nothing here, because the next round reads
            // that item.
            if (pos + 1 == end)
                items.emplace_back();
            ++pos;
            while (pos < end && IsSkipped(value[pos]))
                ++pos;
        }
    }
    return items;
}

void TZTTemplate::OpenFile() {
    // A missing file reads as defaults; a FIFO or a device would block the reading for good.
    std::error_code error;
    // When the status cannot be read, the error is set and the check is passed over, so the open
    // goes ahead.
    const auto status = std::filesystem::status(FilePath, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw StorageError(FormatStorageMessage(kNotARegularFile, {FilePath}));
    m_store = std::make_unique<IniStore>(FilePath, IniStore::WriteMode::Deferred);
}

void TZTTemplate::OpenText(std::string& text) {
    // The store keeps a reference to text, so text must outlive the store, that is, until
    // CloseFile or the next Open call.
    m_store = std::make_unique<IniStore>(IniStore::InMemory{text}, IniStore::WriteMode::Deferred);
}

void TZTTemplate::CloseFile() noexcept {
    m_store.reset();
}

// Each read and write goes through here, so using the template before OpenFile or OpenText, or
// after CloseFile, throws std::logic_error.
IniStore& TZTTemplate::Store() const {
    if (!m_store)
        throw std::logic_error("The template file is not open");
    return *m_store;
}

// Flush is inside the try, so a failure while writing the file also drops the pending changes.
// Revert is noexcept, so the rethrow passes on the writer's own exception unchanged.
template <typename Writer>
void TZTTemplate::WriteInOnePiece(Writer&& writer) {
    IniStore& store = Store();
    try {
        writer(store);
        store.Flush();
    } catch (...) {
        store.Revert();
        throw;
    }
}

namespace {

// A line break would end an INI line early: a text holding one cannot be stored, and the whole
// write is refused before anything changes, with the text's owner named.
void CheckStorable(std::string_view what, std::string_view name, std::string_view text) {
    // Both CR and LF are refused, because the store reads either one as a line end.
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw StorageError(FormatStorageMessage(kCannotStore, {what, name}));
}

// This checks only the table names, the field names and the replacement values; the other texts of
// a table are written without this check.
void checkTables(const TZTDBSchema& schema) {
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        CheckStorable("table", table.TableName, table.TableName);
        for (int j = 0; j < table.FieldCount(); ++j) {
            const TZTField& field = *table.GetField(j);
            CheckStorable("field", table.TableName + "." + field.FieldName, field.FieldName);
            CheckStorable("replacement value of the field", table.TableName + "." + field.FieldName,
                          field.ReplacementValue);
        }
    }
}

void writeDatabaseOptions(IniStore& store, const TConnInfo& connInfo) {
    {
        // Erasing first removes keys that this write does not set, including keys added by hand
        // and every repeat of the section.
        store.EraseSection(kSectionDatabaseOptions);
        store.WriteString(kSectionDatabaseOptions, kKeyDSNFrom,
                          StoredConnectionString(connInfo.DSNFrom));
        store.WriteString(kSectionDatabaseOptions, kKeyDSNTo,
                          StoredConnectionString(connInfo.DSNTo));
        store.WriteString(kSectionDatabaseOptions, kKeyFileName, connInfo.FileName);
        store.WriteInteger(kSectionDatabaseOptions, kKeyDBEngine, EngineValue(connInfo.DBEngine));
        store.WriteBool(kSectionDatabaseOptions, kKeyODBCDestination, connInfo.ODBCDestination);
    }
}

void writeMiscOptions(IniStore& store, const MiscOptions& options) {
    store.EraseSection(kSectionMiscOptions);
    store.WriteBool(kSectionMiscOptions, kKeyDeleteRecs, options.DeleteRecs);
    store.WriteBool(kSectionMiscOptions, kKeyDisplaySystem, options.DisplaySystem);
    store.WriteBool(kSectionMiscOptions, kKeyDisplayViews, options.DisplayViews);
    store.WriteBool(kSectionMiscOptions, kKeyDisplaySystemViews, options.DisplaySystemViews);
    store.WriteBool(kSectionMiscOptions, kKeyDisplaySynonyms, options.DisplaySynonyms);
    // Written only where set, so that a template without it reads as it always did, in older
    // versions too.
    if (options.TrimTextEnds)
        store.WriteBool(kSectionMiscOptions, kKeyTrimTextEnds, true);
    // Each optional key is written only when it differs from the default that ReadMiscOptions
    // uses: 0 for MaxErrors, fail for ExistingRows, and true for MoveSequences. Writing the
    // default values leaves these keys out.
    if (options.MaxErrors > 0)
        store.WriteInteger(kSectionMiscOptions, kKeyMaxErrors, options.MaxErrors);
    if (options.Existing != ExistingRows::Fail)
        store.WriteString(kSectionMiscOptions, kKeyExistingRows,
                          std::string(ExistingRowsName(options.Existing)));
    if (options.FollowKeys)
        store.WriteBool(kSectionMiscOptions, kKeyFollowKeys, true);
    if (!options.MaskDomain.empty())
        store.WriteString(kSectionMiscOptions, kKeyMaskDomain, options.MaskDomain);
    if (options.MaskDays > 0)
        store.WriteInteger(kSectionMiscOptions, kKeyMaskDays, options.MaskDays);
    if (!options.MoveSequences)
        store.WriteBool(kSectionMiscOptions, kKeyMoveSequences, false);
    if (options.CreateKeys)
        store.WriteBool(kSectionMiscOptions, kKeyCreateKeys, true);
    if (options.Stream)
        store.WriteBool(kSectionMiscOptions, kKeyStream, true);
    if (options.Jobs > 1)
        store.WriteInteger(kSectionMiscOptions, kKeyJobs, options.Jobs);
    // "Rule1=NVARCHAR(*),,TEXT": source type, column, target type, each quoted where it must be.
    store.EraseSection(kSectionTypeRules);
    // The section is erased even when there are no rules, so an empty list leaves no rule count,
    // and the count reads as 0.
    if (!options.TypeRules.empty()) {
        store.WriteInteger(kSectionTypeRules, kKeyRuleCount,
                           static_cast<int>(options.TypeRules.size()));
        for (size_t i = 0; i < options.TypeRules.size(); ++i) {
            const ColumnTypeRule& rule = options.TypeRules[i];
            // All three parts are always quoted, so an empty column is written as "" and still
            // reads back as an empty second item.
            store.WriteString(kSectionTypeRules, Numbered(kKeyRule, static_cast<int>(i + 1)),
                              Quoted(rule.SourceType) + "," + Quoted(rule.Column) + "," +
                                  Quoted(rule.TargetType));
        }
    }
}

void writeTables(IniStore& store, const TZTDBSchema& schema) {
    // This check comes before the first erase, so a name with a line break stops the write before
    // anything of the table list is staged.
    checkTables(schema);
    store.EraseSection(kSectionTableInfo);
    const int count = schema.CountTables(kCountAll);
    store.WriteInteger(kSectionTableInfo, kKeyTableCount, count);
    for (int i = 1; i <= count; ++i) {
        const TZTTable& table = *schema.GetTable(i - 1);
        // Named after the table's number, not the table; erasing it first drops the field keys
        // of an earlier, longer version of the table.
        const std::string section = Numbered(kKeyTableName, i);
        store.EraseSection(section);
        store.WriteString(kSectionTableInfo, section, table.TableName);
        store.WriteBool(section, kKeyExport, table.Export);
        store.WriteBool(section, kKeyGrayed, table.Grayed);
        store.WriteInteger(section, kKeyFieldCount, table.FieldCount());
        // Written only where set: a template without filters reads as it always did.
        if (!table.RowFilter.empty())
            store.WriteString(section, kKeyRowFilter, table.RowFilter);
        if (table.Dependents)
            store.WriteBool(section, kKeyDependents, true);
        if (table.ReferencedOnly)
            store.WriteBool(section, kKeyReferencedOnly, true);
        // Masks: "Mask1=Email,email", the field name quoted as in the field list.
        if (!table.FieldMasks.empty()) {
            store.WriteInteger(section, kKeyMaskCount, static_cast<int>(table.FieldMasks.size()));
            for (size_t j = 0; j < table.FieldMasks.size(); ++j) {
                const auto& [field, method] = table.FieldMasks[j];
                store.WriteString(section, Numbered(kKeyMask, static_cast<int>(j + 1)),
                                  (NameNeedsQuotes(field) ? Quoted(field) : field) + "," + method);
            }
        }
        // Field keys are numbered from 1 in the schema's field order, matching the FieldCount
        // written above.
        for (int j = 1; j <= table.FieldCount(); ++j) {
            store.WriteString(section, Numbered(kKeyFieldName, j),
                              FieldListValue(*table.GetField(j - 1)));
        }
    }
}

}  // namespace

void TZTTemplate::WriteDatabaseOptions(const TConnInfo& connInfo) {
    WriteInOnePiece([&connInfo](IniStore& store) { writeDatabaseOptions(store, connInfo); });
}

void TZTTemplate::WriteTemplate(const TConnInfo& connInfo, const MiscOptions& options,
                                const TZTDBSchema& schema) {
    // Checked again here, before the connection and misc options are staged, so a bad table text
    // stops the write before anything changes.
    checkTables(schema);
    WriteInOnePiece([&](IniStore& store) {
        writeDatabaseOptions(store, connInfo);
        writeMiscOptions(store, options);
        writeTables(store, schema);
    });
}

void TZTTemplate::ReadDatabaseOptions(TConnInfo& connInfo) {
    const IniStore& store = Store();
    connInfo.DSNFrom = store.ReadString(kSectionDatabaseOptions, kKeyDSNFrom, {});
    connInfo.DSNTo = store.ReadString(kSectionDatabaseOptions, kKeyDSNTo, {});
    connInfo.FileName = store.ReadString(kSectionDatabaseOptions, kKeyFileName, {});
    const int engine =
        store.ReadInteger(kSectionDatabaseOptions, kKeyDBEngine, EngineValue(kDefaultEngine));
    // Only the low 8 bits of the stored number pick the engine: 258 is read as 2.
    connInfo.DBEngine = EngineFromValue(static_cast<std::uint8_t>(engine & 0xFF));
    // A template without the key reads as an ODBC destination.
    connInfo.ODBCDestination = store.ReadBool(kSectionDatabaseOptions, kKeyODBCDestination, true);
}

void TZTTemplate::WriteMiscOptions(const MiscOptions& options) {
    WriteInOnePiece([&options](IniStore& store) { writeMiscOptions(store, options); });
}

void TZTTemplate::ReadMiscOptions(MiscOptions& options) {
    const IniStore& store = Store();
    options.DeleteRecs = store.ReadBool(kSectionMiscOptions, kKeyDeleteRecs, false);
    options.DisplaySystem = store.ReadBool(kSectionMiscOptions, kKeyDisplaySystem, false);
    options.DisplayViews = store.ReadBool(kSectionMiscOptions, kKeyDisplayViews, false);
    options.DisplaySystemViews = store.ReadBool(kSectionMiscOptions, kKeyDisplaySystemViews, false);
    options.DisplaySynonyms = store.ReadBool(kSectionMiscOptions, kKeyDisplaySynonyms, false);
    options.TrimTextEnds = store.ReadBool(kSectionMiscOptions, kKeyTrimTextEnds, false);
    // Negative values read as 0, the same as no limit written.
    options.MaxErrors = std::max(store.ReadInteger(kSectionMiscOptions, kKeyMaxErrors, 0), 0);
    const std::string existing = store.ReadString(kSectionMiscOptions, kKeyExistingRows, "fail");
    const std::optional<ExistingRows> named = ExistingRowsNamed(existing);
    if (!named)
        throw StorageError(std::string(kKeyExistingRows) + "=" + existing +
                           " in [Misc Options] is none of fail, keep and update");
    options.Existing = *named;
    options.FollowKeys = store.ReadBool(kSectionMiscOptions, kKeyFollowKeys, false);
    options.MaskDomain = store.ReadString(kSectionMiscOptions, kKeyMaskDomain, {});
    options.MaskDays = std::max(store.ReadInteger(kSectionMiscOptions, kKeyMaskDays, 0), 0);
    options.MoveSequences = store.ReadBool(kSectionMiscOptions, kKeyMoveSequences, true);
    options.CreateKeys = store.ReadBool(kSectionMiscOptions, kKeyCreateKeys, false);
    options.Stream = store.ReadBool(kSectionMiscOptions, kKeyStream, false);
    options.Jobs = 1;
    // The value is read as text so that a key that is missing gives 1 job, while a key that is
    // present but outside 1 to kMaxJobs, or not a number, throws instead of falling back to the
    // default.
    if (const std::string jobs = store.ReadString(kSectionMiscOptions, kKeyJobs, {});
        !jobs.empty() &&
        (!ParseIniInteger(jobs, options.Jobs) || options.Jobs < 1 || options.Jobs > kMaxJobs))
        throw StorageError(std::string(kKeyJobs) + "=" + jobs +
                           " in [Misc Options] is not a number of tables from 1 to " +
                           std::to_string(kMaxJobs));
    options.TypeRules.clear();
    const int rules = store.ReadInteger(kSectionTypeRules, kKeyRuleCount, 0);
    // At most 10000 rules are read, whatever the count says. A rule key that is missing reads as
    // empty, gives no items and throws, so a count higher than the number of rule keys fails at
    // the first gap.
    for (int i = 1; i <= rules && i <= 10000; ++i) {
        const std::string key = Numbered(kKeyRule, i);
        const std::vector<std::string> items =
            SplitListItems(store.ReadString(kSectionTypeRules, key, {}));
        // The column may be blank, so it can be left empty, but the source type and the target
        // type must be given.
        if (items.size() != 3 || IsBlank(items[0]) || IsBlank(items[2]))
            throw StorageError(key + " in [" + std::string(kSectionTypeRules) + "] of " +
                               FilePath + " is not SOURCE_TYPE,COLUMN,TARGET_TYPE");
        options.TypeRules.push_back({items[0], items[1], items[2]});
    }
}

void TZTTemplate::WriteTables(const TZTDBSchema& schema) {
    WriteInOnePiece([&schema](IniStore& store) { writeTables(store, schema); });
}

// The schema is cleared first, and tables already added stay in it when a later line throws.
void TZTTemplate::ReadTables(TZTDBSchema& schema) {
    schema.ClearTables();
    const IniStore& store = Store();
    // Missing keys read as defaults, so the counts may pass the keys the file holds, but not by
    // far: a damaged count would otherwise have the reading run for hours or exhaust the memory.
    // The counts are summed, so that many tables each claiming many missing fields are caught too.
    constexpr std::size_t kMissingKeysAllowed = 4096;
    std::size_t keyCount = 0;
    std::size_t claimed = 0;
    const auto checkCount = [&](int count, std::string_view key, std::string_view section) {
        // The file's key count is taken once, on the first check.
        if (keyCount == 0)
            keyCount = store.KeyCount();
        claimed += static_cast<std::size_t>(count);
        // For example, with 100 keys in the file the counts may add up to 4196. A table count of
        // 50 and one field count of 5000 add up to 5050 and throw.
        if (claimed > keyCount + kMissingKeysAllowed) {
            throw StorageError(FormatStorageMessage(
                kCountTooLarge, {key, std::to_string(count), section, FilePath}));
        }
    };

    const int tableCount = store.ReadInteger(kSectionTableInfo, kKeyTableCount, 0);
    // A count that is missing, zero or negative leaves the schema empty.
    if (tableCount < 1)
        return;
    checkCount(tableCount, kKeyTableCount, kSectionTableInfo);
    for (int i = 1; i <= tableCount; ++i) {
        TZTTable& table = schema.AddTable();
        const std::string section = Numbered(kKeyTableName, i);
        table.TableName = store.ReadString(kSectionTableInfo, section, {});
        table.Export = store.ReadBool(section, kKeyExport, false);
        table.Grayed = store.ReadBool(section, kKeyGrayed, false);
        table.RowFilter = store.ReadString(section, kKeyRowFilter, {});
        table.Dependents = store.ReadBool(section, kKeyDependents, false);
        table.ReferencedOnly = store.ReadBool(section, kKeyReferencedOnly, false);
        const int maskCount = store.ReadInteger(section, kKeyMaskCount, 0);
        // Negative counts skip the check and the loop alike, and read as no masks or fields.
        if (maskCount > 0)
            checkCount(maskCount, kKeyMaskCount, section);
        for (int j = 1; j <= maskCount; ++j) {
            const std::string key = Numbered(kKeyMask, j);
            const std::vector<std::string> items = SplitListItems(store.ReadString(section, key, {}));
            // A mask line must split into exactly two items that are not blank; a missing key
            // gives none and throws.
            if (items.size() != 2 || IsBlank(items[0]) || IsBlank(items[1]))
                throw StorageError(key + " in [" + section + "] of " + FilePath +
                                   " is not FIELD,METHOD");
            table.FieldMasks.emplace_back(items[0], items[1]);
        }
        const int fieldCount = store.ReadInteger(section, kKeyFieldCount, 0);
        if (fieldCount > 0)
            checkCount(fieldCount, kKeyFieldCount, section);
        for (int j = 1; j <= fieldCount; ++j) {
            const std::vector<std::string> items =
                SplitListItems(store.ReadString(section, Numbered(kKeyFieldName, j), {}));
            // Field lines with fewer than five items, missing keys among them, are skipped and add
            // no field, so the field numbers that follow may shift.
            if (items.size() < 5)
                continue;
            // Converted before the field is added, so a bad flag leaves no half-read field.
            const bool exportFlag = FlagItem(items[1]);
            const bool clearValue = FlagItem(items[2]);
            const bool primaryKey = FlagItem(items[3]);
            TZTField& field = table.AddField();
            field.FieldName = items[0];
            field.Export = exportFlag;
            field.ClearValue = clearValue;
            field.PrimaryKey = primaryKey;
            // A blank replacement item leaves the value the new field was created with.
            if (!IsBlank(items[4]))
                field.ReplacementValue = items[4];
        }
    }
}

}  // namespace vorlanex
