// kesto-cli export --format fhir run as the real binary: every bundle it writes passes the FHIR validator
// and our own checks against `kesto-cli score`; inputs, outputs, refusals and the README's example.
#include "exports/export_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* RowNames[3] = {"First", "Second", "Change"};
constexpr const char* Subscales[4] = {"EC", "RV", "BN", "AV"};

std::string Lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// What `kesto-cli score` prints for one file: counts and one-decimal means of the table, and (from
// --json) the percentile texts.
struct PrintedScores {
    int Count[3][4];
    std::string Mean[3][4], Global[3];
    std::string Fewer[2][4], More[2][4];
};

class ExportCliTest : public CliTest {
  protected:
    // Every file scored by the real `kesto-cli score`, plain and --json, keyed by path.
    std::map<std::string, PrintedScores> Scored(const std::vector<std::string>& files,
                                                const std::string& norms) const {
        std::vector<std::string> args = {"score", "--norms", norms};
        args.insert(args.end(), files.begin(), files.end());
        const ProcessRun table = Cli(args);
        args.insert(args.begin() + 1, "--json");
        const ProcessRun json = Cli(args);
        EXPECT_EQ(table.Exit, 0) << table.Err;
        EXPECT_EQ(json.Exit, 0) << json.Err;
        std::map<std::string, PrintedScores> scored;
        std::istringstream lines(table.Out);
        std::string line, current;
        while (std::getline(lines, line)) {
            if (!line.empty() && line[0] != ' ') current = line;
            const std::vector<std::string> w = Words(line);
            for (int row = 0; row < 3; ++row)
                if (w.size() == 22 && w[0] == RowNames[row] && w[2] == "/") {
                    for (std::size_t s = 0; s < 4; ++s) {
                        scored[current].Count[row][s] = std::stoi(w[1 + 5 * s]);
                        scored[current].Mean[row][s] = w[5 + 5 * s];
                    }
                    scored[current].Global[row] = w[21];
                }
        }
        for (const Json& f : ParseJson(json.Out))
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 4; ++s) {
                    const Json& p = f["percentiles"][RowNames[c]][Subscales[s]];
                    scored[f["file"]].Fewer[c][s] = p["fewer"];
                    scored[f["file"]].More[c][s] = p["more"];
                }
        EXPECT_EQ(scored.size(), files.size());
        return scored;
    }

    // The inputs of the validation run: the examples and the crafted subjects.
    std::vector<std::string> AllSubjects() const {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(Examples))
            if (e.path().extension() == ".KSQ") files.push_back(e.path().string());
        fs::create_directories(Dir / "in");
        for (const TestSubject& s : CraftedSubjects()) files.push_back(s.WriteInto(Dir / "in"));
        std::sort(files.begin(), files.end());
        return files;
    }
};

// A percentile placement as the score table prints it, from its FHIR component.
std::string PrintedPlacement(const Json& component) {
    if (!component.contains("valueQuantity")) {
        EXPECT_EQ(component["dataAbsentReason"]["coding"][0]["code"], "error");
        return "Err";
    }
    const Json& q = component["valueQuantity"];
    EXPECT_EQ(q["system"], "http://unitsofmeasure.org");
    EXPECT_EQ(q["code"], "%");
    return (q.contains("comparator") ? q["comparator"].get<std::string>() + " " : "") + q["value"].dump();
}

