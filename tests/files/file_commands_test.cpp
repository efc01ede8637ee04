// The file commands against a fake main window and scripted answers, on real files in a temporary folder.
#include "files/file_commands.h"

#include "files/subject_file.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Puts FileCommands through save, load, new, close, restore and command-line opening, and checks
// the process-wide state, the files on disk and what was asked of the user. A test queues answers
// in FakePrompts, sets the text FakeHost's page would store, runs a command, then reads the logs
// of both fakes and loads the file back. The current record, path, name, data folder and Modified
// flag are globals, so the fixture resets them before each test. Answers have to be queued before
// the command that asks for them.
constexpr CalendarDate Today{2024, 3, 7};

// Each kind of question has its own queue, answered from the front, so a test must queue one
// answer for every question it provokes.
class FakePrompts : public Prompts {
  public:
    std::deque<SaveAnswer> SaveAnswers;
    std::deque<ChangedFileAnswer> ChangedFileAnswers;
    std::deque<std::optional<std::string>> OpenAnswers, SaveFileAnswers;
    // Asked mixes the save, changed, open and save-as questions in the order they came, so one
    // comparison checks both their order and that no extra one was put.
    std::vector<std::string> Asked, Errors, SaveFolders, ChangedFileTexts;

    SaveAnswer AskToSaveChanges() override {
        Asked.push_back("ask");
        SaveAnswer a = SaveAnswers.front();
        SaveAnswers.pop_front();
        return a;
    }
    ChangedFileAnswer AskOverwriteChangedFile(std::string_view text) override {
        Asked.push_back("changed");
        // Copied into an owned string, as the view need not outlive the call.
        ChangedFileTexts.emplace_back(text);
        const ChangedFileAnswer a = ChangedFileAnswers.front();
        ChangedFileAnswers.pop_front();
        return a;
    }
    std::optional<std::string> AskOpenFile(std::string_view title, const std::string& folder) override {
        // Title and folder are joined by a bar, so a single string comparison covers both, as in
        // "open Load a file|" followed by the folder.
        Asked.push_back("open " + std::string(title) + "|" + folder);
        auto a = OpenAnswers.front();
        OpenAnswers.pop_front();
        return a;
    }
    std::optional<std::string> AskSaveFile(std::string_view title, const std::string& folder,
                                           const std::string& name, FileKind) override {
        // The folder goes to its own list, which keeps the temporary path out of entries such as
        // "save Save this file as...|a.KSQ".
        Asked.push_back("save " + std::string(title) + "|" + name);
        SaveFolders.push_back(folder);
        auto a = SaveFileAnswers.front();
        SaveFileAnswers.pop_front();
        return a;
    }
    // None of the tests here prints, so a null printer is enough.
    std::unique_ptr<PrintJobs> AskPrinter() override { return nullptr; }
    void ShowError(std::string_view text) override { Errors.emplace_back(text); }
    void ShowInformation(std::string_view) override {}
};

// Records what the commands asked of the window, and plays a page that holds unstored edits.
class FakeHost : public FileCommandHost {
  public:
    std::vector<std::string> Calls;
    std::string Caption = "KESTO v2.1";
    // Starts as if there were edits, so a test that finds it empty knows the command cleared it.
    std::string Status = " Modified";
    std::string PageLastName;  // what the visible page would store
    // Makes AfterSave throw once the path and origin are recorded, standing for an index that
    // fails when the file is already written.
    bool FailAfterSave = false;
    std::vector<std::string> Saved;
    std::vector<SaveOrigin> Origins;
    // What was kept as found on disk: the file and the last name it held.
    std::vector<std::string> Kept;
    // Makes the keeping step throw before it records anything, so Kept stays as it was.
    bool FailToKeep = false;

    void StoreVisiblePage() override {
        Calls.push_back("store");
        // Overwrites the last name in the global record, as the real page would. A save therefore
        // writes PageLastName, not what the record held, and an untouched PageLastName stores an
        // empty name.
        WriteTextField(CurrentSubjectRecord.LastName, PageLastName);
    }
    void HideEntryAndGraphPages() override { Calls.push_back("hide"); }
    void ShowDemographicsPage() override { Calls.push_back("show"); }
    void SetCaptionFileName(const std::string& name) override {
        // An empty name means no current file and gives the bare title.
        Caption = name.empty() ? "KESTO v2.1" : "KESTO v2.1 - " + name;
    }
    void SetModifiedText(const std::string& text) override { Status = text; }
    void AfterSave(const std::string& path, SaveOrigin origin) override {
        Saved.push_back(path);
        Origins.push_back(origin);
        if (FailAfterSave) throw std::runtime_error("index is read-only");
    }
    void KeepContentFoundOnDisk(const std::string& path, const SubjectRecord& content) override {
        if (FailToKeep) throw std::runtime_error("index is unreachable");
        Kept.push_back(path + " " + ReadTextField(content.LastName));
    }
};

