/*
 * Paints the simulated screens into pixel pictures: one window, one display, the whole arrangement
 * of displays, or an application icon. The public Renderer functions size a Canvas and set the
 * painter's transform, so that the drawing helpers work in world points whatever the scale. For a
 * display, paintDesktop lays down the wallpaper, then the windows from back to front with the Dock
 * and the menu bar slotted in by level, and the pointer last. Decoded content images, shadow tiles
 * and wallpapers stay in process-wide caches, each behind its own mutex. renderArrangement holds
 * the simulated Mac's lock while it draws; renderWindow and renderDesktop take no lock themselves.
 */
#include "platform/sim/Renderer.h"
#include "platform/graphics/ImageIO.h"
#include "platform/system/OwnWindows.h"
#include "platform/system/StatusMenus.h"
#include "platform/async/MainQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <map>
#include <tuple>
#include <mutex>

#include "platform/async/Clocks.h"
#include "platform/graphics/QtImage.h"
#include "platform/graphics/WindowChrome.h"
#include "platform/sim/SimCalendarStore.h"
#include "platform/sim/SimPlayers.h"
#include "platform/ui/TitleBar.h"

namespace platform::sim {

namespace {

// Dock and menu bar sit at these window-server levels; own windows are drawn around them.
constexpr int dockLevel = 20;
constexpr int menuBarLevel = 24;

QColor qcolor(const Rgba& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }
QRectF qrect(const Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

// Qt's fonts need a QGuiApplication. Under a plain QCoreApplication, or with no application at
// all, the cast gives null: text and the measurements that depend on it are skipped, and the
// shapes are still drawn.
bool canDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Despite the parameter's name the size is set in pixels of the painter's own units, so text grows
// with the painter's scale. It is rounded to a whole number (a 24-point menu bar asks for 24 ×
// 0.55 = 13.2 and gets 13) and kept at 1 or more, because Qt refuses a pixel size of zero.
QFont uiFont(double pointSize, int weight = QFont::Normal) {
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(std::max(1, int(std::lround(pointSize))));
    f.setWeight(QFont::Weight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Text too long for the rect is shortened with an ellipsis before it is drawn. The save and
// restore pair keeps the caller's font and pen as they were.
void drawText(QPainter& p, const QRectF& r, int flags, const QString& text, const QFont& font, const QColor& color) {
    if (!canDrawText() || text.isEmpty() || r.width() <= 0) return;
    p.save();
    p.setFont(font);
    p.setPen(color);
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, r.width());
    p.drawText(r, flags, elided);
    p.restore();
}

// A weighted brightness of the components as they stand, with no gamma step. Green counts most:
// pure green gives 0.7152 and gets dark ink at the callers' threshold of 0.55, pure blue gives
// 0.0722 and gets light ink.
double luminance(const Rgba& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// The first letter or digit in upper case, so "(vox)" gives "V". A name with neither falls back to
// its first character, and an empty or blank one to "?".
QString initialOf(std::string_view name) {
    const QString s = QString::fromUtf8(name.data(), qsizetype(name.size())).trimmed();
    for (const QChar ch : s)
        if (ch.isLetterOrNumber()) return QString(ch).toUpper();
    return s.isEmpty() ? QStringLiteral("?") : s.left(1).toUpper();
}

// Each byte is xored in and the product wraps modulo 2^64. Reading the bytes as unsigned char
// matters: a signed one would sign-extend from 0x80 up and change the hash of non-ASCII keys. The
// derived icon colours hang on both constants, so changing either recolours the icons.
std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Image files named by scenarios, decoded once per path.
QImage contentImage(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, QImage> cache;
    // The lock is held through the decoding, so two threads that want the same file decode it
    // once; the second waits and finds the entry.
    std::lock_guard lock(mutex);
    auto it = cache.find(path);
    if (it != cache.end()) return it->second;
    QImage img;
    // The declared size is checked before decoding: an absurd image is refused, not allocated.
    DecodeOptions options;
    options.maxPixelCount = 50'000'000;
    if (auto source = ImageSource::createFromFile(path)) {
        // copy() gives the cached picture pixels of its own, since `decoded` ends with this block.
        if (auto decoded = source->image(options)) img = toQImage(*decoded).copy();
    }
    // A file that could not be read or decoded is stored too, as a null image: it is not tried
    // again on later draws, and callers test isNull(). A file that changes on disk after its first
    // use keeps its old picture for the life of the process.
    cache.emplace(path, img);
    return img;
}



// The program itself wins over frontmostPID while it is active. The result is null when nothing is
// in front or the process is not in the world, and callers have to test for it.
const SimApp* frontApp(const World& world) {
    if (world.ownAppActive) return world.app(world.system.ownPID);
    return world.frontmostPID ? world.app(*world.frontmostPID) : nullptr;
}

// The window that looks active: the frontmost application's frontmost ordinary window.
std::uint32_t activeWindowNumber(const World& world) {
    // Zero means that no window looks active. The program's own windows are passed over, so while
    // the program is active the windows of the other applications all get the inactive look.
    const SimApp* front = frontApp(world);
    if (!front) return 0;
    for (const SimWindow* w : world.windowsFrontToBack())
        if (!w->own && w->layer == 0 && w->ownerPID == front->pid && world.isOnScreen(*w)) return w->number;
    return 0;
}

// Six translucent layers, each grown around the rect moved down a little.
constexpr int shadowLayers = 6;
// The outermost layer grows 6 × 2.5 = 15 points. With the drop of 4 the shadow reaches 15 points
// to the sides, 11 above and 19 below. Where all six layers of shadowInk overlap they add up to
// about 21 % black.
constexpr double shadowStep = 2.5, shadowDrop = 4;
const QColor shadowInk(0, 0, 0, 10);

// The corner radius grows by the same amount as the rect, so the arcs of all layers share their
// centres. The nine-patch in shadowTile depends on that: between the centres the shadow does not
// change along an edge.
void drawShadowLayers(QPainter& p, const QRectF& r, double radius) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(shadowInk);
    for (int i = shadowLayers; i >= 1; --i) {
        const double grow = i * shadowStep;
        p.drawRoundedRect(r.adjusted(-grow, -grow + shadowDrop, grow, grow + shadowDrop), radius + grow, radius + grow);
    }
    p.restore();
}

// The shadow of a rounded rect is the same around every corner and constant along the straight
// edges: it is drawn once per radius and scale, with the corner arcs' centres one pixel apart,
// and stretched along the edges (a nine-patch), instead of six fills of the whole window.
struct ShadowTile {
    QImage image;
    int marginX = 0, marginY = 0;  // pixels from the tile's edge to the arcs' centres
};

// A copy (QImage shares its pixels): the cache may be cleared by another drawing thread.
ShadowTile shadowTile(double radius, double sx, double sy) {
    static std::mutex mutex;
    static std::map<std::tuple<long, long, long>, ShadowTile> tiles;
    // Radius and scales are rounded to 1/64 and 1/1024, so values that differ by floating-point
    // noise share one tile. Radius 10 at 2× has the key (640, 2048, 2048).
    const auto key = std::make_tuple(std::lround(radius * 64), std::lround(sx * 1024), std::lround(sy * 1024));
    std::lock_guard lock(mutex);
    if (auto it = tiles.find(key); it != tiles.end()) return it->second;
    if (tiles.size() >= 32) tiles.clear();  // radii and scales are few; this only bounds odd callers
    // For radius 10 at 2× the reach is 15 + 10 = 25 points, 50 pixels; two more for antialiased
    // edges make a margin of 52 and a tile of 105 × 105. The rect below is then 20.5 points wide
    // from x = 16, which puts its arcs' centres at pixels 52 and 53.
    const double reach = shadowLayers * shadowStep + radius;
    ShadowTile tile;
    tile.marginX = int(std::ceil(reach * sx)) + 2;
    tile.marginY = int(std::ceil(reach * sy)) + 2;
    tile.image = QImage(2 * tile.marginX + 1, 2 * tile.marginY + 1, QImage::Format_ARGB32_Premultiplied);
    tile.image.fill(Qt::transparent);
    QPainter p(&tile.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(sx, sy);
    // The rect whose shadow this is, dropped already: its arcs' centres at the tile's middle pixel.
    const QRectF r(tile.marginX / sx - radius, tile.marginY / sy - radius - shadowDrop, 2 * radius + 1 / sx,
                   2 * radius + 1 / sy);
    drawShadowLayers(p, r, radius);
    p.end();
    return tiles.emplace(key, std::move(tile)).first->second;
}

// `coveredInside`: what lies inside the rect's arcs is painted over opaquely next, so the
// shadow's middle is left out.
void drawShadow(QPainter& p, const QRectF& r, double radius, bool coveredInside = false) {
    const QTransform t = p.transform();
    // The nine-patch holds only for moves and positive scales. Under a rotation, shear or
    // mirroring the layers are drawn directly, slower but with the same look.
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) {
        drawShadowLayers(p, r, radius);
        return;
    }
    const double sx = t.m11(), sy = t.m22();
    const ShadowTile tile = shadowTile(radius, sx, sy);
    // The arcs' centres in pixels, on whole pixels (the shadow moves by less than half a pixel).
    const QRectF dropped = t.mapRect(r.translated(0, shadowDrop));
    // Example: a rect from x = 100 to 300 with radius 10 at 2× has its centres at 200 + 20 = 220
    // and 600 − 20 = 580, so the middle column is 360 pixels wide. The max() on the far sides
    // stops rounding from turning a rect about two radii wide into a negative middle; an empty
    // middle is skipped in the loop.
    const int left = int(std::lround(dropped.left() + radius * sx));
    const int right = std::max(left, int(std::lround(dropped.right() - radius * sx)));
    const int top = int(std::lround(dropped.top() + radius * sy));
    const int bottom = std::max(top, int(std::lround(dropped.bottom() - radius * sy)));
    const int mx = tile.marginX, my = tile.marginY;
    // Columns and rows: the tile's left part, its middle pixel stretched, its right part.
    const int srcX[] = {0, mx, mx + 1}, srcW[] = {mx, 1, mx};
    const int dstX[] = {left - mx, left, right}, dstW[] = {mx, right - left, mx};
    const int srcY[] = {0, my, my + 1}, srcH[] = {my, 1, my};
    const int dstY[] = {top - my, top, bottom}, dstH[] = {my, bottom - top, my};
    p.save();
    // The targets are device pixels, so the transform has to go, or the tile would be scaled a
    // second time. The painter's clip and opacity stay in force, which fades the shadow along with
    // its window.
    p.resetTransform();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (dstW[col] <= 0 || dstH[row] <= 0) continue;
            const QRect target(dstX[col], dstY[row], dstW[col], dstH[row]);
            // The middle cell has one colour throughout, so a plain fill replaces stretching a
            // single pixel over the whole window.
            if (row == 1 && col == 1) {
                if (!coveredInside) p.fillRect(target, QColor::fromRgba(tile.image.pixel(mx, my)));
                continue;
            }
            p.drawImage(target, tile.image, QRect(srcX[col], srcY[row], srcW[col], srcH[row]));
        }
    }
    p.restore();
}

// A window's chrome and content filling `r` (its frame in the painter's coordinates).
void drawAppWindow(QPainter& p, const World& world, const SimWindow& w, const QRectF& r, bool active, bool shadow) {
    // The order matters here. The shadow lies outside the outline and has to come before the clip;
    // content, title bar and sheet are painted inside the clip, each over the one before. The
    // shadow's middle may be left out only under an opaque window: through a translucent colour or
    // a lowered painter opacity the hole would show.
    const bool dark = world.appearance.dark;
    // A window narrower or lower than two corner radii gets a smaller radius, so that the arcs do
    // not overlap.
    const double radius = std::min({WindowChrome::cornerRadius, r.width() / 2, r.height() / 2});
    // The content's opaque fill covers the shadow's middle when the shadow's drop stays inside
    // the rounded corners.
    if (shadow) drawShadow(p, r, radius, w.contentColor.a >= 1 && p.opacity() >= 1 && radius >= shadowDrop + 1);
    QPainterPath outline;
    outline.addRoundedRect(r, radius, radius);
    p.save();
    p.setClipPath(outline);

    // Content.
    const QRectF content = r.adjusted(0, std::min(WindowChrome::titleBarHeight, r.height()), 0, 0);
    p.fillRect(r, qcolor(w.contentColor));
    const std::string& imagePath = w.contentImage;
    if (!imagePath.empty()) {
        const QImage img = contentImage(imagePath);
        if (!img.isNull() && content.height() > 0) {
            // Fill the content area, cropping the image's overflow (aspect kept).
            const double k = std::max(content.width() / img.width(), content.height() / img.height());
            // The larger of the two ratios fills the area. A 400 × 400 image over 800 × 400 points
            // of content has the ratios 2 and 1, is drawn at 800 × 800 and loses 200 points at the
            // top and at the bottom.
            const QSizeF drawn(img.width() * k, img.height() * k);
            const QRectF target(content.center().x() - drawn.width() / 2, content.center().y() - drawn.height() / 2,
                                drawn.width(), drawn.height());
            p.save();
            // The clip is intersected, not replaced; otherwise the image would paint over the
            // window's rounded bottom corners.
            p.setClipRect(content, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, img);
            p.restore();
        }
    }
    if (isCalendarWindow(world, w) && content.height() > 0) {
        drawCalendarWeek(p, world, content);
    } else if (!w.contentLabel.empty() && content.height() > 0) {
        const QColor ink = luminance(w.contentColor) > 0.55 ? QColor(30, 30, 34) : QColor(245, 245, 247);
        drawText(p, content.adjusted(16, 8, -16, -8), Qt::AlignCenter | Qt::TextWordWrap,
                 QString::fromStdString(w.contentLabel), uiFont(18, QFont::Medium), ink);
    }
    // A player's window shows what it plays, with the position as the clock moves it.
    if (const SimApp* owner = world.app(w.ownerPID); owner && owner->player && content.height() > 60) {
        const QColor ink = luminance(w.contentColor) > 0.55 ? QColor(30, 30, 34) : QColor(245, 245, 247);
        drawText(p, QRectF(content.left() + 16, content.bottom() - 48, content.width() - 32, 32), Qt::AlignCenter,
                 QString::fromStdString(nowPlayingLine(*owner->player, playerClock())), uiFont(14), ink);
    }

    // Title bar.
    TitleBarLook look;
    look.dark = dark;
    look.active = active;
    look.title = w.title;
    drawTitleBar(p, r, look);
    const QRectF bar(r.left(), r.top(), r.width(), std::min(WindowChrome::titleBarHeight, r.height()));

    // A sheet hangs from the title bar.
    if (w.sheet) {
        // The sheet keeps at least 20 points free on each side: a window 300 points wide gets one
        // of 260. A window too small to leave a readable sheet shows none. The sheet is drawn
        // inside the window's clip, so its shadow ends at the outline.
        const double sw = std::min(360.0, r.width() - 40), sh = std::min(130.0, content.height() - 10);
        if (sw > 40 && sh > 30) {
            const QRectF sheet(r.center().x() - sw / 2, bar.bottom(), sw, sh);
            drawShadow(p, sheet, 8);
            p.setPen(QPen(QColor(0, 0, 0, 50), 0.5));
            p.setBrush(dark ? QColor(0x2c, 0x2c, 0x2e) : QColor(0xfa, 0xfa, 0xfa));
            p.drawRoundedRect(sheet, 8, 8);
            drawText(p, sheet.adjusted(16, 14, -16, -50), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromStdString(w.sheet->title), uiFont(13, QFont::DemiBold),
                     dark ? QColor(235, 235, 235) : QColor(30, 30, 30));
            const QRectF primary(sheet.right() - 96, sheet.bottom() - 36, 80, 22);
            const QRectF secondary(primary.left() - 88, primary.top(), 80, 22);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x0a, 0x84, 0xff));
            p.drawRoundedRect(primary, 6, 6);
            p.setBrush(dark ? QColor(0x48, 0x48, 0x4a) : QColor(0xe4, 0xe4, 0xe6));
            p.drawRoundedRect(secondary, 6, 6);
            drawText(p, primary, Qt::AlignCenter, QStringLiteral("Save"), uiFont(12), Qt::white);
            drawText(p, secondary, Qt::AlignCenter, QStringLiteral("Don't Save"), uiFont(12),
                     dark ? QColor(230, 230, 230) : QColor(40, 40, 40));
        }
    }
    // This ends the outline clip set before the content. With the clip still on, the outer half of
    // the hairline below would be cut away.
    p.restore();
    p.save();
    p.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 60), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.restore();
}

