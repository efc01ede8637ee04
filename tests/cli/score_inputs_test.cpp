// kesto-cli score over folders and --files-from lists: the same output as the files named one by one.
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ScoreInputsTest : public CliTest {
  protected:
    // A tree of subject files made in an unsorted order, with names that do not belong among them.
    void SetUp() override {
        CliTest::SetUp();
        Tree = Dir / "tree";
        fs::create_directories(Tree / "b" / "deeper");
        fs::create_directories(Tree / "empty");
        Copy("FormB_AidCompare.KSQ", Tree / "c.KSQ");
        Copy("FormA_UnaidedAided.KSQ", Tree / "b.KSQ");
        Copy("FormA_Unanswered.KSQ", Tree / "b" / "deeper" / "z.ksq");
        Copy("FormB_FirstAllA.KSQ", Tree / "b" / "a.Ksq");
        Copy("FormA_SecondDisabled.KSQ", Tree / "a.KSQ");
        Copy("FormA_SecondDisabled.KSQ", Tree / "notes.txt");
        Copy("FormA_SecondDisabled.KSQ", Tree / "b" / "KSQ");
        fs::create_symlink(Tree, Tree / "b" / "loop");  // a link to a folder is not followed
    }
    void Copy(const std::string& example, const fs::path& to) const { fs::copy_file(Examples / example, to); }

    // The tree's subject files in the order a folder gives them: by name, a folder's files at its place.
    std::vector<std::string> TreeInOrder() const {
        return {(Tree / "a.KSQ").string(), (Tree / "b" / "a.Ksq").string(),
                (Tree / "b" / "deeper" / "z.ksq").string(), (Tree / "b.KSQ").string(),
                (Tree / "c.KSQ").string()};
    }
    static std::vector<std::string> With(std::vector<std::string> args,
                                         const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::string ListFile(const std::string& name, const std::string& text) const {
        std::string path = (Dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path Tree;
};

TEST_F(ScoreInputsTest, AFolderScoresLikeItsSubjectFilesNamedInSortedOrder) {
    for (const bool json : {true, false}) {
        SCOPED_TRACE(json ? "json" : "table");
        const std::vector<std::string> start =
            json ? std::vector<std::string>{"score", "--json"} : std::vector<std::string>{"score"};
        const ProcessRun named = Cli(With(start, TreeInOrder()));
        ASSERT_EQ(named.Exit, 0) << named.Err;
        const ProcessRun folder = Cli(With(start, {Tree.string()}));
        EXPECT_EQ(folder.Exit, 0) << folder.Err;
        EXPECT_EQ(folder.Err, "");
        EXPECT_EQ(folder.Out, named.Out);
        // The same folder spelled with a trailing separator names the files the same way.
        EXPECT_EQ(Cli(With(start, {Tree.string() + "/"})).Out, named.Out);
    }
    // Folders and files mix, each in its place.
    const std::string one = Example("FormB_FirstAllA.KSQ");
    std::vector<std::string> expected = {"score", "--json", one};
    for (const std::string& f : TreeInOrder()) expected.push_back(f);
    expected.push_back(one);
    EXPECT_EQ(Cli({"score", "--json", one, Tree.string(), one}).Out, Cli(expected).Out);
    // An empty folder scores nothing, and is reported like a missing file: it is most likely the wrong one.
    const ProcessRun empty = Cli({"score", "--json", (Tree / "empty").string()});
    EXPECT_EQ(empty.Exit, 1) << empty.Err;
    EXPECT_EQ(empty.Out, "[]\n");
    EXPECT_EQ(empty.Err, "kesto-cli: no subject files in \"" + (Tree / "empty").string() + "\"\n");
}

TEST_F(ScoreInputsTest, AListNamesFilesAndFoldersOneALine) {
    const std::vector<std::string> files = TreeInOrder();
    const ProcessRun named = Cli(With({"score", "--json"}, files));
    ASSERT_EQ(named.Exit, 0) << named.Err;

    // LF and CR LF line ends, blank lines, a missing last line end.
    const std::string list = ListFile(
        "list.txt", files[0] + "\n\n" + files[1] + "\r\n" + files[2] + "\n\r\n" + files[3] + "\n" + files[4]);
    const ProcessRun listed = Cli({"score", "--json", "--files-from", list});
    EXPECT_EQ(listed.Exit, 0) << listed.Err;
    EXPECT_EQ(listed.Out, named.Out);
    // A folder in a list is walked like a folder on the command line; operands come before the list.
    const std::string folders = ListFile("folders.txt", (Tree / "b").string() + "\n");
    EXPECT_EQ(Cli({"score", "--json", "--files-from", folders, files[0]}).Out,
              Cli({"score", "--json", files[0], files[1], files[2]}).Out);

    // "-" reads the list from standard input.
    QProcess process;
    process.setStandardInputFile(QString::fromStdString(list));
    process.start(KESTO_CLI_PATH, {"score", "--json", "--files-from", "-"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), named.Out);
}

TEST_F(ScoreInputsTest, AFailingFileOrListAmongManyStopsNothingElse) {
    const std::vector<std::string> good = TreeInOrder();
    const std::string missing = (Dir / "gone.KSQ").string();
    const std::string shortFile = (Dir / "short.KSQ").string();
    std::ofstream(shortFile, std::ios::binary) << std::string(591, 'K');
    const std::string missingList = (Dir / "no-list.txt").string();
    // A "list" without line ends, such as a device, is given up at a length no path has.
    const std::string endless = ListFile("endless.txt", std::string(200000, 'x'));
    const std::string list = ListFile(
        "list.txt", good[0] + "\n" + missing + "\n" + good[1] + "\n" + shortFile + "\n" + good[2] + "\n");

    const ProcessRun run = Cli({"score", "--json", "--files-from", list, "--files-from", missingList,
                                "--files-from", endless, "--files-from", list, good[3], shortFile, good[4]});
    EXPECT_EQ(run.Exit, 1);
    const ProcessRun expected =
        Cli({"score", "--json", good[3], good[4], good[0], good[1], good[2], good[0], good[1], good[2]});
    ASSERT_EQ(expected.Exit, 0) << expected.Err;
    EXPECT_EQ(run.Out, expected.Out);
    for (const std::string& named : {missing, shortFile, missingList, endless})
        EXPECT_NE(run.Err.find(named), std::string::npos) << named << "\n" << run.Err;
    EXPECT_NE(run.Err.find("591 bytes"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("line 1 is longer than any path"), std::string::npos) << run.Err;
}

TEST_F(ScoreInputsTest, FilesFromNeedsAList) {
    const ProcessRun run = Cli({"score", "--json", "--files-from"});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_NE(run.Err.find("--files-from needs a list\nusage: kesto-cli score"), std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Out, "");
}

}  // namespace

namespace {

TEST_F(ScoreInputsTest, ManyFilesComeOutWholeAcrossTheOutputsBlocks) {
    // Well over one output block (a file's JSON is about 1.3 KB).
    const fs::path many = Dir / "many";
    fs::create_directories(many);
    std::vector<std::string> named = {"score", "--json"};
    std::string list;
    for (int k = 0; k < 500; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "S%03d.KSQ", k);
        Copy(k % 2 ? "FormB_AidCompare.KSQ" : "FormA_UnaidedAided.KSQ", many / name);
        named.push_back((many / name).string());
        list += (many / name).string() + "\n";
    }
    const ProcessRun expected = Cli(named);
    ASSERT_EQ(expected.Exit, 0) << expected.Err;
    ASSERT_GT(expected.Out.size(), 600000u);
    EXPECT_EQ(expected.Out.substr(expected.Out.size() - 5), "}}\n]\n");
    EXPECT_EQ(Cli({"score", "--json", many.string()}).Out, expected.Out);
    EXPECT_EQ(Cli({"score", "--json", "--files-from", ListFile("many.txt", list)}).Out, expected.Out);
}

TEST_F(ScoreInputsTest, AnOutputThatCannotBeWrittenIsAnError) {
    QProcess process;
    process.setStandardOutputFile("/dev/full");
    process.start(KESTO_CLI_PATH, {"score", "--json", QString::fromStdString(Tree.string())});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_NE(
        process.readAllStandardError().toStdString().find("cannot write the output: No space left on device"),
        std::string::npos);
}

// The commands that take lists read NUL-separated ones (find -print0) as well, where a name may hold a
// line feed; and each reports a folder named on its command line that holds no subject file.
TEST_F(ScoreInputsTest, NulSeparatedListsAndEmptyFoldersInEveryCommandThatTakesLists) {
    const fs::path odd = Tree / "line\nbreak.KSQ";
    Copy("FormB_FirstAllA.KSQ", odd);
    std::string nulList;
    for (const std::string& f : TreeInOrder()) nulList += f + '\0';
    nulList += odd.string() + '\0';
    const std::string list0 = ListFile("list0", nulList);
    std::vector<std::string> named = TreeInOrder();
    named.push_back(odd.string());
    const std::string ini = (Dir / "KESTO2.INI").string();
    struct Command {
        std::vector<std::string> Start;
        bool SameOutput;  // index says how many it recorded, the same however they were named
    };
    const Command commands[] = {
        {{"score", "--json"}, true},
        {{"export", "--format", "csv"}, true},
        {{"index", "--ini", ini}, true},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.Start[0]);
        const ProcessRun byName = Cli(With(c.Start, named));
        ASSERT_EQ(byName.Exit, 0) << byName.Err;
        const ProcessRun listed = Cli(With(c.Start, {"--files-from0", list0}));
        EXPECT_EQ(listed.Exit, 0) << listed.Err;
        EXPECT_EQ(listed.Out, byName.Out);
        if (c.Start[0] == "index") {
            EXPECT_NE(listed.Out.find("recorded 6 subject files"), std::string::npos);
        }

        const ProcessRun empty = Cli(With(c.Start, {(Tree / "empty").string(), (Tree / "a.KSQ").string()}));
        EXPECT_EQ(empty.Exit, 1) << empty.Err;
        EXPECT_NE(empty.Err.find("no subject files in \"" + (Tree / "empty").string() + "\""),
                  std::string::npos)
            << empty.Err;
    }
}

// An endless list of names (of files that do not exist, or of one file again and again) keeps the
// memory of every command that takes lists flat: each name is dealt with as it comes, not kept.
TEST_F(ScoreInputsTest, AnEndlessListKeepsTheMemoryFlat) {
    const std::string ini = (Dir / "KESTO2.INI").string(), missing = (Dir / "gone" / "x.KSQ").string();
    const std::string existing = (Tree / "a.KSQ").string();
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {missing, {"score"}},
        {missing, {"index", "--ini", ini}},
        {missing, {"export", "--format", "csv"}},
        {missing, {"export", "--format", "fhir", "--ini", ini, "-o", (Dir / "bundles").string()}},
        // One file named again and again is one file.
        {existing, {"index", "--ini", ini}},
    };
    // The resident memory after one second of the list and after three, in kB. Freed memory is given
    // back at once (no sanitizer quarantine), so only memory still held counts.
    const std::string measure =
        "name=\"$1\"; shift; yes \"$name\" | "
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:quarantine_size_mb=0:detect_leaks=0\" \"$0\" \"$@\" >/dev/null "
        "2>&1 & pid=$!; sleep 1; a=$(awk '/VmRSS/ {print $2}' /proc/$pid/status); sleep 2; "
        "b=$(awk '/VmRSS/ {print $2}' /proc/$pid/status); kill $pid; echo \"$a $b\"";
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name + ": " + command.front() + " " + command.back());
        std::vector<std::string> args = {"-c", measure, KESTO_CLI_PATH, name};
        args.insert(args.end(), command.begin(), command.end());
        args.insert(args.end(), {"--files-from", "-"});
        const ProcessRun run = Exec("sh", args);
        std::istringstream figures(run.Out);
        long first = 0, last = 0;
        ASSERT_TRUE(figures >> first >> last) << run.Out << run.Err;
        EXPECT_LT(last - first, 20 * 1024) << "kB after 1 s: " << first << ", after 3 s: " << last;
    }
}

}  // namespace
