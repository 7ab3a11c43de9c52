#include "ui/Connecting.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <exception>
#include <limits>
#include <thread>

namespace vorlanex {

namespace {

// What the connecting thread and the window share; the thread holds it as long as it runs, so
// that an attempt given up never outlives what it writes to.
struct Attempt {
    std::unique_ptr<db::IConnection> Connection;
    std::exception_ptr Error;
    std::atomic<bool> Done{false};
};

// How long a connect may take before the dialog shows, and how often the window looks.
constexpr int kDialogAfterMs = 400;
constexpr int kPollMs = 15;

}  // namespace

std::unique_ptr<db::IConnection> OpenWhileLive(QWidget* parent, const std::string& connectionString,
                                               const QString& what) {
    auto attempt = std::make_shared<Attempt>();
    attempt->Connection = db::CreateConnection();
    attempt->Connection->SetConnectionString(connectionString);
    std::thread([attempt] {
        try {
            attempt->Connection->Open();
        } catch (...) {
            attempt->Error = std::current_exception();
        }
        attempt->Done = true;
    }).detach();

    QEventLoop loop;
    QProgressDialog waiting(QObject::tr("Connecting to %1...").arg(what),
                            QObject::tr("Stop Waiting"), 0, 0, parent);
    waiting.setObjectName(QStringLiteral("FRM_Connecting"));
    waiting.setWindowTitle(QObject::tr("Connecting"));
    waiting.setWindowModality(Qt::WindowModal);
    waiting.setAutoClose(false);
    waiting.setAutoReset(false);
    // Shown by the window's own timer, not the dialog's, which waits for progress to tell.
    waiting.setMinimumDuration(std::numeric_limits<int>::max());
    waiting.hide();
    QTimer::singleShot(kDialogAfterMs, &waiting, [&] {
        if (!attempt->Done)
            waiting.show();
    });
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (attempt->Done || waiting.wasCanceled())
            loop.quit();
    });
    QObject::connect(&waiting, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    poll.start();
    if (!attempt->Done)
        loop.exec();
    poll.stop();
    if (!attempt->Done)
        return nullptr;
    if (attempt->Error)
        std::rethrow_exception(attempt->Error);
    return std::move(attempt->Connection);
}

}  // namespace vorlanex
