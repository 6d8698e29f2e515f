// The agenda panel's list-mode size rules, on the fixed text measurer.
#include <gtest/gtest.h>

#include <cmath>

#include "Vantelle/agenda/AgendaPanelLayout.h"
#include "Vantelle/agenda/AgendaTimelineLayout.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/graphics/TextMeasurer.h"

namespace vantelle {
namespace {

using platform::Date;
using platform::Rect;
using platform::Size;

// Checks the agenda panel's height arithmetic against sums written out by hand: rows, day headers
// and gaps, then the clamped panel height, then the room left beside the Dock. Events are placed
// relative to one instant and text is measured with fixed metrics, so the machine's fonts don't
// matter. The content test takes its row heights from rowHeight(), which RowHeights pins down
// separately.
class AgendaPanelLayoutTest : public ::testing::Test {
protected:
    // Stays above now, which reads the clock in its initializer: members are built in declaration
    // order.
    platform::VirtualRuntime runtime;
    platform::FixedTextMeasurer measurer;
    const Date now = Date::now();
    // The installed measurer is shared state, so TearDown takes it out before the member it points
    // to is destroyed.
    void SetUp() override { platform::TextMeasurer::install(&measurer); }
    void TearDown() override { platform::TextMeasurer::install(nullptr); }

    AgendaEvent event(std::string id, double startOffsetHours, std::string title = "Stand-up", std::string location = "") {
        AgendaEvent e;
        e.id = std::move(id);
        e.calendarID = "work";
        e.title = std::move(title);
        e.start = now.addingTimeInterval(startOffsetHours * 3600);
        e.end = e.start.addingTimeInterval(1800);
        e.location = std::move(location);
        return e;
    }
};

TEST_F(AgendaPanelLayoutTest, ContentHeights) {
    const auto cal = AgendaApplication::calendar;
    const auto a = event("a", 0.5), b = event("b", 1, "Design review", "Room 4"), c = event("c", 24.5);
    const double ra = AgendaPanelLayout::rowHeight(a, false), rb = AgendaPanelLayout::rowHeight(b, false),
                 rc = AgendaPanelLayout::rowHeight(c, false);
    EXPECT_EQ(AgendaPanelLayout::contentHeight({}, now, {}, cal), 0);
    // Gaps of 8 lie between items, headers included, so n items add 8 * (n - 1): three items give
    // 16, four give 24.
    EXPECT_DOUBLE_EQ(AgendaPanelLayout::contentHeight({a}, now, {}, cal), 21 + ra + 8);  // one header, one row: two items
    // Two on one day; two a day apart (the second day gets its own header).
    EXPECT_DOUBLE_EQ(AgendaPanelLayout::contentHeight({a, b}, now, {}, cal), 21 + ra + rb + 16);
    EXPECT_DOUBLE_EQ(AgendaPanelLayout::contentHeight({a, c}, now, {}, cal), 42 + ra + rc + 24);
    // Begun yesterday, still running: today's header.
    auto running = event("r", -20);
    running.end = now.addingTimeInterval(3600);
    EXPECT_DOUBLE_EQ(AgendaPanelLayout::contentHeight({running, a}, now, {}, cal),
                     21 + AgendaPanelLayout::rowHeight(running, false) + ra + 16);
    // A calendar foreign to the application puts a badge beside its events' titles.
    AgendaCalendar outlook{.id = "work", .title = "Work", .isMicrosoft = true};
    if (outlook.externalSource(cal)) {
        EXPECT_DOUBLE_EQ(AgendaPanelLayout::contentHeight({a}, now, {outlook}, cal), 21 + AgendaPanelLayout::rowHeight(a, true) + 8);
    }
}

TEST_F(AgendaPanelLayoutTest, RowHeights) {
    const auto font = platform::Font::system(14, platform::FontWeight::semibold);
    const auto m = measurer.metrics(font);
    const double line = std::ceil(m.ascender - m.descender + m.leading);
    // A long title stops at two lines and an empty one still takes one. A badge needs at least 20
    // above the fixed 40, hence the floor of 60. A location of blanks still adds 18.
    EXPECT_DOUBLE_EQ(AgendaPanelLayout::rowHeight(event("a", 1, std::string(200, 'x')), false), 2 * line + 40);
    EXPECT_DOUBLE_EQ(AgendaPanelLayout::rowHeight(event("a", 1, ""), false), line + 40);
    EXPECT_DOUBLE_EQ(AgendaPanelLayout::rowHeight(event("a", 1, "Hi"), true), std::max(20.0, AgendaPanelLayout::rowHeight(event("a", 1, "Hi"), false) - 40) + 40);
    EXPECT_GE(AgendaPanelLayout::rowHeight(event("a", 1, "Hi"), true), 60);
    EXPECT_DOUBLE_EQ(AgendaPanelLayout::rowHeight(event("a", 1, "Hi", "   "), false),
                     AgendaPanelLayout::rowHeight(event("a", 1, "Hi"), false) + 18);
}

TEST_F(AgendaPanelLayoutTest, PanelSizesAndScrolling) {
    struct Case {
        double content, available;
        bool error;
        double height;
    };
    // The wanted height is content + 64, plus 54 with an error, held between 360 and 1080 and then
    // to the available height, but at least 1. So 300 gives 364, or 418 with an error, and 0 in
    // 200 gives 200.
    const Case cases[] = {
        {0, 900, false, 360}, {2000, 1200, false, 1080}, {2000, 700, false, 700}, {2000, 0.5, false, 1},
        {300, 900, true, 418}, {300, 900, false, 364},   {0, 200, false, 200},
    };
    for (const auto& c : cases) {
        const Size s = AgendaPanelLayout::size(c.content, c.available, c.error);
        EXPECT_EQ(s, (Size{400, c.height})) << c.content << " in " << c.available;
    }
    // The viewport loses the same 64 and 54, with one point of slack: 360 - 64 = 296, so 297 still
    // fits and 297.5 scrolls.
    EXPECT_FALSE(AgendaPanelLayout::requiresScrolling(297, 360, false));
    EXPECT_TRUE(AgendaPanelLayout::requiresScrolling(297.5, 360, false));
    EXPECT_TRUE(AgendaPanelLayout::requiresScrolling(243.5, 360, true));
    EXPECT_FALSE(AgendaPanelLayout::requiresScrolling(0.5, 10, true));  // the viewport is never negative
    EXPECT_DOUBLE_EQ(AgendaTimelineLayout::panelHeight(24, false), 1826);
    EXPECT_DOUBLE_EQ(AgendaTimelineLayout::panelHeight(24, true), 1880);
}

TEST_F(AgendaPanelLayoutTest, AvailableHeights) {
    const Rect screen{0, 0, 1440, 900}, visible{0, 60, 1440, 815};
    struct Case {
        const char* name;
        Rect anchor;
        double distance;
        double want;
    };
    // y grows upward and the visible area runs from 60 to 875. The bottom icon ends at 52; 52 + 10
    // = 62 is under 60 + 6 = 66, so the panel starts at 66 and gets 803.
    const Case cases[] = {
        {"bottom Dock", {600, 4, 48, 48}, 10, 875 - 66 - 6},
        {"bottom Dock, a small distance", {600, 4, 48, 48}, 2, 875 - 66 - 6},  // the visible bottom + 6 wins
        {"a tie goes to the bottom", {4, 4, 48, 48}, 10, 875 - 66 - 6},
        {"left Dock", {4, 400, 48, 48}, 10, 815 - 12},
        {"right Dock", {1388, 400, 48, 48}, 10, 815 - 12},
        {"no room above the icon", {600, 4, 48, 48}, 2000, 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AgendaPanelLayout::availableHeight(visible, screen, c.anchor, c.distance), c.want) << c.name;
    EXPECT_DOUBLE_EQ(AgendaPanelLayout::availableHeight({0, 0, 1000, 5}, {0, 0, 1000, 1000}, {4, 400, 48, 48}, 0), 1);
}

}  // namespace
}  // namespace vantelle
