// kesto-cli report and questionnaire: the score report and the paper questionnaire as PDF files.
#include "cli/commands.h"
#include "cli/output_file.h"

#include "core/norms.h"
#include "core/subject_record.h"
#include "files/subject_file.h"
#include "printing/pdf/pdf_output.h"
#include "printing/pdf/report_locale.h"
#include "printing/qprint.h"
#include "printing/scrrept.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Turns a subject file, or a blank form, into a PDF. Each command first checks its arguments,
// where a UsageProblem goes straight to the caller, and then does its file work inside Guarded,
// which turns an exception into a printed message and exit code 1. A loaded record travels through
// the global CurrentSubjectRecord, so it is assigned before the drawing callback is handed to
// WritePdfFile.
const char* const ReportUsage = "kesto-cli report FILE.KSQ [--norms Linear|Elderly|Young|WDRC] -o OUT.pdf";
const char* const QuestionnaireUsage =
    "kesto-cli questionnaire (--form A | --form B | --subject FILE.KSQ) -o OUT.pdf";

namespace {

// Runs a command body; a file that cannot be read or written is reported on stderr with exit code 1.
template <typename Body>
int Guarded(Body body) {
    try {
        body();
        return 0;
    } catch (const std::exception& e) {
        PrintProblem(e.what());
        return 1;
    }
}

// The document made in memory and written by our own writer, so the file gets exactly the name given
// (Qt would re-encode a name that is not UTF-8).
void WritePdfFile(const std::string& path, std::string_view title, const std::function<void(Canvas&)>& draw) {
    // The whole document is built while the arguments are evaluated, so an exception during
    // drawing leaves before WriteOutputFile is entered.
    WriteOutputFile(path, PdfDocument(title, draw), "Cannot write the PDF file");
}

}  // namespace

int RunReport(const Args& args) {
    static const CommandSyntax syntax{
        {{NormsOption, "a value"}, {"-o", "a value"}}, CommandSyntax::Operands::One, "one subject file only"};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const NormSet norms = NormsChosen(parsed);
    if (parsed.Operands.empty()) throw UsageProblem("no subject file given");
    if (!parsed.Has("-o")) throw UsageProblem("no output file given (-o OUT.pdf)");
    const std::string& input = parsed.Operands[0];
    const std::string output = *parsed.Value("-o");
    // Runs before the load and outside Guarded, so whatever it throws goes to the caller instead
    // of becoming exit code 1 here.
    RefuseOutputOverInput(output, {input});

    return Guarded([&] {
        CurrentSubjectRecord = LoadSubjectFile(input);
        // Keeps the last path component only: "dir/A.KSQ" gives "A.KSQ". The inputs built next
        // take this value, so the order matters.
        CurrentFileName = std::filesystem::path(input).filename().string();
        const ReportInputs inputs = SystemReportInputs(norms, CurrentFileName);
        WritePdfFile(output, ScoreReportJobTitle,
                     [&inputs](Canvas& canvas) { DrawScoreReport(canvas, inputs); });
    });
}

int RunQuestionnaire(const Args& args) {
    static const CommandSyntax syntax{{{"--form", "a value"}, {"--subject", "a value"}, {"-o", "a value"}},
                                      CommandSyntax::Operands::None};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    // Adding the counts refuses a mix of the two options and also one option counted twice.
    if (parsed.Count("--form") + parsed.Count("--subject") > 1)
        throw UsageProblem("give one of --form and --subject");
    const std::optional<std::string> form = parsed.Value("--form"), subject = parsed.Value("--subject");
    if (form && *form != "A" && *form != "B") throw UsageProblem("the form is A or B, not \"" + *form + "\"");
    if (!form && !subject) throw UsageProblem("give --form A, --form B or --subject FILE");
    if (!parsed.Has("-o")) throw UsageProblem("no output file given (-o OUT.pdf)");
    const std::string output = *parsed.Value("-o");
    // An empty optional compares unequal to "A", so this is false when --subject is given; the
    // loaded record then decides the form below.
    const bool blankFormA = form == "A";
    std::vector<std::filesystem::path> inputs;
    if (subject) inputs.emplace_back(*subject);
    RefuseOutputOverInput(output, inputs);

    return Guarded([&] {
        bool filled = false, formA = blankFormA;
        if (subject) {
            CurrentSubjectRecord = LoadSubjectFile(*subject);
            filled = true;
            formA = CurrentSubjectRecord.FormA == 1;
        }
        // The callback gets copies of the two flags only; the record itself is not an argument and
        // stays in CurrentSubjectRecord.
        WritePdfFile(output, QuestionnaireJobTitle,
                     [=](Canvas& canvas) { DrawQuestionnaire(canvas, filled, formA); });
    });
}