// The program's own window from its UI picture. A titled one has the outline and the shadow of
// the machine's windows; panels and borderless windows draw their own shape.
void drawOwnWindow(QPainter& p, const World& world, const SimulatedMac* mac, const SimWindow& w, const QRectF& r,
                   double scale, bool shadow) {
    // The window's pixels come from the simulated Mac, so without one, or when it has no picture
    // for this window, nothing is drawn, not even a shadow.
    if (!mac) return;
    const Image picture = mac->renderOwnWindow(w.number, scale);
    if (picture.isEmpty()) return;
    p.save();
    // The program's own windows get their alpha here, shadow included. For the other windows
    // paintDesktop sets the opacity before it calls drawAppWindow.
    p.setOpacity(std::clamp(w.ownState.alpha, 0.0, 1.0));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!w.ownState.titled) {
        p.drawImage(r, toQImage(picture));
        p.restore();
        return;
    }
    const double radius = std::min({WindowChrome::cornerRadius, r.width() / 2, r.height() / 2});
    // The whole shadow is drawn, middle included, because the picture that follows may have
    // translucent parts.
    if (shadow) drawShadow(p, r, radius);
    QPainterPath outline;
    outline.addRoundedRect(r, radius, radius);
    p.save();
    p.setClipPath(outline);
    p.drawImage(r, toQImage(picture));
    p.restore();
    p.setPen(QPen(world.appearance.dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 60), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.restore();
}