// Reads the whole file in binary, so comparisons see exactly what is on disk. A file that cannot
// be opened gives an empty vector.
std::vector<char> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own folder, a reset process state, fresh fakes and a command object wired to
// them.
class FileCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The run's seed and the test's name make up the folder name, and removing it first clears
        // what an aborted run may have left.
        dir_ = fs::temp_directory_path() /
               ("kesto_fc_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The reset comes before the two folders are set, so that it cannot undo them. Both end in
        // a slash, the form in which the tests expect DataPath.
        ResetProcessState(Today);
        StartFolder = dir_.string() + "/";
        DataPath = StartFolder;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // A subject file with the given last name.
    std::string WriteSubject(const std::string& name, const std::string& lastName) {
        // Starts from a copy of the current record, so the file differs from memory only in the
        // last name and the global is untouched. Writing goes straight to the file, past
        // FileCommands, which is why tests can also use this to play another workstation.
        SubjectRecord record = CurrentSubjectRecord;
        WriteTextField(record.LastName, lastName);
        std::string path = (dir_ / name).string();
        WriteSubjectFile(path, record);
        return path;
    }
    std::string Folder() const { return dir_.string() + "/"; }

    fs::path dir_;
    FakePrompts prompts_;
    FakeHost host_;
    // Declared after the two fakes because members are built in declaration order and this one is
    // handed both. The fixed date keeps results independent of the day the test runs.
    FileCommands commands_{prompts_, host_, [] { return Today; }};
};

// The argument false asks for a plain save, yet without a current path there is nowhere to write,
// so the dialog has to appear. Its preset name is empty, hence nothing after the bar.
TEST_F(FileCommandsTest, SaveOfAnUntitledSubjectAsksForANameAndTakesItsFolder) {
    fs::create_directories(dir_ / "sub");
    const std::string path = (dir_ / "sub" / "smith.ksq").string();
    prompts_.SaveFileAnswers.push_back(path);
    host_.PageLastName = "Smith";
    Modified = true;

    EXPECT_TRUE(commands_.SaveSubject(false));

    EXPECT_EQ(prompts_.Asked, std::vector<std::string>{"save Save this file as...|"});
    EXPECT_EQ(CurrentFilePath, path);
    EXPECT_EQ(CurrentFileName, "smith.ksq");
    // The data folder moves from the one set in SetUp to the folder of the saved file, slash
    // included.
    EXPECT_EQ(DataPath, (dir_ / "sub").string() + "/");
    EXPECT_EQ(host_.Caption, "KESTO v2.1 - smith.ksq");
    EXPECT_FALSE(Modified);
    EXPECT_EQ(host_.Status, "");
    EXPECT_EQ(LoadSubjectFile(path).LastName, std::string("Smith"));  // the page was stored first
    EXPECT_EQ(host_.Saved, std::vector<std::string>{path});
}

TEST_F(FileCommandsTest, SaveWithAKnownFileWritesWithoutAskingAndSaveAsPresetsTheName) {
    const std::string first = WriteSubject("a.KSQ", "Old");
    ASSERT_TRUE(commands_.LoadSubject(first));
    host_.PageLastName = "Newer";
    Modified = true;
    EXPECT_TRUE(commands_.SaveSubject(false));
    // The file is still as it was loaded, so there is neither a dialog nor a question about a
    // change on disk.
    EXPECT_TRUE(prompts_.Asked.empty());
    EXPECT_EQ(std::string(LoadSubjectFile(first).LastName), "Newer");

    fs::create_directories(dir_ / "other");
    const std::string second = (dir_ / "other" / "b.KSQ").string();
    prompts_.SaveFileAnswers.push_back(second);
    // The argument true forces the dialog even though a file is known, and that file's name is
    // offered as the preset.
    EXPECT_TRUE(commands_.SaveSubject(true));
    EXPECT_EQ(prompts_.Asked, std::vector<std::string>{"save Save this file as...|a.KSQ"});
    EXPECT_EQ(CurrentFileName, "b.KSQ");
    EXPECT_EQ(DataPath, (dir_ / "other").string() + "/");
    // The page still held "Newer" at the second save, so equal bytes show that the whole record
    // reached the new file, not just the last name.
    EXPECT_EQ(Bytes(first), Bytes(second));
}

