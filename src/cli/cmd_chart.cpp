// kesto-cli chart: the graph page's paint box for one subject file, drawn by the same painters into a PNG.
#include "cli/commands.h"
#include "cli/output_file.h"

#include "core/norms.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "files/subject_file.h"
#include "graphs/graph_painters.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

const char* const ChartUsage =
    "kesto-cli chart FILE.KSQ --view First|Second|Change [--norms Linear|Elderly|Young|WDRC] "
    "[--size WxH] -o OUT.png";

namespace {

// The paint box's size in the 800 x 572 window: the page area less the 114-pixel button panel.
constexpr int DefaultWidth = 676, DefaultHeight = 484;
// Large enough for any screen or poster; keeps a typing slip from allocating gigabytes.
constexpr int MaxSide = 10000;

std::optional<GraphView> ViewNamed(const std::string& name) {
    for (int k = 0; k < 3; ++k)
        if (name == ScoreRowNames[k]) return static_cast<GraphView>(k);
    return std::nullopt;
}

bool ParseSide(std::string_view text, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 1 && out <= MaxSide;
}

// "WxH" with both sides 1..MaxSide.
bool ParseSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    return ParseSide(std::string_view(text).substr(0, x), width) &&
           ParseSide(std::string_view(text).substr(x + 1), height);
}

}  // namespace

int RunChart(const Args& args) {
    static const CommandSyntax syntax{
        {{"--view", "a value"}, {NormsOption, "a value"}, {"--size", "a value"}, {"-o", "a value"}},
        CommandSyntax::Operands::One,
        "only one subject file is charted at a time"};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    std::optional<GraphView> view;
    if (const auto name = parsed.Value("--view")) {
        view = ViewNamed(*name);
        if (!view) throw UsageProblem("unknown view \"" + *name + "\" (First, Second or Change)");
    }
    const NormSet norms = NormsChosen(parsed);
    int width = DefaultWidth, height = DefaultHeight;
    if (const auto size = parsed.Value("--size"); size && !ParseSize(*size, width, height))
        throw UsageProblem("bad size \"" + *size + "\" (WxH, each 1 to " + std::to_string(MaxSide) + ")");
    if (parsed.Operands.empty()) throw UsageProblem("no subject file given");
    if (!view) throw UsageProblem("--view is required");
    if (!parsed.Has("-o")) throw UsageProblem("-o OUT.png is required");
    const std::string& input = parsed.Operands[0];
    const std::string output = *parsed.Value("-o");

    RefuseOutputOverInput(output, {input});

    try {
        CurrentSubjectRecord = LoadSubjectFile(input);
    } catch (const SubjectFileError& e) {
        PrintProblem(e.what());
        return 1;
    }
    // As the graph page does on show: the scores are recomputed from the answers, never trusted.
    ScoreSubject();

    try {
        WritePngFile(output, width, height,
                     [&](Canvas& canvas) { PaintGraphView(canvas, *view, norms, '.'); });
    } catch (const OutputFileError& e) {
        PrintProblem(e.what());
        return 1;
    }
    return 0;
}
