// The response pie keeps every slice in its answer's colour: a table of answer mixes at a table of sizes,
// drawn by kesto-cli chart and by the graph page's widget, each slice's inside against its legend box.
#include "core/exact_math.h"
#include "core/subject_record.h"
#include "files/subject_file.h"
#include "pages/grphdata.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Answers of the first condition, and the mix they make.
const struct {
    const char* Mix;
    const char* Answers;
} Mixes[] = {
    {"9 A, 9 B, 6 C", "AAAAAAAAABBBBBBBBBCCCCCC"},     {"2 A, 20 C, 2 G", "AACCCCCCCCCCCCCCCCCCCCGG"},
    {"one of each, 17 N", "ABCDEFGNNNNNNNNNNNNNNNNN"}, {"3 of each", "AAABBBCCCDDDEEEFFFGGGNNN"},
    {"12 D, 12 F", "DDDDDDDDDDDDFFFFFFFFFFFF"},        {"23 E, 1 B", "EEEEEEEEEEEBEEEEEEEEEEEE"},
};

const struct {
    int Width, Height;
} Sizes[] = {{676, 484}, {703, 503}, {500, 400}, {800, 600}, {1352, 968}, {1000, 700}};

// Slices whose inside differs from their legend box's colour (or is black), as "letter: inside vs legend".
std::vector<std::string> WrongSlices(const QImage& image, const char* answers) {
    const int w = image.width(), h = image.height();
    const int left = TruncProduct(w, 0.62), top = TruncProduct(h, 0.07), side = TruncProduct(w, 0.3);
    const double cx = left + side / 2.0, cy = top + side / 2.0;
    int counts[8] = {};
    for (int i = 0; i < 24; ++i) ++counts[answers[i] == 'N' ? 7 : answers[i] - 'A'];
    std::vector<std::string> wrong;
    int start = 0;
    for (int k = 0; k < 8; ++k) {
        if (counts[k] == 0) continue;
        const int end = start + 15 * counts[k];
        const double middle = (start + end) / 2.0 * M_PI / 180.0;
        start = end;
        // Halfway out, on the slice's middle ray: away from its edges.
        const QRgb inside =
            image.pixel(int(cx + side / 4.0 * std::cos(middle)), int(cy - side / 4.0 * std::sin(middle)));
        const QRgb legend = image.pixel(left - 72, top + 16 * k + 7);
        if ((inside & 0xFFFFFF) != (legend & 0xFFFFFF) || (inside & 0xFFFFFF) == 0)
            wrong.push_back(std::string(1, "ABCDEFGN"[k]) + ": " +
                            QString::number(inside & 0xFFFFFF, 16).toStdString() + " vs " +
                            QString::number(legend & 0xFFFFFF, 16).toStdString());
    }
    return wrong;
}

SubjectRecord SubjectAnswering(const char* answers) {
    ResetSubjectRecord({2024, 5, 9});
    std::memcpy(CurrentSubjectRecord.Responses[0], answers, 24);
    return CurrentSubjectRecord;
}

class PieColoursTest : public CliTest {};

TEST_F(PieColoursTest, TheChartCommandPaintsEverySliceInItsColourAtEverySize) {
    for (const auto& mix : Mixes) {
        const std::string file = Out("subject.KSQ");
        WriteSubjectFile(file, SubjectAnswering(mix.Answers));
        for (const auto& size : Sizes) {
            const std::string sized = std::to_string(size.Width) + "x" + std::to_string(size.Height);
            SCOPED_TRACE(std::string(mix.Mix) + " at " + sized);
            const std::string png = Out("chart.png");
            const ProcessRun run = Cli({"chart", file, "--view", "First", "--size", sized, "-o", png});
            ASSERT_EQ(run.Exit, 0) << run.Err;
            QImage image;
            ASSERT_TRUE(image.load(QString::fromStdString(png), "PNG"));
            EXPECT_EQ(WrongSlices(image, mix.Answers), std::vector<std::string>{});
        }
    }
}

TEST(PieColoursPage, TheGraphPagePaintsEverySliceInItsColourAtEverySize) {
    TfmGraphData page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const auto& mix : Mixes) {
        SubjectAnswering(mix.Answers);
        page.FormShow();
        for (const auto& size : Sizes) {
            SCOPED_TRACE(std::string(mix.Mix) + " at " + std::to_string(size.Width) + "x" +
                         std::to_string(size.Height));
            // The paint box is the page less its 114-pixel button panel.
            page.resize(size.Width + 114, size.Height);
            ASSERT_EQ(page.PaintBox1->size(), QSize(size.Width, size.Height));
            EXPECT_EQ(WrongSlices(page.PaintBox1->grab().toImage(), mix.Answers), std::vector<std::string>{});
        }
    }
}

}  // namespace
