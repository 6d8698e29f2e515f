/*
 * Tests text measuring, truncation, line layout and drawing, first with the real system font and
 * last with a measurer that works in round numbers. systemTextMeasurer supplies widths and
 * metrics, layoutLines breaks a text by its TextAttributes, and measureText and drawText have to
 * agree on the size. The real-font tests need Inter installed, since they compare its proportions.
 * Most comparisons of widths therefore use a relation or a tolerance, while FixedTextMeasurer
 * allows exact numbers.
 */
#include <QFontInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/ui/Fonts.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/Text.h"
#include "platform/graphics/TextMeasurer.h"
#include "UiTestSupport.h"
#include "tests/support/CasePrinting.h"

using namespace platform;

namespace {

using vantelletest::PrintTo;

// Takes three bytes in UTF-8, so the tests below cut strings by kEllipsis.size() and not by one
// character.
const std::string kEllipsis = "\u2026";

TEST(SystemFont, InterIsFoundForEveryWeightTheViewsUse) {
    ASSERT_TRUE(systemFontAvailable()) << "fonts-inter must be installed";
    for (FontWeight w : {FontWeight::light, FontWeight::regular, FontWeight::medium, FontWeight::semibold, FontWeight::bold}) {
        // QFontInfo describes the font Qt really picked, so a silent substitute for a missing
        // family or weight is caught here.
        const QFontInfo info(toQFont(Font::system(13, w)));
        EXPECT_EQ(info.family().toStdString(), "Inter");
        EXPECT_EQ(info.weight(), toQtWeight(w));
    }
    const QFontInfo mono(toQFont(Font::system(10).withDesign(FontDesign::monospaced)));
    // Only the fixed pitch is required; the family is printed on failure but left open.
    EXPECT_TRUE(mono.fixedPitch()) << mono.family().toStdString();
}

TEST(SystemFont, HeavierWeightsAreWiderAndSizesScale) {
    const auto& m = systemTextMeasurer();
    EXPECT_LT(m.width("Quit Vantelle", Font::system(13)), m.width("Quit Vantelle", Font::system(13, FontWeight::bold)));
    // Width grows in line with size: 26 points must measure twice 13 points, within half a point.
    EXPECT_NEAR(m.width("Settings", Font::system(26)), 2 * m.width("Settings", Font::system(13)), 0.5);
    EXPECT_EQ(Font::textStyle(TextStyle::headline), Font::system(13, FontWeight::bold));
    EXPECT_EQ(Font::textStyle(TextStyle::caption).size, 10);
}

TEST(TextMeasurer, LineMetricsFollowTheFont) {
    const FontMetrics m = systemTextMeasurer().metrics(Font::system(14, FontWeight::semibold));
    EXPECT_GT(m.ascender, 0);
    // The descender is negative because it lies below the baseline, which is why heights subtract
    // it.
    EXPECT_LT(m.descender, 0);
    EXPECT_GE(m.leading, 0);
    // Inter's ascender and descender are 0.969 and 0.242 of the size.
    EXPECT_NEAR(m.ascender, 14 * 0.969, 0.2);
    EXPECT_NEAR(m.descender, -14 * 0.242, 0.2);
    // The line height is rounded up: at 14 points, 13.57 + 3.39 is 16.95, so with no leading a
    // line is 17 high.
    EXPECT_EQ(m.lineHeight(), std::ceil(m.ascender - m.descender + m.leading));
}

TEST(TextMeasurer, SameTextSameFontSameNumbers) {
    const auto& m = systemTextMeasurer();
    const Font font = Font::system(15, FontWeight::bold);
    const double first = m.width("Safari — Downloads", font);
    // Exact equality is meant here: measuring again must not drift, or a layout could change
    // without its text changing.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.width("Safari — Downloads", font), first);
    // The height from size() is the plain sum, not rounded up as lineHeight() is.
    EXPECT_EQ(m.size("Safari", font).height, m.metrics(font).ascender - m.metrics(font).descender + m.metrics(font).leading);
}

TEST(TextMeasurer, MonospacedDigitsGiveEveryDigitTheSameAdvance) {
    const auto& m = systemTextMeasurer();
    const Font proportional = Font::system(11);
    const Font tabular = Font::monospacedDigitSystem(11);
    // Inter's default figures are proportional: 1 is narrower than 0.
    EXPECT_LT(m.width("1111", proportional), m.width("0000", proportional));
    // Equal to within Qt's 1/64-pixel spacing steps: no visible jitter.
    EXPECT_NEAR(m.width("1111", tabular), m.width("0000", tabular), 0.05);
    // The colon stands at the same place in both, so the digits alone could make a difference; a
    // running clock keeps its width.
    EXPECT_NEAR(m.width("10:41", tabular), m.width("88:88", tabular), 0.05);
    // Letters keep their widths.
    EXPECT_NEAR(m.width("Now", tabular), m.width("Now", proportional), 0.01);
}

// One truncation mode with what must survive it: keepsStart asks for the leading "quar", keepsEnd
// for the trailing ".pdf".
struct TruncationCase {
    const char* name;
    Truncation mode;
    bool keepsStart;
    bool keepsEnd;
};

class TruncationTest : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(TruncationTest, FitsTheWidthAndKeepsTheRightEnd) {
    const auto& m = systemTextMeasurer();
    const Font font = Font::system(11, FontWeight::semibold);
    const std::string text = "quarterly-report-final-version-7.pdf";
    // Half the natural width forces a cut in each of the three modes.
    const double width = m.width(text, font) / 2;
    const std::string out = m.truncated(text, font, width, GetParam().mode);
    // The tiny margin absorbs floating-point rounding in the measured width.
    EXPECT_LE(m.width(out, font), width + 1e-6) << out;
    EXPECT_NE(out.find(kEllipsis), std::string::npos) << out;
    // Searching backwards from position 0 can match there alone, so this asks whether the text
    // starts with "quar".
    EXPECT_EQ(out.rfind("quar", 0) == 0, GetParam().keepsStart) << out;
    // The length is checked first, because size() - 4 would wrap around on a shorter string.
    EXPECT_EQ(out.size() >= 4 && out.compare(out.size() - 4, 4, ".pdf") == 0, GetParam().keepsEnd) << out;
    // A text that fits is left alone.
    EXPECT_EQ(m.truncated("short", font, 200, GetParam().mode), "short");
}

INSTANTIATE_TEST_SUITE_P(Modes, TruncationTest,
                         ::testing::Values(TruncationCase{"head", Truncation::head, false, true},
                                           TruncationCase{"middle", Truncation::middle, true, true},
                                           TruncationCase{"tail", Truncation::tail, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextLayout, LineLimitsCutTheLastLineWithAnEllipsis) {
    TextAttributes a;
    a.font = Font::system(17, FontWeight::semibold);
    const std::string title = "A very long track title that needs more than two lines in the card";
    a.lineLimit = 2;
    const auto two = layoutLines(title, a, 192);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].substr(two[1].size() - kEllipsis.size()), kEllipsis);
    // A limit of 0 means no limit, so the same title now runs past two lines.
    a.lineLimit = 0;
    EXPECT_GT(layoutLines(title, a, 192).size(), 2u);
    a.lineLimit = 1;
    const auto one = layoutLines(title, a, 192);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_LE(systemTextMeasurer().width(one[0], a.font), 192 + 1e-6);
    // Explicit breaks count as lines.
    a.lineLimit = 0;
    // The width of 400 leaves ample room, so the second line comes from the newline and not from
    // wrapping.
    EXPECT_EQ(layoutLines("Meeting\nRoom 4", a, 400).size(), 2u);
}

TEST(TextLayout, HeadTruncationKeepsTheEndOfAQuery) {
    TextAttributes a;
    a.font = Font::system(11, FontWeight::semibold);
    a.lineLimit = 1;
    a.truncation = Truncation::head;
    const auto lines = layoutLines("an extremely long type search query", a, 80);
    ASSERT_EQ(lines.size(), 1u);
    // The ellipsis must be at the very start, and the last five bytes must still be the query's
    // last word.
    EXPECT_EQ(lines[0].rfind(kEllipsis, 0), 0u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 5), "query");
}