void paintWallpaper(QPainter& p, const World& world, const SimScreen& screen, const QRectF& r) {
    const QColor base = qcolor(screen.wallpaper);
    float h = 0, s = 0, v = 0, a = 1;
    base.getHsvF(&h, &s, &v, &a);
    // Qt reports a hue of −1 for greys, which have none; a blue takes its place, so a grey
    // wallpaper gets a slight blue tint. For hue 0.6 the two ends of the gradient get the hues
    // 0.54 and 0.68. Adding 0.94 and taking the remainder steps back by 0.06 without going below
    // zero.
    if (h < 0) h = 0.6f;
    // Two hues around the scenario's colour, light at the top-left and deep at the bottom-right.
    const QColor top = QColor::fromHsvF(std::fmod(h + 0.94f, 1.0f), std::min(1.0f, s * 0.9f + 0.1f), std::min(1.0f, v * 1.25f + 0.15f));
    const QColor bottom = QColor::fromHsvF(std::fmod(h + 0.08f, 1.0f), std::min(1.0f, s + 0.15f), v * 0.6f);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
    QRadialGradient glow(QPointF(r.left() + r.width() * 0.7, r.top() + r.height() * 0.3), std::max(r.width(), r.height()) * 0.6);
    glow.setColorAt(0, QColor(255, 200, 160, world.appearance.dark ? 40 : 80));
    // The outer colour is the same peach at alpha 0, so the glow fades out without shifting its
    // hue.
    glow.setColorAt(1, QColor(255, 200, 160, 0));
    p.fillRect(r, glow);
}

// The wallpaper of a screen at a size in pixels: the same for every draw, and two gradients over
// the whole screen cost more than a copy. Bounded by bytes, least recently used out first.
class WallpaperCache {
public:
    // The key has to hold whatever changes the picture: an input added to paintWallpaper and left
    // out here would bring back stale wallpapers. The screen's position is absent on purpose,
    // since the gradients are laid out relative to the rect. Here width and height are points ×
    // 1024, like the scales.
    struct Key {
        std::uint32_t rgba = 0;
        bool dark = false;
        long width = 0, height = 0, sx = 0, sy = 0;  // points, and pixels per point × 1024
        int pixelWidth = 0, pixelHeight = 0;
        // A defaulted <=> also brings a defaulted ==, which the lookup in get() uses.
        auto operator<=>(const Key&) const = default;
    };
    // A screen of 1512 × 982 points at 2× takes 3024 × 1964 × 4 bytes, about 23 MiB. Two of them
    // fit, and a third pushes out the one used longest ago.
    static constexpr std::size_t budgetBytes = 64u << 20;  // both screens of a two-display world at 2×

