// Checks the item texts against the places that show them: entry labels, patient page, printed pages.
#include "content/item_texts.h"
#include "core/exact_math.h"
#include "core/questionnaire.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string>

namespace {

// Checks that the item texts agree with each other and fit the places that show them.
// ItemContent(k) supplies the texts and ItemTable() the item's zero-based place in each form,
// which picks its number and its expected line count. Widths come from Qt font metrics bound to a
// small image from DeviceAt, so they depend on the fonts installed and on how the requested names
// are substituted. Q passes the length along because a string_view need not end in a NUL.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A paint device at the given resolution, so font metrics come out in its pixels.
QImage DeviceAt(int dpi) {
    // Nothing is painted on the image; only its resolution matters, so 8 by 8 pixels are enough.
    QImage image(8, 8, QImage::Format_RGB32);
    // Qt stores whole dots per metre, hence the rounding: 96 dpi is 3779.5, kept as 3780.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

// Printed lines per form position (0..23), from the item pages' layout, page after page.
constexpr std::array<int, 24> LinesAtFormAPosition = {3, 2, 2, 2, 2, 3, 4, 1, 2, 3, 4, 3,
                                                      2, 3, 3, 2, 2, 2, 2, 2, 2, 2, 3, 2};
// Indexed by the item's place in the form, not by its entry number. The tables add up to 58 lines
// for form A and 56 for form B, so an item's line count can differ between the forms.
constexpr std::array<int, 24> LinesAtFormBPosition = {2, 3, 2, 4, 4, 3, 3, 2, 2, 2, 2, 2,
                                                      2, 1, 3, 2, 2, 2, 2, 3, 2, 2, 2, 2};

// Puts exactly one blank between lines, so a stray blank at a line's end or an empty line in the
// middle shows up as a difference from the wording.
std::string Joined(std::span<const std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        if (!text.empty()) text += ' ';
        text += line;
    }
    return text;
}

TEST(ItemTexts, WordingIsOneLineOfAllowedLengthAndEveryItemDiffers) {
    std::set<std::string_view> seen;
    for (int k = 0; k < ItemCount; ++k) {
        const ItemTexts& t = ItemContent(k);
        SCOPED_TRACE("entry " + std::to_string(k));
        EXPECT_GE(t.Wording.size(), 28u);
        EXPECT_LE(t.Wording.size(), 152u);
        EXPECT_EQ(t.Wording.find_first_of("\r\n\t"), std::string_view::npos);
        EXPECT_NE(t.Wording.front(), ' ');
        EXPECT_NE(t.Wording.back(), ' ');
        // insert reports false in second when an equal text is already in the set.
        EXPECT_TRUE(seen.insert(t.Wording).second) << "same wording as another entry";
        EXPECT_EQ(ItemTable()[static_cast<std::size_t>(k)].Wording, t.Wording)
            << "item table holds another text";
    }
    // Valid entries run from 0 to 23, so these are the nearest bad indexes on both sides.
    EXPECT_THROW(ItemContent(24), std::out_of_range);
    EXPECT_THROW(ItemContent(-1), std::out_of_range);
}

TEST(ItemTexts, ShortFormIsTheOpeningWordsOrTheWholeWording) {
    for (int k = 0; k < ItemCount; ++k) {
        const ItemTexts& t = ItemContent(k);
        SCOPED_TRACE("entry " + std::to_string(k));
        if (t.ShortWording == t.Wording) continue;
        // More than the three dots must remain, so that opening has at least one character when
        // its back() is read below.
        ASSERT_GT(t.ShortWording.size(), 3u);
        ASSERT_TRUE(t.ShortWording.ends_with("...")) << t.ShortWording;
        const std::string_view opening = t.ShortWording.substr(0, t.ShortWording.size() - 3);
        ASSERT_TRUE(t.Wording.starts_with(opening)) << t.ShortWording;
        // Keeps the index below inside the wording; a string_view has no terminator to read at its
        // end.
        ASSERT_LT(opening.size(), t.Wording.size());
        // Cut between words: the wording goes on with a blank or a punctuation mark before the next word.
        const char next = t.Wording[opening.size()];
        EXPECT_TRUE(next == ' ' || next == ',' || next == ';') << "cut inside a word: " << t.ShortWording;
        EXPECT_NE(opening.back(), ' ');
    }
}

// Each short form, after its item number in either form, fits the 285 pixels left of the letter
// buttons in the entry page's 10-point font at 96 dpi.
TEST(ItemTexts, NumberedShortFormFitsLeftOfTheLetterButtons) {
    const QImage device = DeviceAt(96);
    QFont font("MS Sans Serif");
    font.setPointSize(10);
    const QFontMetricsF metrics(font, &device);
    // Stops the test at once when the font is substituted differently, as the widths would then
    // say nothing about the 285 pixels.
    ASSERT_EQ(QFontInfo(font).family(), QString("Liberation Sans")) << "the font mapping is missing";
    for (int k = 0; k < ItemCount; ++k) {
        const ItemDefinition& item = ItemTable()[static_cast<std::size_t>(k)];
        // An item usually has a different number in each form, and a two-digit number makes the
        // label wider, so both are measured.
        for (int number : {item.FormAIndex + 1, item.FormBIndex + 1}) {
            const QString label = QString::number(number) + ". " + Q(ItemContent(k).ShortWording);
            EXPECT_LE(metrics.horizontalAdvance(label), 285.0) << label.toStdString();
        }
    }
}

TEST(ItemTexts, PrintedLinesMatchTheItemPageLayoutAndTheWording) {
    const QImage device = DeviceAt(600);
    QFont font("Times New Roman");
    font.setPointSize(14);
    const QFontMetricsF metrics(font, &device);
    // The text column runs from X(0.10) to X(0.55) of the 4800-pixel printable width.
    const double columnWidth = TruncProduct(4800, 0.55) - TruncProduct(4800, 0.10);
    // The column runs from 480 to 2640, which is 2160 pixels or 3.6 inches at 600 dpi.
    ASSERT_EQ(columnWidth, 2160.0);
    // Counts items whose lines differ between the forms, so that one form's breaks copied to the
    // other would be noticed.
    int differentBreaks = 0;
    for (int k = 0; k < ItemCount; ++k) {
        const ItemDefinition& item = ItemTable()[static_cast<std::size_t>(k)];
        const ItemTexts& t = ItemContent(k);
        SCOPED_TRACE("entry " + std::to_string(k));
        EXPECT_EQ(static_cast<int>(t.PrintedLinesA.size()),
                  LinesAtFormAPosition[static_cast<std::size_t>(item.FormAIndex)]);
        EXPECT_EQ(static_cast<int>(t.PrintedLinesB.size()),
                  LinesAtFormBPosition[static_cast<std::size_t>(item.FormBIndex)]);
        for (auto lines : {t.PrintedLinesA, t.PrintedLinesB}) {
            EXPECT_EQ(Joined(lines), t.Wording) << "printed lines do not spell the wording";
            for (std::string_view line : lines) {
                EXPECT_FALSE(line.empty());
                // The limit counts bytes, so a character outside ASCII counts more than once; the
                // width in pixels is checked separately.
                EXPECT_LE(line.size(), 45u) << line;
                EXPECT_LE(metrics.horizontalAdvance(Q(line)), columnWidth) << line;
            }
        }
        // The form with both end iterators also compares the lengths, and cannot run past the
        // shorter list when the forms use different numbers of lines.
        if (!std::equal(t.PrintedLinesA.begin(), t.PrintedLinesA.end(), t.PrintedLinesB.begin(),
                        t.PrintedLinesB.end()))
            ++differentBreaks;
    }
    // The two forms break most items differently.
    EXPECT_GT(differentBreaks, ItemCount / 2);
}

TEST(ItemTexts, PatientInstructionFillsTwoOrThreeLinesOfItsLabel) {
    const std::string_view text = PatientInstruction();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string_view::npos);
    const QImage device = DeviceAt(96);
    QFont font("System");
    // A size in pixels does not scale with the device's resolution, unlike the point sizes used
    // above.
    font.setPixelSize(13);
    font.setBold(true);
    const QFontMetricsF metrics(font, &device);
    // The width 761 decides where the text wraps; the height 1000 is only ample room, so the
    // result shows the height really needed.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, 761, 1000),
                                               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, Q(text));
    // The line count is derived from the height and rounded, because the height need not be an
    // exact multiple of the line spacing.
    const int lines = qRound(bounds.height() / metrics.lineSpacing());
    EXPECT_GE(lines, 2);
    EXPECT_LE(lines, 3);
    // Three lines therefore fit only when each takes at most about 17.3 pixels.
    EXPECT_LE(bounds.height(), 52.0);
}

}  // namespace
