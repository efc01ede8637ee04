// kesto-cli's output paths: never an input, written through symbolic links, and names kept as bytes.
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks where kesto-cli puts its output when the path is awkward: the input under another name, a
// symbolic or hard link, a loop, a pipe, or a name that is not UTF-8. SetUp gives a test its own
// copy of an example subject file and remembers its bytes in Original. Writers then builds the
// command lines that aim chart, report and questionnaire at one output path, and the tests run
// them in turn, comparing files, links and folder listings afterwards. Exit 2 means the output was
// refused as the input, exit 1 that the path could not be read or written.
class OutputPathsTest : public CliTest {
  protected:
    // An override replaces the base SetUp, so it is called explicitly, and first, before Dir is
    // used. Working on a copy lets tests link to Input or overwrite it without touching Examples.
    void SetUp() override {
        CliTest::SetUp();
        Input = (Dir / "in.KSQ").string();
        fs::copy_file(Examples / "FormA_UnaidedAided.KSQ", Input);
        Original = FileContents(Input);
    }
    // Every command that writes a file from a subject file, with `output` as its -o.
    std::vector<std::vector<std::string>> Writers(const std::string& output) const {
        // Element 0 is the command name; the tests use it in traces and to choose between the PNG
        // and PDF check. The rescore command is left out because it may write onto its own input.
        return {{"chart", Input, "--view", "First", "-o", output},
                {"report", Input, "-o", output},
                {"questionnaire", "--subject", Input, "-o", output}};
    }
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // a command is started.
    void Put(const std::string& bytes) const {
        std::ofstream(Input, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Input, Original;
};

// Compares the first six bytes of the PNG signature; rfind with position 0 is a starts-with test,
// so an empty file gives false.
bool IsPng(const std::string& bytes) {
    return bytes.rfind("\x89PNG\r\n", 0) == 0;
}
bool IsPdf(const std::string& bytes) {
    return bytes.rfind("%PDF-", 0) == 0;
}

TEST_F(OutputPathsTest, AnOutputThatIsTheInputIsRefusedWhateverTheSpelling) {
    const std::string symlink = (Dir / "link.KSQ").string(), hardLink = (Dir / "hard.KSQ").string();
    fs::create_symlink(Input, symlink);
    fs::create_hard_link(Input, hardLink);
    // The last spelling differs as text but leads to the same file. The hard link cannot be
    // recognised by resolving paths, since it is an equal name for the same file.
    for (const std::string& output : {Input, symlink, hardLink, (Dir / "." / "in.KSQ").string()}) {
        for (const std::vector<std::string>& args : Writers(output)) {
            SCOPED_TRACE(args[0] + " -o " + output);
            const ProcessRun run = Cli(args);
            EXPECT_EQ(run.Exit, 2);
            EXPECT_NE(run.Err.find("is the input"), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find("usage: kesto-cli " + args[0]), std::string::npos) << run.Err;
            EXPECT_EQ(FileContents(Input), Original);
            EXPECT_TRUE(fs::is_symlink(symlink));
        }
    }
    // The four entries are in.KSQ, link.KSQ, hard.KSQ and the out folder; a fifth would be a
    // leftover.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(Dir), fs::directory_iterator()).size(), 4u)
        << "no temporary file left";
}

TEST_F(OutputPathsTest, RescoreInPlaceIsAllowedAndKeepsALinkALink) {
    std::string stale = Original;
    // Spoils the 144 bytes from 448 to 591, which rescore has to compute again; a run that did
    // nothing would leave 0x7f there. The example must be at least 592 bytes long, as the index is
    // not checked.
    for (std::size_t i = 448; i < 592; ++i) stale[i] = '\x7f';
    for (const std::string& output : {Input, (Dir / "link.KSQ").string()}) {
        SCOPED_TRACE(output);
        // Spoiled again on each pass, because the pass before has repaired the file.
        Put(stale);
        if (output != Input && !fs::exists(output)) fs::create_symlink(Input, output);
        const ProcessRun run = Cli({"rescore", Input, "-o", output});
        ASSERT_EQ(run.Exit, 0) << run.Err;
        // Read through Input, not through output: if the link were replaced by a new file, Input
        // would still hold the spoiled bytes.
        EXPECT_EQ(FileContents(Input), Original);
    }
    EXPECT_TRUE(fs::is_symlink(Dir / "link.KSQ"));
}

TEST_F(OutputPathsTest, AnOutputOnASymbolicLinkIsWrittenThroughItAndALoopIsRefused) {
    for (const auto& args : Writers((Dir / "link").string())) {
        SCOPED_TRACE(args[0]);
        // Removing a symbolic link leaves its target alone, so both go, and each command starts
        // with a dangling link. On the first pass there is nothing to remove, which is no error.
        fs::remove(Dir / "link");
        fs::remove(Dir / "target");
        const fs::path target = Dir / "target";
        // A relative target counts from the folder of the link, not from the working directory of
        // the process.
        fs::create_symlink("target", Dir / "link");  // relative, and dangling until written
        ASSERT_EQ(Cli(args).Exit, 0);
        EXPECT_TRUE(fs::is_symlink(Dir / "link"));
        const std::string written = FileContents(target);
        EXPECT_TRUE(args[0] == "chart" ? IsPng(written) : IsPdf(written));
        // Again, over the file the link now leads to: replaced, the link kept.
        ASSERT_EQ(Cli(args).Exit, 0);
        EXPECT_TRUE(fs::is_symlink(Dir / "link"));
        // The stored text must still be the relative "target", not a resolved path.
        EXPECT_EQ(fs::read_symlink(Dir / "link"), "target");
    }
    fs::create_symlink("loop-b", Dir / "loop-a");
    fs::create_symlink("loop-a", Dir / "loop-b");
    for (const auto& args : Writers((Dir / "loop-a").string())) {
        SCOPED_TRACE(args[0]);
        const ProcessRun run = Cli(args);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Err.find("loop-a\": Too many levels of symbolic links"), std::string::npos) << run.Err;
        EXPECT_TRUE(fs::is_symlink(Dir / "loop-a"));
        EXPECT_TRUE(fs::is_symlink(Dir / "loop-b"));
    }
}

// An output with a second hard link is written in place, so both names hold the new file; a named
// pipe as the output is refused by name and stays a pipe.
TEST_F(OutputPathsTest, AHardLinkedOutputIsWrittenInPlaceAndAPipeIsRefused) {
    const fs::path output = Dir / "out" / "shared", other = Dir / "out" / "other";
    std::ofstream(output) << "old";
    fs::create_hard_link(output, other);
    const fs::path fifo = Dir / "out" / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const auto& args : Writers(output.string())) {
        SCOPED_TRACE(args[0]);
        ASSERT_EQ(Cli(args).Exit, 0);
        // Read by the other name: replacing the output by a rename would leave "old" here and drop
        // the link count to 1.
        const std::string written = FileContents(other);
        EXPECT_TRUE(args[0] == "chart" ? IsPng(written) : IsPdf(written));
        EXPECT_EQ(FileContents(output), written);
        EXPECT_EQ(fs::hard_link_count(output), 2u);
    }
    // Opening a pipe for writing normally waits for a reader, and there is none, so the refusal
    // has to come before such an open.
    for (const auto& args : Writers(fifo.string())) {
        SCOPED_TRACE(args[0]);
        const ProcessRun run = Cli(args);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Err.find("pipe\": it is a named pipe, not a regular file"), std::string::npos)
            << run.Err;
        EXPECT_TRUE(fs::is_fifo(fifo));
    }
    // Shared, other and pipe, with no temporary file beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "out"), fs::directory_iterator()), 3);
}