    // The mutex is held while `make` runs, so concurrent draws of one screen paint its wallpaper
    // once. `make` must therefore not call get() itself, which would deadlock. A hit is moved to
    // the front of the list, so the back holds the least recently used entry.
    QImage get(const Key& key, const std::function<QImage()>& make) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first != key) continue;
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().second;
        }
        QImage image = make();
        const std::size_t bytes = std::size_t(image.sizeInBytes());
        // A picture over the whole budget is handed out without being stored; making room for it
        // would empty the cache and still not be enough.
        if (bytes > budgetBytes) return image;
        // Eviction comes before the insertion, so used_ stays within the budget. A caller still
        // drawing an evicted picture is unaffected, since its QImage shares ownership of the
        // pixels.
        while (!entries_.empty() && used_ + bytes > budgetBytes) {
            used_ -= std::size_t(entries_.back().second.sizeInBytes());
            entries_.pop_back();
        }
        entries_.emplace_front(key, image);
        used_ += bytes;
        return image;
    }

private:
    std::mutex mutex_;
    std::list<std::pair<Key, QImage>> entries_;
    std::size_t used_ = 0;
};

WallpaperCache& wallpapers() {
    static WallpaperCache cache;
    return cache;
}

void drawWallpaper(QPainter& p, const World& world, const SimScreen& screen, const QRectF& r) {
    // From the cache when the screen lies on whole pixels, so that its picture is the same.
    const QTransform t = p.transform();
    const QRectF device = t.mapRect(r);
    const QRect pixels(int(std::lround(device.left())), int(std::lround(device.top())), int(std::lround(device.width())),
                       int(std::lround(device.height())));
    // A cached picture can only be copied pixel for pixel. A screen of 1440 × 900 points at 2×
    // covers exactly 2880 × 1800 pixels and qualifies; at 0.33 it would be 475.2 pixels wide, so
    // it is painted directly. The tolerance absorbs floating-point noise in the transform.
    const bool aligned = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 &&
                         std::abs(device.left() - pixels.left()) < 1e-6 && std::abs(device.top() - pixels.top()) < 1e-6 &&
                         std::abs(device.width() - pixels.width()) < 1e-6 && std::abs(device.height() - pixels.height()) < 1e-6;
    if (!aligned || pixels.isEmpty()) {
        paintWallpaper(p, world, screen, r);
        return;
    }
    WallpaperCache::Key key;
    key.rgba = qcolor(screen.wallpaper).rgba();
    key.dark = world.appearance.dark;
    key.width = std::lround(r.width() * 1024);
    key.height = std::lround(r.height() * 1024);
    key.sx = std::lround(t.m11() * 1024);
    key.sy = std::lround(t.m22() * 1024);
    key.pixelWidth = pixels.width();
    key.pixelHeight = pixels.height();
    const QImage picture = wallpapers().get(key, [&] {
        // The image starts with undefined pixels. That is fine because the first gradient is
        // opaque and covers the whole rect, and the format without alpha makes the later copy
        // cheaper.
        QImage image(pixels.size(), QImage::Format_RGB32);
        QPainter w(&image);
        w.setRenderHints(p.renderHints());
        // setTransform with `true` puts t in front of the translation: a world point is first
        // mapped to the target's pixels and then moved so that the screen's corner lands on (0,
        // 0). In the other order the offset would be scaled too.
        w.translate(-pixels.left(), -pixels.top());
        w.setTransform(t, true);
        paintWallpaper(w, world, screen, r);
        w.end();
        return image;
    });
    p.save();
    p.resetTransform();
    p.drawImage(pixels.topLeft(), picture);
    p.restore();
}

// Where the status items sit in a menu bar whose system extras end at `right`: leftmost first.
std::vector<QRectF> statusItemRects(const QRectF& bar, double right, const std::vector<Image>& items) {
    // Items are placed from the last to the first, leftwards from `right`, 8 points apart, with
    // the pictures scaled to the bar's height. With right = 1000, a 24-point bar and pictures of
    // 48 × 48 and 96 × 48, the second takes 952 to 1000 and the first 920 to 944. An empty picture
    // keeps its index with an empty rect and takes no space.
    std::vector<QRectF> frames(items.size());
    const double h = bar.height();
    for (std::size_t i = items.size(); i-- > 0;) {
        if (items[i].width() == 0 || items[i].height() == 0) continue;
        const double w = items[i].width() * h / items[i].height();
        frames[i] = QRectF(right - w, bar.top(), w, h);
        right -= w + 8;
    }
    return frames;
}

// Where the system extras end: left of the clock, the battery and the signal.
double statusAreaRight(const World& world, const QRectF& bar) {
    // These steps repeat the ones in drawMenuBar: 12 for the margin, the clock's width and 18,
    // then 40 for the battery and 28 for the signal. Both have to change together, or the frames
    // given by statusItemFrames would no longer lie over the drawn items.
    double right = bar.right() - 12;
    if (canDrawText()) {
        const QTimeZone zone(QByteArray::fromStdString(world.system.timeZone));
        QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(Date::now().timeIntervalSince1970 * 1000.0),
                                                       zone.isValid() ? zone : QTimeZone::utc());
        const QString clock = QLocale(QLocale::English).toString(now, QStringLiteral("ddd d MMM  HH:mm"));
        right -= QFontMetricsF(uiFont(bar.height() * 0.55)).horizontalAdvance(clock) + 18;
    }
    return right - 40 - 28;
}

// An open status-item menu hangs below its item (the menu state lives on the main thread).
void drawOpenStatusMenu(QPainter& p, const World& world, const SimScreen& screen, const std::vector<QRectF>& frames) {
    if (!MainQueue::isInstalled() || !MainQueue::shared().isMainThread() || !canDrawText()) return;
    // Display 0 stands for no particular display: the menu is then drawn on whichever screen is
    // being painted.
    if (world.statusMenuDisplay != 0 && world.statusMenuDisplay != screen.displayID) return;
    const auto& host = statusMenuHost();
    if (!host.openMenu) return;
    const auto open = host.openMenu();
    // The open menu's index is checked against the frames of this paint, and an item without a
    // picture has no place to hang a menu from.
    if (!open || open->item >= frames.size() || frames[open->item].isEmpty()) return;
    const bool dark = world.appearance.dark;
    const QFont font = uiFont(13);
    // An empty title is a separator of 10 points, other rows take 22, and 10 more go to the
    // padding: "Show", a separator and "Quit" make 64. The 40 added to the widest title covers the
    // 20-point indent and the free space on the right, so no title is shortened.
    double width = 120;
    for (const auto& t : open->titles) width = std::max(width, QFontMetricsF(font).horizontalAdvance(QString::fromStdString(t)) + 40);
    double height = 10;
    for (const auto& t : open->titles) height += t.empty() ? 10 : 22;
    const QRectF anchor = frames[open->item];
    const QRectF menu(anchor.left(), anchor.bottom() + 2, width, height);
    p.save();
    p.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40), 0.5));
    p.setBrush(dark ? QColor(44, 44, 46, 245) : QColor(250, 250, 252, 245));
    p.drawRoundedRect(menu, 6, 6);
    double y = menu.top() + 5;
    const QColor ink = dark ? QColor(240, 240, 240) : QColor(20, 20, 22);
    for (const auto& t : open->titles) {
        if (t.empty()) {
            p.fillRect(QRectF(menu.left() + 10, y + 4.5, menu.width() - 20, 1), dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30));
            y += 10;
            continue;
        }
        drawText(p, QRectF(menu.left() + 20, y, menu.width() - 30, 22), Qt::AlignVCenter | Qt::AlignLeft,
                 QString::fromStdString(t), font, ink);
        y += 22;
    }
    p.restore();
}

