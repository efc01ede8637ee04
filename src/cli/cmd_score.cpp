// kesto-cli score (score tables and percentile texts of subject files) and rescore (rewrite Scores).
#include "cli/commands.h"
#include "cli/input_files.h"
#include "cli/output_file.h"
#include "exports/json_string.h"

#include "core/norms.h"
#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/subject_scores.h"
#include "files/subject_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

// Scores subject files as text tables or one JSON array, and rewrites a single file with its
// scores recomputed. For scoring, VisitInputFiles calls back once per file; the callback loads the
// record, scores it and appends its text to the one string owned by BlockOutput, which goes to
// standard output in blocks. A final forced write must follow the closing text, or the tail of the
// output would be lost. Rescoring uses the same load and score calls but writes a subject file
// instead.
const char* const ScoreUsage =
    "kesto-cli score [--json] [--norms Linear|Elderly|Young|WDRC] [--files-from LIST] [--files-from0 LIST] "
    "FILE|FOLDER...";
const char* const RescoreUsage = "kesto-cli rescore IN.KSQ -o OUT.KSQ";

namespace {

// Path is a reference, so the string it is bound to must outlive this object; RunScore keeps both
// as locals of one callback call.
struct ScoredFile {
    const std::string& Path;
    SubjectScores Scores;
};

// Standard output in large blocks: each file's text is appended to one buffer, written out whenever it
// holds a block, so the output costs a few system calls however many files there are.
class BlockOutput {
  public:
    // The extra quarter leaves room for the file text that carries the buffer past the block size,
    // since the size is tested between files and not during an append.
    BlockOutput() { text_.reserve(BlockSize + BlockSize / 4); }
    std::string& Text() { return text_; }
    // Writes the buffer once it holds a block (or always, when `all`); false once a write has failed.
    bool Write(bool all = false) {
        // With nothing to write yet, the answer is simply whether output still works: 100 KB
        // without `all` stays buffered and gives true. After a failure each later call returns
        // false here, so the problem is printed once.
        if (failed_ || text_.empty() || (!all && text_.size() < BlockSize)) return !failed_;
        failed_ = std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size();
        // fwrite may leave bytes in the stdio buffer, so an error can first show at the flush;
        // without this check the last block could fail unnoticed.
        if (!failed_ && all) failed_ = std::fflush(stdout) != 0;
        if (failed_) PrintProblem(std::string("cannot write the output: ") + std::strerror(errno));
        // Clears the same string instead of replacing it, so the reference handed out by Text()
        // stays valid between blocks.
        text_.clear();
        return !failed_;
    }