// The checks a validator cannot make: answers that the Questionnaire does not ask, and scores that
// are not the program's.
void ExpectBundleMatchesItsFile(const Json& bundle, const PrintedScores& printed,
                                const SubjectRecord& record) {
    std::map<std::string, std::set<std::string>> options;  // linkId -> answer codes offered
    std::map<std::string, Json> observations;
    const Json* response = nullptr;
    for (const Json& e : bundle["entry"]) {
        const Json& r = e["resource"];
        if (r["resourceType"] == "Questionnaire") {
            for (const Json& group : r["item"])
                if (group["linkId"] == "1" || group["linkId"] == "2")
                    for (const Json& item : group["item"])
                        for (const Json& o : item["answerOption"])
                            options[item["linkId"]].insert(o["valueCoding"]["code"]);
        } else if (r["resourceType"] == "QuestionnaireResponse") {
            response = &r;
        } else if (r["resourceType"] == "Observation") {
            observations[r["code"]["coding"][0]["code"]] = r;
        }
    }
    ASSERT_NE(response, nullptr);
    ASSERT_EQ(options.size(), 48u);
    for (const Json& group : response->value("item", Json::array())) {
        if (group["linkId"] != "1" && group["linkId"] != "2") continue;
        for (const Json& item : group["item"]) {
            const std::string linkId = item["linkId"];
            ASSERT_EQ(options.count(linkId), 1u) << linkId << " is not an item of the Questionnaire";
            EXPECT_EQ(linkId.substr(0, 2), group["linkId"].get<std::string>() + ".");
            EXPECT_EQ(options[linkId].count(item["answer"][0]["valueCoding"]["code"]), 1u) << linkId;
        }
    }

    const bool enabled[3] = {record.FirstEnabled == 1, record.SecondEnabled == 1,
                             record.FirstEnabled == 1 && record.SecondEnabled == 1};
    // The row's code names the condition the test type gives it.
    const bool aided = record.TestType == 0;
    const std::string rowKeys[3] = {aided ? "unaided" : "aid1", aided ? "aided" : "aid2",
                                    aided ? "benefit" : "aid-difference"};
    for (int row = 0; row < 3; ++row) {
        const std::string key = rowKeys[row];
        EXPECT_EQ(observations.count(key + "-panel"), enabled[row] ? 1u : 0u) << key;
        if (!enabled[row]) continue;
        for (int s = 0; s < 5; ++s) {
            const bool global = s == 4;
            const std::string code = key + "-" + (global ? "global" : Lower(Subscales[s]));
            SCOPED_TRACE(code);
            ASSERT_EQ(observations.count(code), 1u);
            const Json& o = observations[code];
            const bool counted =
                global ? printed.Count[row][0] + printed.Count[row][1] + printed.Count[row][2] > 0
                       : printed.Count[row][s] > 0;
            if (!counted) {
                EXPECT_FALSE(o.contains("valueQuantity"));
                EXPECT_TRUE(o.contains("dataAbsentReason"));
                continue;
            }
            EXPECT_EQ(o["valueQuantity"]["value"].dump(),
                      global ? printed.Global[row] : printed.Mean[row][s]);
            if (row < 2 && !global) {
                EXPECT_EQ(PrintedPlacement(o["component"][1]), printed.Fewer[row][s]);
                EXPECT_EQ(PrintedPlacement(o["component"][2]), printed.More[row][s]);
            }
        }
    }
    EXPECT_EQ(observations.size(), 6u * (enabled[0] + enabled[1] + enabled[2]));
}

TEST_F(ExportCliTest, EveryBundleAndQuestionnairePassesTheValidatorAndMatchesTheScores) {
    const std::vector<std::string> files = AllSubjects();
    // The Young norms place one example's score where the curves are flat ("Err").
    std::vector<std::string> args = {"export", "--format", "fhir",           "--norms",
                                     "Young",  "-o",       Out("collection")};
    args.insert(args.end(), files.begin(), files.end());
    ProcessRun run = Cli(args);
    ASSERT_EQ(run.Exit, 0) << run.Err;
    // A transaction of each file that has a subject ID (the others are refused, as another test shows).
    args = {"export",  "--format", "fhir", "--bundle",        "transaction",
            "--norms", "Elderly",  "-o",   Out("transaction")};
    std::size_t withId = 0;
    for (const std::string& f : files)
        if (ReadTextField(LoadSubjectFile(f).SubjectId).find_first_not_of(' ') != std::string::npos) {
            args.push_back(f);
            ++withId;
        }
    run = Cli(args);
    ASSERT_EQ(run.Exit, 0) << run.Err;
    for (const char* form : {"A", "B"})
        ASSERT_EQ(Cli({"export", "--format", "fhir", "--questionnaire", form, "-o",
                       Out(std::string(form) + ".json")})
                      .Exit,
                  0);
    ASSERT_EQ(Cli({"export", "--format", "fhir", "--definitions", "-o", Out("definitions.json")}).Exit, 0);
    ASSERT_EQ(Cli({"export", "--format", "fhir", "--definitions", "--bundle", "collection", "-o",
                   Out("definitions-collection.json")})
                  .Exit,
              0);

    std::vector<std::string> produced;
    for (const auto& e : fs::recursive_directory_iterator(Dir / "out"))
        if (e.is_regular_file()) produced.push_back(e.path().string());
    ASSERT_EQ(produced.size(), files.size() + withId + 4);
    const ValidatorRun validated = Validate(produced);
    EXPECT_TRUE(validated.Clean) << validated.Output;
    EXPECT_NE(validated.Output.find(std::to_string(produced.size()) + " file(s) validated, 0 message(s)"),
              std::string::npos)
        << validated.Output;
    EXPECT_EQ(ParseJson(FileContents(Out("definitions.json")))["type"], "transaction");
    EXPECT_EQ(ParseJson(FileContents(Out("definitions-collection.json")))["type"], "collection");

    const std::map<std::string, PrintedScores> scores = Scored(files, "Young");
    bool sawError = false;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string name = fs::path(file).stem().string() + ".json";
        const std::string collection = FileContents(Dir / "out" / "collection" / name);
        sawError = sawError || collection.find("\"code\": \"error\"") != std::string::npos;
        ExpectBundleMatchesItsFile(ParseJson(collection), scores.at(file), LoadSubjectFile(file));
    }
    EXPECT_TRUE(sawError) << "no placement of \"Err\" was checked";
}

