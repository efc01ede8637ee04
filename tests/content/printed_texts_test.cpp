// The first page's own texts measured as the PDF output measures them: QtCanvas on a 600-dpi
// QPdfWriter, Times New Roman 14 point, on the 4800 x 6360 printable area of a Letter page.
#include "content/printed_texts.h"

#include "canvas/qt/qt_canvas.h"
#include "core/exact_math.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFont>
#include <QFontInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>
#include <string>

namespace {

constexpr int PageWidth = 4800, PageHeight = 6360;

// X(f) of the questionnaire's first page.
int X(double f) {
    return TruncProduct(PageWidth, f);
}

// A 600-dpi PDF device with a painter on it, so text widths are those the printed page gets.
class PrintedTextsTest : public ::testing::Test {
  protected:
    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    std::unique_ptr<QtCanvas> canvas;

    void SetUp() override {
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        writer = std::make_unique<QPdfWriter>(&buffer);
        writer->setResolution(600);
        writer->setPageLayout(
            QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        ASSERT_TRUE(painter.begin(writer.get()));
        canvas = std::make_unique<QtCanvas>(painter, PageWidth, PageHeight);
        canvas->SetFontName("Times New Roman");
        canvas->SetFontSize(14);
        canvas->SetFontBold(false);
        canvas->SetFontItalic(false);
    }
    void TearDown() override {
        if (painter.isActive()) painter.end();
    }

    int Regular(std::string_view text) {
        canvas->SetFontItalic(false);
        return canvas->TextWidth(text);
    }
    int Italic(std::string_view text) {
        canvas->SetFontItalic(true);
        const int w = canvas->TextWidth(text);
        canvas->SetFontItalic(false);
        return w;
    }
};

TEST_F(PrintedTextsTest, TheMeasuringFontIsTheSubstitutedSerifWithARealItalic) {
    QFont font("Times New Roman");
    font.setPointSize(14);
    ASSERT_EQ(QFontInfo(font).family(), QString("Liberation Serif")) << "the serif substitute is missing";
    font.setItalic(true);
    EXPECT_TRUE(QFontInfo(font).italic());
    // 14 points at 600 dpi: a cell of about 117 pixels' em, a little more in height.
    const int th = canvas->TextHeight("X");
    EXPECT_GE(th, 117);
    EXPECT_LE(th, 140);
    // Without a real italic face the phrase would be measured in the regular widths.
    EXPECT_NE(Italic("when I am in the next"), Regular("when I am in the next"));
}

TEST_F(PrintedTextsTest, InstructionLinesAreShortAndClearOfTheAnswerLegend) {
    const auto& lines = InstructionLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_TRUE(lines[0].starts_with(" INSTRUCTIONS:")) << lines[0];
    const int left = X(0.05), legend = X(0.67), right = X(0.95);
    ASSERT_EQ(left, 240);
    ASSERT_EQ(legend, 3216);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        const int row = 12 + static_cast<int>(k);
        SCOPED_TRACE("row " + std::to_string(row) + ": \"" + std::string(line) + "\"");
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line[0], ' ');
        EXPECT_NE(line[1], ' ') << "more than one leading space";
        EXPECT_LE(line.size(), 56u);
        const int end = left + Regular(line);
        // Rows 13 to 19 share their height with the legend box, whose left edge is at X(0.67).
        if (row >= 13 && row <= 19) {
            EXPECT_LT(end, legend) << "ends at x = " << end;
        }
        EXPECT_LT(end, right) << "ends at x = " << end;
    }
}

TEST_F(PrintedTextsTest, ExampleExplanationFitsThePanel) {
    const auto& lines = ExampleExplanationLines();
    ASSERT_EQ(lines.size(), 4u);
    for (std::string_view line : lines) {
        SCOPED_TRACE(std::string(line));
        EXPECT_FALSE(line.empty());
        EXPECT_LE(line.size(), 84u);
        const int end = X(0.05) + Regular(line);
        EXPECT_LT(end, X(0.95)) << "ends at x = " << end;
    }
}

// Each example line starts at X(0.13) and must end before the "Without" column at X(0.55); the
// italic phrase starts after the lead-in by the lead-in's width measured in italic, as the page
// measures it once it has switched the font.
TEST_F(PrintedTextsTest, ExampleItemsEndLeftOfTheAnswerColumns) {
    const int text = X(0.13), column = X(0.55);
    ASSERT_EQ(text, 624);
    ASSERT_EQ(column, 2640);
    struct Case {
        const char* Label;
        const ExampleItem& Item;
        bool HasThirdLine;
    };
    for (const Case& c : {Case{"(a)", ExampleItemA(), true}, Case{"(b)", ExampleItemB(), false}}) {
        SCOPED_TRACE(c.Label);
        const ExampleItem& item = c.Item;
        ASSERT_FALSE(item.FirstLine.empty());
        ASSERT_FALSE(item.LeadIn.empty());
        ASSERT_FALSE(item.ItalicPhrase.empty());
        // The phrase is drawn right after the lead-in: the blank between the words is the lead-in's.
        EXPECT_EQ(item.LeadIn.back(), ' ');
        EXPECT_NE(item.ItalicPhrase.front(), ' ');
        EXPECT_EQ(!item.ItalicRest.empty(), c.HasThirdLine);

        const int first = text + Regular(item.FirstLine);
        EXPECT_LT(first, column) << item.FirstLine << " ends at x = " << first;
        const int second = text + Italic(item.LeadIn) + Italic(item.ItalicPhrase);
        EXPECT_LT(second, column) << item.LeadIn << item.ItalicPhrase << " ends at x = " << second;
        if (!item.ItalicRest.empty()) {
            const int third = text + Italic(item.ItalicRest);
            EXPECT_LT(third, column) << item.ItalicRest << " ends at x = " << third;
        }
    }
}

}  // namespace
