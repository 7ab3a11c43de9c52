#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/ScriptFile.h"

namespace vorlanex {

inline constexpr std::string_view kRejectsFileName = "DidiDovezidRejects.sql";

// The statements of a run that failed, as a script of the program's own format: the header of
// the script they came from, a "Delete Records" section for failed DELETEs, and a block for each
// table with failed INSERTs. Once fixed, the file runs like any script with `vorlanex-cli exec`.
// The file is made at the first rejected statement; a run without one leaves none.
class TRejectsFile {
public:
    explicit TRejectsFile(std::filesystem::path path);
    // Removes the file of an earlier run, so that it can never pass for this run's.
    void Reset();
    // The lines before the script's first section (its header and date setting), with their
    // line ends; written once, before the first rejected statement.
    void AddHeaderLine(std::string_view line, std::string_view lineEnd);
    // A failed statement: of the DELETE section, or of the named table's block.
    void Reject(bool deleting, std::string_view table, std::string_view statement);
    void Close();
    const std::filesystem::path& Path() const noexcept { return m_path; }
    bool Written() const noexcept { return m_writer.has_value(); }

private:
    std::filesystem::path m_path;
    // Tables copied at once reject their statements from threads of their own.
    std::mutex m_mutex;
    std::vector<std::string> m_header;
    std::optional<TTextFileWriter> m_writer;
    bool m_inDeletes = false;
    std::optional<std::string> m_table;
};

}  // namespace vorlanex
