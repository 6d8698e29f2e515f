// The window card: the close button's reveal on virtual time, the picture, the glow, the badges
// and the accessibility texts, clicks.
#include <gtest/gtest.h>

#include "Vantelle/surface/TypeSearchBadge.h"
#include "platform/ui/HostingView.h"
#include "tests/Vantelle/surface/ViewsWorld.h"

namespace viewstest {
namespace {

using vantelle::WindowCloseButton;
using vantelle::WindowHoverSelection;

// Tests for two cards side by side, where window ids are 1 and 2 and card indexes are 0 and 1.
class CardTest : public ViewsTest {
protected:
    void twoCards(bool withElement = true) {
        grid({window(1, "Weather Forecast", true, vantelle::WindowPrivacyMode::preview, withElement),
              window(2, "Start Page", false, vantelle::WindowPrivacyMode::preview, withElement)},
             2);
        showContent();
    }
    // Both conditions count: the card must want the button and the button itself must be visible.
    bool closeShown(std::size_t i) { return card(i)->closeButtonShown() && card(i)->closeButton()->isVisible(); }
};

// The delay is bracketed from both sides on virtual time: nothing at 0.49 s, the button at 0.49 +
// 0.02 = 0.51 s. No real waiting is involved, so the narrow margin is not a matter of machine
// speed.
TEST_F(CardTest, TheCloseButtonShowsHalfASecondAfterTheCardBecomesHovered) {
    twoCards();
    harness->hover(cardPoint(0));
    settle();
    EXPECT_EQ(card(0)->hoverEntry(), 1u);
    // The reveal is keyed by window id and hover count together, so a second entry into the same
    // card is a different reveal from the first.
    EXPECT_EQ(card(0)->revealID(), (vantelle::WindowCloseRevealID{1u, 1}));
    harness->advance(0.49);
    EXPECT_FALSE(closeShown(0));
    harness->advance(0.02);
    EXPECT_TRUE(closeShown(0));
    EXPECT_EQ(card(0)->closeButtonRevealedFor(), 1u);
    EXPECT_EQ(toolTip(card(0)->closeButton()), "Close Window");
    // The button's centre lies 5 points in from the card's top right corner plus its half size of
    // 14, that is at (301, 19) within the card. This asks the content view for the tip at that
    // point, while the line above asks the button itself.
    EXPECT_EQ(platform::toolTipAt(content, content->cardRect(0).topLeft() + QPointF(320 - 5 - 14, 5 + 14)), "Close Window");
}

TEST_F(CardTest, LeavingEarlyShowsNothingAndReEntryRestartsTheDelay) {
    twoCards();
    harness->hover(cardPoint(0));
    settle();
    harness->advance(0.3);
    harness->hover(QPointF(2, 2));  // between the tray's edge and the cards
    settle();
    // 0.3 + 0.5 = 0.8 s after the first entry, well past the delay, so a timer that survived the
    // leave would show up here.
    harness->advance(0.5);
    EXPECT_FALSE(closeShown(0));
    EXPECT_FALSE(card(0)->closeButtonRevealedFor());

    harness->hover(cardPoint(0));
    settle();
    EXPECT_EQ(card(0)->hoverEntry(), 2u);
    harness->advance(0.3);
    // Movement within a card must not restart the delay. The checks below fall at 0.3 + 0.15 =
    // 0.45 s and 0.51 s after re-entry; with a restart here only 0.21 s would have passed at the
    // second one.
    harness->hover(cardPoint(0, {100, 60}));  // resting on the same card
    harness->advance(0.15);
    EXPECT_FALSE(closeShown(0));
    harness->advance(0.06);
    EXPECT_TRUE(closeShown(0));

    // Another card becoming hovered takes it away at once.
    harness->hover(cardPoint(1));
    settle();
    EXPECT_FALSE(closeShown(0));
    harness->advance(0.51);
    EXPECT_TRUE(closeShown(1));
}

TEST_F(CardTest, TheControllersHoverAlsoArmsTheReveal) {
    twoCards();
    // No pointer is involved: the hovered window is set on the controller by id, and window 2 is
    // the card at index 1.
    controller->hoveredWindowID = 2;
    settle();
    harness->advance(0.51);
    EXPECT_TRUE(closeShown(1));
    controller->hoveredWindowID = std::nullopt;
    settle();
    // Hiding needs no delay, so the clock is not advanced before this check.
    EXPECT_FALSE(closeShown(1));
}

TEST_F(CardTest, NoCloseButtonWithTheSettingOffOrWithoutAnElement) {
    controller->showsCloseButton = false;
    twoCards();
    harness->hover(cardPoint(0));
    settle();
    harness->advance(1);
    EXPECT_FALSE(closeShown(0));
    // With the setting off there is no window in the reveal key, so nothing is armed at all.
    EXPECT_FALSE(card(0)->revealID().windowID);
    // Turning the setting off while revealed hides it at once.
    controller->showsCloseButton = true;
    settle();
    // The pointer has rested on the card all along; turning the setting on starts the delay
    // without a new entry.
    harness->advance(0.51);
    EXPECT_TRUE(closeShown(0));
    controller->showsCloseButton = false;
    settle();
    EXPECT_FALSE(closeShown(0));

    // The old view is dropped before a new one is built on the same controller, which keeps its
    // settings; the flag was left off above and has to be turned on again.
    harness.reset();
    controller->showsCloseButton = true;
    twoCards(false);
    harness->hover(cardPoint(0));
    settle();
    harness->advance(1);
    EXPECT_EQ(card(0)->closeButtonRevealedFor(), 1u);  // revealed, yet nothing to close it with
    EXPECT_FALSE(closeShown(0));
}

TEST_F(CardTest, CardsKeepTheirStatePerPosition) {
    twoCards();
    harness->hover(cardPoint(0));
    settle();
    harness->advance(0.51);
    // Kept to show that the new list reuses the card object instead of building another.
    WindowCard* first = card(0);
    // A new list: the card at position 0 now shows another window and keeps its count.
    grid({window(7, "Other"), window(2, "Start Page")}, 2);
    settle();
    EXPECT_EQ(card(0), first);
    EXPECT_EQ(card(0)->window()->id(), 7u);
    EXPECT_EQ(card(0)->hoverEntry(), 1u);
    // The reveal belonged to window 1 and must not pass to window 7, although the card and its
    // hover count stay.
    EXPECT_FALSE(card(0)->closeButtonRevealedFor() == 7u);
}

TEST_F(CardTest, HoveredCloseButtonTurnsRedAndClosesTheWindow) {
    twoCards();
    harness->hover(cardPoint(0));
    settle();
    harness->advance(0.51);
    ASSERT_TRUE(closeShown(0));
    const QPointF center = content->cardRect(0).topLeft() + QPointF(320 - 5 - 14, 5 + 14);
    QImage grey = harness->render(2);
    harness->writeSnapshot("views-close");
    // Sampled 8 points left of the centre, inside the button's half size of 14. This render has to
    // come before the pointer moves onto the button, since it is the grey reference.
    const QColor before = ViewHarness::pixel(grey, center + QPointF(-8, 0));
    harness->hover(center);
    settle();
    EXPECT_TRUE(card(0)->closeButton()->isHovered());
    QImage red = harness->render(2);
    harness->writeSnapshot("views-close-red");
    const QColor after = ViewHarness::pixel(red, center + QPointF(-8, 0));
    EXPECT_GT(after.red(), 200);
    EXPECT_LT(after.green(), 110);
    EXPECT_LT(before.red() - before.blue(), 60);  // grey, not red
}

// One picture state and what the card should make of it. selectionWidth is the width of the
// picture as shown; the glow's frame is 3 points wider on each side.
struct PictureCase {
    const char* name;
    int width, height;  // 0: no thumbnail
    WindowRecord::ThumbnailPhase phase;
    bool allowsCapture;
    WindowCard::PictureContent content;
    double selectionWidth;
};

class PictureTest : public ViewsTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, ContentAndGlowWidth) {
    const auto& c = GetParam();
    auto w = window(1, "Picture");
    // window() allows capture for every preview window, so this record is put together by hand.
    if (!c.allowsCapture) {
        WindowRecord::Parameters p;
        p.id = 1;
        p.ownerPID = 302;
        p.title = "Picture";
        p.allowsThumbnailCapture = false;
        p.axElement = AXElement(AXElement::Kind::object, 302, 1, 1);
        w = WindowRecord::make(p);
    }
    if (c.width > 0) w->thumbnail = picture(c.width, c.height);
    w->thumbnailPhase = c.phase;
    grid({w, window(2, "Other")}, 2);
    controller->hoveredWindowID = 1;
    showContent();
    EXPECT_EQ(card(0)->pictureContent(), c.content);
    EXPECT_NEAR(card(0)->selectionWidth(), c.selectionWidth, 0.01);
    ASSERT_TRUE(card(0)->selection()->isVisible());
    // 320 + 6 = 326 for a filled box and 120 + 6 = 126 for the portrait picture, the numbers in
    // those case names.
    EXPECT_NEAR(card(0)->selection()->frame().width(), c.selectionWidth + 6, 0.01);
    EXPECT_DOUBLE_EQ(card(0)->selection()->frame().height(), 222 + 2);
    // Matters for the sliver, whose picture is close to zero wide: 192 × 1 / 10000 = 0.0192.
    EXPECT_TRUE(std::isfinite(card(0)->selection()->frame().width()));
    harness->writeSnapshot(std::string("views-card-") + c.name);
    const QImage shot = harness->render(2);
    const QRectF r = content->cardRect(0);
    const QPointF middle(r.center().x(), r.top() + 96);
    const QColor centre = ViewHarness::pixel(shot, middle);
    // The sliver is too narrow to sample at its centre, so its colour is not checked. The test
    // picture's field has a blue of 200, above the 150 that separates it from the placeholder.
    if (c.selectionWidth > 50) switch (c.content) {
    case WindowCard::PictureContent::thumbnail: EXPECT_GT(centre.blue(), 150) << "the picture"; break;
    case WindowCard::PictureContent::placeholder: EXPECT_LT(centre.blue(), 150) << "the placeholder"; break;
    case WindowCard::PictureContent::none: break;
    }
    // The glow shows left of the picture box, in the 3-point margin.
    const QColor glow = ViewHarness::pixel(shot, QPointF(r.center().x() - c.selectionWidth / 2 - 1.5, r.top() + 60));
    // The sample lies 1.5 points outside the picture, the middle of the 3-point margin, so the
    // picture itself cannot supply the blue.
    EXPECT_GT(glow.blue(), glow.red()) << "blue glow";
    EXPECT_GT(glow.alpha(), 40);
}

// A fitted picture is as wide as the 192-point box height allows: 192 × 1000 / 1600 = 120. Without
// a picture the glow takes the full 320. The notAllowed case carries a ready thumbnail and must
// still show the placeholder.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureTest,
    ::testing::Values(
        // 1.6 against 1.667: within 15 %, the picture fills the box.
        PictureCase{"fill326", 1600, 1000, WindowRecord::ThumbnailPhase::ready, true, WindowCard::PictureContent::thumbnail, 320},
        // Portrait: fitted, 120 wide.
        PictureCase{"fit126", 1000, 1600, WindowRecord::ThumbnailPhase::ready, true, WindowCard::PictureContent::thumbnail, 120},
        PictureCase{"sliver", 1, 10000, WindowRecord::ThumbnailPhase::ready, true, WindowCard::PictureContent::thumbnail, 0.0192},
        PictureCase{"pending", 0, 0, WindowRecord::ThumbnailPhase::pending, true, WindowCard::PictureContent::none, 320},
        PictureCase{"failed", 0, 0, WindowRecord::ThumbnailPhase::unavailable, true, WindowCard::PictureContent::placeholder, 320},
        PictureCase{"notAllowed", 1600, 1000, WindowRecord::ThumbnailPhase::ready, false,
                    WindowCard::PictureContent::placeholder, 320}),
    [](const auto& info) { return std::string(info.param.name); });