TEST_F(ExportCliTest, TheValidatorRefusesWhatIsNotFhir) {
    const std::string path = Out("one.json");
    ASSERT_EQ(Cli({"export", "--format", "fhir", Example("FormA_UnaidedAided.KSQ"), "-o", path}).Exit, 0);
    const std::string good = FileContents(path);
    struct Damage {
        const char* Name;
        std::string From, To;
    } damages[] = {
        {"a status outside its value set", "\"status\": \"final\"", "\"status\": \"done\""},
        {"a date that is no date", "\"birthDate\": \"1950-01-02\"", "\"birthDate\": \"1950-13-02\""},
        {"an element FHIR does not have", "\"resourceType\": \"Patient\",",
         "\"resourceType\": \"Patient\", \"age\": 74,"},
        {"a reference to no entry", "\"hasMember\": [",
         "\"hasMember\": [{\"reference\": \"urn:uuid:0d7c2a1e-0000-4000-8000-000000000000\"},"},
        {"a value beside its absent reason", "\"valueQuantity\": {",
         "\"dataAbsentReason\": {\"text\": \"x\"}, \"valueQuantity\": {"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.Name);
        std::string bad = good;
        const auto at = bad.find(d.From);
        ASSERT_NE(at, std::string::npos);
        bad.replace(at, d.From.size(), d.To);
        const fs::path damaged = Dir / "damaged.json";
        std::ofstream(damaged, std::ios::binary) << bad;
        const ValidatorRun run = Validate({damaged.string()});
        EXPECT_FALSE(run.Clean) << run.Output;
    }
}

TEST_F(ExportCliTest, OneFileGoesToStdoutOrAFileAndIsTheSameEachTime) {
    const std::string subject = Example("FormB_AidCompare.KSQ");
    const ProcessRun once = Cli({"export", "--format", "fhir", subject});
    ASSERT_EQ(once.Exit, 0) << once.Err;
    EXPECT_EQ(once.Err, "");
    EXPECT_EQ(Cli({"export", "--format", "fhir", subject}).Out, once.Out);
    ASSERT_EQ(Cli({"export", "--format", "fhir", subject, "-o", Out("aid.json")}).Exit, 0);
    EXPECT_EQ(FileContents(Out("aid.json")), once.Out);
    // -o naming a folder takes the file's name.
    ASSERT_EQ(Cli({"export", "--format", "fhir", subject, "-o", (Dir / "out").string()}).Exit, 0);
    EXPECT_EQ(FileContents(Out("FormB_AidCompare.json")), once.Out);
    // The Questionnaire alone is the one inside the bundle.
    const ProcessRun questionnaire = Cli({"export", "--format", "fhir", "--questionnaire", "B"});
    ASSERT_EQ(questionnaire.Exit, 0);
    EXPECT_EQ(ParseJson(questionnaire.Out), ParseJson(once.Out)["entry"][1]["resource"]);
}

