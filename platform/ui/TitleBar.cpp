/*
 * Paints a window's title bar straight onto a given painter. The background gradient and hairline
 * go down first, then the three buttons, then the title, so each step lies over the one before.
 * The bar is cut to the frame's height, while button positions and title insets come from
 * WindowChrome. No state carries over from one call to the next; each look is computed from the
 * TitleBarLook passed in.
 */
#include "platform/ui/TitleBar.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLinearGradient>

#include "platform/graphics/WindowChrome.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/Text.h"

namespace platform {

namespace {

// Fonts need a QGuiApplication; a simulated Mac that renders under a plain QCoreApplication
// draws its title bars without titles.
bool canDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

void drawButtons(QPainter& p, const QRectF& frame, const TitleBarLook& look) {
    static const QColor lights[3] = {QColor(0xff, 0x5f, 0x57), QColor(0xfe, 0xbc, 0x2e), QColor(0x28, 0xc8, 0x40)};
    p.save();
    for (int i = 0; i < 3; ++i) {
        // A button needs both an active window and its own enabled flag to be coloured, so a
        // background window shows three grey dots whatever it allows.
        const bool lit = look.active && look.enabled[std::size_t(i)];
        const Rect dot = WindowChrome::buttonRect(WindowButton(i), {frame.left(), frame.top()});
        // Unlit buttons are a quiet grey of the bar's own lightness.
        const QColor unlit = look.dark ? QColor(0x5a, 0x5a, 0x5e) : QColor(0xcf, 0xcf, 0xd2);
        p.setPen(QPen(lit ? lights[i].darker(125) : look.dark ? QColor(0, 0, 0, 90) : QColor(0, 0, 0, 40), 0.5));
        p.setBrush(lit ? lights[i] : unlit);
        p.drawEllipse(toQRectF(dot));
    }
    p.restore();
}

void drawTitle(QPainter& p, const QRectF& bar, const TitleBarLook& look) {
    if (!canDrawText() || look.title.empty()) return;
    TextAttributes title;
    title.font = Font::system(13, FontWeight::semibold);
    const QColor ink = !look.active ? QColor(150, 150, 152) : look.dark ? QColor(230, 230, 232) : QColor(40, 40, 44);
    title.color = fromQColor(ink);
    title.alignment = TextAlignment::center;
    title.verticalAlignment = VerticalAlignment::center;
    title.lineLimit = 1;
    // Centred in the bar; pushed right of the buttons when the window is narrow.
    const double inset = WindowChrome::titleInset;
    QRectF area = bar.adjusted(inset, 0, -inset, 0);
    // The huge width lets the title be measured at its natural length, without wrapping. Equal
    // insets centre it on the bar; a longer title gives up that centring for a smaller trailing
    // inset.
    if (measureText(look.title, title, 1e6).width() > area.width())
        area = bar.adjusted(inset, 0, -WindowChrome::narrowTitleTrailingInset, 0);
    // In a very narrow window the insets use up the whole bar, and the width can even be negative.
    if (area.width() <= 0) return;
    drawText(p, area, look.title, title);
}

}  // namespace

void drawTitleBar(QPainter& p, const QRectF& frame, const TitleBarLook& look) {
    const QRectF bar(frame.left(), frame.top(), frame.width(), std::min(WindowChrome::titleBarHeight, frame.height()));
    QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
    if (look.dark) {
        fill.setColorAt(0, QColor(0x3a, 0x3a, 0x3c));
        fill.setColorAt(1, QColor(0x30, 0x30, 0x32));
    } else {
        fill.setColorAt(0, look.active ? QColor(0xee, 0xee, 0xf0) : QColor(0xf6, 0xf6, 0xf6));
        fill.setColorAt(1, look.active ? QColor(0xe2, 0xe2, 0xe5) : QColor(0xf0, 0xf0, 0xf0));
    }
    p.fillRect(bar, fill);
    // The hairline lies in the bar's last half point, inside the bar, so it must follow the
    // gradient.
    p.fillRect(QRectF(bar.left(), bar.bottom() - 0.5, bar.width(), 0.5),
               look.dark ? QColor(0, 0, 0, 120) : QColor(0, 0, 0, 40));
    drawButtons(p, frame, look);
    drawTitle(p, bar, look);
}

}  // namespace platform
