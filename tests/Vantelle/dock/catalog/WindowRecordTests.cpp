// Window records as created, the privacy mode and inclusion rules of the query options, display
// matching, the restriction to the Dock's display and the display list.
#include <gtest/gtest.h>

#include "Vantelle/dock/WindowDisplayInfo.h"
#include "Vantelle/dock/WindowQueryOptions.h"
#include "Vantelle/dock/WindowRecord.h"
#include "tests/Vantelle/dock/catalog/CatalogWorld.h"

using namespace vantelle;
using platform::Image;
using platform::Pixel;
using platform::Rect;
using Mode = vantelle::WindowPrivacyMode;
using Phase = vantelle::WindowRecord::ThumbnailPhase;

namespace {

// The creation and thumbnail tests share this image, so a record can be checked for holding these
// very pixels and not merely equal ones.
const Image picture = Image::filled(4, 3, Pixel{10, 20, 30, 255});

// The effective permission is the requested one combined with the mode: it stays true only in
// preview mode. The image then follows the permission, so a title-only record drops a picture it
// was handed even though capture was requested. Only a truly empty title is replaced; a single
// space is kept.
TEST(WindowRecord, Creation) {
    struct Case {
        const char* label;
        std::string title;
        Mode mode;
        bool allows;
        bool withImage;
        std::string expectedTitle;
        bool expectedAllows;
        bool expectedImage;
    };
    const Case cases[] = {
        {"empty title", "", Mode::preview, true, false, "Untitled Window", true, false},
        {"a single space is a title", " ", Mode::preview, true, false, " ", true, false},
        {"title only never captures", "Notes", Mode::titleOnly, true, true, "Notes", false, false},
        {"hidden never captures", "Notes", Mode::hide, true, true, "Notes", false, false},
        {"preview with an image keeps it", "Notes", Mode::preview, true, true, "Notes", true, true},
        {"capture refused drops the image", "Notes", Mode::preview, false, true, "Notes", false, false},
    };
    for (const auto& c : cases) {
        WindowRecord::Parameters p{.id = 7, .title = c.title, .presentationMode = c.mode, .allowsThumbnailCapture = c.allows};
        if (c.withImage) p.thumbnail = picture;
        // The parameters are moved in. They hold a copy of the row's title, so the row can still
        // be compared afterwards.
        const auto record = WindowRecord::make(std::move(p));
        EXPECT_EQ(record->title(), c.expectedTitle) << c.label;
        EXPECT_EQ(record->presentationMode(), c.mode) << c.label;
        EXPECT_EQ(record->allowsThumbnailCapture(), c.expectedAllows) << c.label;
        EXPECT_EQ(record->thumbnail.get().has_value(), c.expectedImage) << c.label;
        // The guard is needed because the thumbnail is an optional and is empty in the other rows.
        if (c.expectedImage) {
            EXPECT_TRUE(record->thumbnail.get()->sharesPixelsWith(picture)) << c.label;
        }
        EXPECT_EQ(record->thumbnailPhase.get(), Phase::unavailable) << c.label << ": an image does not make it ready";
    }
}

// Fields left out of the parameters show their defaults: not frontmost, creation order 0, preview
// mode, capture allowed and not on another Space.
TEST(WindowRecord, DefaultsAndFields) {
    // The element's process is 12 while the record's owner is 412. The record stores both as given
    // and does not reconcile them.
    const auto element = platform::AXElement(platform::AXElement::Kind::object, 12, 99, 1234);
    const auto record = WindowRecord::make({.id = 8731,
                                            .ownerPID = 412,
                                            .ownerName = "Editor",
                                            .title = "Notes",
                                            .frame = {10, 20, 300, 200},
                                            .isOnScreen = true,
                                            .isMinimized = false,
                                            .axElement = element});
    EXPECT_EQ(record->id(), 8731u);
    EXPECT_EQ(record->ownerPID(), 412);
    EXPECT_EQ(record->ownerName(), "Editor");
    EXPECT_EQ(record->frame(), (Rect{10, 20, 300, 200}));
    EXPECT_TRUE(record->isOnScreen());
    EXPECT_FALSE(record->isFrontmost());
    EXPECT_EQ(record->observedCreationOrder(), 0u);
    EXPECT_EQ(record->presentationMode(), Mode::preview);
    EXPECT_TRUE(record->allowsThumbnailCapture());
    EXPECT_FALSE(record->isOnOtherSpace());
    ASSERT_TRUE(record->axElement());
    EXPECT_EQ(*record->axElement(), element);
}

// Both totals are three, for different reasons. The object announces each of the three
// assignments, the image included. The phase publisher delivers its current value on subscription,
// unavailable, and then the two phase changes; the image does not pass through it.
TEST(WindowRecord, ThumbnailChangesAreAnnounced) {
    const auto record = WindowRecord::make({.id = 1, .title = "Notes"});
    int willChange = 0;
    std::vector<Phase> phases;
    auto s1 = record->objectWillChange.sink([&] { ++willChange; });
    auto s2 = record->thumbnailPhase.publisher().sink([&](const Phase& p) { phases.push_back(p); });
    record->thumbnailPhase = Phase::pending;
    record->thumbnail = picture;
    record->thumbnailPhase = Phase::ready;
    EXPECT_EQ(willChange, 3);
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::unavailable, Phase::pending, Phase::ready}));
    EXPECT_TRUE(record->thumbnail.get().has_value());
}