TEST_F(ExportCliTest, FoldersAndFileListsExportTheirSubjectFiles) {
    fs::create_directories(Dir / "in" / "sub");
    TestSubject a, b;
    a.FileName = "a.KSQ";
    b.FileName = "sub/b.ksq";
    a.WriteInto(Dir / "in");
    b.WriteInto(Dir / "in");
    std::ofstream(Dir / "in" / "notes.txt") << "not a subject";
    std::ofstream(Dir / "list.txt") << Example("FormA_Unanswered.KSQ") << "\n\n"
                                    << Example("FormB_FirstAllA.KSQ") << "\r\n";

    const ProcessRun run = Cli({"export", "--format", "fhir", (Dir / "in").string(), "--files-from",
                                (Dir / "list.txt").string(), "-o", Out("bundles")});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator(Dir / "out" / "bundles"))
        written.insert(e.path().filename().string());
    EXPECT_EQ(written,
              (std::set<std::string>{"a.json", "b.json", "FormA_Unanswered.json", "FormB_FirstAllA.json"}));
    EXPECT_EQ(FileContents(Out("bundles/b.json")),
              Cli({"export", "--format", "fhir", (Dir / "in" / "sub" / "b.ksq").string()}).Out);
}

TEST_F(ExportCliTest, AnUnreadableFileIsNamedAndTheOthersAreStillExported) {
    const fs::path shortFile = Dir / "short.KSQ";
    std::ofstream(shortFile, std::ios::binary) << "KESTO2";
    const std::string missing = (Dir / "missing.KSQ").string();
    const ProcessRun run =
        Cli({"export", "--format", "fhir", Example("FormA_UnaidedAided.KSQ"), shortFile.string(), missing,
             Example("FormB_AidCompare.KSQ"), "-o", Out("b")});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find(shortFile.string()), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("6 bytes"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(missing), std::string::npos) << run.Err;
    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator(Dir / "out" / "b"))
        written.insert(e.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"FormA_UnaidedAided.json", "FormB_AidCompare.json"}));

    // One unreadable file to stdout: the message, and nothing printed.
    const ProcessRun alone = Cli({"export", "--format", "fhir", shortFile.string()});
    EXPECT_EQ(alone.Exit, 1);
    EXPECT_EQ(alone.Out, "");
}

// Enough files for several threads and several batches of writes: each bundle is its own file's and
// the messages come in the order of the list, as if the files were done one by one.
TEST_F(ExportCliTest, ManyFilesGetTheirOwnBundlesAndTheirMessagesInTheOrderOfTheList) {
    const std::vector<std::string> examples = {"FormA_UnaidedAided.KSQ", "FormB_AidCompare.KSQ",
                                               "FormA_SecondDisabled.KSQ", "FormB_FirstAllA.KSQ",
                                               "FormA_Unanswered.KSQ"};
    std::vector<std::string> alone;  // each example's bundle, exported by itself
    for (const std::string& e : examples) {
        const ProcessRun run = Cli({"export", "--format", "fhir", Example(e)});
        ASSERT_EQ(run.Exit, 0) << run.Err;
        alone.push_back(run.Out);
    }
    constexpr int Count = 150;
    const std::set<int> shortFiles = {3, 70, 140};
    const int takenName = 100;  // its bundle's name is a folder already
    const fs::path in = Dir / "many";
    fs::create_directories(in);
    std::string list;
    const auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "S%03d", i);
        return std::string(text);
    };
    for (int i = 0; i < Count; ++i) {
        const fs::path file = in / (name(i) + ".KSQ");
        if (shortFiles.count(i))
            std::ofstream(file, std::ios::binary) << "KESTO2";
        else
            fs::copy_file(Example(examples[static_cast<std::size_t>(i) % examples.size()]), file);
        list += file.string() + "\n";
    }
    const fs::path listFile = Dir / "many.txt";
    std::ofstream(listFile, std::ios::binary) << list;
    fs::create_directories(Dir / "out" / "many" / (name(takenName) + ".json"));

    const ProcessRun run =
        Cli({"export", "--format", "fhir", "--files-from", listFile.string(), "-o", Out("many")});
    EXPECT_EQ(run.Exit, 1);
    // One message a bad file, in the list's order.
    const std::vector<std::string> named = {name(3) + ".KSQ", name(70) + ".KSQ", name(takenName) + ".json",
                                            name(140) + ".KSQ"};
    std::vector<std::string> lines;
    std::istringstream err(run.Err);
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), named.size()) << run.Err;
    for (std::size_t k = 0; k < named.size(); ++k)
        EXPECT_NE(lines[k].find(named[k]), std::string::npos) << run.Err;
    for (int i = 0; i < Count; ++i) {
        const fs::path bundle = Dir / "out" / "many" / (name(i) + ".json");
        if (shortFiles.count(i)) {
            EXPECT_FALSE(fs::exists(bundle)) << bundle;
        } else if (i == takenName) {
            EXPECT_TRUE(fs::is_directory(bundle));
        } else {
            EXPECT_EQ(FileContents(bundle), alone[static_cast<std::size_t>(i) % examples.size()]) << bundle;
        }
    }
}

