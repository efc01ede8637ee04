// kesto-cli chart, run as the real binary: the graph page's chart of one subject file as a PNG.
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the chart command as a separate process and judges it by its exit code, its output and the
// PNG it leaves. The Chart helper does the successful runs: it builds the arguments, expects a
// silent success and loads the picture, which the tests then measure or compare. Failing runs
// bypass it and go through a table of refused command lines. Since Chart can return a null image,
// a test must check for that before relying on the picture.
class ChartCommandTest : public CliTest {
  protected:
    // Charts the file in one view and reads the PNG back; a null image when the command failed.
    QImage Chart(const char* file, const char* view, std::vector<std::string> extra = {}) const {
        const std::string png = Out(std::string(view) + ".png");
        std::vector<std::string> args = {"chart", Example(file), "--view", view, "-o", png};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessRun run = Cli(args);
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(run.Out, "");
        QImage image;
        EXPECT_TRUE(image.load(QString::fromStdString(png), "PNG")) << png;
        return image;
    }
};

// Pixels not white: a chart, not an empty canvas.
int InkedPixels(const QImage& image) {
    // The mask drops the alpha byte, so opaque white, 0xFFFFFFFF, compares equal to 0xFFFFFF.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
    return n;
}

TEST_F(ChartCommandTest, DefaultIsTheGraphPagesPaintBoxAtScreenResolution) {
    const QImage image = Chart("FormA_UnaidedAided.KSQ", "First");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 676);
    EXPECT_EQ(image.height(), 484);
    // 96 dots per inch, so viewers show it at the size the graph page has.
    EXPECT_EQ(image.dotsPerMeterX(), 3780);
    // 96 dots per inch is 96 / 0.0254 = 3779.5 dots per metre, rounded to 3780 because PNG stores
    // whole numbers.
    EXPECT_EQ(image.dotsPerMeterY(), 3780);
    // The picture has 676 x 484 = 327184 pixels, so this asks for ink on a little over half a
    // percent of them: enough to rule out a blank canvas without fixing the drawing.
    EXPECT_GT(InkedPixels(image), 2000);
}

TEST_F(ChartCommandTest, EachViewDrawsItsOwnChart) {
    const QImage first = Chart("FormA_UnaidedAided.KSQ", "First");
    const QImage second = Chart("FormA_UnaidedAided.KSQ", "Second");
    const QImage change = Chart("FormA_UnaidedAided.KSQ", "Change");
    // Checked before comparing, because a null image also differs from a loaded one and would let
    // the inequalities below pass.
    ASSERT_FALSE(first.isNull() || second.isNull() || change.isNull());
    EXPECT_NE(first, second);
    EXPECT_NE(first, change);
    EXPECT_NE(second, change);
    // The same command twice gives the same picture: the view alone made the difference.
    EXPECT_EQ(Chart("FormA_UnaidedAided.KSQ", "First"), first);
}

TEST_F(ChartCommandTest, SizeOptionSetsThePictureSize) {
    struct Case {
        const char* Size;
        int Width, Height;
    };
    // One size smaller than the default, one exactly twice 676 x 484, and a single pixel as the
    // smallest possible.
    for (const Case& c : {Case{"300x200", 300, 200}, Case{"1352x968", 1352, 968}, Case{"1x1", 1, 1}}) {
        SCOPED_TRACE(c.Size);
        const QImage image = Chart("FormB_AidCompare.KSQ", "Change", {"--size", c.Size});
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), c.Width);
        EXPECT_EQ(image.height(), c.Height);
        // The resolution stays the same whatever the size: the option changes the number of
        // pixels, not their density.
        EXPECT_EQ(image.dotsPerMeterX(), 3780);
    }
}

TEST_F(ChartCommandTest, BadArgumentsAndMissingFilesFailWithAMessageAndNoPicture) {
    const std::string subject = Example("FormA_UnaidedAided.KSQ");
    const std::string missing = (Dir / "absent.KSQ").string();
    const std::string png = Out("x.png");
    const std::string noFolder = Out("no such folder/x.png");
    // Exit code 2 goes with arguments that are wrong in themselves, 1 with well-formed commands
    // whose file cannot be read or written. The last text is the offending value, or the name of
    // the option left out. The view "first" is there because view names are case-sensitive.
    const std::vector<Refusal> cases = {
        {{"chart", subject, "--view", "Third", "-o", png}, 2, "Third"},
        {{"chart", subject, "--view", "first", "-o", png}, 2, "first"},
        {{"chart", subject, "-o", png}, 2, "--view"},
        {{"chart", subject, "--view", "First"}, 2, "-o"},
        {{"chart", subject, "--view", "First", "--norms", "Infant", "-o", png}, 2, "Infant"},
        {{"chart", subject, "--view", "First", "--size", "0x10", "-o", png}, 2, "0x10"},
        {{"chart", subject, "--view", "First", "--size", "640", "-o", png}, 2, "640"},
        {{"chart", subject, "--view", "First", "--size", "10001x10", "-o", png}, 2, "10001x10"},
        {{"chart", subject, "--view", "First", "--size", "64x48x2", "-o", png}, 2, "64x48x2"},
        {{"chart", missing, "--view", "First", "-o", png}, 1, missing},
        {{"chart", subject, "--view", "First", "-o", noFolder}, 1, noFolder},
    };
    for (const Refusal& c : cases) ExpectRefused(c);
}

}  // namespace
