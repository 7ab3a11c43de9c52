#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/SchemaModel.h"
#include "model/SharedRecords.h"

namespace vorlanex {

inline constexpr const char* kJournalName = "Vorlanex.journal";

// What a run into a database ran with: the template, the source and target (their stored
// connection strings, without passwords) and a fingerprint of the selection (tables, fields,
// filters, masks and the options that change what is written).
struct JournalIdentity {
    std::string Template;
    std::string Source;
    std::string Target;
    std::string Selection;

    bool operator==(const JournalIdentity&) const = default;
};

JournalIdentity IdentityOf(const std::string& templatePath, const TConnInfo& info,
                           const MiscOptions& misc, const TZTDBSchema& schema);

// The journal a run leaves in the program folder: its identity, then a line for each table
// block committed whole. Kept while the run goes, removed once it completes; a run that stopped
// (a cancel, an error, a killed process) leaves it, for run --resume.
struct JournalState {
    JournalIdentity Identity;
    std::vector<std::string> Committed;
};

class TRunJournal {
public:
    explicit TRunJournal(std::filesystem::path folder) : m_path(folder / kJournalName) {}

    // The journal of the last run that stopped, or nothing. Throws std::runtime_error for a
    // journal that cannot be read.
    std::optional<JournalState> Read() const;
    // What differs between the journal's run and this one, a phrase each; empty when it is the
    // same run.
    static std::vector<std::string> Differences(const JournalIdentity& journal,
                                                const JournalIdentity& now);

    // A run starts: its identity and the tables an earlier run committed. Throws
    // std::runtime_error when the journal cannot be written.
    void Start(const JournalIdentity& identity, const std::vector<std::string>& committedEarlier);
    // A table block committed whole.
    void Committed(const std::string& table);
    // The run completed: nothing is left to resume.
    void Complete();

    const std::filesystem::path& Path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace vorlanex
