// kesto-cli score (score tables and percentile texts of subject files) and rescore (rewrite Scores).
#include "cli/commands.h"
#include "cli/input_files.h"
#include "cli/json_string.h"

#include "core/norms.h"
#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "files/subject_file.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>

const char* const ScoreUsage =
    "kesto-cli score [--json] [--norms Linear|Elderly|Young|WDRC] [--files-from LIST] FILE|FOLDER...";
const char* const RescoreUsage = "kesto-cli rescore IN.KSQ -o OUT.KSQ";

namespace {

constexpr const char* RowNames[3] = {"First", "Second", "Change"};

struct ScoredFile {
    std::string Path;
    SubjectRecord Record;
    PercentileTextPair Texts[2][4];
    PercentileKind Kinds[2][4];
};

// Scores one record as the graph page would show it: scoring first, then for each condition the
// norm curves of the subject's test type and the percentile texts of every subscale.
ScoredFile Score(const std::string& path, const SubjectRecord& record, NormSet norms) {
    CurrentSubjectRecord = record;
    ScoreSubject();
    ScoredFile out{path, CurrentSubjectRecord, {}, {}};
    for (int c = 0; c < 2; ++c) {
        LoadNormCurves(norms, c, CurrentSubjectRecord.TestType);
        for (int s = 0; s < 4; ++s) {
            const PercentileResult result = FindPercentile(s);
            out.Kinds[c][s] = result.Kind;
            out.Texts[c][s] = PercentileTexts(result, '.');
        }
    }
    return out;
}

void WriteJson(std::ostream& os, const std::vector<ScoredFile>& files, NormSet norms) {
    os << "[";
    for (std::size_t f = 0; f < files.size(); ++f) {
        const ScoredFile& file = files[f];
        const SubjectRecord& r = file.Record;
        os << (f ? ",\n " : "\n ") << "{\"file\": " << JsonString(file.Path) << ", \"form\": \""
           << (r.FormA == 1 ? "A" : "B") << "\""
           << ", \"testType\": \"" << (r.TestType == UnaidedAided ? "UnaidedAided" : "AidCompare") << "\""
           << ", \"firstEnabled\": " << r.FirstEnabled << ", \"secondEnabled\": " << r.SecondEnabled
           << ", \"norms\": \"" << NormSetName(norms) << "\",\n  \"scores\": {";
        for (int row = 0; row < 3; ++row) {
            os << (row ? ",\n   " : "\n   ") << "\"" << RowNames[row] << "\": {";
            for (int s = 0; s < 4; ++s) {
                const ScoreCell& cell = r.Scores(row, s);
                os << "\"" << SubscaleNames[static_cast<std::size_t>(s)] << "\": {\"count\": " << cell.Count
                   << ", \"sum\": " << cell.Sum << ", \"mean\": " << ShortestText(cell.Mean) << "}, ";
            }
            os << "\"global\": " << ShortestText(GlobalScore(r.Scores, row)) << "}";
        }
        os << "},\n  \"percentiles\": {";
        for (int c = 0; c < 2; ++c) {
            os << (c ? ",\n   " : "\n   ") << "\"" << RowNames[c] << "\": {";
            for (int s = 0; s < 4; ++s) {
                os << (s ? ", " : "") << "\"" << SubscaleNames[static_cast<std::size_t>(s)]
                   << "\": {\"kind\": \"" << PercentileKindName(file.Kinds[c][s])
                   << "\", \"fewer\": " << JsonString(file.Texts[c][s].Fewer)
                   << ", \"more\": " << JsonString(file.Texts[c][s].More) << "}";
            }
            os << "}";
        }
        os << "}}";
    }
    os << (files.empty() ? "]\n" : "\n]\n");
}

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

void WriteTable(std::ostream& os, const ScoredFile& file, NormSet norms) {
    const SubjectRecord& r = file.Record;
    os << file.Path << "\n"
       << "  Form " << (r.FormA == 1 ? "A" : "B") << ", test type "
       << (r.TestType == UnaidedAided ? "UnaidedAided" : "AidCompare") << ", First enabled " << r.FirstEnabled
       << ", Second enabled " << r.SecondEnabled << "\n";
    os << "  " << Padded("Scores", 9);
    for (std::string_view name : SubscaleNames) os << Padded(std::string(name) + " n/sum/mean", 19);
    os << "Global\n";
    for (int row = 0; row < 3; ++row) {
        os << "  " << Padded(RowNames[row], 9);
        for (int s = 0; s < 4; ++s) {
            const ScoreCell& cell = r.Scores(row, s);
            os << Padded(std::to_string(cell.Count) + " / " + std::to_string(cell.Sum) + " / " +
                             FormatOneDecimal(cell.Mean),
                         19);
        }
        os << FormatOneDecimal(GlobalScore(r.Scores, row)) << "\n";
    }
    os << "  Percentiles against the " << NormSetName(norms)
       << " norms (% reporting fewer / more problems)\n";
    for (int c = 0; c < 2; ++c) {
        os << "  " << Padded(RowNames[c], 9);
        for (int s = 0; s < 4; ++s)
            os << Padded(std::string(SubscaleNames[static_cast<std::size_t>(s)]) + " " +
                             file.Texts[c][s].Fewer + " / " + file.Texts[c][s].More,
                         19);
        os << "\n";
    }
}

}  // namespace

int RunScore(const Args& args) {
    static const CommandSyntax syntax{{{"--json", {}}, {NormsOption, "a norm set"}, {"--files-from", "a list"}}};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const bool json = parsed.Has("--json");
    const NormSet norms = NormsChosen(parsed);
    const InputSources sources{parsed.Operands, parsed.Values("--files-from")};
    if (sources.Operands.empty() && sources.Lists.empty()) throw UsageProblem("no subject file given");

    const InputFiles inputs = CollectInputFiles(sources);
    bool failed = false;
    for (const InputProblem& problem : inputs.Problems) {
        std::cerr << "kesto-cli: " << problem << "\n";
        failed = true;
    }
    std::vector<ScoredFile> scored;
    for (const std::filesystem::path& path : inputs.Files) {
        try {
            scored.push_back(Score(path.string(), LoadSubjectFile(path.string()), norms));
        } catch (const SubjectFileError& e) {
            std::cerr << "kesto-cli: " << e.what() << "\n";
            failed = true;
        }
    }
    if (json) {
        WriteJson(std::cout, scored, norms);
    } else {
        for (std::size_t f = 0; f < scored.size(); ++f) {
            if (f) std::cout << "\n";
            WriteTable(std::cout, scored[f], norms);
        }
    }
    std::cout.flush();
    return failed ? 1 : 0;
}

int RunRescore(const Args& args) {
    static const CommandSyntax syntax{
        {{"-o", "an output file"}}, CommandSyntax::Operands::One, "more than one input file"};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    if (parsed.Count("-o") > 1) throw UsageProblem("more than one output file");
    if (parsed.Operands.empty()) throw UsageProblem("no input file");
    if (!parsed.Has("-o")) throw UsageProblem("no output file");
    const std::string& in = parsed.Operands[0];
    const std::string out = *parsed.Value("-o");
    try {
        // Only Scores changes: every other byte, stale text bytes included, is written as read.
        CurrentSubjectRecord = LoadSubjectFile(in);
        ScoreSubject();
        WriteSubjectFile(out);
    } catch (const SubjectFileError& e) {
        std::cerr << "kesto-cli: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