TEST(TextLayout, MeasuredSizeMatchesWhatIsDrawn) {
    TextAttributes a;
    a.font = Font::system(13, FontWeight::medium);
    a.color = Color::black();
    a.lineLimit = 2;
    const std::string text = "Project plan — shared with the whole team for review";
    // Measured at the width the text is later drawn in, 150, since another width could wrap it
    // differently.
    const QSizeF size = measureText(text, a, 150);
    QImage picture = makeLayerImage(QSizeF(200, 80), 2);
    QPainter p(&picture);
    // Returns the box the text took up, which may be smaller than the rectangle offered.
    const QRectF used = drawText(p, QRectF(10, 10, 150, 60), text, a);
    p.end();
    EXPECT_NEAR(used.width(), size.width(), 0.01);
    EXPECT_NEAR(used.height(), size.height(), 0.01);
    // The measurer, asked directly with the same limit of two lines, must agree on the height too.
    EXPECT_EQ(systemTextMeasurer().boundingSize(text, a.font, 150, 2).height, size.height());
    // Ink lies inside the measured box, and none below it.
    EXPECT_GT(uitest::coveredPixels(picture, used), 100);
    // The default threshold of 0 counts even the faintest pixel, so descenders cut loose from the
    // box would show.
    EXPECT_EQ(uitest::coveredPixels(picture, QRectF(0, used.bottom() + 1, 200, 80)), 0);
}

