// The patient history as a real PDF with the real chart, read back with pdfinfo and pdftotext, and
// rendered with pdftoppm for a look.
#include "graphs/history_chart.h"
#include "printing/history_report.h"
#include "printing/pdf/pdf_output.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class HistoryPdf : public CliTest {
  protected:
    // 40 visits: the first page holds the chart and part of the table, the second the rest.
    void SetUp() override {
        CliTest::SetUp();
        in.PatientLine = "ID: 1001    NAME: Salo, Eva";
        in.TodayText = "March 5, 2024";
        in.Warning = "The visits disagree on the birth date: 02/03/1950, 03/02/1950.";
        in.Columns = {{"", "Test date", false, false},
                      {"", "Form", false, false},
                      {"", "Type", false, false},
                      {"", "Clinician", false, true}};
        for (const char* group : {"First", "Second", "Change"})
            for (const char* name : {"GBL", "EC", "RV", "BN", "AV"})
                in.Columns.push_back({group, name, true, false});
        in.Columns.push_back({"", "File", false, true});
        for (int n = 0; n < 40; ++n) {
            char date[32];
            std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + n % 12, 1 + n % 28, 1990 + n);
            HistoryChartVisit v;
            v.Label = date;
            HistoryRow row;
            row.Cells = {date, "A", "U/A", n == 3 ? "Dr. Marjatta Virtanen-Koskinen" : "Dr. Berg"};
            for (int r = 0; r < 3; ++r) {
                const double base = r == 0 ? 70 - n : 35 - n / 2.0;
                for (int s = 0; s < 4; ++s) v.Means[r][s] = base + 3 * s;
                v.Global[r] = base + 3;
                char text[32];
                std::snprintf(text, sizeof text, "%.1f", v.Global[r]);
                row.Cells.push_back(text);
                for (int s = 0; s < 4; ++s) {
                    std::snprintf(text, sizeof text, "%.1f", v.Means[r][s]);
                    row.Cells.push_back(text);
                }
            }
            row.Cells.push_back(n == 5 ? "file missing" : "visit" + std::to_string(n) + ".KSQ");
            row.Greyed = n == 5;
            in.Rows.push_back(row);
            visits.push_back(v);
        }
        in.DrawChart = [this](Canvas& c, int l, int t, int r, int b) {
            PaintHistoryChart(c, visits, HistoryChartView::First, {l, t, r, b});
        };
    }
    std::string Text(const std::string& pdf, int page) const {
        const ProcessRun run =
            Exec("pdftotext", {"-layout", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
        EXPECT_EQ(run.Exit, 0) << run.Err;
        return run.Out;
    }
    HistoryReportInputs in;
    std::vector<HistoryChartVisit> visits;
};

TEST_F(HistoryPdf, TwoLetterPagesWithTheChartTheTableAndItsContinuation) {
    const std::string pdf = Out("history.pdf");
    WritePdf(pdf, HistoryReportJobTitle, [this](Canvas& c) { DrawHistoryReport(c, in); });

    const ProcessRun info = Exec("pdfinfo", {"-f", "1", "-l", "2", pdf});
    ASSERT_EQ(info.Exit, 0) << info.Err;
    std::string squeezed;  // runs of blanks as one, so pdfinfo's alignment does not matter
    for (char ch : info.Out)
        if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
    for (const char* line :
         {"Pages: 2\n", "Title: KESTO patient history\n", "Page 1 size: 612 x 792 pts (letter)\n",
          "Page 2 size: 612 x 792 pts (letter)\n"})
        EXPECT_NE(squeezed.find(line), std::string::npos) << line << squeezed;

    const std::string first = Text(pdf, 1), second = Text(pdf, 2);
    for (const char* text :
         {"Voranel (KESTO) Patient History", "Printed: March 5, 2024", "ID: 1001", "Salo, Eva",
          "disagree on the birth date", "Scores over visits (UNAIDED)", "Visits by test date", "Page 1 of 2",
          "file missing", "Test date", "Clinician", "01/01/1990"})
        EXPECT_NE(first.find(text), std::string::npos) << text << "\n" << first;
    for (const char* text : {"(continued)", "Page 2 of 2", "Test date", "visit39.KSQ"})
        EXPECT_NE(second.find(text), std::string::npos) << text << "\n" << second;
    // Each visit's row is on one page only; the long clinician's name is cut to its column.
    EXPECT_EQ(first.find("visit39.KSQ"), std::string::npos);
    EXPECT_EQ(second.find("visit1.KSQ"), std::string::npos);
    EXPECT_EQ(first.find("Virtanen-Koskinen"), std::string::npos);
    EXPECT_NE(first.find("Dr. Marjatta"), std::string::npos);
    // One row as pdftotext lays it out: the date, form, type, clinician, fifteen values and the file.
    std::istringstream lines(first);
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("visit1.KSQ") == std::string::npos) continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        ASSERT_EQ(w.size(), 1u + 2 + 2 + 15 + 1) << line;  // "Dr. Berg" is two words
        EXPECT_EQ(w[5], "72.0");
        EXPECT_EQ(w[10], "37.5");
        EXPECT_EQ(w.back(), "visit1.KSQ");
        found = true;
    }
    EXPECT_TRUE(found) << first;

    // Kept with its pages as pictures, to look at.
    const std::string kept = std::string(KESTO_BINARY_DIR) + "/history_report";
    std::filesystem::copy_file(pdf, kept + ".pdf", std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(Exec("pdftoppm", {"-r", "60", "-png", pdf, kept}).Exit, 0);
}

// The program's PDF files go through the one writer of whole files: over an existing file they keep
// its mode and its other names, and a failure names the file and leaves nothing.
TEST_F(HistoryPdf, APdfOverAnExistingFileKeepsItsModeAndLinksAndAFailureLeavesNothing) {
    namespace fs = std::filesystem;
    const std::string pdf = Out("kept.pdf"), other = Out("other-name.pdf");
    {
        std::ofstream old(pdf);
        old << "old";
    }
    fs::create_hard_link(pdf, other);
    fs::permissions(pdf, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WritePdf(pdf, HistoryReportJobTitle, [this](Canvas& c) { DrawHistoryReport(c, in); });
    EXPECT_EQ(fs::status(pdf).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(fs::hard_link_count(pdf), 2u);
    std::ifstream read(other, std::ios::binary);
    std::string start(5, '\0');
    read.read(start.data(), 5);
    EXPECT_EQ(start, "%PDF-");  // the other name holds the new document too
    EXPECT_EQ(Exec("pdfinfo", {other}).Exit, 0);

    const std::string missing = Out("no-such-folder/history.pdf");
    try {
        WritePdf(missing, HistoryReportJobTitle, [this](Canvas& c) { DrawHistoryReport(c, in); });
        ADD_FAILURE() << "a PDF in a missing folder was reported written";
    } catch (const PdfError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(fs::path(missing).parent_path()));
}

}  // namespace
