/*
 * Checks the symbol table against the names in kSymbolNames, then checks the drawn pictures by
 * their pixels. The list and the table must match exactly, so a name added to one has to be added
 * to the other. Pictures come from renderSymbolLayer, which returns a new image, or from
 * drawSymbol, which paints with a given painter and reports whether it knew the name. A
 * SymbolStyle carries the point size, weight and colours, and the tests change one of these at a
 * time to see its effect.
 */
#include <algorithm>
#include <set>

#include <QPainter>

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/Symbols.h"
#include "UiTestSupport.h"

using namespace platform;

namespace {

// Every symbol name the program's views use.
const std::vector<std::string> kSymbolNames = {
    "backward.fill",
    "calendar",
    "calendar.badge.checkmark",
    "calendar.badge.exclamationmark",
    "calendar.badge.plus",
    "checkmark.circle.fill",
    "cursorarrow.motionlines",
    "dial.medium",
    "display",
    "dot.radiowaves.left.and.right",
    "exclamationmark.circle.fill",
    "exclamationmark.triangle",
    "eye.slash",
    "forward.fill",
    "gearshape",
    "info.circle",
    "magnifyingglass",
    "moon.zzz",
    "music.note",
    "music.note.list",
    "pause.fill",
    "person.crop.circle",
    "photo",
    "play.fill",
    "playpause.circle",
    "puzzlepiece.extension",
    "questionmark.circle.fill",
    "rectangle.on.rectangle.angled",
    "rectangle.stack",
    "waveform",
    "waveform.circle.fill",
    "xmark",
};

// A definition may name a theme icon, a badge icon, a glyph or a mix of them. Empty icon names are
// skipped, but an entry with neither icon nor glyph would have nothing to draw.
TEST(SymbolTable, MapsEveryNameTheViewsUseToThemeIcons) {
    for (const auto& name : kSymbolNames) {
        const SymbolDefinition* def = findSymbol(name);
        ASSERT_NE(def, nullptr) << name;
        for (std::string_view icon : {def->icon, def->badge}) {
            if (icon.empty()) continue;
            EXPECT_TRUE(adwaitaIconPath(icon).has_value()) << name << " → " << icon << " is not in the Adwaita theme";
        }
        EXPECT_TRUE(!def->icon.empty() || !def->glyph.empty()) << name;
    }
    // The loop has found each listed name and the list has no duplicates, so equal sizes mean the
    // table holds nothing else.
    EXPECT_EQ(symbolTable().size(), kSymbolNames.size()) << "the table has names no view uses";
    // A new entry has to go in at its place in name order, not at the end.
    EXPECT_TRUE(std::is_sorted(symbolTable().begin(), symbolTable().end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }));
}

TEST(SymbolTable, DistinctSymbolsLookDistinct) {
    // Two names that drew the same picture would tell the user nothing; compare renders.
    std::set<std::string> seen;
    SymbolStyle style;
    style.pointSize = 20;
    for (const auto& name : kSymbolNames) {
        const QImage image = renderSymbolLayer(name, style, 1);
        // The key is the picture's alpha cut down to eight levels, so slight differences in edge
        // smoothing do not make two pictures distinct: alpha 200 and 220 both become 6.
        std::string key;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) key.push_back(char(qAlpha(image.pixel(x, y)) / 32));
        // The insert reports false when an earlier symbol already produced the same key.
        EXPECT_TRUE(seen.insert(key).second) << name << " looks like another symbol";
    }
}

TEST(Symbols, DrawTintedAtTheirPointSize) {
    SymbolStyle style;
    style.pointSize = 24;
    style.primary = Color::sRGB(1, 0, 0);
    const QImage image = renderSymbolLayer("eye.slash", style, 2);
    // The box is larger or smaller with the point size; its side is turned into pixels at scale 2
    // and rounded up.
    EXPECT_EQ(image.width(), int(std::ceil(symbolBoxSide(24) * 2)));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // Edge pixels are partly transparent and their colour is less exact, so the tint is
            // checked on nearly opaque ones alone.
            if (c.alpha() < 250) continue;
            ++inked;
            EXPECT_TRUE(c.red() > 240 && c.green() < 15 && c.blue() < 15) << "untinted pixel at " << x << "," << y;
        }
    // Without this an empty picture would pass, since the loop would find no pixel to object to.
    EXPECT_GT(inked, 200);
    // A bigger point size covers more.
    style.pointSize = 12;
    // The picture drawn at 24 points is still in image. The rectangle may be larger than either
    // picture, as coveredPixels skips positions outside.
    EXPECT_LT(uitest::coveredPixels(renderSymbolLayer("eye.slash", style, 2), QRectF(0, 0, 100, 100), 128),
              uitest::coveredPixels(image, QRectF(0, 0, 100, 100), 128));
}