// Synthetic ids count down from the top of the 32-bit range: index 3 gives 0xFFFFFFFF - 3 =
// 0xFFFFFFFC. The recognised range starts at 0xFFFFEFFF, which is index 4096 (0x1000 below the
// top). A larger index would give an id that is no longer recognised as synthetic.
TEST(WindowRecord, SyntheticIDs) {
    EXPECT_EQ(WindowRecord::syntheticID(0), 0xFFFFFFFFu);
    EXPECT_EQ(WindowRecord::syntheticID(3), 0xFFFFFFFCu);
    EXPECT_TRUE(WindowRecord::isSyntheticID(0xFFFFEFFFu));
    EXPECT_FALSE(WindowRecord::isSyntheticID(0xFFFFEFFEu));
    EXPECT_TRUE(WindowRecord::isSyntheticID(WindowRecord::syntheticID(4096)));
}

TEST(WindowQueryOptions, Defaults) {
    const WindowQueryOptions o;
    EXPECT_EQ(o.thumbnailPixelWidth, 1040);
}

// An ordinary window gets preview, even when both configured modes say hide. A minimized one gets
// the minimized mode, or hide when minimized windows are not included; a private one gets the
// private mode. When both apply the stricter wins, in the order preview, title only, hide: title
// only with preview gives title only.
TEST(WindowQueryOptions, PrivacyModes) {
    struct Case {
        // This matters only for minimized windows: a private window on screen keeps its private
        // mode with it off.
        bool includeMinimized;
        Mode minimizedMode;
        Mode privateMode;
        bool minimized;
        bool isPrivate;
        Mode expected;
    };
    const Case cases[] = {
        // A window on screen.
        {true, Mode::hide, Mode::hide, false, false, Mode::preview},
        {false, Mode::preview, Mode::titleOnly, false, true, Mode::titleOnly},
        {false, Mode::preview, Mode::preview, false, true, Mode::preview},
        // Minimized.
        {true, Mode::titleOnly, Mode::preview, true, false, Mode::titleOnly},
        {true, Mode::preview, Mode::preview, true, false, Mode::preview},
        {false, Mode::preview, Mode::preview, true, false, Mode::hide},
        // Minimized and private: the stricter of the two.
        {true, Mode::titleOnly, Mode::preview, true, true, Mode::titleOnly},
        {true, Mode::titleOnly, Mode::hide, true, true, Mode::hide},
        {true, Mode::preview, Mode::titleOnly, true, true, Mode::titleOnly},
        {true, Mode::hide, Mode::titleOnly, true, true, Mode::hide},
        {false, Mode::preview, Mode::preview, true, true, Mode::hide},
        {false, Mode::titleOnly, Mode::titleOnly, true, true, Mode::hide},
    };
    for (const auto& c : cases) {
        WindowQueryOptions o;
        o.includeMinimized = c.includeMinimized;
        o.minimizedMode = c.minimizedMode;
        o.privateBrowserMode = c.privateMode;
        EXPECT_EQ(o.mode(c.minimized, c.isPrivate), c.expected)
            << "includeMinimized " << c.includeMinimized << ", minimized mode " << int(c.minimizedMode) << ", private mode "
            << int(c.privateMode) << ", minimized " << c.minimized << ", private " << c.isPrivate;
    }
}

