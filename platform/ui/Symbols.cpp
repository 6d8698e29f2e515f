/*
 * Turns a symbol name into a tinted square bitmap by looking the name up in a sorted table and
 * compositing SVG icons, circles, text and badges in pixel coordinates. Both drawSymbol and
 * renderSymbol go through renderSymbolLayer, which finds the definition, paints the frame and
 * icon, then adds the badge. paintIcon gets its SVG from rendererFor, which asks adwaitaIconPath,
 * which reads an index of the theme directory built on first use. The renderer cache has no lock
 * and belongs to the main thread, while the set of unknown names is guarded by a mutex.
 */
#include "platform/ui/Symbols.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>

#include <QDirIterator>
#include <QFileInfo>
#include <QSvgRenderer>

#include "platform/foundation/Log.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/Text.h"

namespace platform {

namespace {

using Frame = SymbolDefinition::Frame;

// Sorted by name. Where the theme has no single icon for a symbol, a frame, badge or glyph
// composes one from the theme's parts.
const std::vector<SymbolDefinition> kTable = {
    {"backward.fill", "media-seek-backward"},
    {"calendar", "x-office-calendar"},
    {"calendar.badge.checkmark", "x-office-calendar", Frame::none, "emblem-default"},
    {"calendar.badge.exclamationmark", "x-office-calendar", Frame::none, "emblem-important"},
    {"calendar.badge.plus", "x-office-calendar", Frame::none, "list-add"},
    {"checkmark.circle.fill", "object-select", Frame::filledCircle},
    {"cursorarrow.motionlines", "input-mouse"},
    {"dial.medium", "power-profile-balanced"},
    {"display", "video-display"},
    {"dot.radiowaves.left.and.right", "network-wireless-signal-excellent"},
    {"exclamationmark.circle.fill", "emblem-important"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"eye.slash", "view-conceal"},
    {"forward.fill", "media-seek-forward"},
    {"gearshape", "emblem-system"},
    {"info.circle", "help-about"},
    {"magnifyingglass", "system-search"},
    {"moon.zzz", "weather-clear-night"},
    {"music.note", "emblem-music"},
    {"music.note.list", "view-list-bullet", Frame::none, "emblem-music"},
    {"pause.fill", "media-playback-pause"},
    {"person.crop.circle", "avatar-default", Frame::outlinedCircle},
    {"photo", "image-x-generic"},
    {"play.fill", "media-playback-start"},
    {"playpause.circle", "media-playback-start", Frame::outlinedCircle},
    {"puzzlepiece.extension", "application-x-addon"},
    {"questionmark.circle.fill", "", Frame::filledCircle, "", "?"},
    {"rectangle.on.rectangle.angled", "focus-windows"},
    {"rectangle.stack", "view-paged"},
    {"waveform", "network-cellular-signal-excellent"},
    {"waveform.circle.fill", "network-cellular-signal-excellent", Frame::filledCircle},
    {"xmark", "window-close"},
};

const char* const kThemeRoots[] = {"/usr/share/icons/Adwaita/scalable"};

const Logger& symbolLog() {
    static const Logger log("Symbols");
    return log;
}

std::mutex unknownMutex;
std::set<std::string>& unknownNames() {
    static std::set<std::string> names;
    return names;
}

const std::map<std::string, std::string>& iconIndex() {
    static const std::map<std::string, std::string> index = [] {
        std::map<std::string, std::string> m;
        for (const char* root : kThemeRoots) {
            QDirIterator it(QString::fromUtf8(root), {QStringLiteral("*-symbolic.svg")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QString base = QFileInfo(path).completeBaseName();
                // sizeof counts the terminating null, hence the minus one:
                // view-conceal-symbolic.svg has the base name view-conceal-symbolic, and dropping
                // 9 characters leaves view-conceal.
                base.chop(int(sizeof("-symbolic") - 1));
                // emplace keeps the path met first when two subdirectories hold an icon of the
                // same name.
                m.emplace(base.toStdString(), path.toStdString());
            }
        }
        return m;
    }();
    return index;
}

// Renderers are cached per icon; the UI runs on the main thread only.
QSvgRenderer* rendererFor(std::string_view icon) {
    // Never destroyed: Qt objects must not outlive the application object at exit.
    static auto& cache = *new std::map<std::string, std::unique_ptr<QSvgRenderer>, std::less<>>;
    // A null entry counts as a hit too, so an icon that is absent or fails to parse is not looked
    // up and loaded again at every draw.
    if (auto it = cache.find(icon); it != cache.end()) return it->second.get();
    std::unique_ptr<QSvgRenderer> renderer;
    if (auto path = adwaitaIconPath(icon)) {
        renderer = std::make_unique<QSvgRenderer>(QString::fromStdString(*path));
        if (!renderer->isValid()) renderer.reset();
    }
    auto* raw = renderer.get();
    cache.emplace(std::string(icon), std::move(renderer));
    return raw;
}

// How far a weight grows the strokes, in points per point of size; the theme's icons are drawn
// at one regular weight.
double emboldening(FontWeight weight) {
    // renderSymbolLayer multiplies the result by point size and scale to get pixels: semibold at
    // 13 points and scale 2 gives 0.035 × 13 × 2 = 0.91.
    switch (weight) {
    case FontWeight::ultraLight:
    case FontWeight::thin:
    case FontWeight::light:
    case FontWeight::regular: return 0;
    case FontWeight::medium: return 0.02;
    case FontWeight::semibold: return 0.035;
    case FontWeight::bold: return 0.05;
    case FontWeight::heavy: return 0.065;
    case FontWeight::black: return 0.08;
    }
    return 0;
}

// The icon as a solid silhouette of `color` in `rect` (pixel coordinates of `image`).
void paintIcon(QImage& image, std::string_view icon, const QRectF& rect, const QColor& color, double grow) {
    QSvgRenderer* renderer = rendererFor(icon);
    if (!renderer) return;
    // The icon is tinted on a layer of its own, because the SourceIn fill below would otherwise
    // recolour whatever image already holds.
    QImage glyph(image.size(), QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter p(&glyph);
        p.setRenderHint(QPainter::Antialiasing, true);
        renderer->render(&p, rect);
        // The theme colours a few parts; a symbol is one colour, so keep the shape only.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(glyph.rect(), color);
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Strokes grow by stamping the silhouette at eight offsets, 45 degrees apart on a circle of
    // radius grow, which pushes the edges out by about that many pixels. At a twentieth of a pixel
    // or less the stamps are skipped.
    if (grow > 0.05) {
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4;
            p.drawImage(QPointF(grow * std::cos(a), grow * std::sin(a)), glyph);
        }
    }
    p.drawImage(QPointF(0, 0), glyph);
}

void paintGlyphText(QImage& image, std::string_view text, const QRectF& rect, const QColor& color) {
    QFont font = toQFont(Font::system(1, FontWeight::bold));
    font.setPixelSize(std::max(1, int(std::lround(rect.height() * 0.9))));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, QString::fromUtf8(text.data(), qsizetype(text.size())));
}

// Knocks `shape` out of the image (used for cut-out glyphs and the gap around a badge).
void knockOut(QImage& image, const std::function<void(QImage&)>& shape) {
    QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    shape(mask);
    QPainter p(&image);
    // DestinationOut multiplies the image by one minus the mask's alpha, so the opacity of what
    // shape painted matters and its colour does not. Partly covered edge pixels are removed in
    // part, which keeps the cut smooth.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.drawImage(QPointF(0, 0), mask);
}

void paintPlaceholder(QImage& image, double side, const QColor& color) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double w = std::max(1.0, side * 0.08);
    const QRectF box(side * 0.12, side * 0.12, side * 0.76, side * 0.76);
    QPen pen(color, w);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.drawRect(box);
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

void noteUnknown(std::string_view name) {
    bool first = false;
    {
        std::lock_guard lock(unknownMutex);
        // emplace reports whether the name was new, so the test and the insertion happen under one
        // lock and two callers cannot both be first. Logging waits until the lock is released.
        first = unknownNames().emplace(name).second;
    }
    if (first) symbolLog().error("Unknown symbol \"%{public}s\"; drawing a placeholder", std::string(name));
}

}  // namespace

const std::vector<SymbolDefinition>& symbolTable() { return kTable; }

const SymbolDefinition* findSymbol(std::string_view name) {
    // Binary search, so kTable must stay in byte order of the names or entries may not be found.
    // lower_bound gives the first name not less than the one asked for, hence the equality test:
    // calendar.badge lands on calendar.badge.checkmark and yields null.
    auto it = std::lower_bound(kTable.begin(), kTable.end(), name,
                               [](const SymbolDefinition& d, std::string_view n) { return d.name < n; });
    return it != kTable.end() && it->name == name ? &*it : nullptr;
}

std::optional<std::string> adwaitaIconPath(std::string_view icon) {
    const auto& index = iconIndex();
    auto it = index.find(std::string(icon));
    if (it == index.end()) return std::nullopt;
    return it->second;
}

// renderSymbolLayer divides by the same 1.2 to recover the glyph square, so the two factors must
// change together.
double symbolBoxSide(double pointSize) { return 1.2 * pointSize; }

QImage renderSymbolLayer(std::string_view name, const SymbolStyle& style, double scale) {
    const double boxPoints = symbolBoxSide(style.pointSize);
    // Rounded up so that the box is not cut off; the small subtraction stops floating-point error
    // just above a whole number from adding a pixel. A 13-point symbol at scale 2 needs 31.2
    // pixels and gets 32.
    const int side = std::max(1, int(std::ceil(boxPoints * scale - 1e-9)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QColor primary = toQColor(style.primary);
    const double px = double(side);
    const double grow = emboldening(style.weight) * style.pointSize * scale;

    const SymbolDefinition* def = findSymbol(name);
    if (!def) {
        noteUnknown(name);
        paintPlaceholder(image, px, primary);
        // Set after the painting, here and at the end: a painter on an image with a ratio other
        // than 1 works in scaled units, while the helpers are given pixel coordinates.
        image.setDevicePixelRatio(scale);
        return image;
    }
    // The glyph square: the point size, centred in the box.
    const double glyph = px / 1.2;
    const QRectF glyphRect((px - glyph) / 2, (px - glyph) / 2, glyph, glyph);

    switch (def->frame) {
    case Frame::none:
        paintIcon(image, def->icon, glyphRect, primary, grow);
        break;
    case Frame::filledCircle: {
        const QRectF circle = glyphRect.adjusted(glyph * 0.02, glyph * 0.02, -glyph * 0.02, -glyph * 0.02);
        const QRectF inner = QRectF(circle.center() - QPointF(circle.width() * 0.28, circle.height() * 0.28),
                                    QSizeF(circle.width() * 0.56, circle.height() * 0.56));
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(style.secondary ? toQColor(*style.secondary) : primary);
            p.drawEllipse(circle);
        }
        // The target is a parameter because the same glyph goes either onto the image or into
        // knockOut's mask. Text takes precedence over the icon.
        auto drawInner = [&](QImage& target, const QColor& color) {
            if (!def->glyph.empty()) paintGlyphText(target, def->glyph, inner, color);
            else paintIcon(target, def->icon, inner, color, grow * 0.6);
        };
        // With two colours the glyph is painted on top of the circle; with one it would vanish
        // into it, so it is cut out and the background shows through.
        if (style.secondary) drawInner(image, primary);
        else knockOut(image, [&](QImage& m) { drawInner(m, Qt::black); });
        break;
    }
    case Frame::outlinedCircle: {
        const double line = glyph * (0.085 + emboldening(style.weight));
        // The pen is centred on the ellipse's edge, so moving in by half its width keeps the ring
        // within the glyph square.
        const QRectF circle = glyphRect.adjusted(line / 2, line / 2, -line / 2, -line / 2);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(primary, line));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
        }
        const QRectF inner = QRectF(circle.center() - QPointF(circle.width() * 0.27, circle.height() * 0.27),
                                    QSizeF(circle.width() * 0.54, circle.height() * 0.54));
        if (!def->glyph.empty()) paintGlyphText(image, def->glyph, inner, primary);
        else paintIcon(image, def->icon, inner, primary, grow * 0.6);
        break;
    }
    }

