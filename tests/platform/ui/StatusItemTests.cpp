/*
 * Exercises the status bar from both sides: StatusBar, where the program makes, fills and removes
 * items, and StatusItemRegistry, through which a reader takes snapshots, clicks an item and
 * chooses from its open menu. Both sides are shared by the whole process, so a change made on one
 * shows on the other. Menu actions append to a vector owned by the test, which proves which choice
 * ran. The last test asks for the pictures from a second thread after the main thread has drawn
 * them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/graphics/QtImage.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/system/OwnWindows.h"
#include "platform/ui/StatusItem.h"
#include "UiTestSupport.h"

using namespace platform;

namespace {

class StatusItemTest : public ::testing::Test {
protected:
    // The tests count the items in the shared bar, so one left behind would break the counts of
    // the test that runs next.
    void TearDown() override { StatusBar::system().removeAll(); }
};

// The actions hold performed by reference, so the caller's vector must stay alive as long as the
// menu can be used.
std::shared_ptr<StatusItem> makeVantelleItem(std::vector<std::string>& performed) {
    auto item = StatusBar::system().statusItem(statusItemVariableLength);
    item->setSymbol("rectangle.on.rectangle.angled");
    item->setAccessibilityDescription("Vantelle");
    auto menu = std::make_shared<Menu>();
    menu->addItem("Settings\u2026", [&] { performed.push_back("settings"); });
    menu->addSeparator();
    menu->addItem("Quit Vantelle", [&] { performed.push_back("quit"); });
    item->setMenu(menu);
    return item;
}

TEST_F(StatusItemTest, TheRegistryShowsTheIconAndMenuForTheMenuBar) {
    std::vector<std::string> performed;
    int changes = 0;
    // Subscribed before the item is made, so that the count takes in the changes its making and
    // filling cause.
    auto subscription = StatusItemRegistry::observe([&] { ++changes; });
    auto item = makeVantelleItem(performed);
    EXPECT_GT(changes, 0);

    // A bar 22 points high at scale 2 gives a picture 44 pixels high; the last argument says
    // whether the bar is dark.
    const auto snapshot = StatusItemRegistry::snapshot(22, 2, false);
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0].identifier, item->identifier());
    EXPECT_EQ(snapshot[0].symbolName, "rectangle.on.rectangle.angled");
    EXPECT_EQ(snapshot[0].accessibilityDescription, "Vantelle");
    ASSERT_EQ(snapshot[0].menu.size(), 3u);
    EXPECT_EQ(snapshot[0].menu[0].title, "Settings\u2026");
    EXPECT_TRUE(snapshot[0].menu[0].keyEquivalent.empty());
    EXPECT_TRUE(snapshot[0].menu[1].isSeparator);
    EXPECT_EQ(snapshot[0].menu[2].title, "Quit Vantelle");
    // The icon is a template: dark on a light menu bar, light on a dark one.
    ASSERT_EQ(snapshot[0].image.height(), 44);
    // The width in points may be fractional and is rounded up to whole pixels: 22.3 points at
    // scale 2 would give 45.
    EXPECT_EQ(snapshot[0].image.width(), int(std::ceil(snapshot[0].width * 2)));
    // Averages the red channel over nearly opaque pixels, leaving out the blended edges; gives -1
    // when no pixel passes the alpha limit.
    auto inkColour = [](const Image& image) {
        const QImage q = toQImage(image);
        int sum = 0, n = 0;
        for (int y = 0; y < q.height(); ++y)
            for (int x = 0; x < q.width(); ++x) {
                const QColor c = QColor::fromRgba(q.pixel(x, y));
                if (c.alpha() > 200) sum += c.red(), ++n;
            }
        return n ? sum / n : -1;
    };
    EXPECT_LT(inkColour(snapshot[0].image), 40);
    EXPECT_GT(inkColour(StatusItemRegistry::snapshot(22, 2, true)[0].image), 215);

    item->setVisible(false);
    // The test still holds the item; hiding it is enough to take it out of the snapshot.
    EXPECT_TRUE(StatusItemRegistry::snapshot(22, 1, false).empty());
}

TEST_F(StatusItemTest, TheDriverClicksTheItemAndChoosesFromItsMenu) {
    std::vector<std::string> performed;
    auto item = makeVantelleItem(performed);
    EXPECT_FALSE(StatusItemRegistry::choose("Quit Vantelle"));  // no menu open
    ASSERT_TRUE(StatusItemRegistry::click(item->identifier()));
    EXPECT_EQ(StatusBar::system().openMenuItem(), item->identifier());
    // A title the menu does not have is refused and leaves the menu open, so the next choice can
    // still succeed.
    EXPECT_FALSE(StatusItemRegistry::choose("Preferences"));
    EXPECT_EQ(StatusBar::system().openMenuItem(), item->identifier());
    EXPECT_TRUE(StatusItemRegistry::choose("Settings\u2026"));
    EXPECT_FALSE(StatusBar::system().openMenuItem().has_value());
    EXPECT_EQ(performed, (std::vector<std::string>{"settings"}));
    // Removing the item takes it out of the menu bar; a click then does nothing.
    StatusBar::system().removeStatusItem(item);
    // The identifier can still be read because the test's own pointer keeps the item alive after
    // its removal.
    EXPECT_FALSE(StatusItemRegistry::click(item->identifier()));
    EXPECT_TRUE(StatusBar::system().items().empty());
}

TEST_F(StatusItemTest, NewItemsGoLeftOfOlderOnes) {
    auto first = StatusBar::system().statusItem();
    auto second = StatusBar::system().statusItem();
    const auto items = StatusBar::system().items();
    ASSERT_EQ(items.size(), 2u);
    // Index 0 is the leftmost place, so the newer item comes first.
    EXPECT_EQ(items[0], second);
    EXPECT_EQ(items[1], first);
    EXPECT_FALSE(StatusItemRegistry::click(first->identifier()));  // no menu
}

}  // namespace

namespace {

TEST_F(StatusItemTest, TheMachinesMenuBarGetsThePicturesAlsoFromOtherThreads) {
    VirtualRuntime runtime;
    std::vector<std::string> performed;
    auto item = makeVantelleItem(performed);
    // Has to run before the thread starts, because the thread is handed what this call drew.
    auto onMain = statusItemPictures(22, 2, false);
    ASSERT_EQ(onMain.size(), 1u);
    EXPECT_EQ(onMain[0].height(), 44);
    std::vector<Image> offMain;
    // Joining at once means offMain is fully written before it is read, so it needs no lock.
    std::thread([&] { offMain = statusItemPictures(22, 2, false); }).join();
    ASSERT_EQ(offMain.size(), 1u) << "the stream thread gets the last pictures drawn on the main thread";
    EXPECT_EQ(offMain[0].width(), onMain[0].width());
}

}  // namespace
