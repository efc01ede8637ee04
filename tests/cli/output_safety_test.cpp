// kesto-cli at the edges: the program's own files are never an output, an input is never one either
// however many there are, a settings file that cannot be read and an output that cannot be written
// end a command with a message and exit 1, never with an abort or a false success.
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class OutputSafetyTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        Subject = (Dir / "subject.KSQ").string();
        fs::copy_file(Examples / "FormA_UnaidedAided.KSQ", Subject);
        std::ofstream(Dir / "KESTO2.INI") << "[Database]\nDriver=SQLite\n";
        const ProcessRun indexed = InDir({"index", "subject.KSQ"});
        // A response to bring home, as a FHIR server would give it back.
        const ProcessRun exported =
            InDir({"export", "--format", "fhir", "subject.KSQ", "-o", "response.json"});
        ASSERT_EQ(exported.Exit, 0) << exported.Err;
        ASSERT_EQ(indexed.Exit, 0) << indexed.Err;
        const ProcessRun versions = InDir({"versions", "subject.KSQ"});
        ASSERT_EQ(versions.Exit, 0) << versions.Err;
        VersionId = versions.Out.substr(0, versions.Out.find('\t'));
        ASSERT_FALSE(VersionId.empty());
    }

    // kesto-cli run from the test's folder (where KESTO2.INI is the default settings file), standard
    // output sent to `stdoutFile`, under `wrapper` when one is given.
    ProcessRun InDir(const std::vector<std::string>& args, const std::string& stdoutFile = "/dev/stdout",
                     const std::vector<std::string>& wrapper = {}) const {
        std::vector<std::string> shell = {"-c", "cd \"$0\" && out=\"$1\" && shift && exec \"$@\" >\"$out\"",
                                          Dir.string(), stdoutFile};
        shell.insert(shell.end(), wrapper.begin(), wrapper.end());
        shell.push_back(KESTO_CLI_PATH);
        shell.insert(shell.end(), args.begin(), args.end());
        return Exec("sh", shell);
    }

    // Every command that writes a file, with `output` as that file.
    std::vector<std::vector<std::string>> Writers(const std::string& output, const std::string& ini) const {
        return {{"restore", "subject.KSQ", "--version", VersionId, "--ini", ini, "-o", output},
                {"export", "--format", "csv", "--ini", ini, "subject.KSQ", "-o", output},
                {"export", "--format", "fhir", "--ini", ini, "subject.KSQ", "-o", output},
                {"export", "--format", "fhir", "--ini", ini, "--questionnaire", "A", "-o", output},
                {"history", "--id", "EX-0001", "--ini", ini, "--chart", "First", "-o", output},
                {"report", "subject.KSQ", "-o", output},
                {"chart", "subject.KSQ", "--view", "First", "-o", output},
                {"questionnaire", "--form", "A", "-o", output},
                {"rescore", "subject.KSQ", "-o", output},
                {"import", "response.json", "--ini", ini, "-o", output}};
    }

    std::string Subject, VersionId;
};

