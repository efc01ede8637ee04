// kesto-cli history: every visit of one patient ID from the patient index, as tab-separated text, CSV or
// JSON, and the chart of their scores over time as a PNG.
#include "cli/commands.h"
#include "cli/output_file.h"
#include "exports/json_string.h"

#include "core/number_format.h"
#include "core/questionnaire.h"
#include "exports/csv_table.h"
#include "graphs/history_chart.h"
#include "index/index_file_path.h"
#include "index/patient_index.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Checks the options, looks up the visits of one ID in the patient index and writes them to
// standard output, then draws a chart if one was asked for. RunHistory makes the lookup once and
// hands the same list to WriteJson, or to Fields and WriteRows, and then to WriteChart. Rows are
// plain lists of strings matched to their headings by position alone, so Fields and ColumnNames
// must change together. The text is complete in memory before its first byte goes out.
const char* const HistoryUsage =
    "kesto-cli history --id ID [--ini FILE] [--csv | --json] [--chart First|Second|Change -o OUT.png]";

namespace {

// The graph page's drawing area, as kesto-cli chart draws it.
constexpr int ChartWidth = 676, ChartHeight = 484;

// The place of the name in ScoreRowNames becomes the enum value, so HistoryChartView must number
// its views 0 to 2 in the order of those names. The match is exact: "change" in lower case gives
// nullopt, which RunHistory reports as an unknown view.
std::optional<HistoryChartView> ViewNamed(const std::string& name) {
    for (int k = 0; k < 3; ++k)
        if (name == ScoreRowNames[k]) return static_cast<HistoryChartView>(k);
    return std::nullopt;
}

// The values as `kesto-cli score --json` writes them: a mean is the float the record holds, a global
// score the double formed from three of them.
std::string MeanText(double mean) {
    // Narrowing first keeps the digits to those a float can tell apart. The float nearest 2.3,
    // widened to a double, would need 2.299999952316284; as a float its shortest text is 2.3.
    return ShortestText(static_cast<float>(mean));
}
std::string GlobalText(double global) {
    return ShortestText(global);
}

// Both remarks can hold for one visit, which then reads "file missing, not recorded"; the comma is
// added only when the first remark is there.
std::string Status(const PatientVisit& v) {
    std::string status = v.FileMissing ? "file missing" : "";
    if (!v.Recorded) status += std::string(status.empty() ? "" : ", ") + "not recorded";
    return status;
}

// Every field of a visit in the order of the columns; empty where the visit was never recorded.
std::vector<std::string> Fields(const PatientVisit& v) {
    // These four are filled in before Recorded is looked at, so an unrecorded visit still shows
    // its date and name.
    std::vector<std::string> f = {v.TestDate, v.TestDateIso.value_or(""), v.LastName, v.FirstName};
    if (v.Recorded) {
        f.insert(f.end(), {v.BirthDate, std::string(1, v.Form),
                           v.TestType == UnaidedAided ? "UnaidedAided" : "AidCompare", v.Clinician,
                           std::to_string(v.FirstEnabled), std::to_string(v.SecondEnabled)});
        // The global score comes before its four means, as in ColumnNames; WriteJson puts it after
        // them.
        for (int r = 0; r < 3; ++r) {
            f.push_back(GlobalText(v.Scores.Global[r]));
            for (int s = 0; s < 4; ++s) f.push_back(MeanText(v.Scores.Mean[r][s]));
        }
    } else {
        // Fills the gap so that Status and File stay under their headings: 6 fields from BirthDate
        // to SecondEnabled, and 3 rows of one global score and four means, 15. Either branch ends
        // with 4 + 21 + 2 = 27 fields, so a column added above must be counted here too.
        f.insert(f.end(), 6 + 15, "");
    }
    f.push_back(Status(v));
    f.push_back(PathForDisplay(v.FilePath));
    return f;
}

std::vector<std::string> ColumnNames() {
    std::vector<std::string> names = {"TestDate",     "TestDateIso",  "LastName", "FirstName",
                                      "BirthDate",    "Form",         "TestType", "Clinician",
                                      "FirstEnabled", "SecondEnabled"};
    // Adds 3 x (1 + 4) = 15 headings to the 10 above; with the 2 below that makes the 27 fields of
    // a row.
    for (std::string_view row : ScoreRowNames) {
        names.push_back(std::string(row) + "Global");
        for (std::string_view s : SubscaleNames) names.push_back(std::string(row) + std::string(s));
    }
    names.insert(names.end(), {"Status", "File"});
    return names;
}

void WriteRows(std::ostream& os, const std::vector<std::vector<std::string>>& rows, bool csv) {
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            // The separator goes before every field but the first, so no line ends with one.
            if (k) os << (csv ? ',' : '\t');
            os << (csv ? CsvField(row[k]) : TabSeparatedField(row[k]));
        }
        os << "\n";
    }
}

std::string JsonText(const std::string& text) {
    return JsonString(text);
}

