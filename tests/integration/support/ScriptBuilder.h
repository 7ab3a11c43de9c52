#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "export/ScriptFormat.h"
#include "export/SqlText.h"

namespace vorlanex::testing {

// A script of the program's format for a test, with the sections the export run writes: the
// separators and markers come from the program, the statements from the test.
class ScriptBuilder {
public:
    // A line of the header (a comment, a setting) or of the current section, CR LF added.
    ScriptBuilder& Line(std::string_view line) {
        m_text.append(line).append("\r\n");
        return *this;
    }
    // Text as it stands, line ends and all.
    ScriptBuilder& Raw(std::string_view text) {
        m_text.append(text);
        return *this;
    }
    ScriptBuilder& Table(std::string_view name) {
        return section(std::string(kTableMarkerLine) + std::string(name));
    }
    ScriptBuilder& Deletes() { return section(std::string(kDeleteMarkerLine)); }
    const std::string& Text() const noexcept { return m_text; }
    std::filesystem::path WriteTo(const std::filesystem::path& file) const {
        std::ofstream(file, std::ios::binary) << m_text;
        return file;
    }

private:
    ScriptBuilder& section(const std::string& marker) {
        const std::string separator = SeparatorLine();
        return Line(separator).Line(marker).Line(separator);
    }
    std::string m_text;
};

}  // namespace vorlanex::testing
