#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace vorlanex {

inline constexpr std::string_view kRunLockFileName = "vorlanex-run.lock";

// Another run holds the program folder.
class RunLockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One export at a time uses a program folder: its temporary script and its error log belong to
// the run that holds this lock. Taken when a run starts and given back when it ends, on every
// path; the system releases it too when the process dies. A folder where no file can be made
// (read-only) needs no lock: no other run can write there either.
class RunFolderLock {
public:
    // Throws RunLockError when another run holds the folder.
    explicit RunFolderLock(const std::filesystem::path& folder);
    ~RunFolderLock();
    RunFolderLock(const RunFolderLock&) = delete;
    RunFolderLock& operator=(const RunFolderLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace vorlanex
