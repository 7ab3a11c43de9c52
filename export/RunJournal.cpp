/*
 * Records which database run is under way and which of its table blocks committed whole, in a file
 * in the program folder, so that a stopped run can be resumed. IdentityOf reduces a run to a
 * JournalIdentity: its normalized template path, its stored source and target connection strings,
 * and a fingerprint of its selection. Start truncates the file and writes that identity as
 * key=value lines, followed by committed= lines carried over from before. Committed appends one
 * such line per table, and Complete deletes the file. Read parses the same lines back, and
 * Differences says, phrase by phrase, why a journal's identity does not match the current one.
 */
#include "export/RunJournal.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "model/ConnectionString.h"

namespace vorlanex {

namespace {

// Each journal line begins with one of these keys. Read picks lines by prefix and takes the rest
// of the line as the value, so a value may itself contain '='.
constexpr std::string_view kTemplate = "template=";
constexpr std::string_view kSource = "source=";
constexpr std::string_view kTarget = "target=";
constexpr std::string_view kSelection = "selection=";
constexpr std::string_view kCommitted = "committed=";

// FNV-1a: the same text the same number, in every version of the program.
std::string fingerprint(const std::string& text) {
    // This is the 64-bit FNV-1a offset basis. Each byte is XORed in and then multiplied by the
    // 64-bit FNV prime, wrapping modulo 2^64 as unsigned arithmetic does.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    // Sixteen hex digits plus the terminating NUL fit in 20 bytes, and %016llx pads with zeros, so
    // every fingerprint has the same length.
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

// A line of the journal holds no line break.
std::string oneLine(std::string text) {
    // A CR or LF inside a value would split it across two journal lines and Read would take the
    // second half as an unknown line; spaces keep each value on its own line.
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

}  // namespace

JournalIdentity IdentityOf(const std::string& templatePath, const TConnInfo& info,
                           const MiscOptions& misc, const TZTDBSchema& schema) {
    // The text joins the options that change what is written, then, for each ticked table in
    // schema order, its name, filter and flags, each field's settings and its masks. Any change to
    // these, including the order of the tables, changes the fingerprint.
    std::string selection = std::to_string(misc.DeleteRecs) + std::to_string(misc.TrimTextEnds) +
                            std::to_string(static_cast<int>(misc.Existing)) +
                            std::to_string(misc.FollowKeys) + misc.MaskDomain + "|" +
                            std::to_string(misc.MaskDays) + "\n";
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        if (!table.Export)
            continue;
        selection += table.TableName + "\t" + table.RowFilter + "\t" +
                     std::to_string(table.Dependents) + std::to_string(table.ReferencedOnly) + "\n";
        for (int j = 0; j < table.FieldCount(); ++j) {
            const TZTField& field = *table.GetField(j);
            selection += field.FieldName + "\t" + std::to_string(field.Export) +
                         std::to_string(field.ClearValue) + "\t" + field.ReplacementValue + "\n";
        }
        for (const auto& [field, method] : table.FieldMasks)
            selection += field + "\t" + method + "\n";
    }
    std::error_code error;
    // This is the non-throwing overload. Where no absolute path can be formed, the path is kept as
    // given. Otherwise lexically_normal drops '.' and '..' segments, so one file named relatively
    // from different folders yields the same text.
    const std::filesystem::path absolute = std::filesystem::absolute(templatePath, error);
    return {error ? templatePath : absolute.lexically_normal().string(),
            oneLine(StoredConnectionString(info.DSNFrom)), oneLine(StoredConnectionString(info.DSNTo)),
            fingerprint(selection)};
}

std::optional<JournalState> TRunJournal::Read() const {
    std::error_code error;
    // No file means no stopped run. The error_code overload also returns false when the check
    // itself fails.
    if (!std::filesystem::exists(m_path, error))
        return std::nullopt;
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        throw std::runtime_error("the journal " + m_path.string() + " cannot be read");
    JournalState state;
    std::string line;
    // Lines with an unknown key are skipped, and a key seen twice keeps its last value. Each
    // committed= line adds one table, in file order.
    while (std::getline(in, line)) {
        const auto value = [&line](std::string_view key) { return line.substr(key.size()); };
        if (line.starts_with(kTemplate))
            state.Identity.Template = value(kTemplate);
        else if (line.starts_with(kSource))
            state.Identity.Source = value(kSource);
        else if (line.starts_with(kTarget))
            state.Identity.Target = value(kTarget);
        else if (line.starts_with(kSelection))
            state.Identity.Selection = value(kSelection);
        else if (line.starts_with(kCommitted))
            state.Committed.push_back(value(kCommitted));
    }
    return state;
}

std::vector<std::string> TRunJournal::Differences(const JournalIdentity& journal,
                                                  const JournalIdentity& now) {
    std::vector<std::string> differences;
    // Each field is compared on its own, so every reason can be listed at once; equal identities
    // give an empty list.
    if (journal.Template != now.Template)
        differences.push_back("it ran the template " + journal.Template);
    if (journal.Source != now.Source)
        differences.push_back("it read the source " + journal.Source);
    if (journal.Target != now.Target)
        differences.push_back("it wrote the target " + journal.Target);
    if (journal.Selection != now.Selection)
        differences.push_back(
            "its selection (tables, fields, filters, masks or options) was another");
    return differences;
}

void TRunJournal::Start(const JournalIdentity& identity,
                        const std::vector<std::string>& committedEarlier) {
    // Truncating drops any earlier journal's lines. Writing committedEarlier again keeps those
    // tables on record if this run also stops.
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out << kTemplate << oneLine(identity.Template) << '\n'
        << kSource << identity.Source << '\n'
        << kTarget << identity.Target << '\n'
        << kSelection << identity.Selection << '\n';
    for (const std::string& table : committedEarlier)
        out << kCommitted << oneLine(table) << '\n';
    // Flushing before checking the stream makes a failed write throw here, rather than go
    // unnoticed when the stream closes.
    out.flush();
    if (!out)
        throw std::runtime_error("the journal " + m_path.string() + " cannot be written");
}

void TRunJournal::Committed(const std::string& table) {
    // The file is reopened in append mode for each table, so a committed line reaches the file as
    // soon as its block commits and survives a process killed later.
    std::ofstream out(m_path, std::ios::binary | std::ios::app);
    out << kCommitted << oneLine(table) << '\n';
    out.flush();
    if (!out)
        throw std::runtime_error("the journal " + m_path.string() + " cannot be written");
}

void TRunJournal::Complete() {
    // The error_code overload does not throw; a failed removal leaves the file in place without
    // stopping the run.
    std::error_code error;
    std::filesystem::remove(m_path, error);
}

}  // namespace vorlanex
