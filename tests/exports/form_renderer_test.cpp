// Our Questionnaire in a real form renderer: LHC-Forms in Debian's headless Chromium
// (tools/form-renderer-test) shows the same means as `kesto-cli score`, for answers loaded from our
// QuestionnaireResponse and for answers clicked in the form.
#include "core/questionnaire.h"
#include "exports/export_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace fs = std::filesystem;

namespace {

// Parallel to Keys: one index picks the score's name in the kesto-cli JSON here and the linkId
// suffix there, so the two arrays must keep the same order.
constexpr const char* Subscales[4] = {"EC", "RV", "BN", "AV"};
constexpr const char* Keys[4] = {"ec", "rv", "bn", "av"};

// The first `count` positions of a form that hold non-reversed items of a subscale.
std::vector<int> PlainItemsOf(bool formA, const std::string& subscale, std::size_t count) {
    // `count` is a cap: a form with fewer matching items gives a shorter list, so a caller that
    // indexes the result relies on the form having enough.
    std::vector<int> positions;
    for (int p = 0; p < ItemCount && positions.size() < count; ++p)
        if (ItemAtPosition(formA, p).Subscale == subscale && !ItemAtPosition(formA, p).Reversed)
            positions.push_back(p);
    return positions;
}

// Each set becomes one case loaded from its QuestionnaireResponse and, with Click, a second one
// clicked. Name must be unique, since it keys the expected scores.
struct AnswerSet {
    std::string Name;
    TestSubject Subject;
    bool Click;  // also clicked in the form, not only loaded
};

std::vector<AnswerSet> AnswerSets() {
    std::vector<AnswerSet> sets;
    {
        AnswerSet full{"every item answered, Form A", {}, true};
        sets.push_back(full);
    }
    {
        AnswerSet extremes{"Form B, all A then all G", {}, false};
        extremes.Subject.FormA = 0;
        extremes.Subject.First = std::string(24, 'A');
        extremes.Subject.Second = std::string(24, 'G');
        sets.push_back(extremes);
    }
    {
        // 99, 87, 75 and 50 points: a mean of 77.75, a tie for a renderer that rounds.
        AnswerSet tie{"four EC items, a mean ending in .75; one AV item", {}, true};
        // 'N' is outside 'A' to 'G', so such a position yields no click and stays unanswered until
        // a letter overwrites it.
        tie.Subject.First = std::string(24, 'N');
        tie.Subject.Second = std::string(24, 'N');
        const std::vector<int> ec = PlainItemsOf(true, "EC", 4);
        // k runs from 0 to 3, putting A, B, C and D on the four positions: (99 + 87 + 75 + 50) / 4
        // = 77.75.
        for (std::size_t k = 0; k < ec.size(); ++k)
            tie.Subject.First[static_cast<std::size_t>(ec[k])] = char('A' + k);
        // The second half holds a lone AV answer, and AV is not part of the global score: an AV
        // mean must show while the global one stays empty.
        tie.Subject.Second[static_cast<std::size_t>(PlainItemsOf(true, "AV", 1)[0])] = 'E';
        sets.push_back(tie);
    }
    {
        AnswerSet reversed{"only reversed items answered, Form B", {}, true};
        reversed.Subject.FormA = 0;
        reversed.Subject.First = std::string(24, 'N');
        reversed.Subject.Second = std::string(24, 'N');
        // Only First gets answers; Second stays all 'N', so its five scores cover the case of no
        // mean at all.
        for (int p = 0; p < ItemCount; ++p)
            if (ItemAtPosition(false, p).Reversed) reversed.Subject.First[static_cast<std::size_t>(p)] = 'B';
        sets.push_back(reversed);
    }
    return sets;
}

class FormRendererTest : public CliTest {};

// All cases go into one JSON file, so the renderer runs once; its results are then matched by case
// name to what kesto-cli scored from the same subject files.
TEST_F(FormRendererTest, TheRenderersCalculatedMeansAreKestosScores) {
    const std::vector<AnswerSet> sets = AnswerSets();
    Json input = {{"questionnaires", Json::object()}, {"cases", Json::array()}};
    for (const char* form : {"A", "B"}) {
        const ProcessRun q = Cli({"export", "--format", "fhir", "--questionnaire", form});
        ASSERT_EQ(q.Exit, 0) << q.Err;
        input["questionnaires"][form] = ParseJson(q.Out);
    }
    std::map<std::string, Json> scored;  // case name -> kesto-cli score --json of its file
    fs::create_directories(Dir / "in");
    for (std::size_t k = 0; k < sets.size(); ++k) {
        TestSubject s = sets[k].Subject;
        // The index keeps the sets from overwriting each other's file in the shared directory.
        s.FileName = "set" + std::to_string(k) + ".KSQ";
        const std::string file = s.WriteInto(Dir / "in");
        const ProcessRun score = Cli({"score", "--json", file});
        ASSERT_EQ(score.Exit, 0) << score.Err;
        const ProcessRun bundle = Cli({"export", "--format", "fhir", file});
        ASSERT_EQ(bundle.Exit, 0) << bundle.Err;
        Json response;
        // Held in a named variable because the loop below refers into it; a temporary would be
        // gone before the first pass.
        const Json exported = ParseJson(bundle.Out);
        for (const Json& e : exported["entry"])
            if (e["resource"]["resourceType"] == "QuestionnaireResponse") response = e["resource"];
        const std::string form = s.FormA == 1 ? "A" : "B";
        input["cases"].push_back(
            {{"name", sets[k].Name + " (loaded)"}, {"form", form}, {"response", response}});
        scored[sets[k].Name + " (loaded)"] = ParseJson(score.Out)[0]["scores"];
        if (!sets[k].Click) continue;
        Json clicks = Json::array();
        for (int c = 0; c < 2; ++c)
            for (int p = 0; p < ItemCount; ++p) {
                // linkIds count from 1 while c and p count from 0: the fifth answer of Second (c =
                // 1, p = 4) is "2.5".
                const char letter = (c == 0 ? s.First : s.Second)[static_cast<std::size_t>(p)];
                if (letter >= 'A' && letter <= 'G')
                    clicks.push_back({{"linkId", std::to_string(c + 1) + "." + std::to_string(p + 1)},
                                      {"code", std::string(1, letter)}});
            }
        input["cases"].push_back({{"name", sets[k].Name + " (clicked)"}, {"form", form}, {"clicks", clicks}});
        scored[sets[k].Name + " (clicked)"] = ParseJson(score.Out)[0]["scores"];
    }
    const fs::path casesFile = Dir / "cases.json";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // node reads it.
    std::ofstream(casesFile, std::ios::binary) << input.dump();

    const ProcessRun run =
        Exec("node", {std::string(KESTO_SOURCE_DIR) + "/tools/form-renderer-test/render.mjs",
                      casesFile.string(), (Dir / "form.png").string()});
    ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
    const Json results = ParseJson(run.Out);
    // Two sets sharing a name would collapse into one entry of `scored` and fail here.
    ASSERT_EQ(results.size(), scored.size());
    std::size_t compared = 0, absent = 0;
    for (const Json& result : results) {
        const std::string name = result["name"];
        SCOPED_TRACE(name);
        const Json& kesto = scored.at(name);
        for (int c = 0; c < 2; ++c) {
            const Json& row = kesto[c == 0 ? "First" : "Second"];
            const std::string prefix = "score." + std::to_string(c + 1) + ".";
            // Index 4 stands for the global score; the conditionals on `global` keep it from
            // reading past the four-element arrays.
            for (int s = 0; s <= 4; ++s) {
                const bool global = s == 4;
                const std::string linkId = prefix + (global ? "global" : Keys[s]);
                SCOPED_TRACE(linkId);
                ASSERT_TRUE(result["scores"].contains(linkId));
                const Json& shown = result["scores"][linkId];
                // No mean where the scoring counted nothing (for the global score: none of EC, RV, BN).
                const int counted = global ? row["EC"]["count"].get<int>() + row["RV"]["count"].get<int>() +
                                                 row["BN"]["count"].get<int>()
                                           : row[Subscales[s]]["count"].get<int>();
                if (counted == 0) {
                    EXPECT_TRUE(shown.is_null()) << shown;
                    ++absent;
                    continue;
                }
                ASSERT_TRUE(shown.is_number()) << shown;
                const double expected =
                    global ? row["global"].get<double>() : row[Subscales[s]]["mean"].get<double>();
                // A renderer rounding to one decimal may show 77.75 as 77.7 or 77.8, both 0.05
                // away; the extra 1e-6 absorbs floating-point error.
                EXPECT_LE(std::fabs(shown.get<double>() - expected), 0.05 + 1e-6)
                    << shown << " against " << expected;
                ++compared;
            }
        }
    }
    // Seven cases with ten scores each make 70 checks; these floors fail the test if nearly all of
    // them fell on one side, such as a form showing no means.
    EXPECT_GT(compared, 40u);
    EXPECT_GT(absent, 5u);
}

}  // namespace