// A screen whose menuBarHeight is zero or less has no bar and no status items; statusItemFrames
// applies the same test. Sizes inside the bar are mostly fractions of its height.
void drawMenuBar(QPainter& p, const World& world, const SimScreen& screen, const QRectF& sf) {
    if (screen.menuBarHeight <= 0) return;
    const bool dark = world.appearance.dark;
    const QRectF bar(sf.left(), sf.top(), sf.width(), screen.menuBarHeight);
    p.fillRect(bar, dark ? QColor(28, 28, 30, 190) : QColor(246, 246, 248, 205));
    const QColor ink = dark ? QColor(240, 240, 240) : QColor(20, 20, 22);
    const double h = bar.height();
    // The system menu: a small rounded mark.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(bar.left() + 14, bar.top() + h * 0.3, h * 0.4, h * 0.4), h * 0.1, h * 0.1);
    p.restore();
    double x = bar.left() + 14 + h * 0.4 + 16;
    // An active accessory program has no menu bar of its own: the application of the frontmost
    // ordinary window keeps it.
    const SimApp* front = frontApp(world);
    // The search runs from front to back and stops at the first regular application with an
    // ordinary window on screen. If there is none, the name falls back to "Finder" below.
    if (front && front->policy != ActivationPolicy::regular) {
        front = nullptr;
        for (const SimWindow* w : world.windowsFrontToBack()) {
            const SimApp* owner = w->own || w->layer != 0 || !world.isOnScreen(*w) ? nullptr : world.app(w->ownerPID);
            if (owner && owner->policy == ActivationPolicy::regular) {
                front = owner;
                break;
            }
        }
    }
    const QString name = QString::fromStdString(front && front->name ? *front->name : std::string("Finder"));
    const QFont bold = uiFont(h * 0.55, QFont::Bold), plain = uiFont(h * 0.55);
    if (canDrawText()) {
        drawText(p, QRectF(x, bar.top(), 240, h), Qt::AlignVCenter | Qt::AlignLeft, name, bold, ink);
        x += QFontMetricsF(bold).horizontalAdvance(name) + 18;
        for (const char* menu : {"File", "Edit", "View", "Window", "Help"}) {
            const QString m = QString::fromLatin1(menu);
            drawText(p, QRectF(x, bar.top(), 120, h), Qt::AlignVCenter | Qt::AlignLeft, m, plain, ink);
            x += QFontMetricsF(plain).horizontalAdvance(m) + 18;
        }
    }
    // The clock at the right end, in the machine's time zone.
    double right = bar.right() - 12;
    if (canDrawText()) {
        const QTimeZone zone(QByteArray::fromStdString(world.system.timeZone));
        QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(Date::now().timeIntervalSince1970 * 1000.0),
                                                       zone.isValid() ? zone : QTimeZone::utc());
        const QString clock = QLocale(QLocale::English).toString(now, QStringLiteral("ddd d MMM  HH:mm"));
        const double cw = QFontMetricsF(plain).horizontalAdvance(clock);
        drawText(p, QRectF(right - cw - 2, bar.top(), cw + 4, h), Qt::AlignVCenter | Qt::AlignRight, clock, plain, ink);
        // From here `right` moves left past the clock and then the two extras, by amounts that
        // statusAreaRight repeats.
        right -= cw + 18;
    }
    // Two system extras: a battery and a signal mark.
    p.save();
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    const QRectF battery(right - 22, bar.top() + h * 0.33, 20, h * 0.34);
    p.drawRoundedRect(battery, 2.5, 2.5);
    p.fillRect(battery.adjusted(2, 2, -6, -2), ink);
    p.fillRect(QRectF(battery.right() + 1, battery.center().y() - 1.5, 1.5, 3), ink);
    right -= 40;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Four bars of 0.15, 0.25, 0.35 and 0.45 of the bar's height stand on a common base line at
    // 0.7.
    for (int i = 0; i < 4; ++i) {
        const double bh = h * (0.15 + 0.1 * i);
        p.drawRoundedRect(QRectF(right - 16 + i * 4.5, bar.top() + h * 0.7 - bh, 3, bh), 1, 1);
    }
    p.restore();
    right -= 28;
    // The program's status items, left of the system extras.
    const auto items = statusItemPictures(h, 2, dark);
    // The pictures are requested with the same height, second argument and appearance as in
    // statusItemFrames, so the widths and hence the frames agree.
    const auto frames = statusItemRects(bar, right, items);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!frames[i].isEmpty()) p.drawImage(frames[i], toQImage(items[i]));
    drawOpenStatusMenu(p, world, screen, frames);
}

void drawIcon(QPainter& p, const QRectF& r, const QColor& color, const QString& initial) {
    const double radius = r.width() * 0.225;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, color.lighter(125));
    g.setColorAt(1, color.darker(115));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawRoundedRect(r.translated(0, r.height() * 0.03), radius, radius);
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
    // The same weights as luminance(), with a higher threshold, so the initial is white on all but
    // bright colours. Pure yellow gives 0.2126 + 0.7152 = 0.9278 and gets the dark initial.
    const bool light = 0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF() > 0.72;
    drawText(p, r, Qt::AlignCenter, initial, uiFont(r.height() * 0.52, QFont::Bold),
             light ? QColor(60, 60, 66, 230) : QColor(255, 255, 255, 240));
}

void drawFolder(QPainter& p, const QRectF& r) {
    p.save();
    p.setPen(Qt::NoPen);
    const QRectF body = r.adjusted(r.width() * 0.06, r.height() * 0.2, -r.width() * 0.06, -r.height() * 0.1);
    // The tab goes first and reaches below the body's top edge, so the body painted next hides its
    // lower part and the two join without a gap.
    p.setBrush(QColor(0x3b, 0x8d, 0xe0));
    p.drawRoundedRect(QRectF(body.left(), body.top() - r.height() * 0.08, body.width() * 0.42, r.height() * 0.2), 3, 3);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, QColor(0x7c, 0xc0, 0xf8));
    g.setColorAt(1, QColor(0x4a, 0xa0, 0xee));
    p.setBrush(g);
    p.drawRoundedRect(body, 4, 4);
    p.restore();
}

void drawDocument(QPainter& p, const QRectF& r) {
    p.save();
    const QRectF page = r.adjusted(r.width() * 0.18, r.height() * 0.08, -r.width() * 0.18, -r.height() * 0.08);
    p.setPen(QPen(QColor(0, 0, 0, 60), 0.75));
    p.setBrush(QColor(252, 252, 252));
    p.drawRoundedRect(page, 3, 3);
    p.setPen(QPen(QColor(170, 170, 180), 1));
    for (int i = 0; i < 5; ++i) {
        const double y = page.top() + page.height() * (0.25 + 0.12 * i);
        p.drawLine(QPointF(page.left() + page.width() * 0.15, y), QPointF(page.right() - page.width() * 0.15, y));
    }
    p.restore();
}

