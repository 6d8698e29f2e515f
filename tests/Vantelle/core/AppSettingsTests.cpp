/*
 * Exercises AppSettings against a UserDefaults store: what construction reads, corrects and writes
 * back, what assignment corrects and publishes, and which settings switch one another off. Tests
 * seed the store before building AppSettings, because loading, clamping and migration have their
 * results checked straight after construction. Expectations look at two places, the object's
 * getters and the persistent value under the raw key, so a correction held in memory can be told
 * from one that was saved. The table of load cases shares one test body, while the last test reads
 * its values from a property list on disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "Vantelle/core/AppSettings.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/ProcessInfo.h"
#include "tests/support/CasePrinting.h"

using namespace vantelle;
using platform::PlistValue;
using Strings = std::vector<std::string>;

namespace {

using vantelletest::PrintTo;

class AppSettingsTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the runtime outlives the store, and an
    // AppSettings that is local to a test body is gone before both.
    platform::VirtualRuntime runtime;
    std::shared_ptr<platform::UserDefaults> store = std::make_shared<platform::UserDefaults>();

    // Looks up the persistent value, so a key that has just a registered default gives no value.
    // That is how a test tells a write-back from a default.
    std::optional<PlistValue> stored(const char* key) { return store->persistentValue(key); }
};

// Nothing is seeded here, so the getters show the defaults, and whatever is found in the store
// afterwards was written by the constructor itself.
TEST_F(AppSettingsTest, EmptyStoreLoadsTheDefaultsAndWritesTheNormalisedValues) {
    AppSettings s(store);
    EXPECT_FALSE(s.backgroundImageEnabled.get());
    EXPECT_EQ(s.backgroundImageAlignment.get(), PanelImageAlignment::center);
    EXPECT_DOUBLE_EQ(s.backgroundImageOpacity.get(), 0.35);
    EXPECT_EQ(s.backgroundImageSizingMode.get(), PanelImageSizingMode::shrinkOnly);
    EXPECT_DOUBLE_EQ(s.backgroundImageEdgeSoftening.get(), 0.2);
    EXPECT_EQ(s.minimizedWindowMode.get(), WindowPrivacyMode::preview);
    EXPECT_TRUE(s.showSingleWindow.get());
    EXPECT_DOUBLE_EQ(s.hoverDelay.get(), 0);
    EXPECT_DOUBLE_EQ(s.thumbnailWidth.get(), 240);
    EXPECT_DOUBLE_EQ(s.panelTransparency.get(), 0.7);
    EXPECT_EQ(s.previewsPerRow.get(), 3);
    EXPECT_TRUE(s.liquidGlassEnabled.get());
    EXPECT_FALSE(s.showOtherSpaceWindows.get());
    EXPECT_EQ(s.agendaHours.get(), 24);
    EXPECT_EQ(s.microsoftAgendaCalendarIDs.get(), Strings{"*"});
    EXPECT_EQ(s.outlookAgendaCalendarIDs.get(), Strings{"@microsoft"});
    EXPECT_EQ(s.loginItemState.get(), LoginItemState::off);

    // These keys were absent before construction. Loading saves the normalised values together
    // with the two migration flags, and a later load takes those flags as a sign that the old keys
    // no longer count.
    EXPECT_EQ(stored("backgroundImageEdgeSoftening"), PlistValue(0.2));
    EXPECT_EQ(stored("minimizedWindowMode"), PlistValue("preview"));
    EXPECT_EQ(stored("privateBrowserWindowMode"), PlistValue("preview"));
    EXPECT_EQ(stored("windowSortOrder"), PlistValue("creationAscending"));
    EXPECT_EQ(stored("calendarAgendaCalendarIDs"), PlistValue(Strings{"@nonMicrosoft"}));
    EXPECT_EQ(stored("calendarAgendaDefaultFilterMigrated"), PlistValue(true));
    EXPECT_EQ(stored("splitMediaPreviewSettingsMigrated"), PlistValue(true));
    EXPECT_EQ(stored("musicPreviewsEnabled"), PlistValue(true));
    EXPECT_EQ(stored("spotifyPreviewsEnabled"), PlistValue(true));
    EXPECT_FALSE(stored("hoverDelay")) << "registered values are not written";
}

// One row of the load table: seed the store with before, construct, run check on the object, then
// compare the store with storedAfter. The name becomes part of the generated test name, so it has
// to be unique in the table and made of letters, digits or underscores.
struct LoadCase {
    const char* name;
    PlistValue::Dictionary before;
    std::function<void(const AppSettings&)> check;
    // An empty dictionary means that the row asserts nothing about the store, not that nothing was
    // written.
    PlistValue::Dictionary storedAfter;  // keys that must hold these values afterwards
};

class AppSettingsLoadTest : public AppSettingsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(AppSettingsLoadTest, LoadsAndNormalises) {
    const LoadCase& c = GetParam();
    // Seeding has to come before construction, since the rows test what the constructor makes of
    // existing values.
    for (const auto& [k, v] : c.before) store->set(k, v);
    AppSettings s(store);
    c.check(s);
    for (const auto& [k, v] : c.storedAfter) EXPECT_EQ(stored(k.c_str()), v) << k;
}

// NaN compares false with both bounds of a range, so a clamp made of plain comparisons would let
// it through. Inside this namespace the name also hides the C library function nan.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Rows that are easy to misread: agendaHours 36 lies equally far from 24 and 48 and must give 24;
// the text "48" is not taken as a number and gives the default 24; softening 0.456 is rounded to
// 0.46 and saved that way. A calendar filter of "*" turns into "@nonMicrosoft" while the migration
// flag is absent, but stays "*" once the flag is set, because by then it counts as a choice. One
// number in a filter list makes the whole list fall back to its default.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppSettingsLoadTest,
    ::testing::Values(
        LoadCase{"legacyIncludeMinimizedFalse",
                 {{"includeMinimized", false}},
                 [](const AppSettings& s) { EXPECT_EQ(s.minimizedWindowMode.get(), WindowPrivacyMode::hide); },
                 {{"minimizedWindowMode", "hide"}}},
        LoadCase{"unknownMinimizedModeWithoutLegacy",
                 {{"minimizedWindowMode", "sometimes"}},
                 [](const AppSettings& s) { EXPECT_EQ(s.minimizedWindowMode.get(), WindowPrivacyMode::preview); },
                 {{"minimizedWindowMode", "preview"}}},
        LoadCase{"unknownSortOrderIsRewritten",
                 {{"windowSortOrder", "byColour"}},
                 [](const AppSettings& s) { EXPECT_EQ(s.windowSortOrder.get(), WindowSortOrder::creationAscending); },
                 {{"windowSortOrder", "creationAscending"}}},
        LoadCase{"titleSortOrderIsKept",
                 {{"windowSortOrder", "title"}},
                 [](const AppSettings& s) { EXPECT_EQ(s.windowSortOrder.get(), WindowSortOrder::title); },
                 {{"windowSortOrder", "title"}}},
        LoadCase{"clampedNumbers",
                 {{"hoverDelay", 5}, {"thumbnailWidth", 100}, {"previewsPerRow", 0}, {"dockDistance", 200.0}},
                 [](const AppSettings& s) {
                     // Out-of-range numbers move to the nearest bound: 5 to 2, 100 to 160, 0 to 1
                     // and 200 to 80. The first two are seeded as integers and still have to load
                     // into floating-point settings.
                     EXPECT_DOUBLE_EQ(s.hoverDelay.get(), 2);
                     EXPECT_DOUBLE_EQ(s.thumbnailWidth.get(), 160);
                     EXPECT_EQ(s.previewsPerRow.get(), 1);
                     EXPECT_DOUBLE_EQ(s.dockDistance.get(), 80);
                 },
                 {}},
        LoadCase{"tooManyPreviewsPerRow", {{"previewsPerRow", 25}},
                 [](const AppSettings& s) { EXPECT_EQ(s.previewsPerRow.get(), 10); }, {}},
        LoadCase{"notFiniteNumbers",
                 {{"hoverDelay", nan}, {"thumbnailWidth", nan}, {"panelTransparency", nan}, {"dockDistance", nan}},
                 [](const AppSettings& s) {
                     // NaN has no nearest bound, so the default is expected instead: the width
                     // becomes 240, not the lower limit of 160.
                     EXPECT_DOUBLE_EQ(s.hoverDelay.get(), 0);
                     EXPECT_DOUBLE_EQ(s.thumbnailWidth.get(), 240);
                     EXPECT_DOUBLE_EQ(s.panelTransparency.get(), 0.7);
                     EXPECT_DOUBLE_EQ(s.dockDistance.get(), 0);
                 },
                 {}},
        LoadCase{"dockDistanceAsText", {{"dockDistance", "far"}},
                 [](const AppSettings& s) { EXPECT_DOUBLE_EQ(s.dockDistance.get(), 0); }, {}},
        LoadCase{"agendaHoursSnap", {{"agendaHours", 36}},
                 [](const AppSettings& s) { EXPECT_EQ(s.agendaHours.get(), 24); }, {}},
        LoadCase{"agendaHoursKept", {{"agendaHours", 168}},
                 [](const AppSettings& s) { EXPECT_EQ(s.agendaHours.get(), 168); }, {}},
        LoadCase{"agendaHoursAsText", {{"agendaHours", "48"}},
                 [](const AppSettings& s) { EXPECT_EQ(s.agendaHours.get(), 24); }, {}},
        LoadCase{"opacityClamped", {{"backgroundImageOpacity", 1.7}},
                 [](const AppSettings& s) { EXPECT_DOUBLE_EQ(s.backgroundImageOpacity.get(), 1); }, {}},
        LoadCase{"legacySofteningOff",
                 {{"backgroundImageSoftenEdges", false}},
                 [](const AppSettings& s) { EXPECT_DOUBLE_EQ(s.backgroundImageEdgeSoftening.get(), 0); },
                 {{"backgroundImageEdgeSoftening", 0.0}}},
        LoadCase{"softeningRounded", {{"backgroundImageEdgeSoftening", 0.456}},
                 [](const AppSettings& s) { EXPECT_DOUBLE_EQ(s.backgroundImageEdgeSoftening.get(), 0.46); },
                 {{"backgroundImageEdgeSoftening", 0.46}}},
        LoadCase{"calendarFilterStarBeforeMigration",
                 {{"calendarAgendaCalendarIDs", PlistValue(Strings{"*"})}},
                 [](const AppSettings& s) { EXPECT_EQ(s.calendarAgendaCalendarIDs.get(), Strings{"@nonMicrosoft"}); },
                 {{"calendarAgendaCalendarIDs", PlistValue(Strings{"@nonMicrosoft"})}}},
        LoadCase{"calendarFilterStarAfterMigration",
                 {{"calendarAgendaCalendarIDs", PlistValue(Strings{"*"})}, {"calendarAgendaDefaultFilterMigrated", true}},
                 [](const AppSettings& s) { EXPECT_EQ(s.calendarAgendaCalendarIDs.get(), Strings{"*"}); },
                 {{"calendarAgendaCalendarIDs", PlistValue(Strings{"*"})}}},
        LoadCase{"calendarFilterListKept",
                 {{"calendarAgendaCalendarIDs", PlistValue(Strings{"a", "b"})}},
                 [](const AppSettings& s) { EXPECT_EQ(s.calendarAgendaCalendarIDs.get(), (Strings{"a", "b"})); },
                 {{"calendarAgendaDefaultFilterMigrated", true}}},
        LoadCase{"mediaSplitFromLegacy",
                 {{"mediaPreviewsEnabled", false}},
                 [](const AppSettings& s) {
                     // The old combined switch is carried over to Music and Spotify. Vox does not
                     // inherit it and keeps its default of true.
                     EXPECT_FALSE(s.musicPreviewsEnabled.get());
                     EXPECT_FALSE(s.spotifyPreviewsEnabled.get());
                     EXPECT_TRUE(s.voxPreviewsEnabled.get());
                 },
                 {{"musicPreviewsEnabled", false}, {"spotifyPreviewsEnabled", false}}},
        LoadCase{"legacyMediaIgnoredAfterSplit",
                 {{"mediaPreviewsEnabled", false}, {"splitMediaPreviewSettingsMigrated", true}},
                 [](const AppSettings& s) { EXPECT_TRUE(s.musicPreviewsEnabled.get()); }, {}},
        LoadCase{"glassAndImageBothOn",
                 {{"liquidGlassEnabled", true}, {"backgroundImageEnabled", true}},
                 [](const AppSettings& s) {
                     // When the store holds both switches on, the image wins, and the row also
                     // requires the glass switch to be saved as false.
                     EXPECT_FALSE(s.liquidGlassEnabled.get());
                     EXPECT_TRUE(s.backgroundImageEnabled.get());
                 },
                 {{"liquidGlassEnabled", false}}},
        LoadCase{"imageOnMakesGlassDefaultOff", {{"backgroundImageEnabled", true}},
                 [](const AppSettings& s) { EXPECT_FALSE(s.liquidGlassEnabled.get()); }, {}},
        LoadCase{"agendaSwitchesNotBooleans",
                 {{"calendarAgendaEnabled", "no"}, {"outlookAgendaEnabled", false}},
                 [](const AppSettings& s) {
                     // The text "no" is not a boolean, so the default true applies instead of a
                     // guess at its meaning. A real false is kept.
                     EXPECT_TRUE(s.calendarAgendaEnabled.get());
                     EXPECT_FALSE(s.outlookAgendaEnabled.get());
                 },
                 {}},
        LoadCase{"enumerationTexts",
                 {{"agendaDisplayMode", "timeline"}, {"outlookAgendaSource", "Microsoft"},
                  {"backgroundImageBlendMode", "ignoreLightBackground"}, {"backgroundImageAlignment", "topLeft"}},
                 [](const AppSettings& s) {
                     // Known texts map to their enumerators. "Microsoft" with a capital letter is
                     // not recognised as a source, so that setting ends up as system.
                     EXPECT_EQ(s.agendaDisplayMode.get(), AgendaDisplayMode::timeline);
                     EXPECT_EQ(s.outlookAgendaSource.get(), OutlookAgendaSource::system);
                     EXPECT_EQ(s.backgroundImageBlendMode.get(), PanelImageBlendMode::ignoreLightBackground);
                     EXPECT_EQ(s.backgroundImageAlignment.get(), PanelImageAlignment::topLeft);
                 },
                 {}},
        LoadCase{"filterListWithANumber",
                 {{"outlookAgendaCalendarIDs", PlistValue(PlistValue::Array{PlistValue("x"), PlistValue(3)})}},
                 [](const AppSettings& s) { EXPECT_EQ(s.outlookAgendaCalendarIDs.get(), Strings{"@microsoft"}); }, {}},
        LoadCase{"launchWish", {{"launchAtLoginDesired", true}},
                 [](const AppSettings& s) { EXPECT_EQ(s.loginItemState.get(), LoginItemState::on); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An assignment is corrected after it has been made, so subscribers can briefly see the raw value,
// while the getter and the store end with the corrected one.
TEST_F(AppSettingsTest, AssignmentValidatesStoresAndPublishesTheCorrectedValue) {
    AppSettings s(store);
    std::vector<int> seen;
    // The sink receives the current value on subscribing, which is why the default 3 comes first
    // in the recorded list.
    auto sub = s.previewsPerRow.publisher().sink([&](const int& v) { seen.push_back(v); });
    s.previewsPerRow = 12;
    EXPECT_EQ(s.previewsPerRow.get(), 10);
    EXPECT_EQ(stored("previewsPerRow"), PlistValue(10));
    // The assigned 12 is published first, and the correction to the upper limit is then published
    // as a second change, 10. A subscriber must therefore tolerate a value that is out of range
    // for a moment.
    EXPECT_EQ(seen, (std::vector<int>{3, 12, 10}));

    // Neither value can serve as a distance. NaN takes the default 0, and negative infinity also
    // ends at 0.
    s.dockDistance = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(s.dockDistance.get(), 0);
    s.dockDistance = -std::numeric_limits<double>::infinity();
    EXPECT_DOUBLE_EQ(s.dockDistance.get(), 0);
    s.hoverDelay = 0.5;
    EXPECT_EQ(stored("hoverDelay"), PlistValue(0.5));
    s.windowSortOrder = WindowSortOrder::title;
    EXPECT_EQ(stored("windowSortOrder"), PlistValue("title"));
    // The stored key differs from the member's name. Renaming the key to match would lose the
    // values users have already saved.
    s.bringWindowForwardOnHover = true;
    EXPECT_EQ(stored("fullSizePreviewOnHover"), PlistValue(true));
}

// Compares two kinds of notification: objectWillChange fires even when the assigned value is the
// same, whereas the property's publisher can be filtered for real changes.
TEST_F(AppSettingsTest, EveryAssignmentAnnouncesAndDuplicatesAreFilteredBeforeDroppingTheFirst) {
    AppSettings s(store);
    int willChange = 0;
    std::vector<bool> changes;
    auto a = s.objectWillChange.sink([&] { ++willChange; });
    // The order of the operators matters. The initial true passes removeDuplicates and is then
    // dropped, and the repeated true is filtered as its duplicate, which leaves false. With
    // dropFirst in front, the repeated true would be the first value removeDuplicates sees, and
    // the list would be true, false.
    auto b = s.showCloseButton.publisher().removeDuplicates().dropFirst().sink([&](const bool& v) { changes.push_back(v); });
    s.showCloseButton = true;  // unchanged: announced, but filtered out
    s.showCloseButton = false;
    // Two assignments give two announcements, although just one of them changed the value.
    EXPECT_EQ(willChange, 2);
    EXPECT_EQ(changes, std::vector<bool>{false});
}

// Runs with the major system version as its parameter, because the effect of the glass switch
// depends on it.
class GlassExclusionTest : public AppSettingsTest, public ::testing::WithParamInterface<int> {
protected:
    // The version lives in a process-wide object, so it is set before the test body builds its
    // AppSettings.
    void SetUp() override { platform::ProcessInfo::processInfo().setOperatingSystemVersion({GetParam(), 0, 0}); }
    // Puts version 26 back so that a run with 15 does not leak into later tests. It is a fixed
    // value, not whatever was set before.
    void TearDown() override { platform::ProcessInfo::processInfo().setOperatingSystemVersion({26, 0, 0}); }
};

// Follows the exclusion in both directions: switching the image on turns glass off, and switching
// glass on turns the image off. Both forced changes must reach the store as well.
TEST_P(GlassExclusionTest, ImageAndGlassAreNeverBothOn) {
    bool glassSystem = GetParam() >= 26;
    AppSettings s(store);
    s.panelTransparency = 0.2;
    // Glass has to be on at the start, otherwise the next step would not show that the image
    // switches it off. ASSERT stops the test in that case.
    ASSERT_TRUE(s.liquidGlassEnabled.get());
    s.backgroundImageEnabled = true;
    EXPECT_FALSE(s.liquidGlassEnabled.get());
    EXPECT_EQ(stored("liquidGlassEnabled"), PlistValue(false));
    // On version 26 the forced switch-off also returns the transparency to its default, 0.7. On 15
    // the 0.2 set above survives.
    EXPECT_DOUBLE_EQ(s.panelTransparency.get(), glassSystem ? 0.7 : 0.2);
    EXPECT_EQ(s.usesLiquidGlass(), false);

    // A fresh value shows that the opposite direction leaves the transparency alone on both
    // systems.
    s.panelTransparency = 0.3;
    s.liquidGlassEnabled = true;
    EXPECT_FALSE(s.backgroundImageEnabled.get());
    EXPECT_EQ(stored("backgroundImageEnabled"), PlistValue(false));
    EXPECT_DOUBLE_EQ(s.panelTransparency.get(), 0.3);
    // The switch is on under both versions, but glass is in use just where the system is 26 or
    // later.
    EXPECT_EQ(s.usesLiquidGlass(), glassSystem);
}

// One version on each side of the threshold of 26.
INSTANTIATE_TEST_SUITE_P(Systems, GlassExclusionTest, ::testing::Values(15, 26));

// Outlook's agenda has two calendar lists, one for each source, and the current source decides
// which of them is read and written.
TEST_F(AppSettingsTest, PerApplicationQueries) {
    AppSettings s(store);
    s.outlookAgendaSource = OutlookAgendaSource::microsoft;
    // The source is microsoft at this point, so the write lands in the Microsoft list and the
    // system list keeps its default.
    s.setAgendaCalendarIDs({"m1"}, AgendaApplication::outlook);
    EXPECT_EQ(s.microsoftAgendaCalendarIDs.get(), Strings{"m1"});
    EXPECT_EQ(s.outlookAgendaCalendarIDs.get(), Strings{"@microsoft"});
    EXPECT_EQ(s.agendaCalendarIDs(AgendaApplication::outlook), Strings{"m1"});
    // Changing the source merely selects the other list. Nothing is copied, so "m1" does not
    // appear here.
    s.outlookAgendaSource = OutlookAgendaSource::system;
    EXPECT_EQ(s.agendaCalendarIDs(AgendaApplication::outlook), Strings{"@microsoft"});
    s.setAgendaCalendarIDs({"c1"}, AgendaApplication::calendar);
    EXPECT_EQ(stored("calendarAgendaCalendarIDs"), PlistValue(Strings{"c1"}));

    s.outlookAgendaEnabled = false;
    EXPECT_TRUE(s.agendaEnabled(AgendaApplication::calendar));
    EXPECT_FALSE(s.agendaEnabled(AgendaApplication::outlook));

    s.spotifyPreviewsEnabled = false;
    // Bundle identifiers are compared with case: "com.apple.music" is refused although Music is
    // enabled. A missing identifier is refused too.
    EXPECT_TRUE(s.mediaPreviewEnabled(std::string("com.apple.Music")));
    EXPECT_FALSE(s.mediaPreviewEnabled(std::string("com.apple.music")));
    EXPECT_FALSE(s.mediaPreviewEnabled(std::string("com.spotify.client")));
    EXPECT_TRUE(s.mediaPreviewEnabled(std::string("com.coppertino.Vox")));
    EXPECT_FALSE(s.mediaPreviewEnabled(std::nullopt));
}

TEST(AppSettingsRules, AgendaHoursAndLabels) {
    struct Case {
        int in, snapped;
    };
    // Hours snap to an offered value: 60 goes to 48 and 10 goes to 8. Input beyond the ends, such
    // as -5 or 1000, takes the nearest end, 4 or 168.
    for (auto c : {Case{36, 24}, Case{60, 48}, Case{0, 4}, Case{1000, 168}, Case{10, 8}, Case{-5, 4}})
        EXPECT_EQ(AppSettings::validAgendaHours(c.in), c.snapped) << c.in;
    // Ranges of 24 hours and more are worded in days, with a singular for exactly one: 168 / 24
    // gives "7 days".
    EXPECT_EQ(AppSettings::agendaRangeLabel(4), "4 hours");
    EXPECT_EQ(AppSettings::agendaRangeLabel(24), "1 day");
    EXPECT_EQ(AppSettings::agendaRangeLabel(48), "2 days");
    EXPECT_EQ(AppSettings::agendaRangeLabel(168), "7 days");
}

TEST(AppSettingsRules, TransparencyRule) {
    struct Case {
        double in, out;
    };
    // Finite input is clamped to 0 through 1, so 3 becomes 1. Infinity is not treated as a very
    // large number but takes the default 0.7.
    for (auto c : {Case{-1, 0}, Case{0, 0}, Case{0.4, 0.4}, Case{1, 1}, Case{3, 1},
                   Case{std::numeric_limits<double>::infinity(), 0.7}})
        EXPECT_DOUBLE_EQ(AppSettings::validPanelTransparency(c.in), c.out) << c.in;
}

// The twenty-digit number exceeds even an unsigned 64-bit integer, so the parser meets a value it
// cannot hold. The result must be the upper limit, 10 or 480, rather than a wrapped number or the
// default.
TEST(AppSettingsFromAFile, AnIntegerTooLargeForItsTypeClampsToTheMaximum) {
    platform::VirtualRuntime runtime;
    const auto dir = std::filesystem::path(::testing::TempDir()) / "settings-huge-integers";
    std::filesystem::create_directories(dir);
    const auto file = dir / "com.quenmora.Vantelle.plist";
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before UserDefaults opens it.
    std::ofstream(file) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                           "<key>previewsPerRow</key><integer>99999999999999999999</integer>"
                           "<key>thumbnailWidth</key><integer>99999999999999999999</integer>"
                           "</dict></plist>";
    {
        // The inner scope ends the life of the settings before the directory is removed.
        AppSettings s(std::make_shared<platform::UserDefaults>(file));
        EXPECT_EQ(s.previewsPerRow.get(), 10);
        EXPECT_DOUBLE_EQ(s.thumbnailWidth.get(), 480);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
