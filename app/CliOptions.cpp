/*
 * Holds the one table of runner options, the table of command words, and the parser that splits a
 * command's argument list into option values and operands. Each option names the commands that
 * accept it as a bit mask. The parser looks each option-like word up in the table, keeping only
 * entries whose mask includes the command's bit. It gathers values per option name in m_values,
 * which Has, Value and Values read afterwards.
 */
#include "app/CliOptions.h"

#include <algorithm>
#include <array>

namespace vorlanex::cli {

namespace {

// An entry with an empty Value is a switch, and every other entry consumes a value. The mask kRun
// | kNew, for example, is 5, so "--file" is found for run and new and reported as unknown for the
// other commands. The parser takes the first matching name.
constexpr std::array kOptions{
    CliOption{"--file", "PATH", kRun | kNew},
    CliOption{"--engine", "N", kRun | kNew},
    CliOption{"--source", "CONNECTION", kNew},
    CliOption{"--target", "CONNECTION", kNew | kExec},
    CliOption{"--source-user", "USER", kRun | kCheck | kVerify},
    CliOption{"--target-user", "USER", kRun | kExec | kCheck | kVerify},
    CliOption{"--summary", "FILE", kRun | kExec},
    CliOption{"--quiet", "", kRun | kExec},
    CliOption{"--progress", "auto|plain", kRun | kExec},
    CliOption{"--max-errors", "N", kRun | kExec | kNew},
    CliOption{"--existing", "fail|keep|update", kRun | kNew},
    CliOption{"--trust-template", "", kRun | kCheck | kVerify},
    CliOption{"--verify", "", kRun},
    CliOption{"--resume", "", kRun},
    CliOption{"--stream", "", kRun | kNew},
    CliOption{"--jobs", "N", kRun | kNew},
    CliOption{"--output", "TEMPLATE.etf", kNew},
    CliOption{"--delete", "", kNew},
    CliOption{"--table", "NAME", kNew},
    CliOption{"--where", "TABLE=CONDITION", kNew},
    CliOption{"--dependents", "TABLE", kNew},
    CliOption{"--follow-keys", "", kNew},
    CliOption{"--order-by-keys", "", kNew},
    CliOption{"--keep-sequences", "", kNew},
    CliOption{"--create-keys", "", kNew},
    CliOption{"--type-rule", "TYPE[@COLUMN]=TARGET_TYPE", kNew},
    CliOption{"--mask", "TABLE.FIELD=METHOD", kNew},
    CliOption{"--mask-domain", "DOMAIN", kNew},
    CliOption{"--mask-days", "N", kNew},
    CliOption{"--create", "", kCheck},
    CliOption{"--ddl", "", kCheck},
    CliOption{"--json", "", kCheck | kVerify},
    CliOption{"--keys", "N", kVerify},
    CliOption{"--no-keys", "", kCheck},
    CliOption{"--views", "", kTables},
    CliOption{"--system-tables", "", kTables},
    CliOption{"--system-views", "", kTables},
    CliOption{"--synonyms", "", kTables},
};

// The array's declared size must equal the number of entries listed.
constexpr std::array<std::pair<std::string_view, CliCommand>, 6> kCommands{{
    {"run", kRun},
    {"tables", kTables},
    {"new", kNew},
    {"exec", kExec},
    {"check", kCheck},
    {"verify", kVerify},
}};

}  // namespace

std::span<const CliOption> CliOptions() noexcept {
    return kOptions;
}

// A linear, case-sensitive scan: only an exact word such as "run" matches, so "Run" gives nothing.
std::optional<CliCommand> CommandNamed(std::string_view word) noexcept {
    for (const auto& [name, command] : kCommands) {
        if (name == word)
            return command;
    }
    return std::nullopt;
}

CliArguments::CliArguments(const std::vector<std::string>& args, CliCommand command,
                           bool takesOperands) {
    bool optionsEnded = false;
    // Starts at 1 because args[0] is the command word.
    for (size_t next = 1; next < args.size(); ++next) {
        const std::string& arg = args[next];
        // Only the first "--" ends the options; any later "--" is kept as an operand.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is too short to be an option, so it falls through to the operands.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        // "--name=value" is "--name value" for an option that takes a value.
        const size_t equals = isOption && arg.starts_with("--") ? arg.find('=') : std::string::npos;
        // With no '=' (or an operand), equals is npos and name is the whole word, e.g. "--jobs=4"
        // gives name "--jobs" while "--jobs" stays "--jobs".
        const std::string name = arg.substr(0, equals);
        const auto option = std::find_if(kOptions.begin(), kOptions.end(), [&](const CliOption& o) {
            // The '=' form matches only options that take a value, so "--quiet=1" finds no entry
            // and is reported as unknown.
            return o.Name == name && (o.Commands & command) != 0 &&
                   (equals == std::string::npos || !o.Value.empty());
        });
        if (isOption && option != kOptions.end()) {
            // The entry is created even for a switch, which is what makes Has true for it while
            // Value still returns nothing.
            std::vector<std::string>& values = m_values[name];
            if (option->Value.empty())
                continue;
            if (equals != std::string::npos) {
                values.push_back(arg.substr(equals + 1));
                continue;
            }
            // The next word is taken as the value verbatim, even when it starts with '-'; at the
            // end of the list there is none, so this throws.
            if (++next >= args.size())
                throw UsageError(arg + " needs a value");
            values.push_back(args[next]);
        } else if (!takesOperands) {
            throw UsageError("unknown argument " + arg);
        } else if (isOption) {
            throw UsageError("unknown option " + arg);
        } else {
            m_operands.push_back(arg);
        }
    }
}

std::optional<std::string> CliArguments::Value(std::string_view option) const {
    const auto found = m_values.find(option);
    if (found == m_values.end() || found->second.empty())
        return std::nullopt;
    // The last value given wins, e.g. "--jobs 2 --jobs 3" reads as "3".
    return found->second.back();
}

std::vector<std::string> CliArguments::Values(std::string_view option) const {
    const auto found = m_values.find(option);
    // Returns a copy of the values in the order given, or an empty list for an option never seen.
    return found == m_values.end() ? std::vector<std::string>{} : found->second;
}

}  // namespace vorlanex::cli
