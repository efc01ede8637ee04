// kesto-cli's one argument parser, seen through the real binary: the same option rules in every command.
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs kesto-cli with chosen argument lists and judges it by exit status, standard output and
// standard error. The fixture adds nothing to CliTest, so the tests lean on what that base offers:
// Cli to run a command, and Dir, Examples and Out for paths. Exit 2 marks a command line that was
// refused, 0 a run that succeeded. The help test takes its list of commands from the program's own
// output, so a command newly listed there is checked without an edit here.
class OptionsTest : public CliTest {};

TEST_F(OptionsTest, UsageErrorsNameTheProblemAndTheCommandsUsage) {
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    // The test creates none of the files named here, so the expected complaint has to come from
    // the arguments themselves. A case needs at least two arguments, because the trace below reads
    // Args[0] and Args[1].
    const std::vector<Case> cases = {
        {{"score", "--norms"}, "kesto-cli: --norms needs a norm set\n"},
        {{"score", "--norms=Bogus", "x.KSQ"},
         "kesto-cli: unknown norm set \"Bogus\" (Linear, Elderly, Young or WDRC)\n"},
        {{"score", "--json=yes", "x.KSQ"}, "kesto-cli: unknown option \"--json=yes\"\n"},
        {{"rescore", "a.KSQ", "-o", "b.KSQ", "-o", "c.KSQ"}, "kesto-cli: more than one output file\n"},
        {{"chart", "a.KSQ", "b.KSQ"}, "kesto-cli: only one subject file is charted at a time\n"},
        {{"chart", "a.KSQ", "-o"}, "kesto-cli: -o needs a value\n"},
        {{"report", "a.KSQ", "b.KSQ"}, "kesto-cli: one subject file only\n"},
        {{"report", "a.KSQ", "-x"}, "kesto-cli: unknown option \"-x\"\n"},
        {{"questionnaire", "a.KSQ"}, "kesto-cli: unknown argument \"a.KSQ\"\n"},
        {{"questionnaire", "--form", "A", "--form", "B", "-o", "x.pdf"},
         "kesto-cli: give one of --form and --subject\n"},
        {{"index", "--ini"}, "kesto-cli: --ini needs a file name\n"},
        {{"search", "--date"}, "kesto-cli: --date needs a text\n"},
        {{"search", "--", "--id"}, "kesto-cli: unknown argument \"--id\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
        const ProcessRun run = Cli(c.Args);
        EXPECT_EQ(run.Exit, 2);
        // Message ends in a newline, so the joined text demands that the usage of the same command
        // starts on the very next line. The search stops after the command name, which leaves the
        // rest of the usage free to change.
        EXPECT_NE(run.Err.find(c.Message + "usage: kesto-cli " + c.Args[0] + " "), std::string::npos)
            << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

TEST_F(OptionsTest, LongOptionsTakeTheirValueAfterAnEqualsSignInEveryCommand) {
    const std::string subject = Example("FormA_UnaidedAided.KSQ");
    const ProcessRun spaced = Cli({"score", "--json", "--norms", "WDRC", subject});
    const ProcessRun joined = Cli({"score", "--json", "--norms=WDRC", subject});
    ASSERT_EQ(joined.Exit, 0) << joined.Err;
    EXPECT_EQ(joined.Out, spaced.Out);
    // Equal outputs alone would also pass if both spellings were ignored; this shows that the
    // value arrived.
    EXPECT_NE(joined.Out.find("\"norms\": \"WDRC\""), std::string::npos);

    const ProcessRun chart =
        Cli({"chart", subject, "--view=Change", "--norms=Young", "--size=64x48", "-o", Out("c.png")});
    EXPECT_EQ(chart.Exit, 0) << chart.Err;
    EXPECT_TRUE(fs::exists(Out("c.png")));
    const ProcessRun report = Cli({"report", "--norms=Elderly", subject, "-o", Out("r.pdf")});
    EXPECT_EQ(report.Exit, 0) << report.Err;
    EXPECT_TRUE(fs::exists(Out("r.pdf")));
}

TEST_F(OptionsTest, DoubleDashEndsTheOptionsSoAFileMayStartWithADash) {
    const fs::path odd = Dir / "-json.KSQ";
    fs::copy_file(Examples / "FormB_FirstAllA.KSQ", odd);
    // The bare name is passed so that the dash is the first character the parser sees.
    const ProcessRun refused = Cli({"score", "-json.KSQ"});
    EXPECT_EQ(refused.Exit, 2);
    EXPECT_NE(refused.Err.find("unknown option \"-json.KSQ\""), std::string::npos) << refused.Err;

    const ProcessRun scored = Cli({"score", "--json", "--", odd.string()});
    ASSERT_EQ(scored.Exit, 0) << scored.Err;
    EXPECT_NE(scored.Out.find("-json.KSQ\""), std::string::npos) << scored.Out;
    // Here -o has to stand before the double dash, since after it -o would be read as a file name.
    const ProcessRun rescored = Cli({"rescore", "-o", Out("copy.KSQ"), "--", odd.string()});
    EXPECT_EQ(rescored.Exit, 0) << rescored.Err;
    // Rescoring this example gives back the same bytes, so a plain comparison proves that the
    // right file was read.
    EXPECT_EQ(FileContents(Out("copy.KSQ")), FileContents(odd));
}

// Each command's --help prints its usage and its options from the one table it parses with, and the
// two name the same options.
TEST_F(OptionsTest, EveryCommandHasHelpListingTheOptionsOfItsUsage) {
    const ProcessRun all = Cli({"--help"});
    ASSERT_EQ(all.Exit, 0);
    std::vector<std::string> commands;
    for (std::size_t at = all.Out.find("\n  kesto-cli "); at != std::string::npos;
         at = all.Out.find("\n  kesto-cli ", at + 1)) {
        // The marker is 13 characters long: a newline, two spaces, nine for kesto-cli and one
        // space. The name therefore starts at at + 13 and runs to the next space or newline.
        const std::size_t start = at + 13;
        const std::string name = all.Out.substr(start, all.Out.find_first_of(" \n", start) - start);
        // Usage lines for a global option such as --help, or for the COMMAND placeholder, name no
        // command to run.
        if (name.rfind("-", 0) != 0 && name != "COMMAND") commands.push_back(name);
    }
    // Without a lower bound, a changed help layout could leave the list empty and the loop below
    // would pass having checked nothing.
    ASSERT_GE(commands.size(), 12u) << all.Out;
    // An option counts only at the start or after a space or one of [ ( |, so the -cli in
    // kesto-cli is not taken for one. Group 2 holds the option without that leading character:
    // "[--json" gives "--json".
    const std::regex option(R"((^|[\s\[(|])(--?[a-z][a-z0-9-]*))");
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const ProcessRun help = Cli({command, "--help"});
        EXPECT_EQ(help.Exit, 0) << help.Err;
        EXPECT_EQ(help.Err, "");
        EXPECT_EQ(help.Out.rfind("usage: kesto-cli " + command + " ", 0), 0u) << help.Out;
        const std::size_t optionsAt = help.Out.find("\nOptions:\n");
        ASSERT_NE(optionsAt, std::string::npos) << help.Out;
        std::set<std::string> inUsage, listed;
        const std::string usage = help.Out.substr(0, optionsAt);
        for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it)
            inUsage.insert((*it)[2]);
        // The heading with its two newlines is 10 characters, so reading begins at the first
        // option line.
        std::istringstream lines(help.Out.substr(optionsAt + 10));
        for (std::string line; std::getline(lines, line);) {
            ASSERT_EQ(line.rfind("  -", 0), 0u) << line;
            // For "  --json  text" the next space is at index 8, and 8 - 2 gives the six
            // characters of "--json".
            const std::string name = line.substr(2, line.find(' ', 2) - 2);
            listed.insert(name);
            // Two characters of indent plus the name leave more than six for the gap and the
            // description; a bare option name fails.
            EXPECT_GT(line.size(), name.size() + 8) << "no description: " << line;
        }
        // As sets, an option repeated in the usage counts once, and one missing on either side
        // fails.
        EXPECT_EQ(inUsage, listed);
        // The same text wherever --help stands, and "--" ends the options before it.
        const ProcessRun later = Cli({command, "x.KSQ", "--help"});
        EXPECT_EQ(later.Out, help.Out);
    }
    // Past the double dash --help is an ordinary file name, so the result is neither help (0) nor
    // a usage error (2).
    const ProcessRun notHelp = Cli({"score", "--", "--help"});
    EXPECT_EQ(notHelp.Exit, 1) << notHelp.Err;
}

}  // namespace