    if (!def->badge.empty()) {
        const double b = glyph * 0.55;
        // The badge overhangs the lower right corner of the glyph square by 8% of its side, less
        // than the 10% margin the box leaves, so it is not clipped.
        const QRectF badge(glyphRect.right() - b + glyph * 0.08, glyphRect.bottom() - b + glyph * 0.08, b, b);
        // Clear the slightly larger disc first, then paint the badge; in the reverse order the
        // disc would erase the badge as well.
        knockOut(image, [&](QImage& m) {
            QPainter p(&m);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawEllipse(badge.adjusted(-glyph * 0.08, -glyph * 0.08, glyph * 0.08, glyph * 0.08));
        });
        paintIcon(image, def->badge, badge, primary, grow);
    }
    image.setDevicePixelRatio(scale);
    return image;
}

Image renderSymbol(std::string_view name, const SymbolStyle& style, double scale) {
    return imageFromLayer(renderSymbolLayer(name, style, scale));
}

bool drawSymbol(QPainter& painter, std::string_view name, QPointF center, const SymbolStyle& style) {
    const double scale = std::max(1.0, painterScale(painter));
    const QImage image = renderSymbolLayer(name, style, scale);
    const double side = symbolBoxSide(style.pointSize);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The target is the exact box in the painter's units, while the bitmap was rounded up to whole
    // pixels, so a slight rescale is possible, such as 32 pixels into 31.2.
    painter.drawImage(QRectF(center.x() - side / 2, center.y() - side / 2, side, side), image);
    painter.restore();
    return findSymbol(name) != nullptr;
}

bool drawSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const SymbolStyle& style) {
    // The size of rect is ignored, so a symbol larger than rect spills over its edges.
    return drawSymbol(painter, name, rect.center(), style);
}

std::vector<std::string> unknownSymbolNames() {
    // The names are copied under the lock, and the set delivers them sorted.
    std::lock_guard lock(unknownMutex);
    return {unknownNames().begin(), unknownNames().end()};
}

}  // namespace platform
