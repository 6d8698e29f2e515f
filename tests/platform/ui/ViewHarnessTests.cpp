/*
 * Tests ViewHarness by driving CardsView, a small hand-painted widget that records the events it
 * gets. The harness sends pointer, wheel and key input, moves virtual time on with advance() and
 * renders the view to an image. A hover therefore runs from the mouse event through setHovered to
 * a timer on the main queue, and shows in the pixels once enough time has been advanced. Further
 * tests read accessibility labels from nested widgets and write a snapshot to disk.
 */
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "platform/async/MainQueue.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/ViewAccessibility.h"
#include "UiTestSupport.h"

using namespace platform;

namespace {

// A custom-drawn view with two cards; hovering a card highlights it after 0.5 s of virtual time.
class CardsView : public QWidget, public AccessibleElementProvider {
public:
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    CardsView() { setMouseTracking(true); }

    std::vector<std::string> log;
    // Index of the card under the pointer, -1 for none; highlighted uses the same numbering but
    // follows half a second later.
    int hovered = -1;
    int highlighted = -1;
    double scrolled = 0;
    std::string typed;
    // Holds the one pending highlight; setHovered cancels it before it starts another.
    Timer reveal;

    // Card 0 spans x 10 to 110 and card 1 spans 120 to 220, with a gap of 10 between them that
    // belongs to neither.
    static QRectF card(int i) { return QRectF(10 + i * 110, 10, 100, 60); }

    std::vector<AccessibilityElement> accessibilityElements() const override {
        // The frames are in this view's own coordinates, the same rectangles that are painted.
        return {{"Mail — Inbox", "", "Window preview", "button", card(0)}, {"Notes", "", "", "button", card(1)}};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int i = 0; i < 2; ++i)
            fill(p, RoundedShape::roundedRect(card(i), 8), i == highlighted ? Color::sRGB(0.36, 0.53, 1) : Color::white(0.8));
    }
    void enterEvent(QEnterEvent*) override { log.push_back("enter"); }
    void leaveEvent(QEvent*) override {
        log.push_back("leave");
        // Leaving counts as hovering no card, which also cancels a highlight still waiting.
        setHovered(-1);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Stays -1 when the pointer is in the gap or the margin, so moving off a card clears it
        // without leaving the view.
        int at = -1;
        for (int i = 0; i < 2; ++i)
            if (card(i).contains(e->position())) at = i;
        setHovered(at);
    }
    void mousePressEvent(QMouseEvent* e) override {
        log.push_back(std::string(e->button() == Qt::RightButton ? "right" : "left") + "-press");
    }
    void mouseReleaseEvent(QMouseEvent*) override { log.push_back("release"); }
    void mouseDoubleClickEvent(QMouseEvent*) override { log.push_back("double"); }
    void wheelEvent(QWheelEvent* e) override { scrolled += e->pixelDelta().y(); }
    void keyPressEvent(QKeyEvent* e) override {
        // Escape is logged instead of typed, so its control character does not end up in typed.
        if (e->key() == Qt::Key_Escape) log.push_back("escape");
        else typed += e->text().toStdString();
    }

private:
    void setHovered(int i) {
        // Moves within one card stop here; otherwise each small movement would start the half
        // second again.
        if (i == hovered) return;
        hovered = i;
        highlighted = -1;
        // Cancelled before a new wait begins, or the timer of the card just left could still fire
        // and highlight it.
        reveal.invalidate();
        update();
        if (i < 0) return;
        // The index is captured by value, so the callback lights the card this wait was started
        // for.
        reveal = MainQueue::shared().scheduledTimer(seconds(0.5), Duration::zero(), false, [this, i](Timer&) {
            highlighted = i;
            update();
        });
    }
};

class ViewHarnessTest : public ::testing::Test {
protected:
    // As a fixture member it exists before the test makes its view and harness, and outlasts the
    // harness.
    VirtualRuntime runtime;
};