// The save dialog opens where the subject lives: the current file's folder, else the data folder.
TEST_F(FileCommandsTest, SaveDialogOpensInTheCurrentFilesFolderElseTheDataFolder) {
    fs::create_directories(dir_ / "data");
    // Differs from the start folder, so the recorded dialog folder can be told apart from it.
    DataPath = (dir_ / "data").string() + "/";
    // The dialog is cancelled because only the folder it was given matters here, and nothing gets
    // written.
    prompts_.SaveFileAnswers.push_back(std::nullopt);
    EXPECT_FALSE(commands_.SaveSubject(false));  // untitled: the data folder
    EXPECT_EQ(prompts_.SaveFolders, std::vector<std::string>{DataPath});

    fs::create_directories(dir_ / "clinic b");
    SubjectRecord record = CurrentSubjectRecord;
    const std::string elsewhere = (dir_ / "clinic b" / "p.KSQ").string();
    WriteSubjectFile(elsewhere, record);
    ASSERT_TRUE(commands_.LoadSubject(elsewhere));
    DataPath = (dir_ / "data").string() + "/";  // the data folder may point elsewhere meanwhile
    prompts_.SaveFileAnswers.push_back(std::nullopt);
    EXPECT_FALSE(commands_.SaveSubject(true));
    // With DataPath pointed back at "data", this folder can only have come from the current file's
    // path.
    EXPECT_EQ(prompts_.SaveFolders.back(), (dir_ / "clinic b").string() + "/");
    EXPECT_EQ(prompts_.Asked.back(), "save Save this file as...|p.KSQ");  // the name preset as before
}

TEST_F(FileCommandsTest, CancelledSaveDialogChangesNothing) {
    prompts_.SaveFileAnswers.push_back(std::nullopt);
    Modified = true;
    EXPECT_FALSE(commands_.SaveSubject(true));
    EXPECT_TRUE(Modified);
    EXPECT_TRUE(CurrentFilePath.empty());
    // Not even "store" was called: the dialog comes before the visible page is stored, so a cancel
    // leaves the record alone as well.
    EXPECT_TRUE(host_.Calls.empty());
    EXPECT_EQ(host_.Caption, "KESTO v2.1");
}

TEST_F(FileCommandsTest, LoadReplacesTheRecordAndEndsOnTheDemographicsPage) {
    // Only the file gets "Jones" here. The record in memory keeps its old name until the load
    // replaces it.
    const std::string path = WriteSubject("jones.ksq", "Jones");
    prompts_.OpenAnswers.push_back(path);
    EXPECT_TRUE(commands_.LoadSubject());
    EXPECT_EQ(prompts_.Asked, std::vector<std::string>{"open Load a file|" + Folder()});
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Jones");
    EXPECT_EQ(CurrentFileName, "jones.ksq");
    // A "store" must not appear, since it would write the old page's text into the record that was
    // just loaded.
    EXPECT_EQ(host_.Calls, (std::vector<std::string>{"hide", "show"}));
    EXPECT_EQ(host_.Caption, "KESTO v2.1 - jones.ksq");
    EXPECT_EQ(host_.Status, "");
}

TEST_F(FileCommandsTest, NewResetsTheRecordAndForgetsTheFile) {
    const std::string path = WriteSubject("x.ksq", "Somebody");
    commands_.LoadSubject(path);
    // Changes the record directly, which leaves Modified false. New therefore asks nothing, but
    // still has to bring this answer back to 'N'.
    CurrentSubjectRecord.Responses[0][3] = 'C';
    // Drops the "hide" and "show" of the load, so that the check at the end sees only what New
    // did.
    host_.Calls.clear();
    EXPECT_TRUE(commands_.NewSubject());  // not modified: no question
    EXPECT_TRUE(prompts_.Asked.empty());
    EXPECT_TRUE(CurrentFilePath.empty());
    EXPECT_TRUE(CurrentFileName.empty());
    EXPECT_EQ(DataPath, Folder());  // unchanged by New
    EXPECT_EQ(CurrentSubjectRecord.Responses[0][3], 'N');
    // Today is 2024, 3, 7 and the record keeps it as month/day/year, hence 03/07/2024.
    EXPECT_EQ(std::string(CurrentSubjectRecord.TestDate), "03/07/2024");
    EXPECT_EQ(host_.Caption, "KESTO v2.1");
    EXPECT_EQ(host_.Calls, (std::vector<std::string>{"hide", "show"}));
}

