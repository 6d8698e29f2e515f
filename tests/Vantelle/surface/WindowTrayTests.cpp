// The window tray: card heights and the front-window dot per grid position, the header, the error
// line and the empty-result text, the agenda's inputs and the pointer entering and leaving.
#include <gtest/gtest.h>

#include "Vantelle/calendar/CalendarAgendaProvider.h"
#include "Vantelle/core/AppSettings.h"
#include "Vantelle/surface/PreviewAgendaContent.h"
#include "Vantelle/surface/TypeSearchBadge.h"
#include "platform/foundation/UserDefaults.h"
#include <QPainter>
#include "tests/Vantelle/surface/ViewsWorld.h"

namespace viewstest {
namespace {

// rowHeights has one entry per grid row, expected one per card in reading order.
struct HeightCase {
    const char* name;
    int windows;
    int columns;
    std::vector<double> rowHeights;
    std::vector<double> expected;
};

class CardHeightTest : public ViewsTest, public ::testing::WithParamInterface<HeightCase> {};

// Checks the height the card reports and the rectangle the content view gives it, since both have
// to follow the same row.
TEST_P(CardHeightTest, EachCardTakesItsRowsHeight) {
    const auto& c = GetParam();
    WindowRecords list;
    for (int i = 0; i < c.windows; ++i) list.push_back(window(10 + i, "W" + std::to_string(i)));
    grid(list, c.columns, c.rowHeights);
    showContent();
    ASSERT_EQ(content->cards().size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(card(i)->cardHeight(), c.expected[i]) << "card " << i;
        EXPECT_DOUBLE_EQ(content->cardRect(i).height(), c.expected[i]) << "card " << i;
    }
}

// A card's row is its index divided by the columns. With five windows in two columns, card 4 falls
// in row 2, which has no entry in {200, 180}, so it gets 192 + 30 = 222.
INSTANTIATE_TEST_SUITE_P(Rows, CardHeightTest,
                         ::testing::Values(
                             // A row beyond the list of heights falls back to the picture + 30.
                             HeightCase{"fiveInTwoColumns", 5, 2, {200, 180}, {200, 200, 180, 180, 222}},
                             HeightCase{"oneColumn", 3, 1, {210}, {210, 222, 222}},
                             // Zero columns lay out as one: rows, cards and hit test agree.
                             HeightCase{"zeroColumns", 3, 0, {200, 190, 180}, {200, 190, 180}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewsTest, ZeroColumnsStackTheCardsInOneColumn) {
    grid({window(1, "A"), window(2, "B")}, 0, {222, 222});
    showContent();
    EXPECT_EQ(content->cardRect(1).left(), content->cardRect(0).left());
    // The rectangles are QRectF, whose bottom() is the true edge, so no + 1 is needed. With the
    // header the first card covers 40 to 262 and the second starts at 270.
    EXPECT_EQ(content->cardRect(1).top(), content->cardRect(0).bottom() + 8);
    EXPECT_EQ(content->cardAt(cardPoint(1)), 1u);
}

TEST_F(ViewsTest, TheDotNeedsTwoWindowsAndMovesToThePeekedCard) {
    grid({window(1, "Only", true)}, 1);
    showContent();
    // A lone window gets no dot even though it is the front one.
    EXPECT_FALSE(card(0)->showsFrontmostHighlight());
    // The accessibility value needs no second window.
    EXPECT_EQ(card(0)->accessibilityValue(), "Front Window");

    grid({window(1, "First"), window(2, "Second", true)}, 2);
    settle();
    EXPECT_FALSE(card(0)->showsFrontmostHighlight());
    EXPECT_TRUE(card(1)->showsFrontmostHighlight());
    EXPECT_EQ(card(1)->accessibilityValue(), "Front Window");
    harness->writeSnapshot("views-tray-dot");

    // Peeking overrides the real front window: window 2 stays frontmost in its record, yet both
    // the dot and the accessibility value move to window 1.
    controller->peekedWindowID = 1;
    settle();
    EXPECT_TRUE(card(0)->showsFrontmostHighlight());
    EXPECT_FALSE(card(1)->showsFrontmostHighlight());
    EXPECT_EQ(card(0)->accessibilityValue(), "Front Window");
    EXPECT_EQ(card(1)->accessibilityValue(), "");
    // The dot: system green left of the title, 4 points in, centred 15 points above the bottom.
    const QImage shot = harness->render(2);
    const QRectF r = content->cardRect(0);
    // 4 points in plus a radius of 3.5 puts the dot's centre 7.5 points from the card's left edge.
    const QColor dot = ViewHarness::pixel(shot, QPointF(r.left() + 4 + 3.5, r.bottom() - 4 - 11));
    EXPECT_GT(dot.green(), 150);
    EXPECT_LT(dot.red(), 120);
}

TEST_F(ViewsTest, TheEmptyResultKeepsTheQueryExactly) {
    grid({window(1, "A"), window(2, "B")}, 2);
    // Emptied after grid(), which leaves both windows in typeSearchSource. That is the state of a
    // search without matches, and it keeps the search badge on show.
    controller->windows = WindowRecords{};
    controller->typeSearchQuery = "Weather ";
    showContent();
    // The trailing space of the query stays inside the quotes.
    EXPECT_EQ(content->emptyResultText(), "No windows match \u201CWeather \u201D");
    EXPECT_TRUE(content->cards().empty());
    harness->writeSnapshot("views-tray-empty-result");

    // A long query is never shortened here; the badge shortens it at its head.
    const std::string longQuery(300, 'q');
    controller->typeSearchQuery = longQuery + "end";
    settle();
    EXPECT_EQ(content->emptyResultText(), "No windows match \u201C" + longQuery + "end\u201D");
    ASSERT_TRUE(content->typeSearchBadge()->isVisible());
    EXPECT_LE(content->typeSearchBadge()->width(), 180);
    const std::string shown = vantelle::TypeSearchBadge::shownText(longQuery + "end");
    // Three bytes again: the ellipsis in UTF-8. The last three characters show that the end of the
    // query survived the shortening.
    EXPECT_EQ(shown.substr(0, 3), "\u2026");
    EXPECT_EQ(shown.substr(shown.size() - 3), "end");
}

TEST_F(ViewsTest, TheErrorPanelShowsTheLineAndAnEmptyGridArea) {
    // grid() is not used here, so the sizes it would work out are set by hand.
    controller->windowTraySize = Size{430, 125};
    controller->windowGridHeight = 40;
    controller->errorMessage = std::string("Accessibility permission is needed to list windows.");
    controller->title = "Safari";
    showContent();
    ASSERT_TRUE(content->errorLineRect());
    // The list is empty here too, but an error must not be reported as a search without results.
    EXPECT_FALSE(content->emptyResultText());
    EXPECT_TRUE(content->cards().empty());
    // The same top as the cards have under a header: 10 points of margin and 30 of header.
    EXPECT_EQ(content->errorLineRect()->top(), 40);
    harness->writeSnapshot("views-tray-error");
}

// One mix of app name and window count, with the header and grid position it should give.
struct HeaderCase {
    const char* name;
    bool showsName;
    int sourceCount;  // the badge shows for more than one window
    bool header;
    double gridTop;
};

class HeaderTest : public ViewsTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, HeaderVariants) {
    const auto& c = GetParam();
    // Set before grid(), which already adds the header's 30 points to the tray size when there is
    // one.
    controller->showsApplicationName = c.showsName;
    WindowRecords list;
    for (int i = 0; i < c.sourceCount; ++i) list.push_back(window(1 + i, "W"));
    grid(list, 2);
    showContent();
    // Either the name or the badge is enough for a header; it goes away when both are missing.
    EXPECT_EQ(content->headerRect().has_value(), c.header);
    EXPECT_DOUBLE_EQ(content->windowContentRect().top(), c.gridTop);
    EXPECT_DOUBLE_EQ(content->cardRect(0).top(), c.gridTop);
    const bool badge = c.sourceCount > 1;
    EXPECT_EQ(content->typeSearchBadge()->isVisible(), badge);
    if (badge) {
        // At the header's right end, whether or not the title is shown.
        EXPECT_NEAR(content->typeSearchBadge()->geometry().right() + 1, content->headerRect()->right(), 1);
        EXPECT_EQ(accessibilityLabel(content->typeSearchBadge()), "Type Search");
    }
    harness->writeSnapshot(std::string("views-header-") + c.name);
}

// The grid starts at 10 + 30 = 40 with a header and at the bare margin of 10 without one.
INSTANTIATE_TEST_SUITE_P(Variants, HeaderTest,
                         ::testing::Values(HeaderCase{"nameAndBadge", true, 2, true, 40},
                                           HeaderCase{"nameOnly", true, 1, true, 40},
                                           HeaderCase{"badgeOnly", false, 2, true, 40},
                                           HeaderCase{"none", false, 1, false, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewsTest, LeavingTheContentSchedulesOneHideAndEnteringCancelsIt) {
    grid({window(1, "A"), window(2, "B")}, 2);
    showContent();
    harness->hover(cardPoint(0));
    settle();
    // The view writes its hover back to the controller; the rest of the test relies on that.
    ASSERT_EQ(controller->hoveredWindowID.get(), 1u);
    // Moving from card to card is no leave.
    harness->hover(cardPoint(1));
    settle();
    EXPECT_FALSE(bool(controller->hideTask));
    harness->exit();
    settle();
    ASSERT_TRUE(bool(controller->hideTask));
    EXPECT_FALSE(controller->hideTask.isCancelled());
    // A handle to the scheduled task, kept to tell a cancelled task from a replaced one. On
    // re-entry the controller must still hold this very task, now cancelled.
    const auto scheduled = controller->hideTask;
    EXPECT_FALSE(controller->hoveredWindowID.get());
    harness->hover(cardPoint(0));
    settle();
    EXPECT_TRUE(scheduled.sameTask(controller->hideTask));
    EXPECT_TRUE(controller->hideTask.isCancelled());
}

TEST_F(ViewsTest, TheAgendaGetsTheQueryOnlyWhileTypeSearchIsOn) {
    auto defaults = std::make_shared<UserDefaults>();
    vantelle::AppSettings settings(defaults);
    auto provider = std::make_shared<vantelle::CalendarAgendaProvider>(EKAuthorizationStatus::fullAccess);
    controller->contentKind = PreviewPanelController::ContentKind::agenda;
    controller->agendaPanelSize = Size{400, 360};
    controller->typeSearchQuery = "standup";
    // The query is set while type search is off, so the agenda has something to be denied.
    controller->typeSearchEnabled = false;
    showContent();
    // Without a provider and settings: nothing.
    EXPECT_EQ(content->agendaView(), nullptr);

    controller->agendaProvider = provider;
    // A plain pointer to a local of this test; it has to be cleared before the test ends.
    controller->agendaSettings = &settings;
    controller->title = "Calendar";  // any publication re-evaluates the view
    settle();
    ASSERT_NE(content->agendaView(), nullptr);
    // The controller holds "standup" all the while, but the agenda gets no query until the switch
    // is on.
    EXPECT_FALSE(content->agendaView()->inputs().typeSearchQuery);
    EXPECT_EQ(content->agendaView()->width(), 400);
    EXPECT_EQ(content->agendaView()->height(), 360);

    controller->typeSearchEnabled = true;
    settle();
    EXPECT_EQ(content->agendaView()->inputs().typeSearchQuery, "standup");
    auto* standIn = dynamic_cast<vantelle::AgendaStandInView*>(content->agendaView());
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(standIn->badge()->isVisible());
    EXPECT_EQ(standIn->badge()->query(), "standup");
    harness->writeSnapshot("views-agenda-stand-in");
    controller->agendaProvider.reset();
    // The view and controller live on until TearDown(), after the local settings are gone, so the
    // pointer is taken back here.
    controller->agendaSettings = nullptr;
}

TEST_F(ViewsTest, ForeignTitlesStayOnOneLineInTheirCard) {
    // An empty title, one far wider than a card, right-to-left text, and emoji built from several
    // code points with zero-width joiners.
    const std::string titles[] = {"", std::string(400, 'W'), "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u2014 \u05DE\u05E1\u05DE\u05DA",
                                  "\U0001F600\U0001F680\U0001F468\u200D\U0001F469\u200D\U0001F467 Party planning \U0001F389\U0001F389\U0001F389"};
    WindowRecords list;
    std::uint32_t id = 1;
    for (const auto& t : titles) list.push_back(window(id++, t));
    // Passed by copy, so the list can still be read in the loop below.
    grid(list, 2);
    showContent();
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(card(i)->width(), 320) << i;
        platform::TextAttributes a;
        a.font = Font::system(13, FontWeight::medium);
        a.lineLimit = 1;
        // At most one line rather than exactly one, because the empty title need not produce a
        // line.
        EXPECT_LE(layoutLines(list[i]->title(), a, card(i)->titleRect().width()).size(), 1u) << i;
    }
    harness->writeSnapshot("views-tray-foreign-titles");
}

TEST_F(ViewsTest, TheTrayInDarkAndIncreasedContrast) {
    // Replaces the default appearance from SetUp() and comes before the view is built, so the
    // first drawing already uses it.
    SystemAppearance::setOverride(AppearanceSettings{.dark = true, .increasedContrast = true});
    grid({window(1, "Weather Forecast", true), window(2, "Start Page")}, 2);
    controller->hoveredWindowID = 1;
    showContent();
    // Over a dark surface, as the panel's backdrop would give it.
    const QImage shot = harness->render(2);
    QImage over(shot.size(), QImage::Format_ARGB32_Premultiplied);
    // Must match the shot's ratio, or drawImage() would paint it at another scale than the image
    // it lands on.
    over.setDevicePixelRatio(shot.devicePixelRatio());
    over.fill(QColor(38, 38, 42));
    {
        // The inner scope ends the painter before the image is written out.
        QPainter p(&over);
        p.drawImage(0, 0, shot);
    }
    ViewHarness::writeSnapshot(over, "views-tray-dark-contrast");
    // Read from the shot, not from the filled image, which is opaque everywhere and would pass
    // with nothing drawn.
    EXPECT_GT(ViewHarness::pixel(shot, content->cardRect(0).bottomLeft() + QPointF(20, -13)).alpha(), 0);
    // The title in the dark appearance's light label colour.
    EXPECT_EQ(card(1)->titleColor(), systemColor(SystemColor::primaryLabel, {true, true}));
    EXPECT_GT(systemColor(SystemColor::primaryLabel, {true, true}).red(), 0.8);
}

}  // namespace
}  // namespace viewstest
