/*
 * Lets an export run on a worker thread while the window keeps handling events. TRunRelay is the
 * host the run calls from its thread: it returns the settings captured at the start and records,
 * under a mutex, only what has changed, which the window collects and resets with Take.
 * RunWhileLive runs the work on a new thread inside a local event loop whose timer calls poll.
 * After the thread ends, it polls once more and rethrows the work's exception.
 */
#include "ui/RunThread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

namespace vorlanex {

TRunRelay::TRunRelay(TConnInfo connInfo, MiscOptions miscOptions, std::string templateFilePath)
    : m_connInfo(std::move(connInfo)),
      m_miscOptions(std::move(miscOptions)),
      m_templateFilePath(std::move(templateFilePath)) {}

void TRunRelay::CollectSettings(TConnInfo& connInfo, MiscOptions& miscOptions) {
    // Copies from the snapshot taken at construction, so the worker thread never reads the
    // window's controls.
    connInfo = m_connInfo;
    miscOptions = m_miscOptions;
}

void TRunRelay::StatusLogChanged(const TStatusLog&, size_t firstChanged) {
    const std::lock_guard lock(m_mutex);
    // Keeps the earliest line changed since the last Take; reports at 40 and then 12 leave 12. The
    // default maximum means no change.
    m_news.FirstChanged = std::min(m_news.FirstChanged, firstChanged);
}

void TRunRelay::StatusLogScrolled(const TStatusLog&) {
    const std::lock_guard lock(m_mutex);
    m_news.Scrolled = true;
}

void TRunRelay::StatusLabelChanged(const std::string&) {
    const std::lock_guard lock(m_mutex);
    m_news.LabelChanged = true;
}

void TRunRelay::ProgressChanged(std::int64_t, std::int64_t) {
    const std::lock_guard lock(m_mutex);
    m_news.ProgressChanged = true;
}

void TRunRelay::TableTotalKnown(const std::string& table, std::int64_t rows, bool estimated) {
    const std::lock_guard lock(m_mutex);
    // Only the latest total is kept; an earlier one not yet taken is replaced.
    m_news.Total = TableTotal{table, rows, estimated};
}

void TRunRelay::ErrorCounted(int errorCount) {
    const std::lock_guard lock(m_mutex);
    m_news.Errors = errorCount;
}

void TRunRelay::CancelEnabledChanged(bool enabled) {
    const std::lock_guard lock(m_mutex);
    m_news.CancelEnabled = enabled;
}

TRunRelay::News TRunRelay::Take() {
    const std::lock_guard lock(m_mutex);
    // Reading and resetting happen under one lock, so a report arriving in between is neither lost
    // nor taken twice.
    return std::exchange(m_news, News{});
}

void RunWhileLive(const std::function<void()>& work, const std::function<void()>& poll,
                  int pollMs) {
    QEventLoop loop;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    // The lambda captures locals by reference; the join below keeps them alive until the thread
    // has finished.
    std::thread thread([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // done is set before quit is posted, so the check below skips exec when the work has
        // already ended.
        done = true;
        // Queued: a quit posted before the loop runs still ends it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer timer;
    timer.setInterval(pollMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, poll);
    timer.start();
    if (!done)
        loop.exec();
    timer.stop();
    // The thread is joined only after the loop has ended, so the window's events keep being
    // processed while the work runs.
    thread.join();
    // The final poll picks up changes reported after the timer's last tick.
    poll();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace vorlanex
