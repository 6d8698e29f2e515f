/*
 * Draws shapes, strokes, layers, images, text and symbols into off-screen images, then checks
 * geometry or reads pixels back. The smaller tests probe a rule or two each; the last paints a
 * whole sheet, writes it out as a picture and probes it at fixed points. The sheet and its probes
 * share literal coordinates and the symbol grid helpers, so moving a sample means moving its
 * probes as well. Coordinates are in points, and an image of scale 2 holds two pixels per point.
 * Painting has to end before the pixels are read.
 */
#include <cmath>

#include <QPainter>

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/Text.h"
#include "UiTestSupport.h"

using namespace platform;
using uitest::near;

namespace {

// Takes a position in points, so at scale 2 a step of 0.5 moves on by one pixel.
QColor pixelAt(const QImage& image, double x, double y) { return ViewHarness::pixel(image, {x, y}); }

// ---- Shapes -------------------------------------------------------------------------------------

TEST(Shapes, ContinuousCornersBlendInFurtherThanCircularOnes) {
    const QRectF rect(0, 0, 200, 100);
    const double r = 20;
    const QPainterPath continuous = continuousRoundedRectPath(rect, r);
    QPainterPath circular;
    circular.addRoundedRect(rect, r, r);
    // 0.8 r from the corner along the top edge the circular arc is 0.020 r below the edge, the
    // continuous curve 0.033 r; between the two lies a point inside only the circular shape.
    const QPointF between(0.8 * r, 0.027 * r);
    // With r = 20 the point is (16, 0.54). There the circular edge lies at about 0.40 and the
    // continuous one at about 0.66, so the point falls inside the first and outside the second.
    EXPECT_TRUE(circular.contains(between));
    EXPECT_FALSE(continuous.contains(between));
    // The curve starts 1.53 r from the corner, where the circular corner has long been straight.
    EXPECT_TRUE(continuous.contains(QPointF(1.6 * r, 0.001)));
    // On the diagonal both corners pass about 0.29 r from the corner.
    EXPECT_FALSE(continuous.contains(QPointF(0.28 * r, 0.28 * r)));
    // In numbers, 5.6 and 6.2 lie on either side of the circular corner's 20 · (1 − 1/√2) ≈ 5.86.
    EXPECT_TRUE(continuous.contains(QPointF(0.31 * r, 0.31 * r)));
    // All four corners are cut.
    for (QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
        EXPECT_FALSE(continuous.contains(corner + (rect.center() - corner) * 0.01));
    // The curves use up about 30.6 points from each corner, less than half of either side, so
    // straight pieces remain and the outline still touches all four edges.
    EXPECT_EQ(continuous.boundingRect(), rect);
}

TEST(Shapes, LargeRadiiBecomeCapsulesAndInsetsFollowTheCorner) {
    const QRectF badge(0, 0, 120, 18);
    // A radius of 40 cannot fit a height of 18 and is limited to half of it, 9. The point (9, 9)
    // is then the centre of the left cap, while (1, 1) is about 11.3 away from it and so outside.
    EXPECT_EQ(continuousRoundedRectPath(badge, 40).boundingRect(), badge);
    EXPECT_TRUE(continuousRoundedRectPath(badge, 40).contains(QPointF(9, 9)));
    EXPECT_FALSE(continuousRoundedRectPath(badge, 40).contains(QPointF(1, 1)));
    // Each side moves in by 0.75, so 400 becomes 398.5 and 300 becomes 298.5. The radius shrinks
    // by the same amount, which keeps the inset outline parallel to the outer one round the
    // corners. These values are exact in binary, so plain equality works.
    const RoundedShape rim = RoundedShape::roundedRect(QRectF(0, 0, 400, 300), 20).insetBy(0.75);
    EXPECT_EQ(rim.rect, QRectF(0.75, 0.75, 398.5, 298.5));
    EXPECT_EQ(rim.radius, 19.25);
}

TEST(Strokes, InsideStrokesStayInsideTheShape) {
    QImage picture = makeLayerImage(QSizeF(60, 60), 2);
    QPainter p(&picture);
    const QRectF circle(10, 10, 40, 40);
    // A stroke centred on the outline would reach 0.75 beyond it, to 9.25; an inside stroke has to
    // start at 10.
    strokeBorder(p, RoundedShape::circle(circle), Color::black(), 1.5);
    strokeBorder(p, RoundedShape::roundedRect(QRectF(10, 10, 40, 40), 8), Color::black(), 0.5);
    p.end();
    // The areas stop 0.01 short of the shape so that the pixels along its edge are not counted
    // with the outside.
    EXPECT_EQ(uitest::coveredPixels(picture, QRectF(0, 0, 60, 9.99)), 0);
    EXPECT_EQ(uitest::coveredPixels(picture, QRectF(0, 0, 9.99, 60)), 0);
    EXPECT_EQ(uitest::coveredPixels(picture, QRectF(50.01, 0, 10, 60)), 0);
    // The 1.5-point stroke covers 10 to 11.5 here, so this point must be nearly opaque. Without
    // this check, drawing nothing at all would pass.
    EXPECT_GT(uitest::alphaAt(picture, {30, 10.5}), 200);
}

TEST(Strokes, DashesFollowThePatternInPoints) {
    StrokeStyle style;
    style.lineWidth = 1.5;
    style.dash = {5, 3};
    const QPen pen = makePen(Color::black(), style);
    ASSERT_EQ(pen.dashPattern().size(), 2);
    // Qt measures dash lengths in pen widths, not points: 5 points become 5 / 1.5 ≈ 3.33 and 3
    // points become 2. Multiplying by the width gives the points back.
    EXPECT_NEAR(pen.dashPattern()[0] * 1.5, 5, 1e-9);
    EXPECT_NEAR(pen.dashPattern()[1] * 1.5, 3, 1e-9);
    // Flat caps keep a dash at its stated length; a square or round cap would add half the line
    // width at each end and narrow the gaps. A QPen starts with square caps and bevel joins, so
    // both have to be set.
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
    // An odd pattern repeats, as it does on the platform.
    style.dash = {4};
    // Qt wants an even number of entries, so a lone 4 has to become 4 on and 4 off.
    EXPECT_EQ(makePen(Color::black(), style).dashPattern().size(), 2);
}

// ---- Layers -------------------------------------------------------------------------------------

TEST(Layers, BlurSpreadsContentAndKeepsAConstantFieldConstant) {
    QImage picture = makeLayerImage(QSizeF(100, 40), 2);
    QPainter p(&picture);
    // A 1-point line blurred with radius 3 reaches several points away, fainter than the line.
    drawBlurred(p, QRectF(10, 20, 80, 1), 3, [](QPainter& q) { q.fillRect(QRectF(10, 20, 80, 1), Qt::white); });
    p.end();
    const int centre = uitest::alphaAt(picture, {50, 20.5});
    // The blur spreads the ink of a line only 1 point high over its surroundings, so even the
    // middle of the line ends up below full strength.
    EXPECT_GT(centre, 0);
    EXPECT_LT(centre, 255);
    // 3.5 points below the middle of the line, an area the line itself never covered.
    EXPECT_GT(uitest::alphaAt(picture, {50, 24}), 0);
    EXPECT_LT(uitest::alphaAt(picture, {50, 24}), centre);
    EXPECT_GT(uitest::alphaAt(picture, {8, 20.5}), 0);  // past the line's end

    Layer field(QRectF(0, 0, 30, 30), 1);
    field.painter().fillRect(QRectF(0, 0, 30, 30), QColor(40, 80, 120));
    field.blur(7);  // opaque: edges repeat, so nothing darkens
    // The corner is where a blur that mixed in transparent surroundings would show first; the
    // middle serves as the comparison. The tolerance of 2 allows for rounding in 8-bit channels.
    EXPECT_TRUE(near(field.image().pixelColor(0, 0), QColor(40, 80, 120), 2));
    EXPECT_TRUE(near(field.image().pixelColor(15, 15), QColor(40, 80, 120), 2));
}

TEST(Layers, ClipsWithAndWithoutAntialiasing) {
    QImage picture = makeLayerImage(QSizeF(40, 20), 1);
    QPainter p(&picture);
    QPainterPath circle;
    // The outline runs from 0.5 to 17.5, so even its outermost points fall in the middle of a
    // pixel, and a soft clip has to produce partial coverage.
    circle.addEllipse(QRectF(0.5, 0.5, 17, 17));
    // Moved by a whole number of pixels, so pixel x + 20 of the copy matches pixel x of the first
    // circle.
    QPainterPath circle2 = circle.translated(20, 0);
    // The fill is opaque, so any partial alpha can only come from the clip.
    auto fillAll = [](QPainter& q) { q.fillRect(QRectF(0, 0, 40, 20), Qt::black); };
    drawClipped(p, circle, true, fillAll);
    drawClipped(p, circle2, false, fillAll);
    p.end();
    int partialSoft = 0, partialHard = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const int a = qAlpha(picture.pixel(x, y)), b = qAlpha(picture.pixel(x + 20, y));
            // Each comparison adds 0 or 1, so the sums count the pixels that are neither empty nor
            // full.
            partialSoft += a > 0 && a < 255;
            partialHard += b > 0 && b < 255;
        }
    EXPECT_GT(partialSoft, 10);
    EXPECT_EQ(partialHard, 0);
}

TEST(Layers, CompositingGroupsApplyOpacityOnce) {
    QImage picture = makeLayerImage(QSizeF(30, 10), 1);
    QPainter p(&picture);
    drawGroup(p, QRectF(0, 0, 30, 10), 0.5, [](QPainter& q) {
        q.fillRect(QRectF(0, 0, 20, 10), Qt::black);
        q.fillRect(QRectF(10, 0, 20, 10), Qt::black);  // overlaps the first
    });
    p.end();
    // Covered by one rectangle, the pixel at x = 5 gets 0.5 · 255 ≈ 128. At x = 15 both overlap;
    // applying the opacity to each would give 1 − 0.5 · 0.5 = 0.75 there, which is 191.
    EXPECT_NEAR(qAlpha(picture.pixel(5, 5)), 128, 2);
    EXPECT_NEAR(qAlpha(picture.pixel(15, 5)), 128, 2);  // not 191: the overlap composited first
}

TEST(Images, ContentModesPlaceTheImage) {
    // The target is 320 by 200. Fill takes the larger of the two scales and fit the smaller, and
    // both centre the result. For 1800 by 1000 the scales are 0.178 and 0.2; fill uses 0.2, which
    // gives 360 by 200 and x = (320 − 360) / 2 = −20. For 1000 by 1600, fit uses 0.125, which
    // gives 125 by 200 and x = 97.5. Stretch ignores the aspect ratio.
    struct Case {
        ContentMode mode;
        QSizeF image;
        QRectF expected;
    } cases[] = {
        {ContentMode::fill, {1800, 1000}, {-20, 0, 360, 200}},  // wider: cropped left and right
        {ContentMode::fill, {1600, 1000}, {0, 0, 320, 200}},    // same aspect
        {ContentMode::fit, {1600, 1000}, {0, 0, 320, 200}},
        {ContentMode::fit, {1000, 1600}, {97.5, 0, 125, 200}},
        {ContentMode::fill, {1000, 1600}, {0, -156, 320, 512}},
        {ContentMode::stretch, {10, 90}, {0, 0, 320, 200}},
    };
    for (const auto& c : cases) {
        const QRectF r = imageRect(c.image, QRectF(0, 0, 320, 200), c.mode);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
    }
}

// ---- The sample sheet ---------------------------------------------------------------------------

QImage testImage() {
    // Left half red, right half blue, a green band along the top.
    QImage image(160, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(0, 0, 80, 100, Qt::red);
    p.fillRect(80, 0, 80, 100, Qt::blue);
    // Painted last so that the band covers the top ten rows of both halves.
    p.fillRect(0, 0, 160, 10, Qt::green);
    return image;
}

void label(QPainter& p, const QRectF& rect, const std::string& text, double size = 9) {
    TextAttributes a;
    a.font = Font::system(size);
    a.color = Color::white(0.25);
    a.alignment = TextAlignment::center;
    a.lineLimit = 1;
    // Cutting in the middle keeps both ends of a long symbol name readable in its narrow cell.
    a.truncation = Truncation::middle;
    drawText(p, rect, text, a);
}

constexpr double kSheetWidth = 720;
constexpr double kSymbolsTop = 480;
constexpr int kSymbolColumns = 8;
// Eight columns of 85 fill 680 points, the sheet's width less a margin of 20 on each side.
constexpr double kCellWidth = 85, kCellHeight = 70;

// Drawing and probing both go through this function, so they agree on the grid. Index 9 is column
// 1 of row 1: x = 20 + 85 + 42.5 = 147.5 and y = 480 + 70 + 24 = 574.
QPointF symbolCentre(int index) {
    return {20 + (index % kSymbolColumns) * kCellWidth + kCellWidth / 2, kSymbolsTop + (index / kSymbolColumns) * kCellHeight + 24};
}

double sheetHeight() {
    // One cell more than the table has, for the unknown name drawn at the end. Adding the column
    // count less one rounds the rows up: 16 cells give 2 rows, 17 give 3.
    const int cells = int(symbolTable().size()) + 1;
    return kSymbolsTop + ((cells + kSymbolColumns - 1) / kSymbolColumns) * kCellHeight + 10;
}

const Color kHighlight = Color::sRGB(0.45, 0.72, 1.0);
const Color kGlowBlue = Color::sRGB(0.36, 0.53, 1.0);

// Used as a mask, so only the alpha counts: solid up to about 75 % of the width, then a gradual
// fall to nothing.
std::vector<GradientStop> artworkStops() {
    return {{Color::whiteColor(), 0},
            {Color::whiteColor(), 0.753448275862069},
            {Color::white(1, 0.96), 0.7913793103448276},
            {Color::white(1, 0.84), 0.8387931034482758},
            {Color::white(1, 0.62), 0.8862068965517241},
            {Color::white(1, 0.35), 0.9336206896551725},
            {Color::white(1, 0.12), 0.971551724137931},
            {Color::clear(), 1}};
}

void drawSampleSheet(QPainter& p) {
    // Fixes the appearance for the whole sheet, so the colours do not depend on the system setting
    // and can be compared with ones resolved for light.
    DrawingAppearanceScope light(Appearance::light());
    p.fillRect(QRectF(0, 0, kSheetWidth, sheetHeight()), Qt::white);

    // Shapes: a continuous rounded rectangle, a half-transparent capsule, an inside-stroked
    // circle, a dashed line.
    fill(p, RoundedShape::roundedRect(QRectF(20, 20, 120, 80), 20), systemColor(SystemColor::systemBlue));
    fill(p, RoundedShape::capsule(QRectF(160, 40, 140, 40)), systemColor(SystemColor::systemGreen), 0.5);
    strokeBorder(p, RoundedShape::circle(QRectF(320, 20, 80, 80)), systemColor(SystemColor::systemRed), 1.5);
    {
        StrokeStyle dash;
        dash.lineWidth = 1.5;
        dash.dash = {5, 3};
        QPainterPath line;
        line.moveTo(420, 60);
        line.lineTo(660, 60);
        stroke(p, line, systemColor(SystemColor::darkGray), dash);
        drawSymbol(p, "moon.zzz", QPointF(680, 58), SymbolStyle{13, FontWeight::regular, systemColor(SystemColor::darkGray)});
    }
    label(p, QRectF(20, 104, 400, 12), "continuous r20 · capsule 50% · inside stroke 1.5 · dashed 5/3");

    // An alpha mask from a gradient: the artwork fade.
    drawMasked(
        p, QRectF(20, 130, 232, 100), [](QPainter& q) { q.fillRect(QRectF(20, 130, 232, 100), QColor(200, 0, 160)); },
        [](QPainter& q) { fill(q, QRectF(20, 130, 232, 100), LinearGradient::leadingToTrailing(artworkStops())); });

    // A soft plate: blurred rounded rectangle and a fading, side-masked gradient (the hover glow).
    {
        const QRectF plate(280, 130, 200, 100);
        // The lower 32 points fade out and the 68 above them stay even.
        const double f = 32, b = plate.height() - f;
        drawBlurred(p, plate, 1.5, [&](QPainter& q) {
            // The plate reaches 3 points into the fade below, so the two blurred pieces overlap at
            // the seam.
            fill(q, RoundedShape::roundedRect(QRectF(plate.left(), plate.top(), plate.width(), b + 3), 10), kGlowBlue, 0.42);
        });
        drawBlurred(p, plate, 3, [&](QPainter& q) {
            // The gradient is masked at the sides first and the result is blurred, so the blur
            // softens the masked edges too.
            const QRectF fade(plate.left(), plate.top() + b, plate.width(), f);
            drawMasked(
                q, fade,
                [&](QPainter& r) {
                    fill(r, fade,
                         LinearGradient::topToBottom({{kGlowBlue.withAlpha(0.6), 0},
                                                      {kGlowBlue.withAlpha(0.3), 0.454},
                                                      {kGlowBlue.withAlpha(0.1), 0.664},
                                                      {kGlowBlue.withAlpha(0.02), 0.86},
                                                      {kGlowBlue.withAlpha(0), 1}}));
                },
                [&](QPainter& r) {
                    // The side ramps are 20 points wide but take at most 18 % of the width each,
                    // so they cannot meet on a narrow plate. Here 20 / 200 = 0.1 applies; the
                    // limit takes over below about 111 points.
                    const double e = std::min(20 / plate.width(), 0.18);
                    fill(r, fade,
                         LinearGradient::leadingToTrailing({{Color::clear(), 0},
                                                            {Color::whiteColor(), e},
                                                            {Color::whiteColor(), 1 - e},
                                                            {Color::clear(), 1}}));
                });
        });
    }

    // Blurred content on black: the glowing progress line (blur 7 and 3 in one group, then crisp).
    p.fillRect(QRectF(500, 130, 200, 100), Qt::black);
    // Half a point high and centred on y = 180, the same middle as the brighter line drawn over
    // it.
    p.fillRect(QRectF(510, 180 - 0.25, 180, 0.5), QColor::fromRgbF(1, 1, 1, 0.16f));
    // The group's area is larger than the line, 20 points more on the left and about 30 above and
    // below, to leave room for the glow.
    drawGroup(p, QRectF(490, 150, 220, 60), 1, [](QPainter& q) {
        drawBlurred(q, QRectF(510, 179.5, 110, 1), 7, [](QPainter& r) { r.fillRect(QRectF(510, 179.5, 110, 1), QColor::fromRgbF(1, 1, 1, 0.58f)); });
        drawBlurred(q, QRectF(510, 179.5, 110, 1), 3, [](QPainter& r) { r.fillRect(QRectF(510, 179.5, 110, 1), QColor::fromRgbF(1, 1, 1, 0.95f)); });
        // Drawn last so that both glows lie beneath a sharp line.
        q.fillRect(QRectF(510, 179.5, 110, 1), Qt::white);
    });
    label(p, QRectF(20, 234, 680, 12), "gradient mask (8 stops) · blurred plate and faded glow · blurred line glow on black");

    // A drop shadow under a card, images filled, fitted and stretched.
    p.fillRect(QRectF(20, 250, 220, 120), QColor(235, 235, 235));
    // With no offset the shadow shows equally on all four sides of the card.
    drawWithShadow(p, QRectF(40, 265, 160, 90), Color::white(0, 0.38), 2, QPointF(0, 0),
                   [](QPainter& q) { fill(q, RoundedShape::roundedRect(QRectF(40, 265, 160, 90), 8), Color::whiteColor()); });
    const QImage picture = testImage();
    // The same 160 by 100 picture goes into a 100-point square three times. Fill keeps its size
    // and loses 30 points on each side, fit shrinks it to 100 by 62.5, and stretch squeezes the
    // width alone.
    drawImage(p, picture, QRectF(260, 260, 100, 100), ContentMode::fill);
    drawImage(p, picture, QRectF(380, 260, 100, 100), ContentMode::fit);
    drawImage(p, picture, QRectF(500, 260, 100, 100), ContentMode::stretch);
    for (double x : {260.0, 380.0, 500.0}) {
        QPainterPath frame;
        frame.addRect(QRectF(x, 260, 100, 100));
        stroke(p, frame, Color::white(0, 0.2), StrokeStyle{0.5});
    }
    label(p, QRectF(20, 372, 680, 12), "shadow 0.38 r2 · image fill · fit · stretch");

    // Text: a head-truncated type-search badge, middle and tail truncation, a two-line title,
    // monospaced digits.
    {
        const QRectF badge(20, 392, 180, 18);
        fill(p, RoundedShape::capsule(badge), kHighlight, 0.32);
        strokeBorder(p, RoundedShape::capsule(badge), kHighlight.withAlpha(0.8), 1);
        drawSymbol(p, "magnifyingglass", QPointF(34, 401), SymbolStyle{10, FontWeight::semibold, Color::white(0.1)});
        TextAttributes a;
        a.font = Font::system(11, FontWeight::semibold);
        a.color = Color::white(0.1);
        a.lineLimit = 1;
        // Dropping the beginning keeps the end of the text in view, the part typed last.
        a.truncation = Truncation::head;
        a.verticalAlignment = VerticalAlignment::center;
        drawText(p, QRectF(44, 392, 149, 18), "quarterly planning meeting notes", a);

        // The attributes are reused, so whatever is not set again, such as the colour and the line
        // limit, carries over from the badge.
        a.truncation = Truncation::middle;
        a.font = Font::system(12);
        drawText(p, QRectF(220, 392, 200, 18), "IMG_20240915_holiday-beach-panorama.heic", a);
        a.truncation = Truncation::tail;
        drawText(p, QRectF(220, 412, 200, 18), "Safari — A page title far too long for its row", a);

        p.fillRect(QRectF(440, 388, 260, 62), Qt::black);
        TextAttributes title;
        title.font = Font::system(17, FontWeight::semibold);
        title.color = Color::whiteColor();
        title.lineLimit = 2;
        drawText(p, QRectF(450, 392, 240, 44), "The Long and Winding Road (Remastered 2009 Version)", title);

        TextAttributes digits;
        digits.font = Font::system(10).withDesign(FontDesign::monospaced);
        digits.color = Color::white(0.2);
        digits.lineLimit = 1;
        drawText(p, QRectF(20, 420, 180, 14), "1:30  3:20  (monospaced)", digits);
        // Here only the digits share a width, so 11:11 and 88:88 line up, whereas the monospaced
        // design above also covers the letters.
        digits.font = Font::monospacedDigitSystem(11);
        drawText(p, QRectF(20, 436, 180, 14), "11:11  88:88  (tabular digits)", digits);
    }
    label(p, QRectF(20, 458, 680, 12), "head · middle · tail truncation · two-line limit · monospaced design and digits");

    // Every mapped symbol, then an unknown name.
    std::vector<std::string> names;
    for (const auto& d : symbolTable()) names.emplace_back(d.name);
    // Takes the index just past the table, the extra cell that sheetHeight() allows for.
    names.emplace_back("unknown.symbol.sample");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QPointF c = symbolCentre(int(i));
        SymbolStyle style{24, FontWeight::regular, Color::white(0.15)};
        // Both assignments belong to the condition, joined by the comma. The white primary colour
        // would vanish on the white sheet; the secondary grey, about 89 of 255, supplies the dark
        // pixels that the test counts.
        if (names[i] == "questionmark.circle.fill") style.secondary = Color::white(0.35), style.primary = Color::whiteColor();
        drawSymbol(p, names[i], c, style);
        label(p, QRectF(c.x() - kCellWidth / 2 + 2, c.y() + 19, kCellWidth - 4, 12), names[i], 8);
    }
}

TEST(SampleSheet, DrawsEverySampleAndWritesThePicture) {
    LogCapture quiet;  // the unknown sample symbol logs
    QImage sheet = makeLayerImage(QSizeF(kSheetWidth, sheetHeight()), 2);
    {
        // The block ends the painter before the picture is written and probed.
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        drawSampleSheet(p);
    }
    const auto path = ViewHarness::writeSnapshot(sheet, "drawing-sample-sheet");
    EXPECT_TRUE(std::filesystem::exists(path));

    const QColor white(255, 255, 255);
    // The sheet's drawing scope is gone by now, so the light appearance is named explicitly.
    const QColor blue = toQColor(resolve(SystemColor::systemBlue, Appearance::light()));
    // The rounded rectangle is filled; its corner is cut.
    EXPECT_TRUE(near(pixelAt(sheet, 80, 60), blue, 2));
    EXPECT_TRUE(near(pixelAt(sheet, 80, 20.3), blue, 20));
    // 1.5 points in from both edges, while the corner curve passes nearly 6 points in, so the
    // background shows.
    EXPECT_TRUE(near(pixelAt(sheet, 21.5, 21.5), white, 2));
    // The capsule is green at half opacity over white.
    const QColor green = toQColor(resolve(SystemColor::systemGreen, Appearance::light()));
    // Half opacity over white is the average with 255: a channel of 0 would come out as 127.
    const QColor half((green.red() + 255) / 2, (green.green() + 255) / 2, (green.blue() + 255) / 2);
    EXPECT_TRUE(near(pixelAt(sheet, 230, 60), half, 3));
    // The circle's stroke lies inside it.
    EXPECT_TRUE(near(pixelAt(sheet, 360, 19.7), white, 2));
    // Inside the stroke, which covers 20 to 21.5. White has full green and the red stroke little,
    // so a low green value proves ink.
    EXPECT_LT(pixelAt(sheet, 360, 20.7).green(), 120);
    // The dash: on for 5 points, off for 3.
    EXPECT_LT(pixelAt(sheet, 422.5, 60).red(), 140);
    // The line starts at 420 and repeats every 8 points: ink from 420 to 425, a gap up to 428, ink
    // again up to 433. The three probes sit near the middle of each piece.
    EXPECT_TRUE(near(pixelAt(sheet, 426.5, 60), white, 2));
    EXPECT_LT(pixelAt(sheet, 430.5, 60).red(), 140);
    // The gradient mask: solid until 75 %, 0.62 at 88.6 %, nearly gone at the end.
    const QColor magenta(200, 0, 160);
    EXPECT_TRUE(near(pixelAt(sheet, 120, 180), magenta, 2));
    // The magenta has no green, so this channel shows how much white comes through: an alpha of
    // 0.62 leaves 0.38 · 255 ≈ 96.
    EXPECT_NEAR(pixelAt(sheet, 20 + 232 * 0.8862, 180).green(), int(255 * 0.38), 8);
    EXPECT_GT(pixelAt(sheet, 20 + 232 * 0.995, 180).green(), 240);
    // The glow reaches above the line, fainter than the line itself.
    EXPECT_GT(pixelAt(sheet, 560, 180).red(), 250);
    // 6 points above the line, where only the glow can light the black ground.
    const int glow = pixelAt(sheet, 560, 174).red();
    EXPECT_GT(glow, 10);
    EXPECT_LT(glow, 200);
    // The bright line ends at 620. The track alone is 16 % white on black, about 41.
    EXPECT_LT(pixelAt(sheet, 650, 180).red(), 60);  // past the fill only the faint track
    // The shadow darkens just outside the card, not far from it.
    const QColor backdrop(235, 235, 235);
    // The card ends at 355, so this is one point below it; the next probe is 11 points below, out
    // of reach of a shadow of radius 2.
    EXPECT_LT(pixelAt(sheet, 120, 356).red(), 230);
    EXPECT_TRUE(near(pixelAt(sheet, 120, 366), backdrop, 2));
    EXPECT_TRUE(near(pixelAt(sheet, 120, 300), white, 2));
    // Images: fill crops the sides, fit leaves margins, stretch shows the whole image.
    EXPECT_TRUE(near(pixelAt(sheet, 285, 300), QColor(Qt::red), 3));
    // Fill shows the picture from its column 30 on, so x = 335 is column 105, in the blue half,
    // and x = 285 above is column 55, in the red half.
    EXPECT_TRUE(near(pixelAt(sheet, 335, 300), QColor(Qt::blue), 3));
    EXPECT_TRUE(near(pixelAt(sheet, 310, 264), QColor(Qt::green), 3));
    // The fitted picture is 62.5 high and centred, so it starts at 278.75 and the background is
    // still visible at 270.
    EXPECT_TRUE(near(pixelAt(sheet, 430, 270), white, 2));
    EXPECT_TRUE(near(pixelAt(sheet, 385, 300), QColor(Qt::red), 3));
    EXPECT_TRUE(near(pixelAt(sheet, 510, 300), QColor(Qt::red), 3));
    EXPECT_TRUE(near(pixelAt(sheet, 590, 300), QColor(Qt::blue), 3));
    // The truncated badge text has ink inside the badge.
    int ink = 0;
    // Starts at 46, to the right of the magnifier symbol, so its ink is not counted as text. The
    // badge fill has a red value of about 210, well above the limit of 128.
    for (double x = 46; x < 190; x += 0.5) ink += pixelAt(sheet, x, 401).red() < 128;
    EXPECT_GT(ink, 10);
    // Every symbol cell has ink around its centre, the placeholder too.
    for (std::size_t i = 0; i <= symbolTable().size(); ++i) {
        const QPointF c = symbolCentre(int(i));
        // Half-point steps over 24 by 24 points take 48 · 48 = 2304 samples, of which more than 40
        // must be dark. The area ends 12 points below the centre and the label starts at 19, so
        // its text cannot stand in for a missing symbol.
        int dark = 0;
        for (double y = c.y() - 12; y < c.y() + 12; y += 0.5)
            for (double x = c.x() - 12; x < c.x() + 12; x += 0.5) dark += pixelAt(sheet, x, y).red() < 128;
        // The last index has no table entry, so the placeholder gets a name of its own instead of
        // a read past the end.
        const std::string name = i < symbolTable().size() ? std::string(symbolTable()[i].name) : "placeholder";
        EXPECT_GT(dark, 40) << name;
    }
}

}  // namespace