TEST_F(ExportCliTest, AnOutputThatCannotBeWrittenIsNamedAndLeavesNothing) {
    const std::string intoMissing = (Dir / "out" / "missing" / "x.json").string();
    const ProcessRun run =
        Cli({"export", "--format", "fhir", Example("FormA_UnaidedAided.KSQ"), "-o", intoMissing});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find(intoMissing), std::string::npos) << run.Err;
    EXPECT_TRUE(fs::is_empty(Dir / "out"));

    // A bundle whose name is taken by a folder fails alone; the other file is written, nothing half.
    fs::create_directories(Dir / "out" / "many" / "FormB_AidCompare.json");
    const ProcessRun many = Cli({"export", "--format", "fhir", Example("FormA_UnaidedAided.KSQ"),
                                 Example("FormB_AidCompare.KSQ"), "-o", Out("many")});
    EXPECT_EQ(many.Exit, 1);
    EXPECT_NE(many.Err.find("FormB_AidCompare.json"), std::string::npos) << many.Err;
    std::set<std::string> entries;
    for (const auto& e : fs::directory_iterator(Dir / "out" / "many"))
        entries.insert(e.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{"FormA_UnaidedAided.json", "FormB_AidCompare.json"}));
    EXPECT_TRUE(fs::is_directory(Dir / "out" / "many" / "FormB_AidCompare.json"));
}

TEST_F(ExportCliTest, UsageErrorsExitTwoAndWriteNothing) {
    fs::create_directories(Dir / "x");
    fs::create_directories(Dir / "y");
    TestSubject s;
    s.FileName = "same.KSQ";
    const std::string x = s.WriteInto(Dir / "x"), y = s.WriteInto(Dir / "y");
    const std::string a = Example("FormA_UnaidedAided.KSQ"), b = Example("FormB_AidCompare.KSQ");
    const Refusal refusals[] = {
        {{"export", a}, 2, "--format"},
        {{"export", "--format", "xml", a}, 2, "--format"},
        {{"export", "--format", "fhir"}, 2, "no subject file"},
        {{"export", "--format", "fhir", a, b}, 2, "-o FOLDER"},
        {{"export", "--format", "fhir", x, y, "-o", Out("b")}, 2, "same.json"},
        {{"export", "--format", "fhir", "--bom", a}, 2, "--bom"},
        {{"export", "--format", "csv", "--bundle", "transaction", a}, 2, "--bundle"},
        {{"export", "--format", "fhir", "--bundle", "batch", a}, 2, "--bundle"},
        {{"export", "--format", "fhir", "--norms", "Adult", a}, 2, "Adult"},
        {{"export", "--format", "fhir", "--questionnaire", "C"}, 2, "--questionnaire"},
        {{"export", "--format", "fhir", "--questionnaire", "A", a}, 2, "--questionnaire"},
        {{"export", "--format", "fhir", "--frobnicate", a}, 2, "--frobnicate"},
        {{"export", "--format", "fhir", a, "-o", a}, 2, a},
        {{"export", "--format", "fhir", "--definitions", a}, 2, "--definitions"},
        {{"export", "--format", "csv", "--definitions"}, 2, "--definitions"},
        {{"export", "--format", "fhir", "--definitions", "--questionnaire", "A"}, 2, "--definitions"},
    };
    for (const Refusal& r : refusals) ExpectRefused(r);
    EXPECT_EQ(LoadSubjectFile(a).FormA, 1);  // the input was not overwritten
}