// Yes to the question, then Cancel in the save dialog: the command is off and nothing is lost.
TEST_F(FileCommandsTest, YesThenCancelledSaveDialogCancelsNewLoadAndClose) {
    const std::string other = WriteSubject("other.ksq", "Other");
    // The record and the page hold the same text, so the check below holds whether or not the page
    // is stored on the way.
    WriteTextField(CurrentSubjectRecord.LastName, "Unsaved");
    host_.PageLastName = "Unsaved";
    // Runs the same answers through New, Load and Close in turn, since all three have to stop at a
    // cancelled save.
    for (int command = 0; command < 3; ++command) {
        SCOPED_TRACE(command);
        Modified = true;
        prompts_.SaveAnswers.push_back(SaveAnswer::Yes);
        prompts_.SaveFileAnswers.push_back(std::nullopt);
        // Load should stop before its open dialog. If it went on, it would take this file and the
        // last name check would fail.
        prompts_.OpenAnswers.push_back(other);
        // Starts as true, so the expected false must come from the command.
        bool result = true;
        if (command == 0) result = commands_.NewSubject();
        if (command == 1) result = commands_.LoadSubject();
        if (command == 2) result = commands_.CanCloseMainWindow();
        EXPECT_FALSE(result);
        EXPECT_TRUE(Modified);
        EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Unsaved");
        EXPECT_TRUE(CurrentFilePath.empty());
        // The open dialog was not reached, so its answer is still queued and would pile up for the
        // next round.
        prompts_.OpenAnswers.clear();
    }
}

TEST_F(FileCommandsTest, AnswersToTheUnsavedChangesQuestion) {
    const std::string path = WriteSubject("keep.ksq", "Kept");
    commands_.LoadSubject(path);
    // Reaches the record only when a save stores the page, which is what separates "Edited" from
    // "Kept" on disk below.
    host_.PageLastName = "Edited";

    Modified = true;
    prompts_.SaveAnswers.push_back(SaveAnswer::Cancel);
    EXPECT_FALSE(commands_.NewSubject());
    prompts_.SaveAnswers.push_back(SaveAnswer::Cancel);
    EXPECT_FALSE(commands_.CanCloseMainWindow());
    // Two cancelled commands later the file is still the current one, so neither New nor Close
    // went ahead.
    EXPECT_EQ(CurrentFileName, "keep.ksq");

    prompts_.SaveAnswers.push_back(SaveAnswer::No);
    // No allows the close but does not clear Modified, which is why the NewSubject below asks
    // again and takes the Yes.
    EXPECT_TRUE(commands_.CanCloseMainWindow());
    EXPECT_EQ(std::string(LoadSubjectFile(path).LastName), "Kept");  // No does not save

    prompts_.SaveAnswers.push_back(SaveAnswer::Yes);
    EXPECT_TRUE(commands_.NewSubject());  // Yes saves to the known file, then goes on
    EXPECT_EQ(std::string(LoadSubjectFile(path).LastName), "Edited");
    // The save kept the file's name, then New dropped it. The name is empty only because the
    // command went on after saving.
    EXPECT_TRUE(CurrentFileName.empty());
}