TEST(Symbols, HeavierWeightsInkMore) {
    SymbolStyle regular;
    regular.pointSize = 20;
    // Copied from the regular style, so the weight is the one difference between the two renders.
    SymbolStyle bold = regular;
    bold.weight = FontWeight::bold;
    const QRectF all(0, 0, 100, 100);
    EXPECT_GT(uitest::coveredPixels(renderSymbolLayer("xmark", bold, 2), all, 128),
              uitest::coveredPixels(renderSymbolLayer("xmark", regular, 2), all, 128));
}

TEST(Symbols, PaletteRenderingColoursTheCircleApart) {
    SymbolStyle style;
    style.pointSize = 30;
    style.primary = Color::whiteColor();
    // The circle takes the secondary colour and the mark the primary one; 0.35 white is about 89
    // of 255 in each channel.
    style.secondary = Color::white(0.35);
    const QImage palette = renderSymbolLayer("questionmark.circle.fill", style, 2);
    const double side = symbolBoxSide(30);
    // Near the rim: the grey circle; at the centre-ish stroke of the mark: white.
    const QColor rim = ViewHarness::pixel(palette, {side / 2, side * 0.16});
    EXPECT_TRUE(uitest::near(rim, QColor::fromRgbF(0.35f, 0.35f, 0.35f), 8)) << rim.name(QColor::HexArgb).toStdString();
    bool white = false;
    // Walks down the vertical centre line in half points, one pixel at scale 2, so the test need
    // not know just where the mark's stroke lies.
    for (double y = side * 0.3; y < side * 0.7; y += 0.5)
        white = white || uitest::near(ViewHarness::pixel(palette, {side / 2, y}), Qt::white, 8);
    EXPECT_TRUE(white);
    // Without a secondary style the mark is cut out of the circle.
    style.secondary.reset();
    const QImage cut = renderSymbolLayer("questionmark.circle.fill", style, 2);
    bool hole = false;
    for (double y = side * 0.3; y < side * 0.7; y += 0.5) hole = hole || uitest::alphaAt(cut, {side / 2, y}) < 20;
    EXPECT_TRUE(hole);
}

TEST(Symbols, UnknownNameDrawsThePlaceholderAndLogsOnce) {
    // In place before the first draw, because that is the draw that writes the log line.
    LogCapture capture;
    SymbolStyle style;
    style.pointSize = 20;
    style.primary = Color::black();
    QImage picture = makeLayerImage(QSizeF(60, 30), 2);
    QPainter p(&picture);
    // The result is false, yet a placeholder is painted, so a caller need not draw anything in its
    // stead.
    EXPECT_FALSE(drawSymbol(p, "no.such.symbol", QPointF(15, 15), style));
    EXPECT_FALSE(drawSymbol(p, "no.such.symbol", QPointF(45, 15), style));
    // The painter has to finish with the image before its pixels are read.
    p.end();
    const double half = symbolBoxSide(20) / 2;
    // The crossed box: its centre (where the diagonals meet) and its edges are inked, the space
    // between them is not.
    for (double cx : {15.0, 45.0}) {
        EXPECT_GT(uitest::alphaAt(picture, {cx, 15}), 200);
        // The top edge lies at 0.76 of the half side above the centre; 0.3 points further down is
        // within the stroke. The next point, at 0.4, falls between that edge and the diagonals.
        EXPECT_GT(uitest::alphaAt(picture, {cx, 15 - half * 0.76 + 0.3}), 150);
        EXPECT_LT(uitest::alphaAt(picture, {cx, 15 - half * 0.4}), 20);
    }
    std::size_t logged = 0;
    for (const auto& r : capture.records())
        if (r.text.find("no.such.symbol") != std::string::npos) ++logged;
    EXPECT_EQ(logged, 1u);
    // The name is remembered as well as logged, while a symbol the table knows stays off the list.
    const auto unknown = unknownSymbolNames();
    EXPECT_NE(std::find(unknown.begin(), unknown.end(), "no.such.symbol"), unknown.end());
    EXPECT_EQ(std::find(unknown.begin(), unknown.end(), "xmark"), unknown.end());
}

}  // namespace
