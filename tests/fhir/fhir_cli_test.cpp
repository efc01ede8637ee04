// kesto-cli import and send run as the real binary: files written or left alone, the server's outcome.
#include "fhir/fhir_connection.h"
#include "fhir/fhir_test_server.h"

#include "files/subject_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace fs = std::filesystem;

namespace {

// Runs kesto-cli against example subject files and a local FHIR test server, then checks exit
// codes, messages and the bytes of the files. The fixture puts the token into the environment and
// writes a settings file with a timeout but no server, so the tests name the server on the command
// line. Import tests first export an example to JSON and read it back; fetch tests first send the
// examples to the server. Subject files are compared by byte ranges, with the answers at 400 to
// 447 and the scores at 448 to 591.
constexpr const char* Token = "cli-T0ken-never-shown";
const char* const ExampleNames[] = {"FormA_SecondDisabled.KSQ", "FormA_UnaidedAided.KSQ",
                                    "FormA_Unanswered.KSQ", "FormB_AidCompare.KSQ", "FormB_FirstAllA.KSQ"};

// Reads the whole file and cuts out the range. An offset past the end throws, which fails the
// test; a file that ends inside the range gives a shorter string, which then compares unequal to a
// full one.
std::string Bytes(const std::string& path, std::size_t offset, std::size_t size) {
    return FileContents(path).substr(offset, size);
}

// A copy of an example as another file, with the ID# given.
void CopyWithId(const std::string& from, const std::string& to, const std::string& id) {
    SubjectRecord record = LoadSubjectFile(from);
    // Cleared first, so no byte of the old ID is left behind a shorter new one.
    std::memset(record.SubjectId, 0, sizeof record.SubjectId);
    WriteTextField(record.SubjectId, id);
    WriteSubjectFile(to, record);
}

class FhirCliTest : public CliTest {
  protected:
    void SetUp() override {
        // The base class goes first because the settings file below is written into its folder,
        // Dir.
        CliTest::SetUp();
        // The child process inherits this environment; the last argument replaces a value that is
        // already set.
        setenv(FhirTokenVariable, Token, 1);
        Ini = WriteIni(Dir, "[Fhir]\nTimeout=5\n");
    }
    void TearDown() override {
        // Removed again so that the token does not reach later tests in the same process.
        unsetenv(FhirTokenVariable);
        CliTest::TearDown();
    }
    // The examples' bundles, exported by kesto-cli into the test's folder (not its output folder).
    std::string Exported(const std::string& example) const {
        // The stem drops the old extension: "FormA_Unanswered.KSQ" becomes "FormA_Unanswered.json"
        // in Dir.
        const std::string json = (Dir / (fs::path(example).stem().string() + ".json")).string();
        // An EXPECT, since an ASSERT returns without a value and cannot be used in a function that
        // returns a string.
        EXPECT_EQ(Cli({"export", "--format", "fhir", Example(example), "-o", json}).Exit, 0);
        return json;
    }
    std::string Ini;
};

TEST_F(FhirCliTest, AnImportedResponseHasTheOriginalsAnswersAndTheScoresRescoreGives) {
    for (const char* name : ExampleNames) {
        SCOPED_TRACE(name);
        const std::string json = Exported(name);
        const std::string imported = Out(name);
        const ProcessRun run = Cli({"import", json, "-o", imported, "--ini", Ini});
        ASSERT_EQ(run.Exit, 0) << run.Err;
        // rfind with position 0 looks at the start alone, so this asks whether the output begins
        // with that text.
        EXPECT_EQ(run.Out.rfind(json + " -> " + imported + ": Form ", 0), 0u) << run.Out;
        // The import has to work out the scores itself, so they are compared with a freshly
        // rescored copy and not with those stored in the example.
        const std::string rescored = (Dir / "rescored.KSQ").string();
        ASSERT_EQ(Cli({"rescore", Example(name), "-o", rescored}).Exit, 0);
        EXPECT_EQ(Bytes(imported, 400, 48), Bytes(Example(name), 400, 48));  // the answers
        EXPECT_EQ(Bytes(imported, 448, 144), Bytes(rescored, 448, 144));     // the scores
        EXPECT_EQ(Bytes(imported, 0, 80), Bytes(Example(name), 0, 80));  // signature, names, birth date, ID
        // The output starts with the file's path, and the two paths differ. Cutting off each
        // path's own length leaves the part that must be equal.
        EXPECT_EQ(Cli({"score", imported}).Out.substr(imported.size()),
                  Cli({"score", rescored}).Out.substr(rescored.size()));
    }
}

TEST_F(FhirCliTest, ARefusedResponseWritesNothing) {
    const std::string json = Exported("FormA_UnaidedAided.KSQ");
    std::string text = FileContents(json);
    const std::string other = (Dir / "other.json").string();
    std::string changed = text;
    // Every occurrence is replaced, since the form's name may stand in several places of the
    // bundle. Both names are 12 characters long, and the new one does not contain the old, so the
    // loop ends.
    for (std::size_t at; (at = changed.find("kesto-form-a")) != std::string::npos;)
        changed.replace(at, 12, "someone-else");
    std::ofstream(other, std::ios::binary) << changed;
    const std::string badCode = (Dir / "badcode.json").string();
    changed = text;
    // An answer of the response, not an option of the Questionnaire the bundle carries before it.
    changed.replace(changed.find("\"code\": \"B\"", changed.find("\"QuestionnaireResponse\"")), 11,
                    "\"code\": \"Q\"");
    std::ofstream(badCode, std::ios::binary) << changed;
    const std::string notJson = (Dir / "notjson.json").string();
    std::ofstream(notJson, std::ios::binary) << "<html/>";
    const std::string subjectFile = (Dir / "subject.KSQ").string();  // the response's patient, one condition
    // Given the response's own ID, so the patient check passes and the refusal comes from the
    // missing second condition.
    CopyWithId(Example("FormA_SecondDisabled.KSQ"), subjectFile, "EX-0001");
    const std::string subjectBytes = FileContents(subjectFile);
    const std::string otherPatient = (Dir / "other.KSQ").string();
    // Copied unchanged, so it keeps its own ID, EX-0005, and meets the patient check instead.
    fs::copy_file(Example("FormA_SecondDisabled.KSQ"), otherPatient);
    // Exit code 1 stands for input that was read and refused or could not be read, 2 for a command
    // line that is wrong in itself, such as no response file or two of them.
    const Refusal cases[] = {
        {{"import", other, "-o", Out("x.KSQ"), "--ini", Ini},
         1,
         "someone-else|2.0\", which is not one of ours; nothing written"},
        {{"import", badCode, "-o", Out("x.KSQ"), "--ini", Ini}, 1, "unknown code \"Q\""},
        {{"import", notJson, "-o", Out("x.KSQ"), "--ini", Ini}, 1, "notjson.json\": it is not JSON"},
        {{"import", (Dir / "missing.json").string(), "-o", Out("x.KSQ"), "--ini", Ini}, 1, "missing.json"},
        {{"import", json, "--subject", subjectFile, "-o", Out("x.KSQ"), "--ini", Ini},
         1,
         "item 2.1 answers the second condition, which the subject file does not test"},
        {{"import", json, "--subject", otherPatient, "-o", Out("x.KSQ"), "--ini", Ini},
         1,
         "the response is about the patient with ID# EX-0001, and the subject file's ID# is EX-0005"},
        {{"import", "-o", Out("x.KSQ")}, 2, "no response file given"},
        {{"import", json, other, "-o", Out("x.KSQ")}, 2, "one response file at a time"},
    };
    for (const Refusal& c : cases) ExpectRefused(c);
    // The refused merge named this file as its subject, so it must still hold the same bytes.
    EXPECT_EQ(FileContents(subjectFile), subjectBytes);
}

TEST_F(FhirCliTest, ImportWithoutOutputWritesBesideTheResponseNeverOverAFile) {
    const std::string json = Exported("FormB_AidCompare.KSQ");
    // Without -o the name comes from the response: the same folder and stem, with the extension
    // .KSQ.
    const std::string beside = (Dir / "FormB_AidCompare.KSQ").string();
    ProcessRun run = Cli({"import", json, "--ini", Ini});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(Bytes(beside, 400, 48), Bytes(Example("FormB_AidCompare.KSQ"), 400, 48));
    // Text that is no subject file, so that even an overwrite with the same answers would show.
    std::ofstream(beside, std::ios::binary | std::ios::trunc) << "mine";
    run = Cli({"import", json, "--ini", Ini});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("a file of that name exists"), std::string::npos) << run.Err;
    EXPECT_EQ(FileContents(beside), "mine");
    // The iterator lists names that start with a dot too, so a hidden leftover would be found
    // here.
    for (const auto& entry : fs::directory_iterator(Dir))  // no temporary left
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST_F(FhirCliTest, MergedAnswersGoIntoTheSubjectFile) {
    const std::string json = Exported("FormA_UnaidedAided.KSQ");
    const std::string subjectFile = (Dir / "subject.KSQ").string();
    // The unanswered example gets the response's ID, as a merge is refused when the two differ.
    CopyWithId(Example("FormA_Unanswered.KSQ"), subjectFile, "EX-0001");
    // Taken before the run, because without -o the merge rewrites the subject file in place.
    const std::string before = FileContents(subjectFile);
    const ProcessRun run = Cli({"import", json, "--subject", subjectFile, "--ini", Ini});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(Bytes(subjectFile, 0, 400), before.substr(0, 400));  // all but the answers and scores
    EXPECT_EQ(Bytes(subjectFile, 400, 48), Bytes(Example("FormA_UnaidedAided.KSQ"), 400, 48));
}

TEST_F(FhirCliTest, SendPrintsTheServersOutcomeOfEachEntry) {
    TestFhirServer server(Token);
    // Checked before any request, so a server that did not start ends the test here and not in a
    // confusing send error.
    ASSERT_NE(server.Port(), 0);
    fs::create_directories(Dir / "in");
    // The names in ExampleNames are in alphabetical order, and the checks below expect the
    // folder's files to be sent in that order.
    for (const char* name : ExampleNames) fs::copy_file(Example(name), Dir / "in" / name);
    ProcessRun run = Cli({"send", "--server", server.BaseUrl(), "--ini", Ini, (Dir / "in").string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    std::vector<std::string> lines;
    // Splits at newlines; text after the last newline would not be collected, so each line must be
    // ended.
    for (std::size_t start = 0, end; (end = run.Out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.Out.substr(start, end - start));
    // One line for the definitions and one for each of the five files. Asserted, because the
    // indexes below rely on it.
    ASSERT_EQ(lines.size(), 6u) << run.Out;
    // Our definitions first, as the server lacks them; then each file's visit.
    EXPECT_EQ(lines[0].rfind(
                  "definitions: Questionnaire/1 created, Questionnaire/2 created, CodeSystem/3 created", 0),
              0u)
        << lines[0];
    // Searched for and not matched whole, since the line begins with a path. The dollar sign ties
    // it to the end of the line, and the last group asks for at least one Observation.
    const std::regex visit(
        ": Patient/[0-9]+ created, QuestionnaireResponse/[0-9]+ created(, Observation/[0-9]+ created)+$");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind((Dir / "in" / ExampleNames[i - 1]).string() + ": ", 0), 0u) << lines[i];
        EXPECT_TRUE(std::regex_search(lines[i], visit)) << lines[i];
    }
    // Sent again: the same resources, the patient left as it was, the rest replaced; no definitions.
    run = Cli({"send", "--server", server.BaseUrl(), "--ini", Ini, (Dir / "in" / ExampleNames[1]).string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    std::string again = lines[2];
    // The first " created" on the line is the patient's, and it alone becomes " unchanged". The
    // loop below turns the others into " updated", so "Patient/4 created, QuestionnaireResponse/5
    // created" would become "Patient/4 unchanged, QuestionnaireResponse/5 updated".
    again.replace(again.find(" created"), 8, " unchanged");
    for (std::size_t at; (at = again.find(" created")) != std::string::npos;)
        again.replace(at, 8, " updated");
    EXPECT_EQ(run.Out, again + "\n");
}

TEST_F(FhirCliTest, SendFaultsNameTheFileAndTheReasonAndNeverTheToken) {
    TestFhirServer server(Token);
    ASSERT_NE(server.Port(), 0);
    fs::create_directories(Dir / "in");
    const std::string first = (Dir / "in" / "a.KSQ").string(), second = (Dir / "in" / "b.KSQ").string();
    fs::copy_file(Example("FormA_UnaidedAided.KSQ"), first);
    fs::copy_file(Example("FormB_AidCompare.KSQ"), second);
    SubjectRecord noId = LoadSubjectFile(Example("FormA_UnaidedAided.KSQ"));
    // An all-zero field is an empty ID, which the fourth case needs.
    std::memset(noId.SubjectId, 0, sizeof noId.SubjectId);
    const std::string noIdFile = (Dir / "noid.KSQ").string();
    WriteSubjectFile(noIdFile, noId);
    // Our definitions on the server, so the faults below meet the visits' bundles.
    ASSERT_EQ(Cli({"send", "--server", server.BaseUrl(), "--ini", Ini, first}).Exit, 0);

    // Args follow the common "send --ini" part, Token is what the child finds in its environment,
    // and Named lists texts that must all appear in the error output. The member hides the
    // constant Token inside the struct alone; the initialisers below use the constant.
    struct Case {
        std::vector<std::string> Args;
        std::string Token;
        std::vector<std::string> Named;
    } cases[] = {
        // A refused bundle concerns its file alone: the next is still tried.
        {{"--server", server.BaseUrl() + "/invalid", first, second},
         Token,
         {"\"" + first + "\" not sent: ", "HTTP 422: error: Bundle.entry[2]: the resource is not valid",
          "\"" + second + "\" not sent: "}},
        // An entry the server did not take fails its file.
        {{"--server", server.BaseUrl() + "/partial", first, second},
         Token,
         {"\"" + first + "\" not sent: the FHIR server at " + server.BaseUrl() +
              "/partial answered entry 2 (QuestionnaireResponse) with \"422 Unprocessable Entity\": error: "
              "The "
              "Questionnaire is not valid",
          "\"" + second + "\" not sent: "}},
        // A refused token would be refused for every file: the rest are not tried.
        {{"--server", server.BaseUrl(), first, second},
         "wrong-token-value",
         {"\"" + first + "\" not sent: the FHIR server at " + server.BaseUrl() +
              " refused the token (HTTP 401)",
          "stopped after 0 file(s) sent"}},
        {{"--server", server.BaseUrl(), noIdFile},
         Token,
         {"noid.KSQ\" has no subject ID: a FHIR server could not tell"}},
        {{"--server", "ftp://127.0.0.1/fhir", first},
         Token,
         {"--server \"ftp://127.0.0.1/fhir\" is not an http"}},
        {{first}, Token, {"no FHIR server is set"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Named.front());
        // Set anew for each case, as one of them runs with a wrong token.
        setenv(FhirTokenVariable, c.Token.c_str(), 1);
        // The settings file names no server, so the last case, which gives no --server either,
        // ends in "no FHIR server is set".
        std::vector<std::string> args = {"send", "--ini", Ini};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ProcessRun run = Cli(args);
        EXPECT_EQ(run.Exit, 1);
        for (const std::string& named : c.Named) EXPECT_NE(run.Err.find(named), std::string::npos) << run.Err;
        // Looks for the token this case used, the wrong one included, in both output streams.
        EXPECT_EQ((run.Out + run.Err).find(c.Token), std::string::npos);
    }
    // Kept before the stop, so the address that no longer answers can still be given and looked
    // for in the message.
    const std::string base = server.BaseUrl();
    server.Stop();
    setenv(FhirTokenVariable, Token, 1);
    const ProcessRun run = Cli({"send", "--ini", Ini, "--server", base, first, second});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("\"" + first + "\" not sent: cannot reach the FHIR server at " + base),
              std::string::npos)
        << run.Err;
    // A server out of reach would fail every file, so the run ends at the first and the second is
    // not even named.
    EXPECT_EQ(run.Err.find(second), std::string::npos) << run.Err;
}

}  // namespace

namespace {

TEST_F(FhirCliTest, FetchedResponsesBecomeSubjectFilesOnceEach) {
    TestFhirServer server(Token);
    ASSERT_NE(server.Port(), 0);
    fs::create_directories(Dir / "in");
    for (const char* name : ExampleNames) fs::copy_file(Example(name), Dir / "in" / name);
    ASSERT_EQ(Cli({"send", "--server", server.BaseUrl(), "--ini", Ini, (Dir / "in").string()}).Exit, 0);

    // Not created here: the import has to make the output folder itself.
    const std::string folder = (Dir / "fetched").string();
    ProcessRun run = Cli({"import", "--server", server.BaseUrl(), "--ini", Ini, "-o", folder});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("5 written, 0 already there, 0 refused"), std::string::npos) << run.Out;
    for (const char* name : ExampleNames) {
        SCOPED_TRACE(name);
        const SubjectRecord original = LoadSubjectFile(Example(name));
        // Named by the ID and the test date; the examples' dates are real days.
        const std::string id = ReadTextField(original.SubjectId);
        std::string date = ReadTextField(original.TestDate);  // mm/dd/yyyy
        // Puts the parts into ISO order by position: "03/14/2024" gives "2024" from 6, "03" from 0
        // and "14" from 3, so "2024-03-14". This relies on two-digit months and days.
        date = date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
        const std::string fetched = folder + "/" + id + "_" + date + ".KSQ";
        ASSERT_TRUE(fs::exists(fetched)) << run.Out;
        EXPECT_NE(run.Out.find(" -> " + fetched + ": Form "), std::string::npos);
        EXPECT_EQ(Bytes(fetched, 0, 80), Bytes(Example(name), 0, 80));      // names, birth date, ID
        // The date takes ten characters; the eleventh byte, behind them, must agree as well.
        EXPECT_EQ(Bytes(fetched, 105, 11), Bytes(Example(name), 105, 11));  // the test date
        EXPECT_EQ(Bytes(fetched, 400, 48), Bytes(Example(name), 400, 48));  // the answers
    }
    // A second run finds them all there; nothing is written over or beside them.
    run = Cli({"import", "--server", server.BaseUrl(), "--ini", Ini, "-o", folder});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("0 written, 5 already there, 0 refused"), std::string::npos) << run.Out;
    // Counted in the folder itself, so a second copy under another name would be noticed even if
    // the summary did not tell of it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 5);
    // Nothing updated after a day to come.
    run = Cli({"import", "--server", server.BaseUrl(), "--since", "2999-01-01", "--ini", Ini, "-o",
               (Dir / "later").string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    // The whole output is compared: with nothing to fetch there is the summary line and no more,
    // and the run still succeeds.
    EXPECT_EQ(run.Out, "0 written, 0 already there, 0 refused\n");
    // A bad date is refused with 1; a missing folder, or a file given together with a server, is a
    // wrong command line and gives 2.
    const Refusal refused[] = {
        {{"import", "--server", server.BaseUrl(), "--since", "yesterday", "--ini", Ini, "-o", Out("x")},
         1,
         "--since \"yesterday\" is not a date"},
        {{"import", "--server", server.BaseUrl(), "--ini", Ini}, 2, "needs -o FOLDER"},
        {{"import", (Dir / "x.json").string(), "--server", server.BaseUrl(), "-o", Out("x")}, 2, "not both"},
    };
    for (const Refusal& c : refused) ExpectRefused(c);
}

}  // namespace

namespace {

// A write that fails in the middle of a fetch (here: a link squatting on the third file's name, which
// is never written through) ends the run: the files before it are whole, the rest not started.
TEST_F(FhirCliTest, AFailedWriteEndsTheFetchWithTheFilesBeforeItWhole) {
    TestFhirServer server(Token);
    ASSERT_NE(server.Port(), 0);
    fs::create_directories(Dir / "in");
    for (const char* name : ExampleNames) fs::copy_file(Example(name), Dir / "in" / name);
    ASSERT_EQ(Cli({"send", "--server", server.BaseUrl(), "--ini", Ini, (Dir / "in").string()}).Exit, 0);
    const fs::path folder = Dir / "fetched";
    // Made ahead of the import, because the link must be in place before the first file is
    // written.
    fs::create_directories(folder);
    // The name is the one the import will choose for that response, its ID and test date.
    const fs::path squatter = folder / "EX-0004_2025-01-20.KSQ";  // FormA_Unanswered, the third response
    // The link's target does not exist. A check that follows links would call the name free, and a
    // plain write would create the target.
    fs::create_symlink(Dir / "nowhere.KSQ", squatter);

    ProcessRun run = Cli({"import", "--server", server.BaseUrl(), "--ini", Ini, "-o", folder.string()});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("EX-0004_2025-01-20.KSQ\": a file of that name exists"), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("stopped: 2 file(s) written, the rest not started"), std::string::npos) << run.Err;
    // Still missing, so nothing was written through the link.
    EXPECT_FALSE(fs::exists(Dir / "nowhere.KSQ"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The order in which a directory is listed is not specified, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    // Two written files and the link itself, EX-0004, which the iterator lists although it leads
    // nowhere. The two responses after it have left no file.
    EXPECT_EQ(names, (std::vector<std::string>{"EX-0001_2024-03-14.KSQ", "EX-0004_2025-01-20.KSQ",
                                               "EX-0005_2025-06-11.KSQ"}));
    EXPECT_EQ(Bytes((folder / "EX-0001_2024-03-14.KSQ").string(), 400, 48),
              Bytes(Example("FormA_UnaidedAided.KSQ"), 400, 48));

    // Removes the link and not what it points to, so the name is free again.
    fs::remove(squatter);
    run = Cli({"import", "--server", server.BaseUrl(), "--ini", Ini, "-o", folder.string()});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The run can simply be repeated: the two files from before are recognised, and the other
    // three of the five are written now.
    EXPECT_NE(run.Out.find("3 written, 2 already there, 0 refused"), std::string::npos) << run.Out;
}

}  // namespace
