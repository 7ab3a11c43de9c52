/*
 * Collects the statements a run rejected into a script file that is opened only at the first
 * Reject, with one mutex guarding every method. AddHeaderLine gathers lines beforehand; Reject
 * writes them once, then a marker framed by separators before the first DELETE and at each change
 * of table, so statements of one table arriving apart get separate blocks.
 */
#include "export/RejectsFile.h"

#include <system_error>

#include "export/ScriptFormat.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

TRejectsFile::TRejectsFile(std::filesystem::path path) : m_path(std::move(path)) {}

// Also forgets the section state, so the next Reject writes the header and markers afresh; a
// failed removal is ignored.
void TRejectsFile::Reset() {
    const std::lock_guard lock(m_mutex);
    m_writer.reset();
    m_header.clear();
    m_inDeletes = false;
    m_table.reset();
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

void TRejectsFile::AddHeaderLine(std::string_view line, std::string_view lineEnd) {
    const std::lock_guard lock(m_mutex);
    m_header.emplace_back(line).append(lineEnd);
}

void TRejectsFile::Reject(bool deleting, std::string_view table, std::string_view statement) {
    const std::string separator = SeparatorLine();
    const std::lock_guard lock(m_mutex);
    if (!m_writer) {
        m_writer.emplace(m_path, TTextFileWriter::Mode::Create, TTextFileWriter::Access::Private);
        // The separator that opened the script's first section opens this file's own.
        size_t lines = m_header.size();
        while (lines > 0 && TrimControl(m_header[lines - 1]) == separator)
            --lines;
        for (size_t i = 0; i < lines; ++i)
            m_writer->Write(m_header[i]);
    }
    if (deleting) {
        if (!m_inDeletes) {
            m_writer->WriteLine(separator);
            m_writer->WriteLine(kDeleteMarkerLine);
            m_writer->WriteLine(separator);
            m_inDeletes = true;
        }
    } else if (!m_table || *m_table != table) {
        m_writer->WriteLine(separator);
        m_writer->WriteLine(std::string(kTableMarkerLine).append(table));
        m_writer->WriteLine(separator);
        m_table = std::string(table);
    }
    m_writer->WriteLine(statement);
}

void TRejectsFile::Close() {
    const std::lock_guard lock(m_mutex);
    if (m_writer)
        m_writer->Close();
}

}  // namespace vorlanex
