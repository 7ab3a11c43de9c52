/*
 * Hands a script from a writer thread to a reader thread through a bounded queue of string chunks,
 * under one mutex and condition variable. Write fills m_writing and push queues it. ReadLine takes
 * chunks through nextChunk and splits them at "\n". Close or Fail marks the end, Abandon releases
 * the writer, and buffers the reader is done with go back to the writer as spares; TPipeFeed runs
 * the writer on a thread.
 */
#include "export/LinePipe.h"

#include <cstring>
#include <utility>

#include "export/ThreadPriority.h"

namespace vorlanex {

TLinePipe::TLinePipe(std::size_t chunkBytes, std::size_t chunks)
    : m_chunkBytes(chunkBytes), m_maxChunks(chunks) {
    m_writing.reserve(m_chunkBytes);
}

void TLinePipe::Write(std::string_view text) {
    // A chunk is only closed before text that would overflow it, so a text longer than chunkBytes
    // still goes whole into a chunk of its own.
    if (!m_writing.empty() && m_writing.size() + text.size() > m_chunkBytes)
        push(false);
    m_writing.append(text);
}

void TLinePipe::Flush() {
    if (!m_writing.empty())
        push(false);
}

void TLinePipe::Close() {
    push(true);
}

void TLinePipe::Fail(std::exception_ptr error) {
    push(true, std::move(error));
}

void TLinePipe::push(bool last, std::exception_ptr error) {
    std::unique_lock lock(m_mutex);
    // Only handing over a full chunk waits for room; Close and Fail never block, even once the
    // reader has abandoned.
    if (!last) {
        m_changed.wait(lock, [&] { return m_abandoned || m_chunks.size() < m_maxChunks; });
        if (m_abandoned)
            throw PipeAbandonedError();
    }
    if (!m_writing.empty())
        m_chunks.push_back(std::move(m_writing));
    m_writing = std::string();
    if (!last) {
        // A chunk the reader is done with: no fresh memory (and no fresh pages) each time.
        if (!m_spare.empty()) {
            m_writing = std::move(m_spare.back());
            m_spare.pop_back();
            m_writing.clear();
        } else {
            m_writing.reserve(m_chunkBytes);
        }
    }
    if (last) {
        m_closed = true;
        m_error = std::move(error);
    }
    m_changed.notify_all();
}

void TLinePipe::Abandon() {
    const std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_chunks.clear();
    m_changed.notify_all();
}

bool TLinePipe::nextChunk() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || !m_chunks.empty(); });
    // Queued chunks are all read before the end or the writer's error is reported; exchange makes
    // the error surface once.
    if (m_chunks.empty()) {
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        return false;
    }
    // At most two full-size buffers are kept, which bounds the memory held beyond the queue.
    if (m_reading.capacity() >= m_chunkBytes && m_spare.size() < 2)
        m_spare.push_back(std::move(m_reading));
    m_reading = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_at = 0;
    m_changed.notify_all();
    return true;
}

bool TLinePipe::ReadLine(std::string& line, std::string_view& lineEnd) {
    line.clear();
    lineEnd = {};
    bool any = false;
    while (true) {
        if (m_at >= m_reading.size()) {
            if (!nextChunk())
                return any;
        }
        const char* begin = m_reading.data() + m_at;
        const std::size_t left = m_reading.size() - m_at;
        const auto* end = static_cast<const char*>(std::memchr(begin, '\n', left));
        any = true;
        if (!end) {
            // The line goes on in the next chunk.
            line.append(begin, left);
            m_at = m_reading.size();
            continue;
        }
        line.append(begin, static_cast<std::size_t>(end - begin));
        m_at += static_cast<std::size_t>(end - begin) + 1;
        // The line is joined across chunks first, so a "\r" ending one chunk and a "\n" starting
        // the next still give "\r\n".
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            lineEnd = "\r\n";
        } else {
            lineEnd = "\n";
        }
        return true;
    }
}

TPipeFeed::TPipeFeed(TLinePipe& pipe, std::function<void()> feed)
    : m_pipe(pipe), m_thread([&pipe, feed = std::move(feed)] {
          GiveWayToOtherWork();
          try {
              feed();
          } catch (...) {
              pipe.Fail(std::current_exception());
          }
      }) {}

TPipeFeed::~TPipeFeed() {
    // Abandon comes first: a writer blocked for room throws, Fail takes the error without waiting,
    // and the thread ends so that join returns.
    m_pipe.Abandon();
    m_thread.join();
}

}  // namespace vorlanex
