#pragma once

namespace vorlanex {

// A run's work waits for the target most of the time: the server's load is what a copy into a
// database waits for, and where the server shares the machine, every slice of processor the
// program takes while the server wants it makes the copy longer. The threads that do a run's
// work give way to the machine's other work, the server above all: each call raises the calling
// thread's niceness by kNicenessStep, to at most kLowestPriority. At 10 a thread keeps a tenth
// of a processor that other work wants, and all of one that is idle. A thread keeps its
// niceness, and threads it starts begin with it.
void GiveWayToOtherWork() noexcept;

inline constexpr int kNicenessStep = 10;
inline constexpr int kLowestPriority = 19;

// The calling thread's niceness; 0 where it cannot be read.
int CurrentNiceness() noexcept;

}  // namespace vorlanex