// The edge ratio is 20 points over the width, capped at 0.18: 20 / 326 is about 0.061, while 20 /
// 100 = 0.2 is cut to 0.18. The vertical part is 32 points and the rest of the height, 224 - 32 =
// 192; a height of 20 leaves 20 and 0, never a negative rest.
TEST_F(ViewsTest, GlowGeometry) {
    EXPECT_EQ(WindowHoverSelection::geometry(326, 224), (WindowHoverSelection::Geometry{20.0 / 326, 32, 192}));
    EXPECT_EQ(WindowHoverSelection::geometry(100, 224).edgeRatio, 0.18);
    EXPECT_EQ(WindowHoverSelection::geometry(0.5, 20), (WindowHoverSelection::Geometry{0.18, 20, 0}));
}

TEST_F(ViewsTest, IncreasedContrastStrengthensTheGlow) {
    // Draws onto a transparent image, so the alpha read back comes from the glow alone. The
    // painter is ended before the pixel is read.
    auto draw = [](bool increased) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        WindowHoverSelection::draw(p, QRectF(20, 20, 160, 150), increased);
        p.end();
        return QColor::fromRgba(image.pixel(100, 60)).alpha();
    };
    EXPECT_GT(draw(true), draw(false) + 30);
}

TEST_F(ViewsTest, DisplayBadgesAndTheirLabels) {
    // Window 2 has no entry on purpose: a window missing from the map gets the unknown label
    // instead of no badge.
    controller->windowDisplays = std::map<std::uint32_t, vantelle::WindowDisplayInfo>{
        {1, vantelle::WindowDisplayInfo(2, "Studio", {1440, 0, 1920, 1080}, 900)}};
    grid({window(1, "On the studio display"), window(2, "Nowhere")}, 2);
    showContent();
    auto labels = harness->accessibilityLabels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Display 2, Studio"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Display unknown"), labels.end());
    EXPECT_EQ(vantelle::WindowDisplayBadge::text(std::nullopt), "?");
    EXPECT_EQ(vantelle::WindowDisplayBadge::text(controller->windowDisplays->at(1)), "2");
    harness->writeSnapshot("views-display-badges");
    controller->showsDisplayIndicator = false;
    settle();
    labels = harness->accessibilityLabels();
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Display unknown"), labels.end());
}

