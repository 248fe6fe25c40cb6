// The one command-line parser of both programs: the conventional forms of a value, the end of the
// options, the order repeated options act in, and the messages with the true range of a number.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/CommandLine.h"

namespace {

using Arguments = std::vector<std::string>;

// A line of the shapes the programs use: one value, two values, one or two values, a flag.
struct Parsed {
    std::vector<std::string> Single;
    std::vector<TCommandLine::TValues> Pairs;
    std::vector<TCommandLine::TValues> Optional;
    bool Flag = false;
};

Parsed Parse(const Arguments& arguments)
{
    Parsed parsed;
    TCommandLine line;
    line.Option("--one", "X", [&](const std::string& value) { parsed.Single.push_back(value); });
    line.Option("--two", "N PREFIX", 2, 2, [&](const TCommandLine::TValues& values) { parsed.Pairs.push_back(values); });
    line.Option("--some", "K [DIR]", 1, 2, [&](const TCommandLine::TValues& values) { parsed.Optional.push_back(values); });
    line.Flag("-f,--flag", parsed.Flag);
    line.Parse(arguments);
    return parsed;
}

std::string Refusal(const Arguments& arguments)
{
    try {
        Parse(arguments);
    } catch (const EUsage& error) {
        return error.what();
    }
    return "accepted";
}

TEST(CommandLineTest, AValueFollowsItsOptionOrIsJoinedByAnEqualsSign)
{
    const Parsed parsed = Parse({"--one", "a", "--one=b=c", "--two=5", "p", "--two", "6", "q", "--flag"});
    EXPECT_EQ(parsed.Single, (std::vector<std::string>{"a", "b=c"})); // in order: the last one counts
    EXPECT_EQ(parsed.Pairs, (std::vector<TCommandLine::TValues>{{"5", "p"}, {"6", "q"}}));
    EXPECT_TRUE(parsed.Flag);
    // A value may look like an option: it is the value all the same, as before.
    EXPECT_EQ(Parse({"--one", "-x"}).Single, std::vector<std::string>{"-x"});
    EXPECT_EQ(Parse({"--one", "--flag"}).Single, std::vector<std::string>{"--flag"});
    EXPECT_EQ(Parse({"--one", ""}).Single, std::vector<std::string>{""});
    EXPECT_NE(Refusal({"--one="}).find("--one"), std::string::npos) << "an empty joined value is none";
}

TEST(CommandLineTest, AnOptionalSecondValueIsTakenOnlyWhenItIsNoOption)
{
    const Parsed parsed = Parse({"--some", "3", "dir", "--some=4", "--some", "5", "--flag"});
    EXPECT_EQ(parsed.Optional, (std::vector<TCommandLine::TValues>{{"3", "dir"}, {"4"}, {"5"}}));
    EXPECT_TRUE(parsed.Flag);
    EXPECT_EQ(Parse({"--some", "3", "--", }).Optional, (std::vector<TCommandLine::TValues>{{"3"}}));
}

TEST(CommandLineTest, DoubleDashEndsTheOptionsAndNothingMayFollow)
{
    EXPECT_TRUE(Parse({"--flag", "--"}).Flag);
    EXPECT_EQ(Parse({"--one", "--"}).Single, std::vector<std::string>{"--"}) << "a value is taken whatever it is";
    EXPECT_FALSE(Parse({"--"}).Flag);
    const struct {
        Arguments Line;
        std::string Message;
    } cases[] = {
        {{"--", "--flag"}, "unexpected argument '--flag'"},
        {{"--", "x"}, "unexpected argument 'x'"},
        {{"--two", "1", "p", "--", "--flag"}, "unexpected argument '--flag'"},
        {{"--some", "3", "--", "4"}, "unexpected argument '4'"},
        {{"--one", "a", "--", "--one", "b"}, "unexpected argument '--one'"},
        {{"x"}, "unexpected argument 'x'"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-q"}, "unknown option '-q'"},
        {{"--one"}, "--one"},
        {{"--two", "1"}, "--two"},
        {{"--some", "1", "a", "b"}, "--some"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Message);
        EXPECT_NE(Refusal(test.Line).find(test.Message), std::string::npos) << Refusal(test.Line);
    }
}

// A line that takes one argument besides its options (dxtest's replay file), before "--" or after.
TEST(CommandLineTest, OnePositionalArgumentIsTakenWhereOneIsAllowed)
{
    const auto positional = [](const Arguments& arguments) {
        std::vector<std::string> taken;
        bool flag = false;
        TCommandLine line;
        line.Flag("--flag", flag);
        line.Positional("FILE", [&](const std::string& value) { taken.push_back(value); });
        try {
            line.Parse(arguments);
        } catch (const EUsage& error) {
            return std::string(error.what());
        }
        return taken.empty() ? std::string("none") : taken.front() + (flag ? " flag" : "");
    };
    EXPECT_EQ(positional({"mine.dxreplay"}), "mine.dxreplay");
    EXPECT_EQ(positional({"--flag", "a b.dxreplay"}), "a b.dxreplay flag");
    EXPECT_EQ(positional({"x", "--flag"}), "x flag");
    EXPECT_EQ(positional({"--", "-dash.dxreplay"}), "-dash.dxreplay");
    EXPECT_EQ(positional({"--flag"}), "none");
    EXPECT_NE(positional({"a", "b"}).find("unexpected argument"), std::string::npos);
    EXPECT_NE(positional({"a", "--", "b"}).find("unexpected argument 'b'"), std::string::npos);
    EXPECT_NE(positional({"-x"}).find("unknown option '-x'"), std::string::npos);
}

TEST(CommandLineTest, NumbersOutsideTheirRangeSayTheTrueRange)
{
    const struct {
        std::string Text;
        std::uint32_t Least, Most;
        std::string Message; // empty: accepted
    } cases[] = {
        {"0", 0, 4294967295U, ""},
        {"4294967295", 0, 4294967295U, ""},
        {"16777215", 1, 16777215, ""},
        {"4294967296", 0, 4294967295U, "--n: '4294967296' is out of range (0 to 4294967295)"},
        {"99999999999999999999", 1, 16777215, "--n: '99999999999999999999' is out of range (1 to 16777215)"},
        {"16777216", 1, 16777215, "--n: '16777216' is out of range (1 to 16777215)"},
        {"0", 1, 1000, "--n: '0' is out of range (1 to 1000)"},
        {"-1", 0, 4294967295U, "--n: '-1' is out of range (0 to 4294967295)"},
        {"ten", 0, 10, "--n: 'ten' is not a number (0 to 10)"},
        {"12x", 0, 100, "--n: '12x' is not a number (0 to 100)"},
        {"", 0, 10, "--n: '' is not a number (0 to 10)"},
        {"-", 0, 10, "--n: '-' is not a number (0 to 10)"},
        {"+5", 0, 10, "--n: '+5' is not a number (0 to 10)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Text);
        try {
            const std::uint32_t value = NumberOption("--n", test.Text, test.Least, test.Most);
            EXPECT_EQ(test.Message, "") << "accepted as " << value;
            EXPECT_EQ(std::to_string(value), test.Text);
        } catch (const EUsage& error) {
            EXPECT_EQ(error.what(), test.Message);
        }
    }
}

} // namespace
