/*
 * Wraps stdio files for the script format. The writer opens the descriptor itself, so that it can
 * choose between truncating and appending and set the permission bits, and then hands it to a FILE
 * with a 1 MiB buffer. The reader pulls lines with getline and splits off their LF or CRLF ending.
 * A writer or reader built over a TLinePipe sends each call to the pipe instead of a file. Each
 * system failure becomes a FileError that carries the path and the system's message for the errno
 * saved at that point.
 */
#include "export/ScriptFile.h"

#include "export/LinePipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace vorlanex {

namespace {
constexpr size_t kBufferSize = 1 << 20;

std::string reason(int error) {
    return std::system_category().message(error);
}
}  // namespace

TTextFileWriter::TTextFileWriter(const std::filesystem::path& path, Mode mode, Access access)
    : m_path(path) {
    const bool create = mode == Mode::Create;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (create ? O_TRUNC : O_APPEND);
    // The mode bits apply only when O_CREAT makes a new file, and the umask still narrows 0666. An
    // existing file keeps its mode, which is why the fstat check follows.
    const int descriptor = ::open(path.c_str(), flags, access == Access::Private ? 0600 : 0666);
    if (descriptor < 0)
        fail("Cannot open");
    // A file of the run's own that an earlier version left readable becomes the owner's alone.
    struct stat status {};
    // Only a regular file owned by the effective user that has any group or other bit set is
    // narrowed to 0600. A failing fchmod is not checked.
    if (access == Access::Private && ::fstat(descriptor, &status) == 0 &&
        S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 077) != 0)
        ::fchmod(descriptor, 0600);
    m_file = ::fdopen(descriptor, create ? "wb" : "ab");
    if (!m_file) {
        // A failed fdopen leaves the descriptor open, so it is closed here. errno is saved around
        // close because close may change it and fail reports errno.
        const int error = errno;
        ::close(descriptor);
        errno = error;
        fail("Cannot open");
    }
    std::setvbuf(m_file, nullptr, _IOFBF, kBufferSize);
}

TTextFileWriter::~TTextFileWriter() {
    if (m_file)
        std::fclose(m_file);
}

void TTextFileWriter::fail(const char* what) {
    // errno is read before fclose can change it. m_file is cleared so that the destructor does not
    // close the file a second time.
    const int error = errno;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    throw FileError(std::string(what) + " " + m_path.string() + ": " + reason(error));
}

void TTextFileWriter::Write(std::string_view text) {
    if (text.empty())
        return;
    // A pipe writer has no FILE at all, so each write goes to the pipe.
    if (m_pipe) {
        m_pipe->Write(text);
        return;
    }
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        fail("Cannot write to");
}

void TTextFileWriter::Flush() {
    if (m_pipe)
        m_pipe->Flush();
    // ferror also catches an earlier fwrite failure that a successful fflush would not report.
    if (m_file && (std::fflush(m_file) != 0 || std::ferror(m_file)))
        fail("Cannot write to");
}

void TTextFileWriter::Close() {
    if (m_pipe) {
        // The pipe pointer is cleared first, and m_file is null for a pipe writer, so a second
        // Close does nothing.
        std::exchange(m_pipe, nullptr)->Close();
        return;
    }
    if (!m_file)
        return;
    // m_file is cleared before anything can throw, so the destructor never closes this FILE again.
    std::FILE* file = m_file;
    m_file = nullptr;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    // If the flush failed, its saved errno is reported. If only fclose failed, the errno that
    // fclose left is reported.
    if (!flushed || !closed) {
        throw FileError("Cannot write to " + m_path.string() + ": " +
                        reason(flushed ? errno : error));
    }
}

TTextFileReader::TTextFileReader(const std::filesystem::path& path) : m_path(path) {
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        throw FileError("Cannot open " + path.string() + ": " + reason(errno));
    std::setvbuf(m_file, nullptr, _IOFBF, kBufferSize);
}

TTextFileReader::~TTextFileReader() {
    Close();
    // getline allocates m_buffer with malloc and realloc, so free releases it.
    std::free(m_buffer);
}

void TTextFileReader::Close() noexcept {
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool TTextFileReader::ReadLine(std::string& line, std::string_view& lineEnd) {
    if (m_pipe)
        return m_pipe->ReadLine(line, lineEnd);
    line.clear();
    lineEnd = {};
    if (!m_file)
        return false;
    errno = 0;
    // getline grows m_buffer as needed and returns -1 both at the end of the file and on an error;
    // ferror tells the two apart.
    const ssize_t length = ::getline(&m_buffer, &m_capacity, m_file);
    if (length < 0) {
        if (std::ferror(m_file))
            throw FileError("Cannot read " + m_path.string() + ": " + reason(errno));
        return false;
    }
    size_t size = static_cast<size_t>(length);
    // For example, "abc\r\n" has length 5 and gives line "abc" with lineEnd "\r\n". A final line
    // without an LF keeps lineEnd empty, and a CR that no LF follows stays in the line.
    if (size > 0 && m_buffer[size - 1] == '\n') {
        --size;
        if (size > 0 && m_buffer[size - 1] == '\r') {
            --size;
            lineEnd = "\r\n";
        } else {
            lineEnd = "\n";
        }
    }
    line.assign(m_buffer, size);
    // The buffer of a long line is given back, so that the line's value is not held twice while
    // its statement runs.
    constexpr size_t kKeepBuffer = size_t{1} << 20;
    // For example, after a 3 MiB line the capacity is above 1 MiB, so the buffer is freed and the
    // next getline allocates a new one.
    if (m_capacity > kKeepBuffer) {
        std::free(m_buffer);
        m_buffer = nullptr;
        m_capacity = 0;
    }
    return true;
}

std::uintmax_t FileSizeOf(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload turns a missing or unreadable file into a FileError instead of a
    // filesystem_error.
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        throw FileError("Cannot read " + path.string() + ": " + error.message());
    return size;
}

}  // namespace vorlanex
