#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorlanex {

// The reader of a pipe stopped reading (the run it feeds ended early): nothing written after
// that goes anywhere.
class PipeAbandonedError : public std::runtime_error {
public:
    PipeAbandonedError() : std::runtime_error("the rows' reader stopped") {}
};

// A script handed from the thread that writes it to the thread that executes it, in memory and
// in large chunks, never on disk. At most a few chunks wait at once: a writer ahead of its
// reader waits for it, so the memory a run holds stays the same however large its tables are.
// Lines are read as TTextFileReader reads them from a file.
class TLinePipe {
public:
    explicit TLinePipe(std::size_t chunkBytes = std::size_t{1} << 20, std::size_t chunks = 4);
    TLinePipe(const TLinePipe&) = delete;
    TLinePipe& operator=(const TLinePipe&) = delete;

    // The writer's side. Write throws PipeAbandonedError once the reader has stopped.
    void Write(std::string_view text);
    // Hands over what is written so far, so that the reader may go on with it.
    void Flush();
    // The end of the script.
    void Close();
    // The end of the script, cut short by the writer's error: the reader gets the lines before
    // it, then the error.
    void Fail(std::exception_ptr error);

    // The reader's side. False at the end of the script; rethrows the writer's error there.
    // lineEnd is "\r\n", "\n" or empty (a last line without one).
    bool ReadLine(std::string& line, std::string_view& lineEnd);
    // The reader stops: a writer waiting for room, or writing later, gets PipeAbandonedError.
    void Abandon();

private:
    void push(bool last, std::exception_ptr error = nullptr);
    // False when the writer has ended and every chunk is read.
    bool nextChunk();

    const std::size_t m_chunkBytes;
    const std::size_t m_maxChunks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_chunks;
    bool m_closed = false;
    bool m_abandoned = false;
    std::exception_ptr m_error;
    // The writer's chunk under way, and chunks read that the writer fills again.
    std::string m_writing;
    std::vector<std::string> m_spare;
    // The reader's chunk, how far it is read, and a line begun in the chunk before.
    std::string m_reading;
    std::size_t m_at = 0;
};

// Runs feed on a thread of its own, writing into the pipe; an error feed throws reaches the
// pipe's reader at the end of what was written before it. On destruction the pipe is abandoned,
// so that a writer still at work stops, and the thread is waited for.
// The thread reads rows ahead of the run and waits for it most of the time: it gives way to
// other work once more than the thread that starts it (ThreadPriority.h).
class TPipeFeed {
public:
    TPipeFeed(TLinePipe& pipe, std::function<void()> feed);
    ~TPipeFeed();
    TPipeFeed(const TPipeFeed&) = delete;
    TPipeFeed& operator=(const TPipeFeed&) = delete;

private:
    TLinePipe& m_pipe;
    std::thread m_thread;
};

}  // namespace vorlanex
