// The runner's options come from one table: each command takes its own, with or without a
// value, anywhere among its operands.
#include <gtest/gtest.h>

#include "app/CliOptions.h"

namespace vorlanex::cli {
namespace {

// Turns literal words into a string vector so that argument lists and expected operands compare
// with EXPECT_EQ.
std::vector<std::string> Words(std::initializer_list<const char*> words) {
    return {words.begin(), words.end()};
}

TEST(CliArguments, TakesEachCommandsOptionsAnywhere) {
    // The third argument governs whether stray words are accepted: with false, "new stray" is
    // refused, while commands given true keep words such as "a.etf" as operands.
    const CliArguments run(Words({"run", "--quiet", "a.etf", "--file", "out.sql", "--file", "b"}),
                           kRun, true);
    EXPECT_TRUE(run.Has("--quiet"));
    EXPECT_EQ(run.Value("--file"), "b");  // the last one counts
    EXPECT_EQ(run.Operands(), Words({"a.etf"}));
    EXPECT_FALSE(run.Value("--summary").has_value());

    const CliArguments made(Words({"new", "--table", "a", "--table", "b c", "--delete"}), kNew,
                            false);
    // Values keeps every occurrence in order, and "b c" stays a single value despite its space.
    EXPECT_EQ(made.Values("--table"), Words({"a", "b c"}));
    EXPECT_TRUE(made.Has("--delete"));

    // After "--" an operand may start with "-".
    const CliArguments ended(Words({"exec", "--", "-odd.sql"}), kExec, true);
    EXPECT_EQ(ended.Operands(), Words({"-odd.sql"}));
}

TEST(CliArguments, RefusesWhatTheCommandDoesNotTake) {
    const struct {
        std::vector<std::string> Args;
        CliCommand Command;
        bool Operands;
        std::string Message;
    } cases[] = {
        {Words({"run", "a.etf", "--json"}), kRun, true, "unknown option --json"},
        {Words({"check", "a.etf", "--quiet"}), kCheck, true, "unknown option --quiet"},
        {Words({"new", "stray"}), kNew, false, "unknown argument stray"},
        {Words({"exec", "s.sql", "--target"}), kExec, true, "--target needs a value"},
        {Words({"tables", "--table", "x"}), kTables, true, "unknown option --table"},
    };
    for (const auto& c : cases) {
        try {
            // The temporary exists only for its throw; getting past it means the arguments were
            // wrongly accepted, and the failure names the expected message.
            CliArguments(c.Args, c.Command, c.Operands);
            ADD_FAILURE() << c.Message;
        } catch (const UsageError& error) {
            // The message must match exactly, for example "--target needs a value" when an option
            // that takes a value ends the list.
            EXPECT_EQ(error.what(), c.Message);
        }
    }
}

TEST(CliOptions, EveryOptionBelongsToACommand) {
    // Guards against an empty table, which would let the loop below pass without checking
    // anything.
    ASSERT_FALSE(CliOptions().empty());
    for (const CliOption& option : CliOptions()) {
        EXPECT_TRUE(option.Name.starts_with("--")) << option.Name;
        // A non-zero command mask means at least one command takes the option.
        EXPECT_NE(option.Commands, 0) << option.Name;
    }
    EXPECT_EQ(CommandNamed("check"), kCheck);
    // CommandNamed gives nothing for a word that is not a command, including an option-shaped one.
    EXPECT_FALSE(CommandNamed("--check").has_value());
}

}  // namespace
}  // namespace vorlanex::cli
