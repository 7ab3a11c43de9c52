// Runs a template's export from the main window, as the Export button does, and prints the
// seconds it took; offscreen. Beside `vorlanex-cli run` of the same template it tells what the
// window's drawing and event handling cost a run.
//   vorlanex_window_export_bench TEMPLATE.etf FOLDER
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <string>

#include "ui/MainWindow.h"
#include "ui/Prompts.h"

namespace {

// Answers No to every question (no saving, no deleting) and counts the messages.
class QuietPrompts final : public vorlanex::IPrompts {
public:
    int Messages = 0;
    std::optional<std::string> PromptConnectionString(QWidget*, const std::string&) override {
        return std::nullopt;
    }
    bool Login(QWidget*, vorlanex::LoginRequest&) override { return true; }
    std::optional<QString> OpenFileName(QWidget*, const vorlanex::FileDialogOptions&) override {
        return std::nullopt;
    }
    std::optional<QString> SaveFileName(QWidget*, const vorlanex::FileDialogOptions&) override {
        return std::nullopt;
    }
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    std::optional<bool> AskYesNoCancel(QWidget*, const QString&) override { return false; }
    void ShowMessage(QWidget*, const QString& text, vorlanex::MessageKind) override {
        ++Messages;
        std::fprintf(stderr, "message: %s\n", text.toStdString().c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE.etf FOLDER\n", argv[0]);
        return 64;
    }
    QuietPrompts prompts;
    vorlanex::MainWindowOptions options;
    options.ProgramFolder = argv[2];
    options.Prompts = &prompts;
    vorlanex::TFRM_Main window(options);
    window.show();
    window.StartWith(argv[1]);
    QApplication::processEvents();
    auto* exportAction = window.findChild<QAction*>(QStringLiteral("TLB_Export"));
    if (!exportAction)
        return 2;
    QElapsedTimer clock;
    clock.start();
    exportAction->trigger();
    std::printf("%.3f\n", static_cast<double>(clock.nsecsElapsed()) / 1e9);
    return prompts.Messages == 0 ? 0 : 1;
}
