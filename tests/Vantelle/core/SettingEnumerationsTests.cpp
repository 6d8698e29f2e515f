/*
 * Checks small pure rules through tables of cases: parsing raw values, choosing the stricter
 * privacy mode, matching bundle identifiers, placing an image in a panel and treating its pixels.
 * The tests call free functions or static members and need no simulated machine. The version test
 * is the exception: it writes to the process-wide ProcessInfo and leaves it at 26.0.0, so a test
 * that depends on the version must set its own.
 */
#include <gtest/gtest.h>

#include "Vantelle/calendar/AgendaApplication.h"
#include "Vantelle/core/SettingEnumerations.h"
#include "Vantelle/surface/PanelArtworkEnumerations.h"
#include "Vantelle/surface/PanelArtworkProcessor.h"
#include "platform/foundation/ProcessInfo.h"

using namespace vantelle;

namespace {

TEST(SettingEnumerations, RawValuesAreExactAndCasesKeepTheirOrder) {
    // Parsing is case-sensitive, and empty text gives no value instead of a default.
    EXPECT_FALSE(fromRawValue<WindowSortOrder>("Title"));
    EXPECT_FALSE(fromRawValue<WindowSortOrder>(""));
    EXPECT_EQ(fromRawValue<WindowPrivacyMode>("titleOnly"), WindowPrivacyMode::titleOnly);
    EXPECT_EQ(fromRawValue<PanelImageSizingMode>("enlargeOnly"), PanelImageSizingMode::enlargeOnly);
    auto orders = allCases<WindowSortOrder>();
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[1], WindowSortOrder::creationDescending);
    EXPECT_EQ(label(OutlookAgendaSource::system), "Apple Calendar");
    EXPECT_EQ(id(AgendaDisplayMode::timeline), "timeline");
    EXPECT_EQ(label(PanelImageAlignment::bottomRight), "Bottom right");
}

TEST(SettingEnumerations, StricterPrivacyMode) {
    using M = WindowPrivacyMode;
    struct Case {
        M a, b, expected;
    };
    // From strictest to loosest the order is hide, titleOnly, preview. The first two rows swap
    // their arguments to show that the order of the arguments does not matter.
    for (auto c : {Case{M::titleOnly, M::preview, M::titleOnly}, Case{M::preview, M::titleOnly, M::titleOnly},
                   Case{M::hide, M::titleOnly, M::hide}, Case{M::preview, M::preview, M::preview}})
        EXPECT_EQ(stricter(c.a, c.b), c.expected);
}

TEST(SettingEnumerations, GlassNeedsMacOS26) {
    auto& info = platform::ProcessInfo::processInfo();
    info.setOperatingSystemVersion({15, 7, 0});
    EXPECT_FALSE(LiquidGlassSupport::isAvailable());
    info.setOperatingSystemVersion({26, 0, 0});
    EXPECT_TRUE(LiquidGlassSupport::isAvailable());
}

TEST(AgendaApplications, MatchByExactBundleIdentifier) {
    EXPECT_EQ(matching(std::string("com.apple.iCal")), AgendaApplication::calendar);
    EXPECT_EQ(matching(std::string("com.microsoft.Outlook")), AgendaApplication::outlook);
    EXPECT_FALSE(matching(std::string("com.apple.ical")));
    EXPECT_FALSE(matching(std::nullopt));
    EXPECT_EQ(title(AgendaApplication::outlook), "Outlook");
}

TEST(PanelArtwork, OriginOfEachAlignment) {
    struct Case {
        PanelImageAlignment alignment;
        double x, y;
    };
    // The y axis points up: an image of 100 × 50 in a panel of 400 × 300 has its top-left origin
    // at y = 300 − 50 = 250, and its centred one at (300 / 2, 250 / 2).
    for (auto c : {Case{PanelImageAlignment::topLeft, 0, 250}, Case{PanelImageAlignment::topRight, 300, 250},
                   Case{PanelImageAlignment::bottomLeft, 0, 0}, Case{PanelImageAlignment::bottomRight, 300, 0},
                   Case{PanelImageAlignment::center, 150, 125}}) {
        auto p = origin(c.alignment, {100, 50}, {400, 300});
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
    // An image larger than the panel is not clamped to zero: (400 − 500) / 2 = −50, so it
    // overhangs equally on both sides.
    auto overhang = origin(PanelImageAlignment::center, {500, 400}, {400, 300});
    EXPECT_EQ(overhang.x, -50);
    EXPECT_EQ(overhang.y, -50);
}

TEST(PanelArtwork, LightBackgroundRemoval) {
    using P = PremultipliedPixel;
    struct Case {
        P in, out;
    };
    // The rows agree with taking the smallest colour channel off all four values: grey 200 at
    // alpha 255 leaves black at alpha 55, while pure red has a smallest channel of 0 and stays as
    // it is.
    for (auto c : {Case{{255, 255, 255, 255}, {0, 0, 0, 0}}, Case{{0, 0, 0, 0}, {0, 0, 0, 0}},
                   Case{{255, 0, 0, 255}, {255, 0, 0, 255}}, Case{{200, 200, 200, 255}, {0, 0, 0, 55}}})
        EXPECT_EQ(pixel(PanelImageBlendMode::ignoreLightBackground, c.in), c.out);
    EXPECT_EQ(pixel(PanelImageBlendMode::normal, P{200, 200, 200, 255}), (P{200, 200, 200, 255}));
    EXPECT_TRUE(usesNativeRaster(PanelImageSizingMode::enlargeOnly));
    EXPECT_FALSE(usesNativeRaster(PanelImageSizingMode::stretch));
}

TEST(PanelArtwork, SofteningRule) {
    struct Case {
        double in, out;
    };
    // Values are rounded to two decimals and held within 0 to 0.9; NaN, which no comparison could
    // clamp, becomes 0.2.
    for (auto c : {Case{0.456, 0.46}, Case{1.5, 0.9}, Case{-1, 0}, Case{0, 0}, Case{0.125, 0.13},
                   Case{std::numeric_limits<double>::quiet_NaN(), 0.2}})
        EXPECT_DOUBLE_EQ(PanelArtworkProcessor::validSoftening(c.in), c.out) << c.in;
}

}  // namespace