// Writes an array with one object per visit. Each object has the same keys whether or not the
// visit was recorded, so a reader can test for null instead of for a missing key.
void WriteJson(std::ostream& os, const std::vector<PatientVisit>& visits) {
    os << "[";
    for (std::size_t i = 0; i < visits.size(); ++i) {
        const PatientVisit& v = visits[i];
        os << (i ? ",\n " : "\n ") << "{\"file\": " << JsonText(v.FilePath)
           << ", \"fileMissing\": " << (v.FileMissing ? "true" : "false")
           << ", \"recorded\": " << (v.Recorded ? "true" : "false")
           << ", \"patientId\": " << JsonText(v.PatientId) << ", \"lastName\": " << JsonText(v.LastName)
           << ", \"firstName\": " << JsonText(v.FirstName) << ", \"testDate\": " << JsonText(v.TestDate)
           << ", \"testDateIso\": " << (v.TestDateIso ? JsonText(*v.TestDateIso) : "null")
           << ", \"fileModifiedAt\": " << (v.FileModifiedAt.empty() ? "null" : JsonText(v.FileModifiedAt));
        if (!v.Recorded) {
            // This text closes the visit's object itself, which is why the loop goes on without
            // reaching the closing braces below.
            os << ", \"birthDate\": null, \"clinician\": null, \"form\": null, \"testType\": null"
                  ", \"firstEnabled\": null, \"secondEnabled\": null, \"scores\": null}";
            continue;
        }
        os << ", \"birthDate\": " << JsonText(v.BirthDate) << ", \"clinician\": " << JsonText(v.Clinician)
           << ", \"form\": \"" << v.Form << "\""
           << ", \"testType\": \"" << (v.TestType == UnaidedAided ? "UnaidedAided" : "AidCompare") << "\""
           << ", \"firstEnabled\": " << v.FirstEnabled << ", \"secondEnabled\": " << v.SecondEnabled
           << ",\n  \"scores\": {";
        for (int r = 0; r < 3; ++r) {
            os << (r ? ",\n   " : "\n   ") << "\"" << ScoreRowNames[r] << "\": {";
            // Each subscale can end with a comma because "global" always follows as the last
            // member.
            for (int s = 0; s < 4; ++s)
                os << "\"" << SubscaleNames[static_cast<std::size_t>(s)]
                   << "\": {\"count\": " << v.Scores.Count[r][s]
                   << ", \"mean\": " << MeanText(v.Scores.Mean[r][s]) << "}, ";
            os << "\"global\": " << GlobalText(v.Scores.Global[r]) << "}";
        }
        // The first brace closes "scores", the second the visit.
        os << "}}";
    }
    os << (visits.empty() ? "]\n" : "\n]\n");
}

// Draws the chart at 96 dpi and writes it whole or not at all; false (and a message) when it cannot.
bool WriteChart(const std::vector<PatientVisit>& visits, HistoryChartView view, const std::string& output) {
    // Only an OutputFileError becomes a message and false; any other exception passes through to
    // the caller.
    try {
        WritePngFile(output, ChartWidth, ChartHeight,
                     [&](Canvas& canvas) { PaintHistoryChart(canvas, HistoryChartVisits(visits), view); });
    } catch (const OutputFileError& e) {
        PrintProblem(e.what());
        return false;
    }
    return true;
}

}  // namespace

int RunHistory(const Args& args) {
    static const CommandSyntax syntax{{{"--id", "a patient ID"},
                                       {"--ini", "a file name"},
                                       {"--csv", ""},
                                       {"--json", ""},
                                       {"--chart", "a view (First, Second or Change)"},
                                       {"-o", "a file name"}},
                                      CommandSyntax::Operands::None};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const std::optional<std::string> id = parsed.Value("--id");
    if (!id) throw UsageProblem("--id is required");
    if (parsed.Has("--csv") && parsed.Has("--json")) throw UsageProblem("give one of --csv and --json");
    // A view is set only if -o was given too, so the code below may take the value of -o without a
    // check whenever view holds one.
    std::optional<HistoryChartView> view;
    if (const auto name = parsed.Value("--chart")) {
        view = ViewNamed(*name);
        if (!view) throw UsageProblem("unknown view \"" + *name + "\" (First, Second or Change)");
        if (!parsed.Has("-o")) throw UsageProblem("--chart needs -o OUT.png");
    } else if (parsed.Has("-o")) {
        throw UsageProblem("-o names the chart's file: give --chart as well");
    }
    const std::string ini = parsed.Value("--ini").value_or("KESTO2.INI");
    UseSettingsFile(ini);

    return RunWithApplication(view.has_value(), [&] {
        // Declared outside the try block because the output and the chart below still need the
        // visits after the index is closed.
        std::vector<PatientVisit> visits;
        try {
            const IndexSettings settings = ReadIndexSettings(ini);
            // The chart must not land on the settings or on the index itself.
            if (view) RefuseOwnFileAsOutput(*parsed.Value("-o"));
            PatientIndex index(settings);
            visits = index.Visits(*id);
        } catch (const UsageProblem&) {
            // Goes on to the caller as a usage problem; the handler below would print it and
            // return 1 like a failed lookup.
            throw;
        } catch (const std::exception& e) {
            PrintProblem(e.what());
            return 1;
        }

        std::ostringstream text;
        if (parsed.Has("--json")) {
            WriteJson(text, visits);
        } else {
            const bool csv = parsed.Has("--csv");
            std::vector<std::vector<std::string>> rows;
            // Only CSV gets a heading row. An ID without visits therefore gives the headings alone
            // in CSV, no output at all in tab-separated text and [] in JSON, and is not treated as
            // an error.
            if (csv) rows.push_back(ColumnNames());
            for (const PatientVisit& v : visits) rows.push_back(Fields(v));
            WriteRows(text, rows, csv);
        }
        const std::string out = text.str();
        // A short count shows a failed write, but the last bytes may still sit in the stream's
        // buffer, so the flush has to succeed as well before the output counts as written.
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
            PrintProblem(std::string("cannot write the output: ") + std::strerror(errno));
            return 1;
        }
        // By now the text has been written, so a chart that fails changes only the exit code to 1
        // and takes back nothing already printed.
        if (view && !WriteChart(visits, *view, *parsed.Value("-o"))) return 1;
        return 0;
    });
}