TEST_F(ExportCliTest, ATransactionOfASubjectWithoutAnIdIsRefusedAndTheOthersAreWritten) {
    fs::create_directories(Dir / "in");
    TestSubject noId, other;
    noId.FileName = "no-id.KSQ";
    noId.SubjectId = " ";
    other.FileName = "other.KSQ";
    const std::string noIdPath = noId.WriteInto(Dir / "in"), otherPath = other.WriteInto(Dir / "in");

    const ProcessRun alone = Cli({"export", "--format", "fhir", "--bundle", "transaction", noIdPath});
    EXPECT_EQ(alone.Exit, 1);
    EXPECT_EQ(alone.Out, "");
    EXPECT_NE(alone.Err.find("\"" + noIdPath + "\" has no subject ID"), std::string::npos) << alone.Err;

    const ProcessRun both = Cli({"export", "--format", "fhir", "--bundle", "transaction",
                                 (Dir / "in").string(), "-o", Out("bundles")});
    EXPECT_EQ(both.Exit, 1);
    EXPECT_NE(both.Err.find(noIdPath), std::string::npos) << both.Err;
    EXPECT_EQ(both.Err.find(otherPath), std::string::npos) << both.Err;
    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator(Dir / "out" / "bundles"))
        written.insert(e.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"other.json"}));

    // A collection, for a file, still has it.
    const ProcessRun collection = Cli({"export", "--format", "fhir", noIdPath});
    EXPECT_EQ(collection.Exit, 0) << collection.Err;
    EXPECT_EQ(ParseJson(collection.Out)["type"], "collection");
}

TEST_F(ExportCliTest, ABadFhirSettingIsRefusedNamingItsKeyAndTheCsvIsUntouched) {
    const fs::path ini = Dir / "KESTO2.INI";
    std::ofstream(ini, std::ios::binary) << "[Fhir]\r\nCanonicalBase=file:///etc\r\n";
    const std::string a = Example("FormA_UnaidedAided.KSQ");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", "--format", "fhir", "--ini", ini.string(), a},
          std::vector<std::string>{"export", "--format", "fhir", "--ini", ini.string(), "--definitions"}}) {
        const ProcessRun run = Cli(args);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find("[Fhir] CanonicalBase \"file:///etc\""), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find(ini.string()), std::string::npos) << run.Err;
    }
    const ProcessRun csv = Cli({"export", "--format", "csv", "--ini", ini.string(), a});
    EXPECT_EQ(csv.Exit, 0) << csv.Err;
    EXPECT_EQ(csv.Out, Cli({"export", "--format", "csv", a}).Out);
}

// Whether two inputs share a bundle name is decided by the names themselves: names however close (a
// letter's case, a blank, the bytes in another order, a difference past the first hundred bytes, two
// stray bytes shown alike) get a bundle each, and only one stem named twice is refused.
TEST_F(ExportCliTest, TwoInputsAreRefusedAsOneBundleOnlyWhenTheirNamesAreEqual) {
    struct Case {
        std::string First, Second;  // in the folders x and y
        bool Refused;
    };
    const std::string longName(150, 'n');
    const Case cases[] = {
        {"S1.KSQ", "s1.KSQ", false},
        {"S1.KSQ", "S1 .KSQ", false},
        {"S10.KSQ", "S01.KSQ", false},
        {longName + "a.KSQ", longName + "b.KSQ", false},
        {"\xff.KSQ", "\xfe.KSQ", false},
        {"a.b.KSQ", "a.KSQ", false},
        {"S1.KSQ", "S1.ksq", true},
        {"a.b.KSQ", "a.b.ksq", true},
        {longName + ".KSQ", longName + ".KSQ", true},
    };
    TestSubject subject;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.First + " / " + c.Second);
        fs::remove_all(Dir / "x");
        fs::remove_all(Dir / "y");
        fs::remove_all(Dir / "out");
        fs::create_directories(Dir / "x");
        fs::create_directories(Dir / "y");
        subject.FileName = c.First;
        const std::string first = subject.WriteInto(Dir / "x");
        subject.FileName = c.Second;
        const std::string second = subject.WriteInto(Dir / "y");
        const ProcessRun run = Cli({"export", "--format", "fhir", first, second, "-o", Out("b")});
        if (c.Refused) {
            EXPECT_EQ(run.Exit, 2) << run.Err;
            EXPECT_NE(run.Err.find(first + "\" and \"" + second + "\" would both be"), std::string::npos)
                << run.Err;
            EXPECT_FALSE(fs::exists(Dir / "out" / "b"));
        } else {
            EXPECT_EQ(run.Exit, 0) << run.Err;
            for (const std::string& input : {first, second})
                EXPECT_TRUE(
                    fs::is_regular_file(Dir / "out" / "b" / (fs::path(input).stem().string() + ".json")))
                    << input;
        }
    }
}

