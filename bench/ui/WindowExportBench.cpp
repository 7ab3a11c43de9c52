// Runs a template's export from the main window, as the Export button does, offscreen, and
// prints the seconds it took and the longest the window's event loop went without turning
// (the longest it could not have repainted). Beside `vorlanex-cli run` of the same template it
// tells what the window costs a run.
//   vorlanex_window_export_bench TEMPLATE.etf FOLDER [--cancel-after MS | --close-after MS]
// --cancel-after clicks Cancel that long into the run and prints the milliseconds from the
// click to the run's end; --close-after closes the window (answering "stop and close") and
// prints the milliseconds until the window is gone.
//   vorlanex_window_export_bench --silent-server FOLDER
// connects to a server that takes the connection and never answers, gives up after three
// seconds and prints the longest pause of the event loop meanwhile.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/LoopbackSockets.h"
#include "ui/MainWindow.h"
#include "ui/Prompts.h"

namespace {

// Answers No to every question (no saving, no deleting) but the one about closing during a
// run, and counts the messages.
class QuietPrompts final : public vorlanex::IPrompts {
public:
    int Messages = 0;
    std::optional<std::string> PromptConnectionString(QWidget*, const std::string&) override {
        return std::nullopt;
    }
    // The login a template's connection asks for takes the password the runner would:
    // VORLANEX_TARGET_PASSWORD.
    bool Login(QWidget*, vorlanex::LoginRequest& login) override {
        login.Password = qEnvironmentVariable("VORLANEX_TARGET_PASSWORD").toStdString();
        return true;
    }
    std::optional<QString> OpenFileName(QWidget*, const vorlanex::FileDialogOptions&) override {
        return std::nullopt;
    }
    std::optional<QString> SaveFileName(QWidget*, const vorlanex::FileDialogOptions&) override {
        return std::nullopt;
    }
    bool AskYesNo(QWidget*, const QString& text) override {
        return text.contains(QStringLiteral("close"), Qt::CaseInsensitive);
    }
    std::optional<bool> AskYesNoCancel(QWidget*, const QString&) override { return false; }
    void ShowMessage(QWidget*, const QString& text, vorlanex::MessageKind) override {
        ++Messages;
        std::fprintf(stderr, "message: %s\n", text.toStdString().c_str());
    }
};

// The longest time between two turns of the event loop while it lives.
class PauseMeter {
public:
    PauseMeter() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_clock.isValid())
                m_longest = std::max(m_longest, m_clock.nsecsElapsed());
            m_clock.start();
        });
        m_timer.start(1);
    }
    double LongestMs() const { return static_cast<double>(m_longest) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

int silentServer(const char* folder) {
    QuietPrompts prompts;
    vorlanex::MainWindowOptions options;
    options.ProgramFolder = folder;
    options.Prompts = &prompts;
    vorlanex::TFRM_Main window(options);
    window.show();
    const vorlanex::testing::LoopbackListener listener;
    const std::string silent = vorlanex::testing::SilentServerString(listener.Port());
    QApplication::processEvents();
    QTimer::singleShot(3000, &window, [&window] {
        if (auto* waiting = window.findChild<QProgressDialog*>(QStringLiteral("FRM_Connecting")))
            waiting->cancel();
    });
    const PauseMeter pauses;
    window.StartWith(silent);
    std::printf("longest pause of the event loop while connecting: %.1f ms\n", pauses.LongestMs());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--silent-server") == 0)
        return silentServer(argv[2]);
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr,
                     "usage: %s TEMPLATE.etf FOLDER [--cancel-after MS | --close-after MS]\n"
                     "       %s --silent-server FOLDER\n",
                     argv[0], argv[0]);
        return 64;
    }
    QuietPrompts prompts;
    vorlanex::MainWindowOptions options;
    options.ProgramFolder = argv[2];
    options.Prompts = &prompts;
    QElapsedTimer sinceAct;
    vorlanex::TFRM_Main window(options);
    window.show();
    window.StartWith(argv[1]);
    QApplication::processEvents();
    auto* exportAction = window.findChild<QAction*>(QStringLiteral("TLB_Export"));
    auto* cancelAction = window.findChild<QAction*>(QStringLiteral("TLB_Cancel"));
    if (!exportAction || !cancelAction)
        return 2;
    const bool closing = argc == 5 && std::strcmp(argv[3], "--close-after") == 0;
    if (argc == 5) {
        QTimer::singleShot(std::atoi(argv[4]), &window, [&] {
            sinceAct.start();
            if (closing)
                window.close();
            else
                cancelAction->trigger();
        });
    }
    QElapsedTimer clock;
    clock.start();
    const PauseMeter pauses;
    exportAction->trigger();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (argc == 5) {
        // The window closes as soon as the export command has ended.
        QApplication::processEvents();
        if (closing && window.isVisible())
            return 3;
        std::printf("%s to the %s: %lld ms\n", closing ? "close" : "cancel",
                    closing ? "window gone" : "run's end", sinceAct.elapsed());
        return 0;
    }
    std::printf("%.3f\n", seconds);
    std::fprintf(stderr, "longest pause of the event loop during the run: %.1f ms\n",
                 pauses.LongestMs());
    return prompts.Messages == 0 ? 0 : 1;
}