void drawTrash(QPainter& p, const QRectF& r) {
    p.save();
    const QRectF can = r.adjusted(r.width() * 0.22, r.height() * 0.18, -r.width() * 0.22, -r.height() * 0.06);
    QLinearGradient g(can.topLeft(), can.topRight());
    g.setColorAt(0, QColor(0xd8, 0xd8, 0xdc, 230));
    g.setColorAt(0.5, QColor(0xf4, 0xf4, 0xf6, 230));
    g.setColorAt(1, QColor(0xc8, 0xc8, 0xcc, 230));
    p.setPen(QPen(QColor(0, 0, 0, 70), 0.75));
    p.setBrush(g);
    p.drawRoundedRect(can, 3, 3);
    p.setPen(QPen(QColor(0, 0, 0, 50), 1));
    for (int i = 1; i < 4; ++i) {
        const double x = can.left() + can.width() * i / 4.0;
        p.drawLine(QPointF(x, can.top() + 4), QPointF(x, can.bottom() - 4));
    }
    p.restore();
}

// The item's identifier has to be present: two absent optionals compare equal, so an item without
// one would otherwise match an application without one. Terminated applications may still be
// listed in the world and do not count.
bool isRunning(const World& world, const SimDockItem& item) {
    if (item.kind != DockItemKind::application || !item.bundleIdentifier) return false;
    for (const auto& a : world.apps)
        if (!a.terminated && a.bundleIdentifier == item.bundleIdentifier) return true;
    return false;
}

// The colour a scenario gives the application (or its Dock item), else one derived from the
// bundle identifier.
Rgba applicationIconColor(const World& world, const SimDockItem& item) {
    // A colour equal to the type's default counts as not given, so a scenario that writes the
    // default out still gets the derived colour. The application's colour comes before the Dock
    // item's, and a terminated application still lends its own. Without an identifier the title is
    // the key.
    static const Rgba appDefault = SimApp{}.iconColor, itemDefault = SimDockItem{}.iconColor;
    if (item.bundleIdentifier)
        for (const auto& a : world.apps)
            if (a.bundleIdentifier == item.bundleIdentifier && a.iconColor != appDefault) return a.iconColor;
    if (item.iconColor != itemDefault && item.iconColor != appDefault) return item.iconColor;
    return Renderer::iconColor(item.bundleIdentifier.value_or(item.title.value_or("")));
}

void drawDock(QPainter& p, const World& world, const SimulatedMac* mac, const QRectF& screenRect) {
    const auto& dock = world.dock;
    // The union starts from the null rect, which adds nothing of its own, whereas a zero rect
    // would pull the plate to the origin. A Dock without items, or with empty frames only, draws
    // nothing.
    Rect bounds = Rect::null();
    for (const auto& item : dock.items) bounds = bounds.united(item.frame);
    if (bounds.isNull() || bounds.isEmpty()) return;
    const bool dark = world.appearance.dark;
    if (dock.autohide) {
        // Shown only while the pointer is at the Dock's edge of the screen.
        const Point pointer = world.appKitToWorld(world.pointer.location);
        // The items' frames are in world coordinates and the pointer's location in AppKit's, hence
        // the conversion above. The 8 points of slack count the plate's margin as part of the
        // Dock.
        if (!bounds.insetBy(-8, -8).contains(pointer)) return;
    }
    QRectF plate = qrect(bounds).adjusted(-8, -5, 8, 5);
    // The plate may stick out of the screen by one point, so that the outline on a side at the
    // screen's edge falls outside the picture.
    plate = plate.intersected(screenRect.adjusted(-1, -1, 1, 1));
    p.save();
    p.setPen(QPen(dark ? QColor(255, 255, 255, 50) : QColor(255, 255, 255, 120), 0.75));
    p.setBrush(dark ? QColor(40, 40, 44, 170) : QColor(245, 245, 250, 110));
    p.drawRoundedRect(plate, 16, 16);
    p.restore();

    for (const auto& item : dock.items) {
        if (item.frame.isEmpty()) continue;
        const QRectF tile = qrect(item.frame);
        const QRectF iconRect = tile.adjusted(tile.width() * 0.07, tile.height() * 0.07, -tile.width() * 0.07,
                                              -tile.height() * 0.07);
        switch (item.kind) {
            case DockItemKind::application: {
                drawIcon(p, iconRect, qcolor(applicationIconColor(world, item)), initialOf(item.title.value_or(
                                                                                     item.bundleIdentifier.value_or(""))));
                break;
            }
            case DockItemKind::folder: drawFolder(p, iconRect); break;
            case DockItemKind::file:
            case DockItemKind::url: drawDocument(p, iconRect); break;
            case DockItemKind::trash: drawTrash(p, iconRect); break;
            case DockItemKind::separator: {
                p.save();
                p.setPen(QPen(dark ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 50), 1));
                if (dock.edge == DockEdge::bottom)
                    p.drawLine(QPointF(tile.center().x(), tile.top() + 4), QPointF(tile.center().x(), tile.bottom() - 4));
                else
                    p.drawLine(QPointF(tile.left() + 4, tile.center().y()), QPointF(tile.right() - 4, tile.center().y()));
                p.restore();
                break;
            }
            case DockItemKind::minimizedWindow: {
                // The item may name a window that is no longer in the world; a document icon then
                // takes its place.
                const SimWindow* w = item.minimizedWindow ? world.window(*item.minimizedWindow) : nullptr;
                if (!w || w->frame.isEmpty()) {
                    drawDocument(p, iconRect);
                    break;
                }
                // The smaller ratio keeps the whole window inside the icon: 800 × 600 points in a
                // 50 × 50 icon give k = 0.0625 and a miniature of 50 × 37.5, centred.
                const double k = std::min(iconRect.width() / w->frame.width(), iconRect.height() / w->frame.height());
                const QRectF mini(iconRect.center().x() - w->frame.width() * k / 2,
                                  iconRect.center().y() - w->frame.height() * k / 2, w->frame.width() * k,
                                  w->frame.height() * k);
                p.save();
                // The painter is moved and scaled so that the window is drawn at its own size from
                // (0, 0), which lets the normal drawing functions serve for the miniature, without
                // shadow or active look.
                p.translate(mini.topLeft());
                p.scale(k, k);
                const QRectF full(0, 0, w->frame.width(), w->frame.height());
                if (w->own) drawOwnWindow(p, world, mac, *w, full, 1.0, false);
                else drawAppWindow(p, world, *w, full, false, false);
                p.restore();
                break;
            }
        }
        if (isRunning(world, item)) {
            // The running mark sits 2 points outside the tile, on the side towards the screen's
            // edge.
            QPointF dot;
            switch (dock.edge) {
                case DockEdge::bottom: dot = {tile.center().x(), tile.bottom() + 2}; break;
                case DockEdge::left: dot = {tile.left() - 2, tile.center().y()}; break;
                case DockEdge::right: dot = {tile.right() + 2, tile.center().y()}; break;
            }
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(235, 235, 235) : QColor(40, 40, 44));
            p.drawEllipse(dot, 1.8, 1.8);
            p.restore();
        }
    }
}

