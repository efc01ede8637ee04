// kesto-cli report and questionnaire: the score report and the paper questionnaire as PDF files.
#include "cli/commands.h"

#include "core/norms.h"
#include "core/subject_record.h"
#include "files/subject_file.h"
#include "printing/pdf/pdf_output.h"
#include "printing/pdf/report_locale.h"
#include "printing/qprint.h"
#include "printing/scrrept.h"

#include <filesystem>
#include <iostream>
#include <optional>

const char* const ReportUsage = "kesto-cli report FILE.KSQ [--norms Linear|Elderly|Young|WDRC] -o OUT.pdf";
const char* const QuestionnaireUsage =
    "kesto-cli questionnaire (--form A | --form B | --subject FILE.KSQ) -o OUT.pdf";

namespace {

std::optional<NormSet> NormSetNamed(const std::string& name) {
    for (std::size_t k = 0; k < NormSetNames.size(); ++k)
        if (name == NormSetNames[k]) return static_cast<NormSet>(k);
    return std::nullopt;
}

// Runs a command body; a file that cannot be read or written is reported on stderr with exit code 1.
template <typename Body>
int Guarded(Body body) {
    try {
        body();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kesto-cli: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int RunReport(const Args& args) {
    std::optional<std::string> input, output;
    NormSet norms = NormSet::Linear;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--norms" || a == "-o") {
            if (i + 1 >= args.size()) return UsageError(ReportUsage, a + " needs a value");
            const std::string& value = args[++i];
            if (a == "-o") {
                output = value;
            } else {
                const auto set = NormSetNamed(value);
                if (!set) return UsageError(ReportUsage, "unknown norm set \"" + value + "\"");
                norms = *set;
            }
        } else if (!a.empty() && a[0] == '-') {
            return UsageError(ReportUsage, "unknown option \"" + a + "\"");
        } else if (input) {
            return UsageError(ReportUsage, "one subject file only");
        } else {
            input = a;
        }
    }
    if (!input) return UsageError(ReportUsage, "no subject file given");
    if (!output) return UsageError(ReportUsage, "no output file given (-o OUT.pdf)");

    return Guarded([&] {
        CurrentSubjectRecord = LoadSubjectFile(*input);
        CurrentFileName = std::filesystem::path(*input).filename().string();
        const ReportInputs inputs = SystemReportInputs(norms, CurrentFileName);
        WritePdf(*output, ScoreReportJobTitle, [&inputs](Canvas& canvas) { DrawScoreReport(canvas, inputs); });
    });
}

int RunQuestionnaire(const Args& args) {
    std::optional<std::string> output, subject;
    std::optional<bool> blankFormA;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "--form" && a != "--subject" && a != "-o")
            return UsageError(QuestionnaireUsage, "unknown argument \"" + a + "\"");
        if (i + 1 >= args.size()) return UsageError(QuestionnaireUsage, a + " needs a value");
        const std::string& value = args[++i];
        if (a == "-o") {
            output = value;
        } else if (blankFormA || subject) {
            return UsageError(QuestionnaireUsage, "give one of --form and --subject");
        } else if (a == "--subject") {
            subject = value;
        } else if (value == "A" || value == "B") {
            blankFormA = value == "A";
        } else {
            return UsageError(QuestionnaireUsage, "the form is A or B, not \"" + value + "\"");
        }
    }
    if (!blankFormA && !subject) return UsageError(QuestionnaireUsage, "give --form A, --form B or --subject FILE");
    if (!output) return UsageError(QuestionnaireUsage, "no output file given (-o OUT.pdf)");

    return Guarded([&] {
        bool filled = false, formA = blankFormA.value_or(true);
        if (subject) {
            CurrentSubjectRecord = LoadSubjectFile(*subject);
            filled = true;
            formA = CurrentSubjectRecord.FormA == 1;
        }
        WritePdf(*output, QuestionnaireJobTitle,
                 [=](Canvas& canvas) { DrawQuestionnaire(canvas, filled, formA); });
    });
}
