#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlanex::cli {

// A command line the runner cannot take; the message says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The runner's commands, as bits, so that an option can name every command that takes it.
enum CliCommand : std::uint8_t {
    kRun = 1,
    kTables = 2,
    kNew = 4,
    kExec = 8,
    kCheck = 16,
    kVerify = 32,
};

// One option of the runner: its name, whether a value follows it, and the commands that take
// it. The one table of them serves the parser, the help and the shell's completion.
struct CliOption {
    std::string_view Name;
    // What the value is, for the usage text ("PATH", "N"); empty for a switch.
    std::string_view Value;
    std::uint8_t Commands;
};

std::span<const CliOption> CliOptions() noexcept;

// A command's arguments, parsed by the table. Options and operands may come in any order, as
// with GNU tools; "--" ends the options, so that an operand may start with "-". An option given
// twice keeps every value (the last counts where one is taken).
class CliArguments {
public:
    // args: the command word and what follows it. Throws UsageError for an option the command
    // does not take (worded "unknown option X", or "unknown argument X" where the command takes
    // no operands) and for an option without its value.
    CliArguments(const std::vector<std::string>& args, CliCommand command, bool takesOperands);

    bool Has(std::string_view option) const { return m_values.count(std::string(option)) > 0; }
    std::optional<std::string> Value(std::string_view option) const;
    std::vector<std::string> Values(std::string_view option) const;
    const std::vector<std::string>& Operands() const noexcept { return m_operands; }

private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_values;
    std::vector<std::string> m_operands;
};

// The command of that word, or nothing.
std::optional<CliCommand> CommandNamed(std::string_view word) noexcept;

}  // namespace vorlanex::cli