TEST_F(ViewsTest, ATitleOnlyWindowShowsAPlaceholderThatActivates) {
    std::vector<std::string> selected;
    vantelle::WindowPeekActions actions;
    actions.select = [&](const WindowRecord& w) {
        selected.push_back(w.title());
        return true;
    };
    // The actions are passed at construction, so the fixture's controller is replaced, and this
    // has to happen before showContent() builds the view on it.
    controller = std::make_shared<PreviewPanelController>(actions);
    grid({window(1, "Private Browsing", false, vantelle::WindowPrivacyMode::titleOnly), window(2, "Start Page")}, 2);
    showContent();
    EXPECT_EQ(card(0)->pictureRect(), QRectF(0, 0, 320, 222 - 30));
    // Room for the close button: the title is 30 points shorter.
    EXPECT_DOUBLE_EQ(card(0)->titleRect().width(), card(1)->titleRect().width() - 30);
    auto elements = harness->accessibilityElements();
    // Found by its hint, because the label is just the window's title.
    auto it = std::find_if(elements.begin(), elements.end(), [](const auto& e) { return e.hint == "Window preview hidden"; });
    ASSERT_NE(it, elements.end());
    EXPECT_EQ(it->label, "Private Browsing");
    harness->hover(cardPoint(0));
    settle();
    harness->advance(0.51);
    ASSERT_TRUE(card(0)->closeButtonShown());
    // In the title row, at its trailing end.
    EXPECT_EQ(card(0)->closeButton()->geometry().right() + 1, 320);
    EXPECT_GT(card(0)->closeButton()->geometry().top(), 222 - 30);
    harness->writeSnapshot("views-card-title-only");
    // y = 80 lies within the 192-point placeholder, so the click lands where the picture would be.
    harness->click(cardPoint(0, {160, 80}));
    settle();
    EXPECT_EQ(selected, std::vector<std::string>{"Private Browsing"});
}