TEST_F(OutputPathsTest, NamesThatAreNotUtf8StayTheirBytesAndAreShownWithReplacementCharacters) {
    const std::string oddInput = (Dir / "in\xfe.KSQ").string();
    fs::copy_file(Input, oddInput);
    struct Case {
        std::vector<std::string> Args;
        std::string Name;
        bool (*Kind)(const std::string&);
    };
    // The bytes 0xFF and 0xFE never occur in UTF-8, and 0xC3 needs a continuation byte, which the
    // following dot is not. A null Kind means that the output must equal Original, as rescoring an
    // unspoiled copy changes nothing.
    const std::vector<Case> cases = {
        {{"chart", oddInput, "--view", "Second", "-o", Out("out\xff.png")}, "out\xff.png", IsPng},
        {{"report", oddInput, "-o", Out("out\xff.pdf")}, "out\xff.pdf", IsPdf},
        {{"questionnaire", "--form", "B", "-o", Out("blank\xff\xfe.pdf")}, "blank\xff\xfe.pdf", IsPdf},
        {{"questionnaire", "--subject", oddInput, "-o", Out("filled\xc3.pdf")}, "filled\xc3.pdf", IsPdf},
        {{"rescore", oddInput, "-o", Out("copy\xff.KSQ")}, "copy\xff.KSQ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0]);
        const ProcessRun run = Cli(c.Args);
        ASSERT_EQ(run.Exit, 0) << run.Err;
        std::vector<std::string> names;
        // Listing the folder shows the name as stored, so a converted name or an extra file would
        // fail the comparison.
        for (const auto& e : fs::directory_iterator(Dir / "out"))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{c.Name});
        const std::string written = FileContents(Dir / "out" / c.Name);
        EXPECT_TRUE(c.Kind != nullptr ? c.Kind(written) : written == Original);
        // The next case expects to find its own file alone in the folder.
        fs::remove(Dir / "out" / c.Name);
    }

    // Shown, a stray byte is U+FFFD: in messages and in the score table; the JSON already was.
    const ProcessRun missing =
        Cli({"chart", (Dir / "gone\xff.KSQ").string(), "--view", "First", "-o", Out("x.png")});
    EXPECT_EQ(missing.Exit, 1);
    // EF BF BD is U+FFFD in UTF-8, so the one stray byte becomes three in the message.
    EXPECT_NE(missing.Err.find("gone\xEF\xBF\xBD.KSQ"), std::string::npos) << missing.Err;
    EXPECT_EQ(missing.Err.find('\xff'), std::string::npos) << missing.Err;
    const ProcessRun unknown = Cli({"score", "--norms", "Bad\xff", oddInput});
    EXPECT_EQ(unknown.Exit, 2);
    EXPECT_NE(unknown.Err.find("\"Bad\xEF\xBF\xBD\""), std::string::npos) << unknown.Err;
    const ProcessRun table = Cli({"score", oddInput});
    ASSERT_EQ(table.Exit, 0) << table.Err;
    // The table must open with the shown path on a line of its own, followed by the form.
    EXPECT_EQ(table.Out.rfind((Dir / "in\xEF\xBF\xBD.KSQ").string() + "\n  Form A", 0), 0u) << table.Out;
}

}  // namespace
