// Opens the table view on a large SQLite table and reports the time until its first rows show
// and the process's peak memory, before and after scrolling to the end.
//   vorlanex_table_view_bench DATABASE TABLE
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>
#include <string>

#include "db/Database.h"
#include "ui/Prompts.h"
#include "ui/TableView.h"

namespace {

// ru_maxrss is the process's peak resident size so far, which Linux reports in kilobytes. It never
// falls, so each later reading is the highest point reached up to then.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Counts the messages instead of showing them.
class SilentPrompts final : public vorlanex::IPrompts {
public:
    // Raised once per ShowMessage call; main exits with 1 when it is nonzero.
    int Messages = 0;
    // Every prompt here declines or returns nothing, so no dialog is ever shown during the run.
    std::optional<std::string> PromptConnectionString(QWidget*, const std::string&) override {
        return std::nullopt;
    }
    bool Login(QWidget*, vorlanex::LoginRequest&) override { return false; }
    std::optional<QString> OpenFileName(QWidget*, const vorlanex::FileDialogOptions&) override {
        return std::nullopt;
    }
    std::optional<QString> SaveFileName(QWidget*, const vorlanex::FileDialogOptions&) override {
        return std::nullopt;
    }
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    std::optional<bool> AskYesNoCancel(QWidget*, const QString&) override { return std::nullopt; }
    void ShowMessage(QWidget*, const QString&, vorlanex::MessageKind) override { ++Messages; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATABASE TABLE\n", argv[0]);
        return 64;
    }
    const long before = peakKilobytes();
    auto source = vorlanex::db::CreateConnection();
    source->SetConnectionString(std::string("Provider=SQLite;Data Source=") + argv[1]);
    source->Open();
    auto target = vorlanex::db::CreateConnection();
    SilentPrompts prompts;
    // The target connection is never given a string or opened here.
    vorlanex::TFRM_TableView view(*source, *target, argv[2], prompts, {});
    view.show();
    // Lets the window finish showing before the clock starts, so the timed span leaves out the
    // first paint.
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    // Calls the view's timer handler directly instead of waiting for its timer to fire. The timing
    // ends once pending events have been processed.
    view.Timer1Timer();
    QApplication::processEvents();
    auto* grid = view.findChild<QTableView*>(QStringLiteral("GRD_Source"));
    const qint64 shown = clock.elapsed();
    // The model's row count is the rows read so far, not the size of the table; SourceCount
    // reports that size.
    const int rowsShown = grid->model()->rowCount();
    const long afterOpen = peakKilobytes();

    // Scrolling a page at a time reads the next rows only.
    for (int i = 0; i < 200; ++i) {
        // Each pass jumps the scroll bar to its maximum, which makes the view read the next rows.
        // The 200 passes show how peak memory grows as read rows pile up.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    std::printf("rows counted        %lld\n",
                static_cast<long long>(view.SourceCount().value_or(-1)));
    std::printf("until rows show     %lld ms (%d rows read)\n", static_cast<long long>(shown),
                rowsShown);
    std::printf("peak memory         %ld kB at start, %ld kB once open\n", before, afterOpen);
    std::printf("after 200 scrolls   %d rows read, peak %ld kB\n", grid->model()->rowCount(),
                peakKilobytes());
    // Any message from the view makes the exit status 1, so a run that hit an error does not pass
    // silently.
    return prompts.Messages == 0 ? 0 : 1;
}
