/*
 * Drives CommandLine with the argument lists of an invented tool and pins down its exit codes, its
 * messages and the values it stores. Each test hands its words to ParseAs, which builds a fresh
 * parser over a fresh Parsed, so no value carries over from one call to the next. The returned
 * Parsed holds the code, both captured streams, the option values and the operands for the checks.
 */
#include "Platform/Base/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CommandLineTests
{
// The option fields are handed to the parser as its targets, so their initial values double as the
// sample tool's defaults.
struct Parsed
{
    int code = 0;
    std::string out;
    std::string err;
    std::string name;
    long long port = 7;
    double seconds = 60.0;
    bool quiet = false;
    std::vector<std::string> operands;
};

// A tool with an option of every kind and one or two operands.
Parsed ParseAs(std::vector<const char*> words)
{
    Parsed parsed;
    CommandLine commandLine("quarn-sample", { "[--name <text>] [--port P] [--seconds S] [--quiet] <input> [<output>]" }, "Samples.");
    commandLine.AddText("--name", "<text>", parsed.name, "a name");
    // The bounds given here come back in the refusals. A whole number may equal either bound,
    // while --seconds shuts out its lower one: 0 is refused as not above 0.
    commandLine.AddWhole("--port", "P", 0, 65535, parsed.port, "a port");
    commandLine.AddNumber("--seconds", "S", 0.0, 86400.0, parsed.seconds, "a time");
    commandLine.AddFlag("--quiet", parsed.quiet, "says less");
    commandLine.SetOperands(parsed.operands, 1, 2);
    // Stands for argv[0], the program's own name, so a test's first word lands at index 1 and an
    // empty list still makes an argc of 1.
    words.insert(words.begin(), "quarn-sample");
    // Both captures are ended again before returning: gtest allows one capture per stream at a
    // time, so one left open would abort the next call.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    parsed.code = commandLine.Parse(static_cast<int>(words.size()), words.data());
    parsed.out = testing::internal::GetCapturedStdout();
    parsed.err = testing::internal::GetCapturedStderr();
    return parsed;
}

// Without a newline find gives npos and substr then takes the whole text, so an empty or
// unfinished text works too.
std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Every refusal is one line on standard error naming what was wrong, then the
// usage, and exit code 2; nothing goes to standard output, so a program whose
// output is read (a port, an entry) never mixes a refusal into it.
TEST(CommandLine, EachMistakeIsRefusedInOneLineWithTheUsageAndExitCode2)
{
    // The messages quote the value as typed: " 12" keeps its leading space, hence the two spaces
    // after --port, and --port=-3 is split at the equals sign. 99999999999999999999 is beyond a
    // 64-bit integer, so it shows that an overflow is refused and not cut down to the bound.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        { { "--colour", "red", "in" }, "quarn-sample: unknown option --colour" },
        { { "-x", "in" }, "quarn-sample: unknown option -x" },
        { { "in", "--port" }, "quarn-sample: --port needs a value (P)" },
        { { "--port", "70000", "in" }, "quarn-sample: --port 70000 is not a whole number from 0 to 65535" },
        { { "--port", "12x", "in" }, "quarn-sample: --port 12x is not a whole number from 0 to 65535" },
        { { "--port", " 12", "in" }, "quarn-sample: --port  12 is not a whole number from 0 to 65535" },
        { { "--port=-3", "in" }, "quarn-sample: --port -3 is not a whole number from 0 to 65535" },
        { { "--port", "99999999999999999999", "in" }, "quarn-sample: --port 99999999999999999999 is not a whole number from 0 to 65535" },
        { { "--seconds", "0", "in" }, "quarn-sample: --seconds 0 is not a number above 0 and at most 86400" },
        { { "--seconds", "abc", "in" }, "quarn-sample: --seconds abc is not a number above 0 and at most 86400" },
        { { "--seconds", "nan", "in" }, "quarn-sample: --seconds nan is not a number above 0 and at most 86400" },
        { { "--seconds", "inf", "in" }, "quarn-sample: --seconds inf is not a number above 0 and at most 86400" },
        { { "--quiet=yes", "in" }, "quarn-sample: --quiet takes no value" },
        { {}, "quarn-sample: too few operands: 0 given, 1 needed" },
        { { "a", "b", "c" }, "quarn-sample: too many operands: 3 given, at most 2 taken (c is one too many)" },
    };
    for (const auto& [words, line] : cases)
    {
        const Parsed parsed = ParseAs(words);
        SCOPED_TRACE(line);
        EXPECT_EQ(parsed.code, 2);
        EXPECT_EQ(parsed.out, "");
        EXPECT_EQ(FirstLine(parsed.err), line);
        // The newline at the front of the searched text ties the usage to the start of a line
        // after the refusal.
        EXPECT_NE(parsed.err.find("\nusage: quarn-sample [--name <text>]"), std::string::npos) << parsed.err;
    }
}

TEST(CommandLine, HelpGoesToStandardOutputWithEveryOptionAndEndsTheProgramWithExitCode0)
{
    for (const char* help : { "--help", "-h" })
    {
        // Before the operands a tool would need: whoever asks for help gets it.
        const Parsed parsed = ParseAs({ "--port", "1", help });
        EXPECT_EQ(parsed.code, 0);
        EXPECT_EQ(parsed.err, "");
        EXPECT_EQ(FirstLine(parsed.out), "usage: quarn-sample [--name <text>] [--port P] [--seconds S] [--quiet] <input> [<output>]");
        // Padding and newline are part of each expected text, so the columns are checked too:
        // "--name <text>" is the widest at 13 characters and the others are filled up to it.
        for (const char* option : { "  --name <text>  a name\n", "  --port P       a port\n", "  --seconds S    a time\n", "  --quiet        says less\n",
                                    "  --help         this text, on standard output\n" })
            EXPECT_NE(parsed.out.find(option), std::string::npos) << option << " in\n" << parsed.out;
    }
}

TEST(CommandLine, ValuesFollowOrJoinTheirOptionAndDashesEndTheOptions)
{
    // "-dashed" looks like an option but is taken as a value because it follows --name, and
    // options are still read after the operand "in".
    const Parsed parsed = ParseAs({ "--name", "-dashed", "--port=80", "in", "--seconds", "0.5", "--quiet" });
    EXPECT_EQ(parsed.code, CommandLine::kGoOn) << parsed.err;
    EXPECT_EQ(parsed.name, "-dashed");
    EXPECT_EQ(parsed.port, 80);
    // 0.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(parsed.seconds, 0.5);
    EXPECT_TRUE(parsed.quiet);
    EXPECT_EQ(parsed.operands, std::vector<std::string>({ "in" }));

    const Parsed untouched = ParseAs({ "in", "out" });
    EXPECT_EQ(untouched.code, CommandLine::kGoOn);
    EXPECT_EQ(untouched.port, 7) << "an option not given keeps the program's default";
    EXPECT_EQ(untouched.operands, std::vector<std::string>({ "in", "out" }));

    // The "--" itself is dropped and the words behind it stay operands, so --help is not acted on
    // here.
    const Parsed dashes = ParseAs({ "--", "--help", "-" });
    EXPECT_EQ(dashes.code, CommandLine::kGoOn) << dashes.err;
    EXPECT_EQ(dashes.operands, std::vector<std::string>({ "--help", "-" }));
}
} // namespace CommandLineTests