// The settings in use and the SQLite index beside them, however the output names them, are refused
// with exit 2 and a message naming both, and stay byte for byte.
TEST_F(OutputSafetyTest, TheSettingsFileAndThePatientIndexAreNeverAnOutput) {
    fs::create_symlink("KESTO2.INI", Dir / "settings-link.ini");
    fs::create_hard_link(Dir / "KESTO2.sqlite", Dir / "index-hard-link");
    fs::create_directory(Dir / "site");
    std::ofstream(Dir / "site" / "site.ini") << "[Database]\nDriver=SQLite\n";
    struct Case {
        std::string Output, Ini, Named;
    };
    const Case cases[] = {
        {"KESTO2.INI", "KESTO2.INI", "is the settings file"},
        {"settings-link.ini", "KESTO2.INI", "is the settings file"},
        {"./sub/../KESTO2.INI", "KESTO2.INI", "is the settings file"},
        {"KESTO2.sqlite", "KESTO2.INI", "is the patient index"},
        {"index-hard-link", "KESTO2.INI", "is the patient index"},
        {"KESTO2.sqlite-wal", "KESTO2.INI", "is the patient index"},
        {"KESTO2.sqlite-shm", "KESTO2.INI", "is the patient index"},
        {"site/site.ini", "site/site.ini", "is the settings file"},
        {"site/KESTO2.sqlite-wal", "site/site.ini", "is the patient index"},
    };
    fs::create_directory(Dir / "sub");
    const std::string ini = FileContents(Dir / "KESTO2.INI"), index = FileContents(Dir / "KESTO2.sqlite");
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args : Writers(c.Output, c.Ini)) {
            // The commands without --ini use the working folder's settings.
            if (c.Ini != "KESTO2.INI" && std::find(args.begin(), args.end(), "--ini") == args.end()) continue;
            SCOPED_TRACE(args[0] + " " + args[1] + " -o " + c.Output);
            const ProcessRun run = InDir(args);
            EXPECT_EQ(run.Exit, 2) << run.Err;
            EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find(fs::path(c.Output).filename().string()), std::string::npos) << run.Err;
        }
        EXPECT_EQ(FileContents(Dir / "KESTO2.INI"), ini);
        EXPECT_EQ(FileContents(Dir / "KESTO2.sqlite"), index);
        EXPECT_FALSE(fs::exists(Dir / "KESTO2.sqlite-wal") &&
                     fs::file_size(Dir / "KESTO2.sqlite-wal") == 592);
        EXPECT_TRUE(fs::is_symlink(Dir / "settings-link.ini"));
    }
    EXPECT_EQ(FileContents(Dir / "site" / "site.ini"), "[Database]\nDriver=SQLite\n");
}

// A link to where the settings file or the patient index's -wal would be is refused before either
// exists: writing through it would make a bundle or a table of them.
TEST_F(OutputSafetyTest, ALinkToTheProgramsOwnFileNotThereYetIsNeverAnOutput) {
    fs::create_directory(Dir / "site");
    fs::create_symlink("site/fresh.ini", Dir / "to-settings.json");
    fs::create_symlink(Dir / "site" / "KESTO2.sqlite-wal", Dir / "to-wal.json");
    fs::create_symlink("to-wal.json", Dir / "to-link.json");
    const std::pair<const char*, const char*> links[] = {{"to-settings.json", "is the settings file"},
                                                         {"to-wal.json", "is the patient index"},
                                                         {"to-link.json", "is the patient index"}};
    for (const auto& [link, named] : links) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"export", "--format", "csv", "--ini", "site/fresh.ini", "subject.KSQ"},
              std::vector<std::string>{"export", "--format", "fhir", "--ini", "site/fresh.ini",
                                       "subject.KSQ"},
              std::vector<std::string>{"export", "--format", "fhir", "--ini", "site/fresh.ini",
                                       "--questionnaire", "A"}}) {
            std::vector<std::string> command = args;
            command.insert(command.end(), {"-o", link});
            SCOPED_TRACE(args[2] + std::string(" -o ") + link);
            const ProcessRun run = InDir(command);
            EXPECT_EQ(run.Exit, 2) << run.Err;
            EXPECT_NE(run.Err.find(named), std::string::npos) << run.Err;
        }
    }
    EXPECT_TRUE(fs::is_empty(Dir / "site"));
}