// A load that fails changes nothing, and the error names the file.
TEST_F(FileCommandsTest, FailedLoadLeavesEverythingAsItWas) {
    const std::string good = WriteSubject("good.ksq", "Good");
    commands_.LoadSubject(good);
    // A folder other than the current DataPath, so that a data folder moved too early would show
    // up in the checks.
    fs::create_directories(dir_ / "bad");
    const std::string shortFile = (dir_ / "bad" / "short.ksq").string();
    // These 24 bytes can be opened but not loaded, while the missing file below cannot even be
    // opened. The temporary stream closes at the end of the statement, so the text is on disk
    // before the load.
    std::ofstream(shortFile, std::ios::binary) << "KESTO2 but far too short";
    const std::string missing = (dir_ / "bad" / "missing.ksq").string();
    // Set so that the failing load has to pass the question first, and so that the flag can be
    // seen to survive it.
    Modified = true;
    host_.Status = " Modified";

    for (const std::string& path : {shortFile, missing}) {
        SCOPED_TRACE(path);
        host_.Calls.clear();
        // Answering No lets the command get as far as the dialog and the file that fails.
        prompts_.SaveAnswers.push_back(SaveAnswer::No);
        prompts_.OpenAnswers.push_back(path);
        try {
            commands_.LoadSubject();
            // Records a failure without leaving the test, so the state checks below still run for
            // this path.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
        EXPECT_EQ(CurrentFilePath, good);
        EXPECT_EQ(CurrentFileName, "good.ksq");
        EXPECT_EQ(DataPath, Folder());
        EXPECT_EQ(host_.Caption, "KESTO v2.1 - good.ksq");
        EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Good");
        EXPECT_TRUE(host_.Calls.empty());  // the pages were neither hidden nor reloaded
        // The answer No gave up the edits for a load that did not happen, so they still count as
        // unsaved.
        EXPECT_TRUE(Modified);
    }
}

// A save that fails keeps the flag, the names, the caption and the old file.
TEST_F(FileCommandsTest, FailedSaveLeavesEverythingAsItWas) {
    const std::string path = WriteSubject("old.ksq", "Old");
    commands_.LoadSubject(path);
    // Taken after the load and before the failing save, to prove that the old file keeps every
    // byte.
    const std::vector<char> before = Bytes(path);
    host_.PageLastName = "Changed";
    Modified = true;

    // A folder that does not exist fails the write whatever rights the test runs with.
    const std::string nowhere = (dir_ / "no-such-folder" / "new.ksq").string();
    prompts_.SaveFileAnswers.push_back(nowhere);
    // A failed write throws, while false is what a cancelled dialog returns, so callers can tell
    // the two apart.
    EXPECT_THROW(commands_.SaveSubject(true), std::exception);
    EXPECT_TRUE(Modified);
    EXPECT_EQ(CurrentFilePath, path);
    EXPECT_EQ(CurrentFileName, "old.ksq");
    // DataPath must not move to the folder the user picked, because nothing was written there.
    EXPECT_EQ(DataPath, Folder());
    EXPECT_EQ(host_.Caption, "KESTO v2.1 - old.ksq");
    EXPECT_EQ(before, Bytes(path));
}

TEST_F(FileCommandsTest, YesThenAFailingSaveKeepsTheWindowOpen) {
    WriteTextField(CurrentSubjectRecord.LastName, "Unsaved");
    host_.PageLastName = "Unsaved";
    Modified = true;
    prompts_.SaveAnswers.push_back(SaveAnswer::Yes);
    // The subject is untitled, so Yes leads to the save dialog, and the folder chosen there does
    // not exist.
    prompts_.SaveFileAnswers.push_back((dir_ / "no-such-folder" / "x.ksq").string());
    // The exception leaves before any result is returned, so the caller never gets the true that
    // would allow closing.
    EXPECT_THROW(commands_.CanCloseMainWindow(), std::exception);
    EXPECT_TRUE(Modified);
    EXPECT_TRUE(CurrentFilePath.empty());
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Unsaved");
}

TEST_F(FileCommandsTest, AFailingIndexNeverFailsTheSave) {
    // The file is already written when the host throws, so the save counts as done: SaveSubject
    // returns true, the flag is cleared and the message goes to ShowError.
    host_.FailAfterSave = true;
    prompts_.SaveFileAnswers.push_back((dir_ / "indexed.ksq").string());
    Modified = true;
    EXPECT_TRUE(commands_.SaveSubject(false));
    EXPECT_FALSE(Modified);
    EXPECT_TRUE(fs::exists(dir_ / "indexed.ksq"));
    EXPECT_EQ(prompts_.Errors, std::vector<std::string>{"index is read-only"});
}

// Another workstation saves the loaded file before this one does: what it wrote is kept first, then
// the user chooses.
TEST_F(FileCommandsTest, AFileChangedOnDiskIsKeptAndAskedAboutBeforeItIsOverwritten) {
    // One way to answer the question, with what must follow from it.
    struct Case {
        const char* Name;
        ChangedFileAnswer Answer;
        std::optional<std::string> NewFile;  // the save dialog's answer after "save as a new file"
        bool Saved;
        std::string OnDisk;  // what a.KSQ holds afterwards
    };
    // Only "overwrite" puts "Edited" into a.KSQ. The other three leave "Theirs" there, and of
    // those only "as new" counts as saved, because its text went to b.KSQ.
    const Case cases[] = {
        {"overwrite", ChangedFileAnswer::Overwrite, std::nullopt, true, "Edited"},
        {"as new", ChangedFileAnswer::SaveAsNew, std::string("b.KSQ"), true, "Theirs"},
        {"as new, dialog cancelled", ChangedFileAnswer::SaveAsNew, std::nullopt, false, "Theirs"},
        {"cancel", ChangedFileAnswer::Cancel, std::nullopt, false, "Theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Assigning fresh fakes empties their queues and logs in place, so commands_ goes on
        // working with the same two objects.
        prompts_ = FakePrompts();
        host_ = FakeHost();
        // Saving over an existing file keeps its old content too, so a b.KSQ left behind would add
        // an entry to Kept.
        fs::remove(dir_ / "b.KSQ");
        // If it stayed set, the load below would ask about unsaved changes, and no answer is
        // queued for that.
        Modified = false;  // what the case before left unsaved
        const std::string a = WriteSubject("a.KSQ", "Mine");
        ASSERT_TRUE(commands_.LoadSubject(a));
        WriteSubject("a.KSQ", "Theirs");  // behind this program's back
        host_.PageLastName = "Edited";
        Modified = true;
        prompts_.ChangedFileAnswers.push_back(c.Answer);
        // Only this answer leads on to the save dialog, where an empty NewFile stands for a
        // cancel.
        if (c.Answer == ChangedFileAnswer::SaveAsNew)
            prompts_.SaveFileAnswers.push_back(c.NewFile ? std::optional((dir_ / *c.NewFile).string())
                                                         : std::nullopt);

        EXPECT_EQ(commands_.SaveSubject(false), c.Saved);
        ASSERT_EQ(prompts_.ChangedFileTexts.size(), 1u);
        // An empty second argument gives the wording for content that was kept. A reason in its
        // place gives the "could not be kept" wording.
        EXPECT_EQ(prompts_.ChangedFileTexts[0], ChangedOnDiskText("a.KSQ", ""));
        EXPECT_NE(prompts_.ChangedFileTexts[0].find("a.KSQ was changed on disk"), std::string::npos);
        EXPECT_NE(prompts_.ChangedFileTexts[0].find("kept as a version"), std::string::npos);
        EXPECT_EQ(host_.Kept, std::vector<std::string>{a + " Theirs"});  // kept whatever the answer
        EXPECT_EQ(std::string(LoadSubjectFile(a).LastName), c.OnDisk);
        // The flag is cleared only when the edits reached some file, a.KSQ or b.KSQ.
        EXPECT_EQ(Modified, !c.Saved);
        if (c.NewFile && c.Saved) {
            EXPECT_EQ(std::string(LoadSubjectFile((dir_ / "b.KSQ").string()).LastName), "Edited");
            EXPECT_EQ(CurrentFileName, "b.KSQ");
            // The question about the change comes before the dialog, and the dialog still offers
            // the name of the loaded file.
            EXPECT_EQ(prompts_.Asked,
                      (std::vector<std::string>{"changed", "save Save this file as...|a.KSQ"}));
        } else {
            EXPECT_EQ(CurrentFileName, "a.KSQ");
        }
        // AfterSave is called for a finished write only, so a cancelled case leaves the list
        // empty.
        EXPECT_EQ(host_.Saved.size(), c.Saved ? 1u : 0u);
    }
}

TEST_F(FileCommandsTest, AFileAsItWasLoadedOrLastSavedIsOverwrittenWithoutAQuestion) {
    const std::string a = WriteSubject("a.KSQ", "Mine");
    ASSERT_TRUE(commands_.LoadSubject(a));
    // Modified stays false throughout this test, since SaveSubject writes whether or not it is
    // set.
    host_.PageLastName = "Once";
    EXPECT_TRUE(commands_.SaveSubject(false));
    host_.PageLastName = "Twice";  // what this program wrote is what it expects to find
    EXPECT_TRUE(commands_.SaveSubject(false));
    // Changed elsewhere and overwritten once: the next save finds its own content again.
    WriteSubject("a.KSQ", "Theirs");
    prompts_.ChangedFileAnswers.push_back(ChangedFileAnswer::Overwrite);
    EXPECT_TRUE(commands_.SaveSubject(false));
    EXPECT_TRUE(commands_.SaveSubject(false));
    // Four saves so far led to a single question, the one after "Theirs" was written from outside.
    EXPECT_EQ(prompts_.Asked, std::vector<std::string>{"changed"});
    // A file deleted meanwhile has nothing to lose: it is written again.
    fs::remove(a);
    EXPECT_TRUE(commands_.SaveSubject(false));
    EXPECT_EQ(prompts_.Asked.size(), 1u);
    EXPECT_EQ(std::string(LoadSubjectFile(a).LastName), "Twice");
    // Writing the deleted file again adds nothing here, so the overwritten "Theirs" is still the
    // only content kept.
    EXPECT_EQ(host_.Kept, std::vector<std::string>{a + " Theirs"});
}

TEST_F(FileCommandsTest, TheQuestionSaysWhenTheOtherContentCouldNotBeKept) {
    const std::string a = WriteSubject("a.KSQ", "Mine");
    ASSERT_TRUE(commands_.LoadSubject(a));
    WriteSubject("a.KSQ", "Theirs");
    host_.FailToKeep = true;
    // One answer for each of the two saves below. Cancel leaves the file as found, so the second
    // part starts from the same subject.
    prompts_.ChangedFileAnswers = {ChangedFileAnswer::Cancel, ChangedFileAnswer::Cancel};
    EXPECT_FALSE(commands_.SaveSubject(false));
    // The host's exception does not end the save. Its message becomes the reason in the question,
    // and the user still decides.
    EXPECT_EQ(prompts_.ChangedFileTexts.back(), ChangedOnDiskText("a.KSQ", "index is unreachable"));
    EXPECT_NE(prompts_.ChangedFileTexts.back().find("could not be kept"), std::string::npos);
    // Cut short elsewhere: no longer a subject file, so nothing can be kept, and it says why.
    host_.FailToKeep = false;
    // The word "short" is 5 bytes long, and that count must turn up in the reason given to the
    // user.
    std::ofstream(a, std::ios::binary | std::ios::trunc) << "short";
    EXPECT_FALSE(commands_.SaveSubject(false));
    EXPECT_NE(prompts_.ChangedFileTexts.back().find("could not be kept"), std::string::npos);
    EXPECT_NE(prompts_.ChangedFileTexts.back().find("5 bytes"), std::string::npos)
        << prompts_.ChangedFileTexts.back();
    // The first attempt threw before recording, and the second had no readable subject to hand
    // over.
    EXPECT_TRUE(host_.Kept.empty());
    // Cancel leaves even an unreadable file alone.
    EXPECT_EQ(fs::file_size(a), 5u);
}

TEST_F(FileCommandsTest, SaveAsOverAnotherExistingFileKeepsWhatItHeldFirst) {
    const std::string other = WriteSubject("other.KSQ", "Other");
    prompts_.SaveFileAnswers.push_back(other);  // the dialog asked about replacing it
    host_.PageLastName = "Mine";
    EXPECT_TRUE(commands_.SaveSubject(false));
    // The old content is kept, but without the changed-file question, which is for the file this
    // program had loaded or saved itself.
    EXPECT_EQ(host_.Kept, std::vector<std::string>{other + " Other"});
    EXPECT_TRUE(prompts_.ChangedFileTexts.empty());
    EXPECT_EQ(std::string(LoadSubjectFile(other).LastName), "Mine");
    // Save as onto itself, unchanged on disk: nothing to keep.
    prompts_.SaveFileAnswers.push_back(other);
    EXPECT_TRUE(commands_.SaveSubject(true));
    // Still the one entry from the first save, because the file held what this program had last
    // written.
    EXPECT_EQ(host_.Kept.size(), 1u);
}

TEST_F(FileCommandsTest, ARestoredVersionIsAnUnsavedChangeSavedAsARestore) {
    const std::string a = WriteSubject("a.KSQ", "Now");
    ASSERT_TRUE(commands_.LoadSubject(a));
    // Stands for an older version: the loaded record with another last name, existing in memory
    // only.
    SubjectRecord older = CurrentSubjectRecord;
    WriteTextField(older.LastName, "Before");
    host_.Calls.clear();
    EXPECT_TRUE(commands_.TakeRestoredVersion(older));
    // The restored content differs from the file, so the flag has to be set or it could be dropped
    // without a question.
    EXPECT_TRUE(Modified);
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Before");
    EXPECT_EQ(host_.Calls, (std::vector<std::string>{"hide", "show"}));
    EXPECT_EQ(std::string(LoadSubjectFile(a).LastName), "Now");  // nothing written yet

    // The fake page does not pick up the restored name by itself, so without this line the save
    // would store an empty one.
    host_.PageLastName = "Before";
    EXPECT_TRUE(commands_.SaveSubject(false));
    host_.PageLastName = "After";
    EXPECT_TRUE(commands_.SaveSubject(false));
    // The restore mark lasts for one save: the first is Restored, the next is an ordinary edit
    // again.
    EXPECT_EQ(host_.Origins, (std::vector<SaveOrigin>{SaveOrigin::Restored, SaveOrigin::Edited}));

    // Unsaved edits are asked about first; cancelling keeps them and restores nothing.
    Modified = true;
    prompts_.SaveAnswers.push_back(SaveAnswer::Cancel);
    EXPECT_FALSE(commands_.TakeRestoredVersion(older));
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "After");
    // A restore dropped by New or Load is no restore any more.
    prompts_.SaveAnswers.push_back(SaveAnswer::No);
    // Modified is still true from the cancelled attempt, so the question comes again, and No lets
    // the restore replace the edits.
    EXPECT_TRUE(commands_.TakeRestoredVersion(older));
    // The restore itself set Modified, so this load has to ask as well.
    prompts_.SaveAnswers.push_back(SaveAnswer::No);
    ASSERT_TRUE(commands_.LoadSubject(a));
    host_.PageLastName = "Edited";
    EXPECT_TRUE(commands_.SaveSubject(false));
    // Had the load not dropped the restore mark, this save would have been reported as Restored.
    EXPECT_EQ(host_.Origins.back(), SaveOrigin::Edited);
}

TEST_F(FileCommandsTest, CommandLineFileIsLoadedAndAMissingOneIgnored) {
    // A missing file is passed over without an exception or a message, unlike one that exists but
    // cannot be loaded.
    commands_.OpenCommandLineFile((dir_ / "nothing-here.ksq").string());
    EXPECT_TRUE(CurrentFilePath.empty());
    EXPECT_TRUE(host_.Calls.empty());

    // Has to exist first, because WriteSubject only joins "cl/given.ksq" to the test folder and
    // creates no folders.
    fs::create_directories(dir_ / "cl");
    const std::string path = WriteSubject("cl/given.ksq", "Given");
    // No answer is queued, so this also shows that the command-line load asks nothing and clears
    // the flag itself.
    Modified = true;
    commands_.OpenCommandLineFile(path);
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Given");
    EXPECT_EQ(CurrentFileName, "given.ksq");
    EXPECT_EQ(DataPath, (dir_ / "cl").string() + "/");
    EXPECT_FALSE(Modified);
    // There is no "hide" before it, unlike a load from the menu.
    EXPECT_EQ(host_.Calls, std::vector<std::string>{"show"});
}

TEST_F(FileCommandsTest, ARelativeCommandLineNameGetsAnAbsoluteFolder) {
    const std::string path = WriteSubject("rel.ksq", "Rel");
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is put back right after the call,
    // before the test folder is removed.
    fs::current_path(dir_);
    commands_.OpenCommandLineFile("rel.ksq");
    fs::current_path(before);
    // "rel.ksq" has become the full path, so later saves do not depend on the working directory.
    EXPECT_EQ(CurrentFilePath, path);
    EXPECT_EQ(DataPath, Folder());
}

TEST_F(FileCommandsTest, ADamagedCommandLineFileChangesNothing) {
    // The file exists and holds 591 bytes, but they do not make a subject file, so it must be
    // refused and not ignored.
    std::ofstream(dir_ / "damaged.ksq", std::ios::binary) << std::string(591, 'x');
    WriteTextField(CurrentSubjectRecord.LastName, "Before");
    EXPECT_THROW(commands_.OpenCommandLineFile((dir_ / "damaged.ksq").string()), SubjectFileError);
    EXPECT_TRUE(CurrentFilePath.empty());
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Before");
}

// A pipe or a device named on the command line is there, but no subject file: it is refused by name
// (never opened, so start-up does not wait on it), and nothing changes.
TEST_F(FileCommandsTest, APipeOrDeviceOnTheCommandLineIsRefusedByName) {
    const fs::path fifo = dir_ / "pipe.ksq";
    // An assertion, because without the pipe the path would count as missing and be ignored
    // instead of refused.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    WriteTextField(CurrentSubjectRecord.LastName, "Before");
    for (const std::string& path : {fifo.string(), std::string("/dev/zero")}) {
        try {
            commands_.OpenCommandLineFile(path);
            ADD_FAILURE() << path << " was taken";
        } catch (const SubjectFileError& e) {
            // The path must stand in quotes in the message, so the user sees exactly which name
            // was refused.
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(CurrentFilePath.empty());
        EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Before");
        // The refusal comes before any page is shown.
        EXPECT_TRUE(host_.Calls.empty());
    }
}

}  // namespace