  private:
    static constexpr std::size_t BlockSize = std::size_t{256} * 1024;
    std::string text_;
    bool failed_ = false;
};

void AppendNumber(std::string& out, long long value) {
    // The longest long long takes 20 characters with its sign, so to_chars cannot run out of room.
    // It writes no terminator, hence the append by range.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Widths count bytes. "Scores" at width 9 gets three spaces; a text of 9 bytes or more still gets
// one, so a long cell shifts its row but never merges with the next cell.
void AppendPadded(std::string& out, const std::string& text, std::size_t width) {
    out += text;
    out.append(text.size() >= width ? 1 : width - text.size(), ' ');
}

void AppendJson(std::string& out, const ScoredFile& file, NormSet norms, bool first) {
    const SubjectRecord& r = file.Scores.Record;
    // The separator is written ahead of each object, so the array needs no knowledge of which file
    // is the last.
    out += first ? "\n " : ",\n ";
    out += "{\"file\": ";
    out += JsonString(file.Path);
    out += r.FormA == 1 ? ", \"form\": \"A\"" : ", \"form\": \"B\"";
    out += r.TestType == UnaidedAided ? ", \"testType\": \"UnaidedAided\"" : ", \"testType\": \"AidCompare\"";
    out += ", \"firstEnabled\": ";
    AppendNumber(out, r.FirstEnabled);
    out += ", \"secondEnabled\": ";
    AppendNumber(out, r.SecondEnabled);
    out += ", \"norms\": \"";
    out += NormSetName(norms);
    out += "\",\n  \"scores\": {";
    for (int row = 0; row < 3; ++row) {
        out += row ? ",\n   \"" : "\n   \"";
        out += ScoreRowNames[row];
        out += "\": {";
        for (int s = 0; s < 4; ++s) {
            const ScoreCell& cell = r.Scores(row, s);
            out += '"';
            out += SubscaleNames[static_cast<std::size_t>(s)];
            out += "\": {\"count\": ";
            AppendNumber(out, cell.Count);
            out += ", \"sum\": ";
            AppendNumber(out, cell.Sum);
            out += ", \"mean\": ";
            // Means pass through ShortestText here but through FormatOneDecimal in the table, so
            // the two outputs can show different digits for one value.
            out += ShortestText(cell.Mean);
            // The trailing comma is right even after the fourth subscale, because "global" follows
            // in the same object.
            out += "}, ";
        }
        out += "\"global\": ";
        out += ShortestText(file.Scores.Global[row]);
        out += '}';
    }
    out += "},\n  \"percentiles\": {";
    // Percentiles exist for the first two score rows only; the third row appears under "scores"
    // alone.
    for (int c = 0; c < 2; ++c) {
        out += c ? ",\n   \"" : "\n   \"";
        out += ScoreRowNames[c];
        out += "\": {";
        for (int s = 0; s < 4; ++s) {
            out += s ? ", \"" : "\"";
            out += SubscaleNames[static_cast<std::size_t>(s)];
            out += "\": {\"kind\": \"";
            out += PercentileKindName(file.Scores.Placements[c][s].Kind);
            out += "\", \"fewer\": ";
            out += JsonString(file.Scores.Texts[c][s].Fewer);
            out += ", \"more\": ";
            out += JsonString(file.Scores.Texts[c][s].More);
            out += '}';
        }
        out += '}';
    }
    out += "}}";
}

// The header and the rows must use the same widths, 9 for the label and 19 for each subscale, for
// the columns to line up. The text starts without a blank line; the caller puts one between files.
void AppendTable(std::string& out, const ScoredFile& file, NormSet norms) {
    const SubjectRecord& r = file.Scores.Record;
    out += ValidUtf8(file.Path);  // for reading, as every name kesto-cli shows
    out += r.FormA == 1 ? "\n  Form A, test type " : "\n  Form B, test type ";
    out += r.TestType == UnaidedAided ? "UnaidedAided" : "AidCompare";
    out += ", First enabled ";
    AppendNumber(out, r.FirstEnabled);
    out += ", Second enabled ";
    AppendNumber(out, r.SecondEnabled);
    out += "\n  ";
    AppendPadded(out, "Scores", 9);
    for (std::string_view name : SubscaleNames) AppendPadded(out, std::string(name) + " n/sum/mean", 19);
    out += "Global\n";
    for (int row = 0; row < 3; ++row) {
        out += "  ";
        AppendPadded(out, std::string(ScoreRowNames[row]), 9);
        for (int s = 0; s < 4; ++s) {
            const ScoreCell& cell = r.Scores(row, s);
            AppendPadded(out,
                         std::to_string(cell.Count) + " / " + std::to_string(cell.Sum) + " / " +
                             FormatOneDecimal(cell.Mean),
                         19);
        }
        out += FormatOneDecimal(file.Scores.Global[row]);
        out += '\n';
    }
    out += "  Percentiles against the ";
    out += NormSetName(norms);
    out += " norms (% reporting fewer / more problems)\n";
    for (int c = 0; c < 2; ++c) {
        out += "  ";
        AppendPadded(out, std::string(ScoreRowNames[c]), 9);
        for (int s = 0; s < 4; ++s)
            AppendPadded(out,
                         std::string(SubscaleNames[static_cast<std::size_t>(s)]) + " " +
                             file.Scores.Texts[c][s].Fewer + " / " + file.Scores.Texts[c][s].More,
                         19);
        out += '\n';
    }
}

}  // namespace

int RunScore(const Args& args) {
    static const CommandSyntax syntax{{{"--json", {}},
                                       {NormsOption, "a norm set"},
                                       {"--files-from", "a list"},
                                       {"--files-from0", "a list"}}};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const bool json = parsed.Has("--json");
    const NormSet norms = NormsChosen(parsed);
    const InputSources sources{parsed.Operands, parsed.Values("--files-from"),
                               parsed.Values("--files-from0")};
    if (sources.Empty()) throw UsageProblem("no subject file given");

    // Each file is scored and its text appended as it is read, so memory stays flat however many
    // files there are; a file that cannot be read is reported and the others go on.
    BlockOutput output;
    std::string& out = output.Text();
    bool failed = false, firstFile = true;
    if (json) out += '[';
    const auto onFile = [&](const std::filesystem::path& file) {
        // Writes out what earlier files left once it fills a block. After a failed write the
        // remaining files are still visited, but they are neither loaded nor scored.
        if (!output.Write()) return;
        const std::string path = file.string();
        SubjectRecord record;
        try {
            record = LoadSubjectFile(path);
        } catch (const SubjectFileError& e) {
            PrintProblem(e.what());
            failed = true;
            return;
        }
        const ScoredFile scored{path, ScoreRecord(record, norms)};
        if (json) {
            AppendJson(out, scored, norms, firstFile);
        } else {
            if (!firstFile) out += '\n';
            AppendTable(out, scored, norms);
        }
        // Cleared only after a file was really appended. If the first file cannot be read, the
        // second is still treated as the first and gets no leading comma or blank line.
        firstFile = false;
    };
    const auto onProblem = [&failed](const InputProblem& problem) {
        PrintProblem(problem);
        failed = true;
    };
    VisitInputFiles(sources, onFile, onProblem);
    // With no file appended the array closes directly and gives "[]"; otherwise the bracket goes
    // on a line of its own. Unreadable files therefore still leave well-formed brackets.
    if (json) out += firstFile ? "]\n" : "\n]\n";
    // The forced write comes after the closing bracket and sends whatever is below a full block. A
    // failed write gives 1 even when each file was read.
    if (!output.Write(true)) return 1;
    return failed ? 1 : 0;
}

int RunRescore(const Args& args) {
    static const CommandSyntax syntax{
        {{"-o", "an output file"}}, CommandSyntax::Operands::One, "more than one input file"};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    // Checked ahead of the single Value lookup below, so a repeated -o is refused instead of one
    // of the names being picked.
    if (parsed.Count("-o") > 1) throw UsageProblem("more than one output file");
    if (parsed.Operands.empty()) throw UsageProblem("no input file");
    if (!parsed.Has("-o")) throw UsageProblem("no output file");
    const std::string& in = parsed.Operands[0];
    const std::string out = *parsed.Value("-o");
    RefuseOwnFileAsOutput(out);
    // Only SubjectFileError becomes a message and exit code 1 here; any other exception passes on
    // to the caller. Loading and scoring finish before WriteSubjectFile is entered, so an
    // unreadable input leaves the output untouched.
    try {
        // Only Scores changes: every other byte, stale text bytes included, is written as read. The norm
        // set places the scores and leaves the table alone.
        WriteSubjectFile(out, ScoreRecord(LoadSubjectFile(in), NormSet::Linear).Record);
    } catch (const SubjectFileError& e) {
        PrintProblem(e.what());
        return 1;
    }
    return 0;
}