// The minimized state is decided first: such a window needs the option switched on and a mode
// other than hide, whatever its screen or Space. Any other window is included when on screen, and
// otherwise only if it is on another Space and those are wanted. Checking the screen first would
// let in the last row, a minimized window flagged as on screen while minimized ones are excluded.
TEST(WindowQueryOptions, Inclusion) {
    struct Case {
        bool includeMinimized;
        Mode minimizedMode;
        bool includeOtherSpaces;
        bool onScreen;
        bool minimized;
        bool otherSpace;
        bool expected;
    };
    const Case cases[] = {
        {false, Mode::preview, false, true, false, false, true},
        {false, Mode::preview, true, false, false, false, false},  // neither on screen nor elsewhere
        {false, Mode::preview, true, false, false, true, true},
        {false, Mode::preview, false, false, false, true, false},
        {true, Mode::preview, false, false, true, false, true},
        {true, Mode::titleOnly, false, false, true, false, true},
        {true, Mode::hide, false, false, true, false, false},
        {false, Mode::preview, true, false, true, true, false},
        {true, Mode::preview, false, true, true, false, true},  // a minimized flag wins over on screen
        {false, Mode::preview, false, true, true, false, false},
    };
    for (const auto& c : cases) {
        WindowQueryOptions o;
        o.includeMinimized = c.includeMinimized;
        o.minimizedMode = c.minimizedMode;
        o.includeOtherSpaces = c.includeOtherSpaces;
        EXPECT_EQ(o.includesWindow(c.onScreen, c.minimized, c.otherSpace), c.expected)
            << "includeMinimized " << c.includeMinimized << ", minimized mode " << int(c.minimizedMode)
            << ", includeOtherSpaces " << c.includeOtherSpaces << ", on screen " << c.onScreen << ", minimized "
            << c.minimized << ", other Space " << c.otherSpace;
    }
}

// Two displays side by side, the second also reaching above the first.
std::vector<WindowDisplayInfo> sideBySide() {
    // Frames are passed with y growing upwards, and the last argument is the top edge of the
    // reference screen. The stored frame has y growing downwards.
    return {WindowDisplayInfo(1, "Left", {0, 0, 1000, 800}, 800), WindowDisplayInfo(2, "Right", {1000, 0, 1000, 1000}, 800)};
}

TEST(WindowDisplayInfo, Construction) {
    // The element is copied because the temporary vector is gone after this statement; a reference
    // into it would dangle.
    const WindowDisplayInfo right = sideBySide()[1];
    // The new y is the reference height minus the old top edge: 800 - (0 + 1000) = -200. Width,
    // height and x are unchanged.
    EXPECT_EQ(right.frame, (Rect{1000, -200, 1000, 1000}));
    EXPECT_EQ(right.number, 2);
    EXPECT_EQ(right.name, "Right");
    EXPECT_EQ(right, WindowDisplayInfo(2, "Right", {1000, 0, 1000, 1000}, 800));
    EXPECT_NE(right, WindowDisplayInfo(3, "Right", {1000, 0, 1000, 1000}, 800));
}

// The display sharing the largest area wins. A frame from x = 900 to 1300 has 100 points of width
// on the left display and 300 on the right, so it goes right. From 900 to 1100 it has 100 on each,
// and the earlier display in the list is kept. Frames that are empty, null or infinite match none.
TEST(WindowDisplayInfo, Matching) {
    const auto displays = sideBySide();
    struct Case {
        const char* label;
        Rect frame;
        // Zero can stand for no match because the displays here are numbered 1 and 2.
        int expected;  // 0: none
    };
    const Case cases[] = {
        {"inside the left one", {100, 100, 400, 300}, 1},
        {"mostly on the right one", {900, 100, 400, 300}, 2},
        {"equal overlap: the earlier display", {900, 100, 200, 300}, 1},
        {"only on the part of the right one above the left", {1200, -150, 300, 100}, 2},
        {"touching an edge is no overlap", {-300, 100, 300, 300}, 0},
        {"nowhere", {5000, 5000, 100, 100}, 0},
        {"zero width", {100, 100, 0, 300}, 0},
        {"zero height", {100, 100, 300, 0}, 0},
        {"null", Rect::null(), 0},
        {"infinite", Rect::infinite(), 0},
    };
    for (const auto& c : cases) {
        const auto match = WindowDisplayInfo::matching(c.frame, displays);
        EXPECT_EQ(match ? match->number : 0, c.expected) << c.label;
    }
    EXPECT_FALSE(WindowDisplayInfo::matching({0, 0, 100, 100}, {}));
}