TEST_F(ViewHarnessTest, HoverEnterLeaveAndVirtualTime) {
    auto* view = new CardsView;
    ViewHarness harness(view, {230, 80});
    harness.hover({50, 40});
    EXPECT_EQ(view->log, (std::vector<std::string>{"enter"}));
    EXPECT_EQ(view->hovered, 0);
    harness.advance(0.3);
    EXPECT_EQ(view->highlighted, -1);
    // By the end of the next step 0.6 s have passed since the first hover but 0.3 s since this
    // one. The further 0.2 s completes the wait for card 1.
    harness.hover({160, 40});  // the other card: the wait starts again
    harness.advance(0.3);
    EXPECT_EQ(view->highlighted, -1);
    harness.advance(0.2);
    EXPECT_EQ(view->highlighted, 1);
    const QImage picture = harness.render(2);
    EXPECT_TRUE(uitest::near(ViewHarness::pixel(picture, {160, 40}), QColor::fromRgbF(0.36f, 0.53f, 1), 2));
    EXPECT_TRUE(uitest::near(ViewHarness::pixel(picture, {50, 40}), QColor::fromRgbF(0.8f, 0.8f, 0.8f), 2));
    // The point (5, 5) lies outside both cards, where the view paints nothing.
    EXPECT_EQ(uitest::alphaAt(picture, {5, 5}), 0);
    harness.exit();
    EXPECT_EQ(view->log.back(), "leave");
    EXPECT_EQ(view->hovered, -1);
    // Twice the delay passes with the pointer gone, and no highlight may come back.
    harness.advance(1);
    EXPECT_EQ(view->highlighted, -1);
}

TEST_F(ViewHarnessTest, ClicksScrollsAndKeys) {
    auto* view = new CardsView;
    ViewHarness harness(view, {230, 80});
    harness.click({50, 40});
    harness.rightClick({60, 40});
    harness.doubleClick({70, 40});
    // The view is entered once, as the pointer stays inside it. In a double click, the second
    // press arrives as its own event, so "double" stands where a press would.
    EXPECT_EQ(view->log, (std::vector<std::string>{"enter", "left-press", "release", "right-press", "release", "left-press",
                                                   "release", "double", "release"}));
    // The two wheel steps add up: -12 and -3 make -15.
    harness.scroll({50, 40}, 0, -12);
    harness.scroll({50, 40}, 0, -3);
    EXPECT_EQ(view->scrolled, -15);
    view->setFocusPolicy(Qt::StrongFocus);
    // Qt sends keys to the widget that has the focus, so the view takes it before anything is
    // typed.
    view->setFocus();
    harness.type("Mail");
    harness.key(Qt::Key_Escape);
    EXPECT_EQ(view->typed, "Mail");
    EXPECT_EQ(view->log.back(), "escape");
}

TEST_F(ViewHarnessTest, AccessibilityOfWidgetsAndDrawnElements) {
    auto* root = new QWidget;
    auto* cards = new CardsView;
    cards->setParent(root);
    // Moves the cards 20 points down in the root, so card 0's top edge goes from 10 to 30 there.
    cards->setGeometry(0, 20, 230, 80);
    auto* button = new QWidget(root);
    button->setGeometry(0, 0, 28, 20);
    setAccessibility(button, {.label = "Close Window", .value = std::nullopt, .hint = "Closes the window", .role = "button"});
    auto* hiddenDot = new QWidget(root);
    setAccessibility(hiddenDot, {.label = "Frontmost", .hidden = true});
    auto* slider = new QWidget(root);
    setAccessibility(slider, {.label = "Transparency", .value = "70 %"});
    ViewHarness harness(root, {230, 100});

    // Elements follow the order of the child widgets, with the drawn cards at the place of the
    // widget that paints them. The hidden dot is left out.
    EXPECT_EQ(harness.accessibilityLabels(),
              (std::vector<std::string>{"Mail — Inbox", "Notes", "Close Window", "Transparency"}));
    const auto close = harness.element("Close Window");
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ(close->hint, "Closes the window");
    EXPECT_EQ(close->role, "button");
    const auto mail = harness.element("Mail — Inbox");
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->frame, QRectF(10, 30, 100, 60));  // in the root's coordinates
    EXPECT_EQ(harness.element("Transparency")->value, "70 %");
    EXPECT_FALSE(harness.element("Frontmost").has_value());
}

TEST_F(ViewHarnessTest, SnapshotsLandInTheBuildTree) {
    auto* view = new CardsView;
    ViewHarness harness(view, {230, 80});
    const auto path = harness.writeSnapshot("view-harness-cards");
    // The folder hangs on the current directory, so the place depends on where the tests are
    // started.
    EXPECT_EQ(path.parent_path(), std::filesystem::current_path() / "snapshots");
    QImage back(QString::fromStdString(path.string()));
    // The view of 230 by 80 points is written at scale 2.
    EXPECT_EQ(back.size(), QSize(460, 160));
}

}  // namespace
