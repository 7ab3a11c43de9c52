// vorlanex-cli at home in a shell: the manual page names every option of the runner's table and
// renders without a warning, and bash completes commands, options per command, templates,
// scripts and engines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/CliOptions.h"

namespace vorlanex::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard output and error of a shell command, and its exit status.
std::pair<std::string, int> shell(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(ManualPages, NameEveryOptionAndRenderWithoutWarnings) {
    const std::string page = readFile(fs::path(VORLANEX_SOURCE_DIR) / "docs/man/vorlanex-cli.1");
    for (const cli::CliOption& option : cli::CliOptions()) {
        // roff writes a hyphen as "\-".
        std::string written;
        for (const char c : option.Name)
            written += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(written), std::string::npos) << option.Name;
    }
    for (const char* name : {"vorlanex-cli.1.gz", "vorlanex.1.gz"}) {
        const fs::path built = fs::path(VORLANEX_MAN_DIR) / name;
        ASSERT_TRUE(fs::exists(built)) << built;
        const auto [warnings, status] =
            shell("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z '" +
                  built.string() + "' >/dev/null");
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(warnings, "") << name;
        const auto [text, shown] = shell("MANWIDTH=80 man -l '" + built.string() + "' | cat");
        EXPECT_NE(text.find("EXIT STATUS"), std::string::npos) << text.substr(0, 400);
    }
}

// What bash offers for a command line ending where the cursor is, one candidate a line.
std::vector<std::string> completions(const fs::path& folder, const std::string& line) {
    std::ofstream(folder / "complete.sh")
        << "cd '" << folder.string() << "' || exit 1\n"
        << "source '" << VORLANEX_COMPLETION_PATH << "'\n"
        << "COMP_WORDS=(" << line << ")\n"
        << "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        << "_vorlanex_cli\n"
        << "for c in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$c\"; done | sort\n";
    const auto [output, status] = shell("bash '" + (folder / "complete.sh").string() + "'");
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);)
        if (!text.empty())
            lines.push_back(text);
    return lines;
}

TEST(BashCompletion, CompletesCommandsOptionsFilesAndEngines) {
    const fs::path folder = fs::temp_directory_path() / ("vorlanex-completion-" +
                                                         std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "shop.etf") << "";
    std::ofstream(folder / "rejects.sql") << "";
    std::ofstream(folder / "notes.txt") << "";
    // The script that asks bash is a file of the folder too: "complete.sh", neither a template
    // nor a script of the program.
    using Lines = std::vector<std::string>;
    const struct {
        std::string Line;
        Lines Expected;
    } cases[] = {
        {"vorlanex-cli ''", {"--help", "--version", "check", "exec", "new", "run", "tables"}},
        {"vorlanex-cli check shop.etf --", {"--create", "--ddl", "--json", "--no-keys", "--source-user",
                                             "--target-user", "--trust-template"}},
        {"vorlanex-cli tables x --sys", {"--system-tables", "--system-views"}},
        {"vorlanex-cli run ''", {"shop.etf", "sub"}},
        {"vorlanex-cli exec ''", {"rejects.sql", "sub"}},
        {"vorlanex-cli new --output ''", {"shop.etf", "sub"}},
        {"vorlanex-cli run x --progress ''", {"auto", "plain"}},
        {"vorlanex-cli run x --engine 6", {"6"}},
        {"vorlanex-cli run x --engine ''",
         {"0 Access", "1 DB2", "2 MS SQL Server", "3 Oracle", "4 Sybase SQL Anywhere",
          "5 Sybase", "6 PostgreSQL", "7 MySQL / MariaDB", "8 SQLite"}},
        {"vorlanex-cli new --source ''", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(completions(folder, c.Line), c.Expected) << c.Line;
    // Every option of the table is offered by the commands that take it.
    const Lines run = completions(folder, "vorlanex-cli run x --");
    for (const cli::CliOption& option : cli::CliOptions()) {
        const bool offered = std::find(run.begin(), run.end(), option.Name) != run.end();
        EXPECT_EQ(offered, (option.Commands & cli::kRun) != 0) << option.Name;
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace vorlanex::testing
