// The drawn size of a render and the settings snapshot with its render key.
#include <gtest/gtest.h>

#include <limits>

#include "Vantelle/core/AppSettings.h"
#include "Vantelle/surface/PanelArtworkConfiguration.h"
#include "Vantelle/surface/PanelArtworkLayout.h"
#include "platform/foundation/UserDefaults.h"

using namespace vantelle;
using platform::Size;

namespace {

TEST(PanelArtworkLayout, DisplaySize) {
    using M = PanelImageSizingMode;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // The natural width is pixels over scale, and the fitted width is 0.8 of the panel. For 1000
    // pixels at scale 2 in a panel of 400 that is 500 against 320. Original takes the first,
    // stretch the second, enlargeOnly the larger and shrinkOnly the smaller. The height follows
    // the picture's proportions. A side of zero or less gives an empty size, and a scale that is
    // not positive and finite counts as 1.
    struct Case {
        Size pixels;
        double panelWidth, scale;
        M mode;
        Size expected;
    } cases[] = {
        {{1000, 500}, 400, 2, M::original, {500, 250}},
        {{1000, 500}, 400, 2, M::stretch, {320, 160}},
        {{1000, 500}, 400, 2, M::enlargeOnly, {500, 250}},
        {{1000, 500}, 400, 2, M::shrinkOnly, {320, 160}},
        {{1000, 500}, 1400, 2, M::enlargeOnly, {1120, 560}},
        {{1000, 500}, 1400, 2, M::shrinkOnly, {500, 250}},
        {{1000, 500}, 1400, 0, M::original, {1000, 500}},   // scale 0 counts as 1
        {{1000, 500}, 1400, nan, M::original, {1000, 500}},
        {{1000, 500}, 1400, inf, M::original, {1000, 500}},
        {{1000, 500}, 1400, -2, M::shrinkOnly, {1000, 500}},
        {{1000, 500}, -50, 2, M::stretch, {0, 0}},          // a negative panel counts as 0
        {{1000, 0}, 400, 2, M::original, {0, 0}},
        {{0, 500}, 400, 2, M::stretch, {0, 0}},
        {{-10, 500}, 400, 2, M::stretch, {0, 0}},
    };
    for (const auto& c : cases) {
        const Size s = PanelArtworkLayout::displaySize(c.pixels, c.panelWidth, c.scale, c.mode);
        EXPECT_DOUBLE_EQ(s.width, c.expected.width) << c.pixels.width << "x" << c.pixels.height << " in " << c.panelWidth << " @" << c.scale;
        EXPECT_DOUBLE_EQ(s.height, c.expected.height) << c.pixels.width << "x" << c.pixels.height << " in " << c.panelWidth;
    }
    // Leaves out the mode: 320 rather than the natural 500 shows which one is the default.
    EXPECT_EQ(PanelArtworkLayout::displaySize({1000, 500}, 400, 2), Size(320, 160));  // shrinkOnly by default
}

TEST(PanelArtworkConfiguration, RenderKey) {
    // The key joins width, softening in percent, blend and sizing. Unlike the processor's cache
    // key it keeps the width unrounded: 240.5 stays 240.5, a whole width is written with .0, and a
    // very large one turns to exponent form. Settings that give different renders by width
    // therefore do not look alike here.
    struct Case {
        double width, softening;
        PanelImageBlendMode blend;
        PanelImageSizingMode sizing;
        const char* key;
    } cases[] = {
        {240, 0.2, PanelImageBlendMode::normal, PanelImageSizingMode::shrinkOnly, "240.0-20-normal-shrinkOnly"},
        {240.5, 0.9, PanelImageBlendMode::ignoreLightBackground, PanelImageSizingMode::original, "240.5-90-ignoreLightBackground-original"},
        {0.1, 0, PanelImageBlendMode::normal, PanelImageSizingMode::stretch, "0.1-0-normal-stretch"},
        {333.33, 0.35, PanelImageBlendMode::normal, PanelImageSizingMode::enlargeOnly, "333.33-35-normal-enlargeOnly"},
        {1e16, 0.2, PanelImageBlendMode::normal, PanelImageSizingMode::shrinkOnly, "1e+16-20-normal-shrinkOnly"},
    };
    for (const auto& c : cases) {
        // Starts from the defaults and sets the four fields that make up the key. The others need
        // no value, since the key does not depend on them.
        PanelArtworkConfiguration cfg;
        cfg.thumbnailWidth = c.width;
        cfg.edgeSoftening = c.softening;
        cfg.blendMode = c.blend;
        cfg.sizingMode = c.sizing;
        EXPECT_EQ(cfg.renderKey(), c.key);
    }
}

TEST(PanelArtworkConfiguration, FromSettingsEqualityAndKey) {
    AppSettings settings(std::make_shared<platform::UserDefaults>());
    settings.backgroundImageEnabled = true;
    settings.backgroundImageAlignment = PanelImageAlignment::topLeft;
    settings.backgroundImageOpacity = 0.6;
    settings.thumbnailWidth = 260.0;
    settings.backgroundImageEdgeSoftening = 0.3;
    settings.backgroundImageSizingMode = PanelImageSizingMode::stretch;
    settings.backgroundImageBlendMode = PanelImageBlendMode::ignoreLightBackground;
    // A snapshot: the settings are changed further down, and this object has to keep the old
    // values for the comparisons there to mean anything.
    const PanelArtworkConfiguration a(settings);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.alignment, PanelImageAlignment::topLeft);
    EXPECT_DOUBLE_EQ(a.opacity, 0.6);
    EXPECT_DOUBLE_EQ(a.thumbnailWidth, 260);
    EXPECT_DOUBLE_EQ(a.edgeSoftening, 0.3);
    EXPECT_EQ(a.sizingMode, PanelImageSizingMode::stretch);
    EXPECT_EQ(a.blendMode, PanelImageBlendMode::ignoreLightBackground);
    EXPECT_EQ(a.renderKey(), "260.0-30-ignoreLightBackground-stretch");

    // Opacity, alignment and the flag change the drawing only: unequal, same key.
    for (auto change : std::vector<std::function<void()>>{
             [&] { settings.backgroundImageOpacity = 0.4; },
             [&] { settings.backgroundImageAlignment = PanelImageAlignment::center; },
             [&] { settings.backgroundImageEnabled = false; },
         }) {
        // The changes add up. By the third round opacity, alignment and the flag all differ from
        // the first snapshot, and the key is still the same, so none of them calls for a new
        // render.
        change();
        const PanelArtworkConfiguration b(settings);
        EXPECT_NE(a, b);
        EXPECT_EQ(a.renderKey(), b.renderKey());
    }
    // Equality compares values, not identity: two snapshots of unchanged settings are equal, so
    // taking a fresh one does not by itself count as a change.
    EXPECT_EQ(PanelArtworkConfiguration(settings), PanelArtworkConfiguration(settings));
}

}  // namespace
