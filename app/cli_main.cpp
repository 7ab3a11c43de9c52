#include <unistd.h>

#include <clocale>
#include <csignal>
#include <iostream>
#include <string_view>

#include "app/CliRunner.h"
#include "app/ProcessSetup.h"
#include "model/LocaleFormats.h"
#include "storage/ProgramFolder.h"

namespace {
volatile std::sig_atomic_t g_signals = 0;

// The first signal cancels the run as the Cancel command would (the table under way commits what
// it executed); a second one ends at once, and says so: what was committed stays, what the open
// table block executed since is not committed.
extern "C" void onSignal(int signal) {
    const bool again = g_signals != 0;
    g_signals = 1;
    if (again) {
        static constexpr char kMessage[] =
            "\nvorlanex-cli: stopped at once by a second signal: what was committed stays "
            "committed; the statements executed since the last commit were not committed\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    vorlanex::cli::RequestCancelFromSignal();
}
}  // namespace

int main(int argc, char** argv) {
    vorlanex::KeepLargeBuffersOffTheHeap();
    std::setlocale(LC_ALL, "");
    vorlanex::cli::CliEnvironment environment;
    environment.Locale = vorlanex::LocaleFormats::FromSystem();
    environment.ProgramFolder =
        vorlanex::ProgramFolder(vorlanex::ProgramFolderInputs::FromProcess());
    // Numbers travel between drivers and SQL text in the C locale's form.
    std::setlocale(LC_NUMERIC, "C");
    // A reader that goes away (| head) must not kill a run after its reading phase: writes to
    // standard output then fail, the run goes on, and the failure is reported at the end.
    std::signal(SIGPIPE, SIG_IGN);
    // Only a run (and exec, which is one) has a cancel to ask for; the other commands end on a
    // signal as usual.
    if (argc > 1 && (std::string_view(argv[1]) == "run" || std::string_view(argv[1]) == "exec")) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        // The drivers' and the terminal's system calls go on after the handler returns.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    environment.StdoutIsTerminal = isatty(STDOUT_FILENO) == 1;
    environment.StderrIsTerminal = isatty(STDERR_FILENO) == 1;
    return vorlanex::cli::RunCli({argv + 1, argv + argc}, std::cout, std::cerr, environment);
}
