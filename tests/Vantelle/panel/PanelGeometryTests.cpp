// The pure rules of the panel: grid metrics, size fitting, slide and hide geometry, cursor guard.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vantelle/panel/PreviewCursorPolicy.h"
#include "Vantelle/panel/PreviewPanelAnimations.h"
#include "Vantelle/panel/WindowPreviewLayout.h"

namespace vantelle {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

constexpr Size room{1428, 888};

TEST(WindowPreviewLayout, MetricsOfTheUsualCases) {
    struct Case {
        const char* name;
        int items, columns;
        double width;
        bool header;
        Size available;
        int wantColumns, wantRows;
        double wantThumbnail;
        Size wantPanel;
    };
    const Case cases[] = {
        {"one window", 1, 4, 320, true, room, 1, 1, 320, {340, 272}},
        {"zero windows lay out as one", 0, 4, 320, true, room, 1, 1, 320, {340, 272}},
        {"nine windows in four columns", 9, 4, 320, true, room, 4, 3, 320, {1324, 732}},
        {"no header: 20 points", 1, 4, 320, false, room, 1, 1, 320, {340, 242}},
        // Three rows leave 135.6-point thumbnails in 400 points (four columns still need three rows);
        // five columns need two rows of 235.
        {"height adds columns", 9, 3, 300, true, {1428, 400}, 5, 2, (400 - 50 - 8 - 60) / 2 / 0.6, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = WindowPreviewLayout::metrics(c.items, c.columns, c.width, c.header, c.available);
        EXPECT_EQ(m.columns, c.wantColumns);
        EXPECT_EQ(m.rows, c.wantRows);
        EXPECT_DOUBLE_EQ(m.thumbnailWidth, c.wantThumbnail);
        EXPECT_DOUBLE_EQ(m.thumbnailHeight, c.wantThumbnail * 0.6);
        ASSERT_EQ(m.rowHeights.size(), std::size_t(m.rows));
        for (double h : m.rowHeights) EXPECT_DOUBLE_EQ(h, m.thumbnailHeight + 30);
        EXPECT_DOUBLE_EQ(m.gridHeight, (m.rows - 1) * 8 + m.rows * (m.thumbnailHeight + 30));
        if (c.wantPanel.width > 0) {
            EXPECT_DOUBLE_EQ(m.panelSize.width, c.wantPanel.width);
            EXPECT_DOUBLE_EQ(m.panelSize.height, c.wantPanel.height);
        }
    }
}

TEST(WindowPreviewLayout, NineWindowsMatchTheWorkedNumbers) {
    const auto m = WindowPreviewLayout::metrics(9, 4, 320, true, room);
    EXPECT_EQ(m.rowHeights, (std::vector<double>{222, 222, 222}));
    EXPECT_DOUBLE_EQ(m.gridHeight, 682);
}

TEST(WindowPreviewLayout, PreferredWidthsBelowAndAbove160) {
    // A room whose width allows only 90 points per thumbnail in 4 columns, 120 in 3, 190 in 2.
    const Size narrow{20 + 8 + 2 * 190, 2000};
    // Preferred 100: 4 columns give 90 (< 100), so more columns only shrink them: the last
    // candidate is taken. Preferred 400 is accepted at 160 and more.
    auto small = WindowPreviewLayout::metrics(4, 2, 100, true, narrow);
    EXPECT_EQ(small.columns, 2);
    EXPECT_DOUBLE_EQ(small.thumbnailWidth, 100);
    auto large = WindowPreviewLayout::metrics(4, 2, 400, true, narrow);
    EXPECT_EQ(large.columns, 2);
    EXPECT_DOUBLE_EQ(large.thumbnailWidth, 190);
    // With room for only 150 per column in 2 columns, 400 is not accepted; 3 and 4 columns are
    // smaller still, so the last candidate (4 columns) comes back.
    const Size tight{20 + 8 + 2 * 150, 2000};
    auto none = WindowPreviewLayout::metrics(4, 2, 400, true, tight);
    EXPECT_EQ(none.columns, 4);
    EXPECT_DOUBLE_EQ(none.thumbnailWidth, std::max((tight.width - 20 - 24) / 4, 72.0));
}

TEST(WindowPreviewLayout, TwelveColumnsAtMost) {
    // A room in which nothing fits: the search ends at its last candidate.
    for (int items : {13, 200, 5000}) {
        SCOPED_TRACE(items);
        const auto m = WindowPreviewLayout::metrics(items, 4, 320, true, {1428, 300});
        EXPECT_EQ(m.columns, 12);
        EXPECT_EQ(m.rows, (items + 11) / 12);
        EXPECT_GE(m.thumbnailWidth, 72);
        EXPECT_EQ(m.rowHeights.size(), std::size_t(m.rows));
    }
    // A preference above 12 stays the only candidate when there are that many windows.
    EXPECT_EQ(WindowPreviewLayout::metrics(20, 15, 320, true, room).columns, 15);
    EXPECT_EQ(WindowPreviewLayout::metrics(5, 15, 320, true, room).columns, 5);
}

TEST(WindowPreviewLayout, APanelAsTallAsTheRoomFits) {
    // One column of two rows, limited by the height: the panel's height comes out of the same
    // sums as the room and may exceed it in the last bit; it still fits.
    for (double h = 400; h < 900; h += 0.37) {
        const auto m = WindowPreviewLayout::metrics(2, 1, 1e5, true, {1e5, h});
        if ((h - 50 - 8 - 60) / 2 / 0.6 < 160) continue;
        ASSERT_EQ(m.columns, 1) << "room height " << h;
        EXPECT_LE(m.panelSize.height, h + WindowPreviewLayout::heightTolerance);
    }
}

TEST(WindowPreviewLayout, BadRoomsGiveFiniteGrids) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (Size s : {Size{nan, nan}, Size{0, 0}, Size{-50, 1e308}}) {
        const auto m = WindowPreviewLayout::metrics(3, 4, 320, true, s);
        EXPECT_TRUE(std::isfinite(m.thumbnailWidth));
        EXPECT_GE(m.thumbnailWidth, 72);
        EXPECT_TRUE(std::isfinite(m.panelSize.width));
    }
}

TEST(PreviewPanelSizing, FittedSize) {
    struct Case {
        Size requested;
        Rect visible;
        Size want;
    };
    const Case cases[] = {
        {{340, 272}, {0, 0, 1440, 875}, {340, 272}},
        {{2000, 2000}, {0, 0, 1440, 875}, {1428, 863}},
        {{2000, 2000}, {0, 0, 200, 100}, {320, 120}},   // never below 320 × 120 of room
        {{100, 50}, {0, 0, 200, 100}, {100, 50}},       // but never larger than asked
        {{430, 125}, Rect::zero(), {320, 120}},         // no screen at all
    };
    for (const auto& c : cases) {
        const Size got = PreviewPanelSizing::fittedSize(c.requested, c.visible);
        EXPECT_EQ(got, c.want) << c.requested.width << " x " << c.requested.height;
    }
}

TEST(PreviewSlideAnimation, EasedFramesAndTravel) {
    EXPECT_DOUBLE_EQ(PreviewSlideAnimation::eased(0), 0);
    EXPECT_DOUBLE_EQ(PreviewSlideAnimation::eased(0.5), 0.75);
    EXPECT_DOUBLE_EQ(PreviewSlideAnimation::eased(1), 1);
    const Rect a{0, 0, 100, 100}, b{100, 50, 300, 100};
    EXPECT_EQ(PreviewSlideAnimation::frame(a, b, 0.5), (Rect{75, 37.5, 250, 100}));
    EXPECT_EQ(PreviewSlideAnimation::frame(a, b, 7), b);
    EXPECT_EQ(PreviewSlideAnimation::frame(a, b, -1), a);
    // The centres are 200 − 50 … apart; the width change is 200.
    EXPECT_DOUBLE_EQ(PreviewSlideAnimation::travel(a, b), std::max(std::hypot(200.0, 50.0), 200.0));
    EXPECT_DOUBLE_EQ(PreviewSlideAnimation::travel(a, {0, 0, 100, 140}), 40);
}

TEST(PreviewSlideAnimation, WhenToSlide) {
    const Rect from{100, 100, 300, 200};
    const Rect screen{0, 0, 1440, 900};
    struct Case {
        const char* name;
        Rect to;
        bool reduceMotion;
        std::optional<Rect> screen;
        bool want;
    };
    const Case cases[] = {
        {"a move of 40 points", from.offsetBy(40, 0), false, screen, true},
        {"under a point", from.offsetBy(0.9, 0), false, screen, false},
        {"exactly a point", from.offsetBy(1, 0), false, screen, true},
        {"Reduce Motion", from.offsetBy(400, 0), true, screen, false},
        {"from another screen", from.offsetBy(400, 0), false, Rect{2000, 0, 800, 600}, false},
        {"no screen at all", from.offsetBy(400, 0), false, std::nullopt, true},
        {"a frame that is not finite", Rect{std::nan(""), 0, 300, 200}, false, screen, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewSlideAnimation::shouldSlide(from, c.to, c.reduceMotion, c.screen), c.want) << c.name;
}

TEST(PreviewInteractionGeometry, WhatKeepsThePanel) {
    // An icon at the bottom, a panel 20 points above it (the Dock distance), sliding to the right.
    const Rect anchor{600, 4, 48, 48};
    const Rect panel{454, 72, 340, 272};
    const Rect destination{854, 72, 340, 272};
    struct Case {
        const char* name;
        Point pointer;
        std::optional<Rect> slide;
        bool want;
    };
    const Case cases[] = {
        {"on the icon", {624, 28}, std::nullopt, true},
        {"8 points beside the icon", {655.5, 28}, std::nullopt, true},
        {"in the gap above the icon", {624, 62}, std::nullopt, true},
        {"in the panel", {500, 200}, std::nullopt, true},
        {"6 points outside the panel", {450, 200}, std::nullopt, true},
        {"far away", {1200, 600}, std::nullopt, false},
        {"beside the icon under the panel", {460, 20}, std::nullopt, true},  // inside the union's bounds
        {"in the slide's destination", {1100, 200}, destination, true},
        {"beyond the destination", {1250, 200}, destination, false},
        {"the destination without a slide", {1100, 200}, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewInteractionGeometry::keepsPanel(c.pointer, panel, c.slide, anchor), c.want) << c.name;
}

TEST(PreviewCursorPolicy, GuardRules) {
    const Rect panel{100, 100, 300, 200};
    EXPECT_TRUE(PreviewCursorPolicy::shouldRunInteractiveCursorGuard(panel, {97, 150}, true));   // 3 points out
    EXPECT_FALSE(PreviewCursorPolicy::shouldRunInteractiveCursorGuard(panel, {95, 150}, true));  // 5 points out
    EXPECT_FALSE(PreviewCursorPolicy::shouldRunInteractiveCursorGuard(panel, {150, 150}, false));
    EXPECT_FALSE(PreviewCursorPolicy::shouldUseInteractiveCursor(panel, {97, 150}, true));
    EXPECT_TRUE(PreviewCursorPolicy::shouldUseInteractiveCursor(panel, {150, 150}, true));
    EXPECT_TRUE(PreviewCursorPolicy::shouldActivatePanelApplication(panel, {150, 150}, true, false, false));
    EXPECT_FALSE(PreviewCursorPolicy::shouldActivatePanelApplication(panel, {150, 150}, true, true, false));
    EXPECT_FALSE(PreviewCursorPolicy::shouldActivatePanelApplication(panel, {150, 150}, true, false, true));
    EXPECT_FALSE(PreviewCursorPolicy::shouldActivatePanelApplication(panel, {97, 150}, true, false, false));

    using T = platform::EventType;
    for (T t : {T::leftMouseDown, T::leftMouseUp, T::rightMouseDown, T::rightMouseUp, T::mouseMoved, T::leftMouseDragged,
                T::rightMouseDragged, T::mouseEntered, T::scrollWheel, T::otherMouseDown, T::otherMouseUp,
                T::otherMouseDragged})
        EXPECT_TRUE(PreviewCursorPolicy::isPointerEvent(t)) << int(t);
    for (T t : {T::mouseExited, T::keyDown, T::keyUp, T::flagsChanged})
        EXPECT_FALSE(PreviewCursorPolicy::isPointerEvent(t)) << int(t);
}

}  // namespace
}  // namespace vantelle