// Among many inputs, a bundle that would land on one of them (by its name, through a symbolic link,
// as a hard link) is refused before anything is written.
TEST_F(OutputSafetyTest, AnExportOutputThatIsOneOfManyInputsIsRefused) {
    fs::create_directories(Dir / "in");
    std::ofstream list(Dir / "list.txt");
    for (int k = 0; k < 300; ++k) {
        const fs::path file = Dir / "in" / ("S" + std::to_string(k) + ".KSQ");
        fs::copy_file(Subject, file);
        list << file.string() << "\n";
    }
    list.close();
    struct Case {
        const char* What;
        std::string Input;  // one more input; its bundle is out/STEM.json
        std::function<void()> Prepare;
    };
    const fs::path out = Dir / "out";
    const Case cases[] = {
        {"the input itself", (out / "self.json").string(),
         [&] { fs::copy_file(Subject, out / "self.json"); }},
        {"a symbolic link to an input", (Dir / "in" / "sym.KSQ").string(),
         [&] {
             fs::copy_file(Subject, Dir / "in" / "sym.KSQ");
             fs::create_symlink(Dir / "in" / "S150.KSQ", out / "sym.json");
         }},
        {"a hard link of an input", (Dir / "in" / "hard.KSQ").string(),
         [&] {
             fs::copy_file(Subject, Dir / "in" / "hard.KSQ");
             fs::create_hard_link(Dir / "in" / "S299.KSQ", out / "hard.json");
         }},
    };
    const std::string original = FileContents(Subject);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(out);
        fs::create_directories(out);
        c.Prepare();
        const ProcessRun run =
            Cli({"export", "--format", "fhir", "--ini", (Dir / "KESTO2.INI").string(), "--files-from",
                 (Dir / "list.txt").string(), c.Input, "-o", out.string()});
        EXPECT_EQ(run.Exit, 2) << run.Err;
        EXPECT_NE(run.Err.find("is the input"), std::string::npos) << run.Err;
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1)
            << "nothing written";
        for (const char* input : {"S0.KSQ", "S150.KSQ", "S299.KSQ"})
            EXPECT_EQ(FileContents(Dir / "in" / input), original);
        EXPECT_EQ(FileContents(c.Input), original);
    }
}

// A settings file that cannot be read ends every command that takes --ini with "kesto-cli: ..." and
// exit 1, not an abort.
TEST_F(OutputSafetyTest, EveryCommandWithAnUnreadableSettingsFileSaysSoAndExitsWithOne) {
    fs::create_directory(Dir / "a-folder.ini");
    ASSERT_EQ(::mkfifo((Dir / "a-fifo.ini").c_str(), 0600), 0);
    const std::vector<std::vector<std::string>> commands = {
        {"index", "subject.KSQ"},
        {"search", "--id", "EX"},
        {"history", "--id", "EX-0001"},
        {"export", "--format", "csv", "subject.KSQ"},
        {"export", "--format", "fhir", "subject.KSQ"},
        {"export", "--format", "fhir", "--questionnaire", "B"},
        {"versions", "subject.KSQ"},
        {"restore", "subject.KSQ", "--version", VersionId, "-o", "restored.KSQ"},
        {"forget", "subject.KSQ", "--yes"},
    };
    for (const char* ini : {"a-folder.ini", "a-fifo.ini", "/dev/zero"}) {
        for (std::vector<std::string> args : commands) {
            args.insert(args.end(), {"--ini", ini});
            SCOPED_TRACE(args[0] + " --ini " + ini);
            const ProcessRun run = InDir(args);
            EXPECT_EQ(run.Exit, 1) << run.Err;
            EXPECT_EQ(run.Err.rfind("kesto-cli: ", 0), 0u) << run.Err;
            EXPECT_NE(run.Err.find(ini), std::string::npos) << run.Err;
            EXPECT_EQ(run.Err.find("terminate"), std::string::npos) << run.Err;
        }
    }
    EXPECT_FALSE(fs::exists(Dir / "restored.KSQ"));
    // A value that cannot be used is quoted short and harmless, not echoed whole to the terminal.
    std::ofstream(Dir / "hostile.ini")
        << "[Database]\nDriver=\x1b]0;owned\x07" << std::string(1000000, 'x') << "\n";
    const ProcessRun hostile = InDir({"search", "--id", "EX", "--ini", "hostile.ini"});
    EXPECT_EQ(hostile.Exit, 1);
    EXPECT_NE(hostile.Err.find("\\x1b]0;OWNED\\x07XXX"), std::string::npos) << hostile.Err.substr(0, 300);
    EXPECT_LT(hostile.Err.size(), 400u);
    EXPECT_EQ(hostile.Err.find('\x1b'), std::string::npos);
}