void drawIBeam(QPainter& p, QPointF at) {
    p.save();
    // The wide white stroke goes under the black one, which keeps the stem visible on dark content
    // as well.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(at + QPointF(0, -8), at + QPointF(0, 8));
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(at + QPointF(0, -8), at + QPointF(0, 8));
    p.drawLine(at + QPointF(-3, -8), at + QPointF(3, -8));
    p.drawLine(at + QPointF(-3, 8), at + QPointF(3, 8));
    p.restore();
}

void drawCursor(QPainter& p, QPointF tip, CursorKind kind = CursorKind::arrow) {
    if (kind == CursorKind::iBeam) {
        drawIBeam(p, tip);
        return;
    }
    // The outline starts at the tip, so the pointer's location is the arrow's exact point. The
    // offsets are in points and grow with the scale. Any kind other than the I-beam is drawn as
    // this arrow.
    QPainterPath arrow;
    const QPointF pts[] = {{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 19}, {7, 12.5}, {12.5, 12.5}};
    arrow.moveTo(tip + pts[0]);
    for (std::size_t i = 1; i < std::size(pts); ++i) arrow.lineTo(tip + pts[i]);
    arrow.closeSubpath();
    p.save();
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(Qt::black);
    p.drawPath(arrow);
    p.restore();
}

// The program's windows carry their level in ownState, the others in `layer`; sorting and the
// placing of the bars must both go through this function.
int levelOf(const SimWindow& w) { return w.own ? int(w.ownState.level) : w.layer; }

// The desktop of one screen in world coordinates; the painter maps world points to pixels.
void paintDesktop(QPainter& p, const DesktopRenderRequest& request, const SimulatedMac* mac, double scale) {
    const World& world = *request.world;
    const SimScreen& screen = *request.screen;
    const QRectF sf = qrect(world.screenFrameInWorld(screen));
    p.setClipRect(sf);
    drawWallpaper(p, world, screen, sf);

    // The request lists windows front to back, and the painter needs them the other way round. The
    // sort has to be stable, or windows of equal level would lose their stacking order.
    std::vector<const SimWindow*> backToFront(request.windows.rbegin(), request.windows.rend());
    // Application windows of layer 0 first, then own windows and the bars by level.
    std::stable_sort(backToFront.begin(), backToFront.end(),
                     [](const SimWindow* a, const SimWindow* b) { return levelOf(*a) < levelOf(*b); });
    const std::uint32_t active = activeWindowNumber(world);
    // A flag that starts as true means there is nothing to draw. The Dock's screen is compared by
    // address, so request.screen has to be the world's own entry; a copy would get no Dock.
    bool dockDrawn = !request.drawDock || world.dockScreen() != &screen;
    bool menuDrawn = !request.drawMenuBar;
    // Called with rising levels, it draws each bar once, just before the first window above it. A
    // window at level 20 is covered by the Dock, one at 21 covers the Dock but lies under the menu
    // bar, and one at 25 covers both.
    auto drawBarsBelow = [&](int level) {
        if (!dockDrawn && level > dockLevel) {
            drawDock(p, world, mac, sf);
            dockDrawn = true;
        }
        if (!menuDrawn && level > menuBarLevel) {
            drawMenuBar(p, world, screen, sf);
            menuDrawn = true;
        }
    };
    for (const SimWindow* w : backToFront) {
        if (w->frame.isEmpty()) continue;
        if (!w->own && w->layer != 0) continue;  // the Dock's and the menu bar's own entries
        drawBarsBelow(levelOf(*w));
        const QRectF r = qrect(w->frame);
        if (w->own) {
            drawOwnWindow(p, world, mac, *w, r, scale, true);
        } else {
            p.save();
            p.setOpacity(std::clamp(w->alpha, 0.0, 1.0));
            drawAppWindow(p, world, *w, r, w->number == active, true);
            p.restore();
        }
    }
    // Draws the bars that no window was high enough to bring out, such as on an empty desktop.
    drawBarsBelow(std::numeric_limits<int>::max());
    if (request.drawCursor) {
        const Point tip = world.appKitToWorld(world.pointer.location);
        if (sf.contains(QPointF(tip.x, tip.y))) drawCursor(p, QPointF(tip.x, tip.y), world.pointer.cursor);
    }
}

// A transparent picture painted in Qt's native premultiplied format (the raster engine's fast
// paths) over bytes the Image takes afterwards, so a picture is neither converted nor copied
// when it leaves; the rgba byte order costs one swap pass.
class Canvas {
public:
    // The vector starts zeroed, so the picture starts transparent. Negative sizes become zero, and
    // with either side zero no QImage is made: isNull() is then true and callers must not open a
    // painter on it.
    Canvas(int w, int h) : width_(std::max(w, 0)), height_(std::max(h, 0)), bytes_(std::size_t(width_) * height_ * 4) {
        if (width_ > 0 && height_ > 0)
            image_ = QImage(bytes_.data(), width_, height_, qsizetype(width_) * 4, QImage::Format_ARGB32_Premultiplied);
    }
    bool isNull() const { return image_.isNull(); }
    QImage& image() { return image_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Call once painting has ended.
    Image take(PixelFormat format, double scale) {
        // The QImage points into bytes_ without owning them, so it has to be gone before the bytes
        // are swapped and moved out. After this call the canvas is used up.
        image_ = QImage();
        // On a little-endian machine Qt's format lies in memory as blue, green, red, alpha;
        // exchanging bytes 0 and 2 of each pixel gives red, green, blue, alpha.
        if (format == PixelFormat::rgba8Premultiplied)
            for (std::size_t i = 0; i < bytes_.size(); i += 4) std::swap(bytes_[i], bytes_[i + 2]);
        return Image::fromPixels(width_, height_, format, std::move(bytes_), std::size_t(width_) * 4, scale);
    }

private:
    int width_, height_;
    // Declared before image_, which wraps these bytes, so the wrapper is destroyed first; width_
    // and height_ come earlier still because the buffer's size is computed from them.
    std::vector<std::uint8_t> bytes_;
    QImage image_;
};

// Rounds to whole pixels and bounds each side, so a huge or negative request cannot reach the
// allocation as it stands.
int pixels(double v) { return std::clamp(int(std::lround(v)), 0, 32768); }

}  // namespace

// The window is stretched to fill pixelSize, with separate factors for the two axes, and drawn
// without its shadow and wherever it stands on screen. An empty frame gives a transparent picture
// of the requested size. The larger factor is passed on, so that an own window's picture has
// enough pixels along both axes.
Image Renderer::renderWindow(const World& world, const SimWindow& window, Size pixelSize, const SimulatedMac* mac) {
    Canvas canvas(pixels(pixelSize.width), pixels(pixelSize.height));
    if (canvas.isNull() || window.frame.isEmpty()) return canvas.take(PixelFormat::rgba8Premultiplied, 1);
    QPainter p(&canvas.image());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double sx = canvas.width() / window.frame.width(), sy = canvas.height() / window.frame.height();
    p.scale(sx, sy);
    const QRectF r(0, 0, window.frame.width(), window.frame.height());
    if (window.own) drawOwnWindow(p, world, mac, window, r, std::max(sx, sy), false);
    else drawAppWindow(p, world, window, r, window.number == activeWindowNumber(world), false);
    p.end();
    return canvas.take(PixelFormat::rgba8Premultiplied, std::max(sx, sy));
}

