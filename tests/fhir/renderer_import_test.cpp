// Answers given in a real form renderer (LHC-Forms in headless Chromium, tools/form-renderer-test):
// its own QuestionnaireResponse imported scores as the same answers do in KESTO.
#include "files/subject_file.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Checks that answers clicked in a form renderer and imported from its response give the same
// answers and scores as a subject record filled in directly. The test exports both questionnaires,
// writes them with a list of clicks per AnswerSet into one JSON file, and hands that to a Node
// script. Each response that comes back is imported through the command line, while the same
// AnswerSet is written as a subject file by WriteSubjectFile. Sets and results are paired by their
// index, so their order must stay the same throughout.
struct AnswerSet {
    std::string Name;
    bool FormA;
    std::string First, Second;  // by position; ' ' is left unanswered
};

// The lines of `kesto-cli score` after the first, which names the file.
std::string ScoresOf(const ProcessRun& run) {
    // Without a newline find() gives npos, and npos + 1 wraps to 0, so the whole output is
    // returned instead of an exception being thrown.
    return run.Out.substr(run.Out.find('\n') + 1);
}

class RendererImportTest : public CliTest {};

TEST_F(RendererImportTest, ARenderersOwnResponseScoresAsItsAnswers) {
    const AnswerSet sets[] = {
        {"Form A, every item, every letter", true, "ABCDEFGABCDEFGABCDEFGABC", "GFEDCBAGFEDCBAGFEDCBAGFE"},
        {"Form A, first condition only, some left out", true, "AAB CC DDE FF GGA BB CCD ",
         std::string(24, ' ')},
        {"Form B, second condition only", false, std::string(24, ' '), "DDDDDDEEEEEEFFFFFFGGGGGG"},
    };
    Json input = {{"questionnaires", Json::object()}, {"cases", Json::array()}};
    for (const char* form : {"A", "B"}) {
        const ProcessRun q = Cli(
            {"export", "--format", "fhir", "--questionnaire", form, "--ini", (Dir / "none.ini").string()});
        ASSERT_EQ(q.Exit, 0) << q.Err;
        input["questionnaires"][form] = Json::parse(q.Out);
    }
    for (const AnswerSet& set : sets) {
        Json clicks = Json::array();
        // Link ids count from 1 as condition.position: in the third set c = 1, p = 0 gives linkId
        // "2.1" with code "D". A blank makes no click at all, so the renderer's item stays
        // unanswered.
        for (int c = 0; c < 2; ++c)
            for (int p = 0; p < 24; ++p)
                if (const char letter = (c == 0 ? set.First : set.Second)[static_cast<std::size_t>(p)];
                    letter != ' ')
                    clicks.push_back({{"linkId", std::to_string(c + 1) + "." + std::to_string(p + 1)},
                                      {"code", std::string(1, letter)}});
        input["cases"].push_back({{"name", set.Name}, {"form", set.FormA ? "A" : "B"}, {"clicks", clicks}});
    }
    const fs::path cases = Dir / "cases.json";
    // The unnamed stream is closed at the end of the statement, so the script started next finds
    // the whole file.
    std::ofstream(cases, std::ios::binary) << input.dump();
    const ProcessRun rendered = Exec(
        "node", {std::string(KESTO_SOURCE_DIR) + "/tools/form-renderer-test/render.mjs", cases.string()});
    ASSERT_EQ(rendered.Exit, 0) << rendered.Out << rendered.Err;
    const Json results = Json::parse(rendered.Out);
    // The loop below indexes results by set number, so a missing result has to end the test here.
    ASSERT_EQ(results.size(), std::size(sets));

    for (std::size_t k = 0; k < std::size(sets); ++k) {
        const AnswerSet& set = sets[k];
        SCOPED_TRACE(set.Name);
        // The set's number is part of each file name, so one set's response, import and expected
        // file do not overwrite another's.
        const fs::path response = Dir / ("response" + std::to_string(k) + ".json");
        std::ofstream(response, std::ios::binary) << results[k]["response"].dump();
        const std::string imported = (Dir / ("imported" + std::to_string(k) + ".KSQ")).string();
        const ProcessRun run =
            Cli({"import", response.string(), "-o", imported, "--ini", (Dir / "none.ini").string()});
        ASSERT_EQ(run.Exit, 0) << run.Err;

        // The same answers typed into KESTO: a condition is tested when it has an answer.
        ResetSubjectRecord({2026, 12, 30});
        SubjectRecord typed = CurrentSubjectRecord;
        typed.FormA = set.FormA ? 1 : 0;
        for (int c = 0; c < 2; ++c) {
            // A blank is stored as 'N'. In the second set "AAB CC ..." position 4 is blank, so it
            // made no click above and becomes 'N' here; its second condition is all blanks, so
            // SecondEnabled becomes 0.
            const std::string& answers = c == 0 ? set.First : set.Second;
            for (int p = 0; p < 24; ++p)
                typed.Responses[c][p] =
                    answers[static_cast<std::size_t>(p)] == ' ' ? 'N' : answers[static_cast<std::size_t>(p)];
            (c == 0 ? typed.FirstEnabled : typed.SecondEnabled) =
                answers.find_first_not_of(' ') != std::string::npos ? 1 : 0;
        }
        const std::string expected = (Dir / ("typed" + std::to_string(k) + ".KSQ")).string();
        WriteSubjectFile(expected, typed);
        // Just 48 bytes are compared, as many as two conditions of 24 answers hold. Differences
        // elsewhere in the two files do not fail the test.
        EXPECT_EQ(FileContents(imported).substr(400, 48), FileContents(expected).substr(400, 48));
        const ProcessRun ours = Cli({"score", expected});
        ASSERT_EQ(ours.Exit, 0) << ours.Err;
        EXPECT_EQ(ScoresOf(Cli({"score", imported})), ScoresOf(ours));
    }
}

}  // namespace
