#include "export/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vorlanex {

int CurrentNiceness() noexcept {
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? niceness : 0;
}

void GiveWayToOtherWork() noexcept {
    // Where the niceness cannot be changed, the thread runs as it did: nothing else depends on it.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()),
                      std::min(CurrentNiceness() + kNicenessStep, kLowestPriority));
}

}  // namespace vorlanex