// Output that cannot be written (a full disk) fails the command with a message, whichever command.
TEST_F(OutputSafetyTest, EveryCommandWhoseOutputCannotBeWrittenSaysSoAndExitsWithOne) {
    const std::vector<std::vector<std::string>> commands = {
        {"score", "subject.KSQ"},
        {"versions", "subject.KSQ"},
        {"versions", "subject.KSQ", "--json"},
        {"search", "--id", "EX"},
        {"index", "subject.KSQ"},
        {"history", "--id", "EX-0001"},
        {"history", "--id", "EX-0001", "--json"},
        {"export", "--format", "csv", "subject.KSQ"},
        {"export", "--format", "fhir", "subject.KSQ"},
        {"restore", "subject.KSQ", "--version", VersionId, "-o", "restored.KSQ"},
        {"forget", "subject.KSQ", "--yes"},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1] + " > /dev/full");
        const ProcessRun run = InDir(args, "/dev/full");
        EXPECT_EQ(run.Exit, 1) << run.Err;
        EXPECT_NE(run.Err.find("kesto-cli: "), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("No space left on device"), std::string::npos) << run.Err;
    }
}

// A tab, CR or LF inside a name, a path or a user's name becomes a space in every tab-separated output,
// and bytes that are not UTF-8 show as U+FFFD: one row stays one line with its fields in place.
TEST_F(OutputSafetyTest, TabSeparatedOutputsKeepOneLinePerRow) {
    const std::string name = "odd\tname\rwith\nbreaks\xFF.KSQ";
    std::string bytes = FileContents(Subject);
    bytes.replace(20, 12, std::string("Ta\tb\nX\r\0\0\0\0", 12));  // the last name
    std::ofstream(Dir / name, std::ios::binary) << bytes;
    // The computer a version was saved on is named "ward\tpc\nsix" in a namespace of the run's own (the
    // index keeps the host name of each save); without namespaces the host name is an ordinary one.
    const bool oddHost = Exec("unshare", {"-Uru", "true"}).Exit == 0;
    const std::string renameHost =
        "import os, socket, sys; socket.sethostname('ward\\tpc\\nsix'); os.execv(sys.argv[1], sys.argv[1:])";
    const ProcessRun indexed =
        oddHost ? InDir({"index", name}, "/dev/stdout", {"unshare", "-Uru", "python3", "-c", renameHost})
                : InDir({"index", name});
    ASSERT_EQ(indexed.Exit, 0) << indexed.Err;
    struct Output {
        std::vector<std::string> Args;
        std::size_t Fields;
        std::string Shown;  // what the odd texts become
    };
    const Output outputs[] = {
        {{"search", "--id", "EX"}, 4, "\tTa b X \t"},
        {{"search", "--id", "EX"}, 4, "odd name with breaks\xEF\xBF\xBD.KSQ\n"},
        {{"versions", name}, 7, oddHost ? "\tward pc six\t" : "\tindex\t"},
        {{"history", "--id", "EX-0001"}, 27, "odd name with breaks\xEF\xBF\xBD.KSQ\n"},
    };
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.Args[0]);
        const ProcessRun run = InDir(o.Args);
        ASSERT_EQ(run.Exit, 0) << run.Err;
        EXPECT_NE(run.Out.find(o.Shown), std::string::npos) << run.Out;
        std::istringstream lines(run.Out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1, o.Fields)
                << line;
    }
}

}  // namespace