Image Renderer::renderDesktop(const DesktopRenderRequest& request, const SimulatedMac* mac) {
    Canvas canvas(pixels(request.pixelSize.width), pixels(request.pixelSize.height));
    if (canvas.isNull() || !request.world || !request.screen) return canvas.take(request.format, 1);
    const World& world = *request.world;
    const Rect sf = world.screenFrameInWorld(*request.screen);
    // The source rect is in points from the screen's top-left corner, and an empty one asks for
    // the whole screen.
    Rect source = request.sourceRect;
    if (source.isEmpty()) source = {0, 0, sf.width(), sf.height()};
    const double sx = canvas.width() / source.width(), sy = canvas.height() / source.height();
    QPainter p(&canvas.image());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(sx, sy);
    // For a screen at x = 1440 in the world and a source rect starting at x = 100, the world point
    // 1540 lands on pixel 0. The translation follows the scale, so it is given in points.
    p.translate(-(sf.minX() + source.minX()), -(sf.minY() + source.minY()));
    paintDesktop(p, request, mac, std::max(sx, sy));
    p.end();
    return canvas.take(request.format, std::max(sx, sy));
}

// The box around all screens, including any gaps between them. A world without screens gives the
// zero rect, which renderArrangement turns into an empty picture.
Rect Renderer::arrangementBounds(const World& world) {
    Rect bounds = Rect::null();
    for (const auto& s : world.screens) bounds = bounds.united(world.screenFrameInWorld(s));
    return bounds.isNull() ? Rect::zero() : bounds;
}

// Returns an empty string when the picture fits, exactly at the budget included, and otherwise the
// text of the error. The product is taken in doubles, where sizes that would overflow an int still
// compare correctly.
std::string Renderer::arrangementBudgetProblem(const World& world, double scale) {
    const Rect bounds = arrangementBounds(world);
    const double w = std::ceil(bounds.width() * scale), h = std::ceil(bounds.height() * scale);
    if (!(w * h > maxArrangementPixels)) return {};
    return "the screens' bounding box is " + std::to_string(std::llround(w)) + " × " + std::to_string(std::llround(h)) +
           " pixels, more than the snapshot budget of " + std::to_string(std::llround(maxArrangementPixels)) + " pixels";
}

Image Renderer::renderArrangement(const SimulatedMac& mac, double scale, bool cursor) {
    // world() is a reference to live state, so the lock has to last until the last screen is
    // painted.
    auto lock = mac.lock();
    const World& world = mac.world();
    const Rect bounds = arrangementBounds(world);
    // Checked before the canvas exists, so an arrangement with screens far apart fails with a
    // clear error instead of a huge allocation.
    if (auto problem = arrangementBudgetProblem(world, scale); !problem.empty()) throw SnapshotBudgetError(problem);
    Canvas canvas(pixels(bounds.width() * scale), pixels(bounds.height() * scale));
    if (canvas.isNull()) return canvas.take(PixelFormat::rgba8Premultiplied, 1);
    // Opaque, unlike the other pictures: it shows wherever no screen covers the bounding box.
    canvas.image().fill(QColor(18, 18, 22));
    QPainter p(&canvas.image());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    // Screens left of or above the origin have negative coordinates; with bounds starting at x =
    // −1920 this moves that edge to pixel 0.
    p.translate(-bounds.minX(), -bounds.minY());
    for (const auto& s : world.screens) {
        DesktopRenderRequest request = mac.desktopRequest(s.displayID, scale);
        request.drawCursor = cursor;
        p.save();
        // Each screen paints inside its own frame only, so far-apart screens cost their own area.
        p.setClipRect(qrect(world.screenFrameInWorld(s)));
        paintDesktop(p, request, &mac, scale);
        p.restore();
    }
    p.end();
    // Canvas already paints in this byte order, so the largest of the pictures skips the swap
    // pass.
    return canvas.take(PixelFormat::bgra8Premultiplied, scale);
}

Rgba Renderer::iconColor(std::string_view key) {
    // Separate parts of the hash choose hue, saturation (0.50 to 0.79) and brightness (0.72 to
    // 0.91), so keys get varied colours that are neither grey nor dark. The same key gives the
    // same colour in every run.
    const std::uint64_t h = fnv1a(key);
    const double hue = double(h % 360) / 360.0;
    const double sat = 0.5 + double((h >> 16) % 30) / 100.0;
    const double val = 0.72 + double((h >> 32) % 20) / 100.0;
    const QColor c = QColor::fromHsvF(float(hue), float(sat), float(val));
    return {c.redF(), c.greenF(), c.blueF(), 1};
}

Image Renderer::appIcon(std::string_view key, std::string_view name, int px) {
    // The clamp guarantees a canvas that can be painted on, which is why isNull() is not tested
    // here. At 100 pixels the inset is 6 and the icon 88 wide. The colour comes from the key
    // alone; the name supplies the initial, or the key does when the name is empty.
    px = std::clamp(px, 1, 4096);
    Canvas canvas(px, px);
    QPainter p(&canvas.image());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double inset = px * 0.06;
    drawIcon(p, QRectF(inset, inset, px - 2 * inset, px - 2 * inset), qcolor(iconColor(key)),
             initialOf(name.empty() ? key : name));
    p.end();
    return canvas.take(PixelFormat::rgba8Premultiplied, 1);
}

// Gives the places drawMenuBar uses, in world coordinates, without painting. Indexes match the
// status items, and an item without a picture has an empty rect. Where the clock's text cannot be
// drawn, its width is left out here as it is there.
std::vector<Rect> Renderer::statusItemFrames(const World& world, const SimScreen& screen) {
    std::vector<Rect> out;
    if (screen.menuBarHeight <= 0) return out;
    const Rect sf = world.screenFrameInWorld(screen);
    const QRectF bar(sf.minX(), sf.minY(), sf.width(), screen.menuBarHeight);
    const auto items = statusItemPictures(bar.height(), 2, world.appearance.dark);
    for (const QRectF& r : statusItemRects(bar, statusAreaRight(world, bar), items))
        out.push_back({r.x(), r.y(), r.width(), r.height()});
    return out;
}

// Computed from the frame's origin alone, so the result is in the frame's coordinates and does not
// depend on whether the window is visible.
Rect Renderer::closeButtonFrame(const SimWindow& w) {
    return WindowChrome::buttonRect(WindowButton::close, w.frame.origin);
}

Rect Renderer::minimizeButtonFrame(const SimWindow& w) {
    return WindowChrome::buttonRect(WindowButton::minimize, w.frame.origin);
}

}  // namespace platform::sim