TEST(TextLayout, AlignmentPlacesTheLine) {
    TextAttributes a;
    a.font = Font::system(12);
    a.lineLimit = 1;
    QImage picture = makeLayerImage(QSizeF(300, 60), 1);
    QPainter p(&picture);
    a.alignment = TextAlignment::trailing;
    // The returned box tells where the line went: its right edge meets 300 when trailing, its
    // middle meets 150 when centred.
    const QRectF right = drawText(p, QRectF(0, 0, 300, 20), "0:42", a);
    a.alignment = TextAlignment::center;
    const QRectF middle = drawText(p, QRectF(0, 20, 300, 20), "0:42", a);
    p.end();
    EXPECT_NEAR(right.right(), 300, 0.01);
    EXPECT_NEAR(middle.center().x(), 150, 0.01);
}

TEST(FixedTextMeasurer, RoundNumbersForLogicTests) {
    const FixedTextMeasurer m;
    const Font f = Font::system(10);
    // Each character is half the font size wide: four at size 10 make 4 × 5 = 20.
    EXPECT_EQ(m.width("abcd", f), 20);
    EXPECT_EQ(m.width("äöü", f), 15);  // code points, not bytes
    EXPECT_EQ(m.metrics(f).lineHeight(), 10);
    // 10 characters per line at width 50: "aaaa bbbb" fits, "cccc" wraps.
    EXPECT_EQ(m.boundingSize("aaaa bbbb cccc", f, 50).height, 20);
    // The text would need two lines of 10; the limit of one halves the height.
    EXPECT_EQ(m.boundingSize("aaaa bbbb cccc", f, 50, 1).height, 10);
    EXPECT_EQ(m.lineCount("one\ntwo\nthree", f, 500), 3);
    // A width of 25 holds five characters and the ellipsis takes one, so four letters stay: at the
    // start, at the end, or two on either side.
    EXPECT_EQ(m.truncated("abcdefghij", f, 25, Truncation::tail), "abcd" + kEllipsis);
    EXPECT_EQ(m.truncated("abcdefghij", f, 25, Truncation::head), kEllipsis + "ghij");
    EXPECT_EQ(m.truncated("abcdefghij", f, 25, Truncation::middle), "ab" + kEllipsis + "ij");
}

}  // namespace