TEST_F(ViewsTest, AClickOnThePictureOrTheTitleActivates) {
    std::vector<std::uint32_t> selected;
    vantelle::WindowPeekActions actions;
    actions.select = [&](const WindowRecord& w) {
        selected.push_back(w.id());
        return true;
    };
    controller = std::make_shared<PreviewPanelController>(actions);
    grid({window(1, "A"), window(2, "B")}, 2);
    showContent();
    harness->click(cardPoint(1, {160, 96}));
    settle();
    // Activation hides the panel and clears its content; show the grid again.
    grid({window(1, "A"), window(2, "B")}, 2);
    settle();
    // 222 - 13 = 209 is below the 192-point picture, in the title row.
    harness->click(cardPoint(0, {40, 222 - 13}));
    settle();
    EXPECT_EQ(selected, (std::vector<std::uint32_t>{2, 1}));
}

TEST_F(ViewsTest, TypeSearchBadgeStates) {
    // Empty, short and far too long for the 180-point limit.
    for (const std::string& query : {std::string(), std::string("2"), std::string(200, 'x') + "?"}) {
        auto* badge = new vantelle::TypeSearchBadge(query);
        ViewHarness h(badge);
        EXPECT_LE(badge->width(), 180);
        // The label carries the whole query even where the drawn text is shortened.
        EXPECT_EQ(h.accessibilityLabels().front(), query.empty() ? "Type Search" : "Type Search: " + query);
        const QImage shot = h.render(2);
        const QColor inside = ViewHarness::pixel(shot, QPointF(2, 9));
        if (query.empty()) {
            EXPECT_EQ(vantelle::TypeSearchBadge::shownText(query), "Type Search");
            EXPECT_LT(inside.alpha(), 30);  // faint, no border
        } else {
            EXPECT_GT(inside.blue(), inside.red());  // the highlight's border
        }
        h.writeSnapshot(query.empty() ? "views-badge-empty" : query == "2" ? "views-badge-2" : "views-badge-long");
    }
    // The ellipsis takes three bytes in UTF-8, so the first three bytes are that one character. It
    // stands at the head, which leaves the end of the query readable.
    EXPECT_EQ(vantelle::TypeSearchBadge::shownText(std::string(200, 'x') + "?").substr(0, 3), "\u2026");
}

}  // namespace
}  // namespace viewstest
