/*
 * Runs the built vorlanex-cli in a forked child with empty standard input and its standard output
 * and error in files of a per-test temporary folder, then gathers the exit status and both files
 * into a Result. The fixture makes the folder fresh in SetUp and removes it in TearDown. start and
 * finish are split so a test can signal a running child between them, and cli does both at once.
 * Each pid goes to finish once; the next start truncates the same output files. Two helpers build
 * SQLite databases with the sqlite3 shell and read one value back.
 */
#pragma once

// Running vorlanex-cli as a user does: a separate process, its output files, its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vorlanex::testing {

namespace fs = std::filesystem;

struct Result {
    int Exit = -1;
    std::string Out;
    std::string Err;
};

// How often the piece stands in the text.
inline size_t occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    // Each search starts one character past the last match, so matches may overlap: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// A missing file yields an empty string, which the polling loops rely on.
inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Cli : public ::testing::Test {
protected:
    // The test's name and the process id keep concurrent tests and processes apart; remove_all
    // clears whatever an earlier process with the same id left behind.
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("vorlanex-cli-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Starts vorlanex-cli with the arguments; the environment gets VORLANEX_HOME=folder and
    // the extra variables. Standard input is empty; output goes to files.
    pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                const fs::path& outPath = {}) {
        const fs::path outFile = outPath.empty() ? folder / "stdout" : outPath;
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            // O_TRUNC makes every run start with empty files.
            const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // The program's own files, such as the error log and the journal, land in the test
            // folder. The extra entries are set after this one, so they can replace it.
            setenv("VORLANEX_HOME", folder.c_str(), 1);
            for (const auto& item : env)
                putenv(const_cast<char*>(item.c_str()));
            std::vector<char*> argv{const_cast<char*>(VORLANEX_CLI_PATH)};
            for (const auto& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(VORLANEX_CLI_PATH, argv.data());
            // Reached only if execv fails; _exit leaves the copied parent state alone, and 127
            // marks a failed start.
            _exit(127);
        }
        return pid;
    }
    Result finish(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A signal is reported as 128 plus its number, as shells do, so SIGKILL gives 137. Out is
        // always read from the folder's stdout file, even when start was given another path.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                readFile(folder / "stdout"), readFile(folder / "stderr")};
    }
    Result cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return finish(start(args, env));
    }

    // A SQLite database made by the sqlite3 shell from the statements.
    std::string sqlite(const std::string& name, const std::string& sql) {
        const fs::path file = folder / name;
        std::ofstream(folder / "make.sql") << sql;
        const std::string command =
            "sqlite3 -bail '" + file.string() + "' < '" + (folder / "make.sql").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << sql;
        // The returned string is the connection a template stores as its source or target. Called
        // on an existing file, the statements add to that database.
        return "Provider=SQLite;Data Source=" + file.string();
    }
    std::string sqliteScalar(const std::string& name, const std::string& sql) {
        const std::string command = "sqlite3 '" + (folder / name).string() + "' \"" + sql +
                                    "\" > '" + (folder / "scalar").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::string text = readFile(folder / "scalar");
        // sqlite3 ends its answer with a newline; stripping CR and LF leaves just the value, such
        // as "3".
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    fs::path folder;
};

}  // namespace vorlanex::testing
