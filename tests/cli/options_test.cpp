// kesto-cli's one argument parser, seen through the real binary: the same option rules in every command.
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class OptionsTest : public CliTest {};

TEST_F(OptionsTest, UsageErrorsNameTheProblemAndTheCommandsUsage) {
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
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
    const ProcessRun refused = Cli({"score", "-json.KSQ"});
    EXPECT_EQ(refused.Exit, 2);
    EXPECT_NE(refused.Err.find("unknown option \"-json.KSQ\""), std::string::npos) << refused.Err;

    const ProcessRun scored = Cli({"score", "--json", "--", odd.string()});
    ASSERT_EQ(scored.Exit, 0) << scored.Err;
    EXPECT_NE(scored.Out.find("-json.KSQ\""), std::string::npos) << scored.Out;
    const ProcessRun rescored = Cli({"rescore", "-o", Out("copy.KSQ"), "--", odd.string()});
    EXPECT_EQ(rescored.Exit, 0) << rescored.Err;
    EXPECT_EQ(FileContents(Out("copy.KSQ")), FileContents(odd));
}

}  // namespace