// A record is dropped only when it clearly belongs to a display other than the anchor's. Those
// that match no display stay, since nothing shows they are elsewhere; this is why 3, 4 and 6
// appear in every result.
TEST(WindowQueryOptions, RestrictionToTheDockDisplay) {
    const auto displays = sideBySide();
    auto record = [](std::uint32_t id, Rect frame) { return WindowRecord::make({.id = id, .frame = frame}); };
    const WindowRecords records{
        record(1, {100, 100, 400, 300}),  // left
        record(2, {1100, 100, 400, 300}), // right
        record(3, {100, 100, 0, 300}),    // zero width: no display, stays
        record(4, {5000, 5000, 100, 100}), // overlaps no display: stays
        record(5, {900, 100, 400, 300}),  // mostly right
        record(6, Rect::null()),          // invalid: stays
    };
    auto idsOf = [](const WindowRecords& rs) {
        std::vector<std::uint32_t> out;
        for (auto& r : rs) out.push_back(r->id());
        return out;
    };
    // The anchor reaches y = 808, below the left display's edge at 800, but the 40 points inside
    // are enough to place it there. Record 5 goes, because its larger part is on the right.
    EXPECT_EQ(idsOf(WindowQueryOptions::restrictedToDisplay(records, {400, 760, 48, 48}, displays)),
              (std::vector<std::uint32_t>{1, 3, 4, 6}));
    EXPECT_EQ(idsOf(WindowQueryOptions::restrictedToDisplay(records, {1400, 700, 48, 48}, displays)),
              (std::vector<std::uint32_t>{2, 3, 4, 5, 6}));
    // An anchor on no display keeps everything.
    EXPECT_EQ(idsOf(WindowQueryOptions::restrictedToDisplay(records, {-900, 0, 48, 48}, displays)),
              (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    // A zero anchor lies on the left display's corner but has no area, so it selects no display
    // and filters nothing.
    EXPECT_EQ(idsOf(WindowQueryOptions::restrictedToDisplay(records, Rect::zero(), displays)),
              (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    // The records are the same objects, in the same order.
    const auto kept = WindowQueryOptions::restrictedToDisplay(records, {400, 760, 48, 48}, displays);
    EXPECT_EQ(kept.front().get(), records.front().get());
}

class DisplayListTest : public catalogtest::CatalogTest {};

TEST_F(DisplayListTest, CurrentDisplaysFlipAgainstTheFirstScreen) {
    // The world has to be in place before the displays are read, since the call below is given no
    // screen list.
    useWorld(catalogtest::emptyWorld());
    const auto displays = WindowDisplayInfo::current();
    // Stops the test before the indexing below if the count is wrong.
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].number, 1);
    EXPECT_EQ(displays[0].name, "Built-in Display");
    EXPECT_EQ(displays[0].frame, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(displays[1].number, 2);
    EXPECT_EQ(displays[1].name, "Studio Display");
    // Above the first screen: a negative y origin.
    EXPECT_EQ(displays[1].frame, (Rect{1440, -1080, 1920, 1080}));

    // Without screens there is no first one to take a top edge from, so the result is empty.
    EXPECT_TRUE(WindowDisplayInfo::current({}).empty());
    // A second screen listed first makes its top edge the reference.
    platform::Screen low{.frame = {0, 0, 1000, 500}, .localizedName = "Low"};
    platform::Screen high{.frame = {0, 500, 1000, 700}, .localizedName = "High"};
    // The first screen's top edge is 500 + 700 = 1200. Its own y becomes 1200 - 1200 = 0, and the
    // lower screen's becomes 1200 - 500 = 700. The output keeps the order of the input and is not
    // sorted by position.
    const auto swapped = WindowDisplayInfo::current({high, low});
    EXPECT_EQ(swapped[0].frame, (Rect{0, 0, 1000, 700}));
    EXPECT_EQ(swapped[1].frame, (Rect{0, 700, 1000, 500}));
}

}  // namespace