// A list long enough to be kept on the disk, read from a pipe (which cannot be read twice): every input
// is still exported in its order, and an input that offends as the last of the list (its bundle's name
// taken by the first file, its bundle the first file itself or the settings file) is refused before
// anything is written.
TEST_F(ExportCliTest, AListFromAPipeIsCheckedWholeBeforeTheFirstBundleAndExportedWhole) {
    fs::create_directories(Dir / "in");
    fs::create_directories(Dir / "fill");
    TestSubject subject;
    subject.FileName = "first.KSQ";
    const std::string first = subject.WriteInto(Dir / "in");
    subject.FileName = "last.KSQ";
    const std::string last = subject.WriteInto(Dir / "in");
    fs::create_directories(Dir / "other");
    subject.FileName = "first.KSQ";
    const std::string sameName = subject.WriteInto(Dir / "other");
    std::ofstream(Dir / "KESTO2.INI") << "[Database]\nDriver=SQLite\n";
    // Damaged files between them, with names long enough that the list spans several reads of its file:
    // each is refused when its bundle is built, so it goes through the list and writes nothing.
    constexpr int Fillers = 3000;
    std::string fillers;
    for (int k = 0; k < Fillers; ++k) {
        const fs::path file = Dir / "fill" / (std::to_string(k) + std::string(120, '-') + ".KSQ");
        std::ofstream(file, std::ios::binary) << "KESTO2";
        fillers += file.string() + "\n";
    }
    const std::string ini = (Dir / "KESTO2.INI").string();
    const auto exportList = [&](const std::string& lastInput) {
        std::ofstream(Dir / "list.txt", std::ios::binary) << first << "\n" << fillers << lastInput << "\n";
        return Exec("sh", {"-c", "cat \"$0\" | exec \"$@\"", (Dir / "list.txt").string(), KESTO_CLI_PATH,
                           "export", "--format", "fhir", "--ini", ini, "--files-from", "-", "-o", Out("b")});
    };

    struct Case {
        const char* What;
        std::string Last;
        std::function<void()> Prepare;  // in the output folder
        std::string Named;
    };
    const Case offenders[] = {
        {"the first file's bundle name", sameName, [] {},
         "\"" + first + "\" and \"" + sameName + "\" would both be written as first.json"},
        {"a bundle that is the first file", (Dir / "in" / "hard.KSQ").string(),
         [&] {
             subject.FileName = "hard.KSQ";
             subject.WriteInto(Dir / "in");
             fs::create_hard_link(first, Dir / "out" / "b" / "hard.json");
         },
         "is the input \"" + first + "\""},
        {"a bundle that is the settings file", (Dir / "in" / "own.KSQ").string(),
         [&] {
             subject.FileName = "own.KSQ";
             subject.WriteInto(Dir / "in");
             fs::create_symlink(ini, Dir / "out" / "b" / "own.json");
         },
         "is the settings file"},
    };
    for (const Case& c : offenders) {
        SCOPED_TRACE(c.What);
        fs::remove_all(Dir / "out");
        fs::create_directories(Dir / "out" / "b");
        c.Prepare();
        const std::size_t before = static_cast<std::size_t>(
            std::distance(fs::directory_iterator(Dir / "out" / "b"), fs::directory_iterator()));
        const ProcessRun run = exportList(c.Last);
        EXPECT_EQ(run.Exit, 2) << run.Err.substr(0, 2000);
        EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err.substr(0, 2000);
        EXPECT_EQ(run.Err.find("6 bytes"), std::string::npos) << "a bundle was built";
        EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "out" / "b"), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(before))
            << "nothing written";
    }
    EXPECT_EQ(FileContents(Dir / "KESTO2.INI"), "[Database]\nDriver=SQLite\n");

    fs::remove_all(Dir / "out");
    const ProcessRun whole = exportList(last);
    EXPECT_EQ(whole.Exit, 1);
    std::vector<std::string> lines;
    std::istringstream err(whole.Err);
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Fillers)) << whole.Err.substr(0, 2000);
    for (int k = 0; k < Fillers; k += 997)
        EXPECT_NE(lines[static_cast<std::size_t>(k)].find("/" + std::to_string(k) + "---"), std::string::npos)
            << lines[static_cast<std::size_t>(k)];
    const std::string alone = Cli({"export", "--format", "fhir", first}).Out;
    EXPECT_EQ(FileContents(Dir / "out" / "b" / "first.json"), alone);
    EXPECT_TRUE(fs::is_regular_file(Dir / "out" / "b" / "last.json"));
}

