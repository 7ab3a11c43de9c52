#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlanex {

class TLinePipe;

// Any failure to create, write, read or close a script or log file; the message names the file
// and the system's reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text file written through a large buffer. Every failure raises FileError; Close reports a
// write that only failed when the buffer was flushed (a full disk).
class TTextFileWriter {
public:
    enum class Mode { Create, Append };
    // Who may read a file the writer creates: Shared as the user's umask says (a script file
    // the user names), Private for the owner alone (the rows of a run, its errors).
    enum class Access { Shared, Private };
    // Create truncates the file in place: whatever the path names (a link, a FIFO, a device)
    // stays what it is and is written to, never removed and replaced.
    TTextFileWriter(const std::filesystem::path& path, Mode mode, Access access = Access::Shared);
    // Writes into the pipe rather than a file: Close ends what the pipe's reader gets.
    explicit TTextFileWriter(TLinePipe& pipe) : m_pipe(&pipe) {}
    TTextFileWriter(const TTextFileWriter&) = delete;
    TTextFileWriter& operator=(const TTextFileWriter&) = delete;
    ~TTextFileWriter();

    void Write(std::string_view text);
    void WriteLine(std::string_view text) {
        Write(text);
        Write("\r\n");
    }
    // Hands what is buffered to the system, so that a full disk shows now.
    void Flush();
    void Close();

private:
    [[noreturn]] void fail(const char* what);
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    TLinePipe* m_pipe = nullptr;
};

// Reads a text file line by line. A line ends at LF; a CR before the LF belongs to the line end,
// which is kept so that text spread over several lines can be joined back exactly.
class TTextFileReader {
public:
    explicit TTextFileReader(const std::filesystem::path& path);
    // Reads what a writer puts into the pipe, as it comes.
    explicit TTextFileReader(TLinePipe& pipe) : m_pipe(&pipe) {}
    TTextFileReader(const TTextFileReader&) = delete;
    TTextFileReader& operator=(const TTextFileReader&) = delete;
    ~TTextFileReader();

    // False at the end of the file. lineEnd is "\r\n", "\n" or empty (the last line).
    bool ReadLine(std::string& line, std::string_view& lineEnd);
    void Close() noexcept;

private:
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    char* m_buffer = nullptr;
    size_t m_capacity = 0;
    TLinePipe* m_pipe = nullptr;
};

std::uintmax_t FileSizeOf(const std::filesystem::path& path);

}  // namespace vorlanex
