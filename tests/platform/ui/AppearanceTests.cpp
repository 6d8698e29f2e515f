/*
 * Pins the system appearance to chosen settings and checks how observers and system colours
 * respond. The override is shared by the whole process, so the fixture lifts it after each test.
 * Settings flow from it to the observers and into colour lookup, where a drawing scope takes
 * precedence for as long as it lives; passing an appearance to the lookup names it directly.
 * Colours are compared with one another or by channel, not with fixed palette values.
 */
#include <gtest/gtest.h>

#include "platform/async/VirtualRuntime.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/QtSupport.h"

using namespace platform;

namespace {

class AppearanceTest : public ::testing::Test {
protected:
    // Runs after a failed assertion as well, so one broken test does not leave its settings to the
    // next.
    void TearDown() override { SystemAppearance::setOverride(std::nullopt); }
    VirtualRuntime runtime;
};

TEST_F(AppearanceTest, ObserversHearEachChangeOnce) {
    std::vector<AppearanceSettings> heard;
    auto subscription = SystemAppearance::observe([&](const AppearanceSettings& s) { heard.push_back(s); });
    SystemAppearance::setOverride(AppearanceSettings{true, false, false, false});
    SystemAppearance::setOverride(AppearanceSettings{true, false, false, false});  // no change
    SystemAppearance::setOverride(AppearanceSettings{true, true, true, false});
    // Three overrides, two notifications. The assertion is fatal because the lines below index
    // both entries.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0].dark);
    EXPECT_FALSE(heard[0].increasedContrast);
    EXPECT_TRUE(heard[1].increasedContrast);
    EXPECT_TRUE(heard[1].reduceMotion);
    EXPECT_TRUE(SystemAppearance::current().reduceMotion);
    // Lifting the override can change the settings once more, but a cancelled subscription must
    // not hear of it.
    subscription.cancel();
    SystemAppearance::setOverride(std::nullopt);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(AppearanceTest, ColoursResolveUnderTheCurrentDrawingAppearance) {
    SystemAppearance::setOverride(AppearanceSettings{false});
    // These two serve as references: the later checks ask whether a lookup gives the same colour
    // or another one.
    const Color lightBackground = systemColor(SystemColor::windowBackground);
    const Color lightLabel = systemColor(SystemColor::primaryLabel);
    {
        // performAsCurrentDrawingAppearance: a view drawn in dark resolves dark colours.
        DrawingAppearanceScope dark(Appearance::darkAqua());
        EXPECT_NE(systemColor(SystemColor::windowBackground), lightBackground);
        EXPECT_GT(systemColor(SystemColor::primaryLabel).red(), 0.5);
        {
            // Scopes nest. When this one ends, lookup must return to the dark scope around it and
            // not to the light system setting, which the check after the block confirms.
            DrawingAppearanceScope light(Appearance::light());
            EXPECT_EQ(systemColor(SystemColor::windowBackground), lightBackground);
        }
        EXPECT_NE(systemColor(SystemColor::windowBackground), lightBackground);
    }
    EXPECT_EQ(systemColor(SystemColor::primaryLabel), lightLabel);
    // With no scope alive, the lookup follows the system setting itself.
    SystemAppearance::setOverride(AppearanceSettings{true});
    EXPECT_NE(systemColor(SystemColor::windowBackground), lightBackground);
}

TEST_F(AppearanceTest, LabelHierarchyFadesAndContrastStrengthens) {
    for (Appearance a : {Appearance::light(), Appearance::darkAqua()}) {
        const double primary = systemColor(SystemColor::primaryLabel, a).alpha();
        const double secondary = systemColor(SystemColor::secondaryLabel, a).alpha();
        const double tertiary = systemColor(SystemColor::tertiaryLabel, a).alpha();
        const double quaternary = systemColor(SystemColor::quaternaryLabel, a).alpha();
        EXPECT_GT(primary, secondary);
        EXPECT_GT(secondary, tertiary);
        EXPECT_GT(tertiary, quaternary);
        Appearance high = a;
        high.increasedContrast = true;
        // At least as strong, not strictly stronger: a colour that high contrast leaves alone also
        // passes.
        EXPECT_GE(systemColor(SystemColor::secondaryLabel, high).alpha(), secondary);
        EXPECT_GE(systemColor(SystemColor::separator, high).alpha(), systemColor(SystemColor::separator, a).alpha());
    }
    EXPECT_EQ(windowBackgroundDeviceRGB(Appearance::light()).space(), ColorSpace::deviceRGB);
    const QColor blue = systemQColor(SystemColor::systemBlue);
    EXPECT_GT(blue.blue(), blue.red());
}

}  // namespace