// A long list is kept in a temporary file of TMPDIR: when it cannot be made or written (a full disk
// stands in as the size limit of the files the program may write), a message names the folder and
// nothing is written; a few files need no such file.
TEST_F(ExportCliTest, AListThatCannotBeKeptOnTheDiskIsNamedAndNothingIsWritten) {
    fs::create_directories(Dir / "in");
    TestSubject subject;
    for (int k = 0; k < 600; ++k) {
        subject.FileName = "subject-" + std::to_string(k) + std::string(100, '-') + ".KSQ";
        subject.WriteInto(Dir / "in");
    }
    std::ofstream(Dir / "a-file") << "not a folder";
    struct Case {
        const char* What;
        std::string Folder;
        std::string Limit;  // of the shell: files the command writes
        std::string Named;
    };
    const Case cases[] = {
        {"a folder that is not there", (Dir / "gone").string(), "", "cannot make a temporary file in \""},
        {"a file", (Dir / "a-file").string(), "", "cannot make a temporary file in \""},
        {"a full disk", Dir.string(), "ulimit -f 20; ",
         "cannot write the temporary list of subject files in \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string script = "trap '' XFSZ; " + c.Limit + "TMPDIR=\"$0\" exec \"$@\"";
        const ProcessRun run = Exec("sh", {"-c", script, c.Folder, KESTO_CLI_PATH, "export", "--format",
                                           "fhir", (Dir / "in").string(), "-o", Out("b")});
        EXPECT_EQ(run.Exit, 1) << run.Err.substr(0, 2000);
        EXPECT_NE(run.Err.find(c.Named + c.Folder + "\""), std::string::npos) << run.Err.substr(0, 2000);
        EXPECT_FALSE(fs::exists(Dir / "out" / "b"));
        const ProcessRun few = Exec(
            "sh", {"-c", "TMPDIR=\"$0\" exec \"$@\"", c.Folder, KESTO_CLI_PATH, "export", "--format", "fhir",
                   Example("FormA_UnaidedAided.KSQ"), Example("FormB_AidCompare.KSQ"), "-o", Out("few")});
        EXPECT_EQ(few.Exit, 0) << few.Err;
        EXPECT_TRUE(fs::is_regular_file(Dir / "out" / "few" / "FormB_AidCompare.json"));
        fs::remove_all(Dir / "out" / "few");
    }
}

// The README shows the start of the bundle, "..." where it leaves lines out, and one Observation whole;
// each shown piece is what the command prints, in that order.
TEST_F(ExportCliTest, TheReadmeShowsWhatTheFhirExampleCommandPrints) {
    const std::string readme = FileContents(fs::path(KESTO_SOURCE_DIR) / "README.md");
    const std::string command = "$ kesto-cli export --format fhir examples/FormA_UnaidedAided.KSQ\n";
    const auto start = readme.find(command);
    ASSERT_NE(start, std::string::npos);
    const auto end = readme.find("```", start);
    ASSERT_NE(end, std::string::npos);
    const std::string shown = readme.substr(start + command.size(), end - start - command.size());

    const fs::path previous = fs::current_path();
    fs::current_path(KESTO_SOURCE_DIR);
    const ProcessRun run = Cli({"export", "--format", "fhir", "examples/FormA_UnaidedAided.KSQ"});
    fs::current_path(previous);
    ASSERT_EQ(run.Exit, 0) << run.Err;

    std::vector<std::string> pieces(1);
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);) {
        if (line.find_first_not_of(' ') != std::string::npos &&
            line.substr(line.find_first_not_of(' ')) == "...")
            pieces.emplace_back();
        else
            pieces.back() += line + "\n";
    }
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_EQ(run.Out.rfind(pieces.front(), 0), 0u) << "the README's opening lines are not the output's";
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        const auto found = run.Out.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "not printed (in this order):\n" << piece;
        at = found + piece.size();
    }
}

}  // namespace
