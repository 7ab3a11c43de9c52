/*
 * Holds an exclusive, non-blocking flock on a lock file in the program folder for the lifetime of
 * a RunFolderLock. Closing the descriptor in the destructor releases the lock.
 */
#include "export/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vorlanex {

RunFolderLock::RunFolderLock(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / kRunLockFileName;
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return;
    int rc = 0;
    do {
        // The call is retried only when a signal interrupts it. With LOCK_NB, a lock held
        // elsewhere fails at once with EWOULDBLOCK rather than waiting.
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return;
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    if (error == EWOULDBLOCK) {
        throw RunLockError("Another export is using the program folder " + folder.string() +
                           " (its temporary script and error log); start this one when it has "
                           "ended");
    }
}

RunFolderLock::~RunFolderLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace vorlanex
