#include "Vantelle/surface/PreviewContentView.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/panel/WindowPeekActions.h"
#include "Vantelle/surface/MediaPreviewLayout.h"
#include "Vantelle/surface/TypeSearchBadge.h"
#include "platform/async/MainQueue.h"
#include "platform/graphics/QtImage.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/Text.h"

namespace vantelle {

namespace {

constexpr double trayPadding = 10;
constexpr double headerHeight = 22;
constexpr double stackSpacing = 8;
constexpr double errorLineHeight = 16;

platform::Color textColor(const PreviewPanelController& c) {
    if (auto color = c.windowTextColor()) return *color;
    return platform::currentDrawingAppearance().dark ? platform::Color::white(1) : platform::Color::white(0.1);
}

platform::TextAttributes oneLine(platform::Font font, platform::Color color) {
    platform::TextAttributes a;
    a.font = font;
    a.color = color;
    a.lineLimit = 1;
    a.verticalAlignment = platform::VerticalAlignment::center;
    return a;
}

}  // namespace

PreviewContentView::PreviewContentView(const std::shared_ptr<PreviewPanelController>& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    // Announced before the change: redraw on a later turn, with the new values.
    QPointer<PreviewContentView> self(this);
    changes_ = controller->objectWillChange.sink([self] {
        if (self) self->update();
    });
}

double PreviewContentView::gridTop(const PreviewPanelController& c) const {
    double top = trayPadding;
    if (c.showsTrayHeader()) top += headerHeight + stackSpacing;
    if (c.errorMessage.get()) top += errorLineHeight + stackSpacing;
    return top;
}

QRectF PreviewContentView::cardRect(std::size_t index) const {
    auto c = controller_.lock();
    if (!c) return {};
    const int columns = std::max(c->layoutColumns.get(), 1);
    const std::size_t row = index / std::size_t(columns), column = index % std::size_t(columns);
    const auto& heights = c->windowRowHeights.get();
    double offset = 0;
    for (std::size_t r = 0; r < row && r < heights.size(); ++r) offset += heights[r];
    offset += double(row) * stackSpacing;
    const double height = row < heights.size() ? heights[row] : c->windowThumbnailHeight.get() + 30;
    return {trayPadding + double(column) * (c->thumbnailWidth.get() + 8), gridTop(*c) + offset, c->thumbnailWidth.get(),
            height};
}

std::optional<std::size_t> PreviewContentView::cardAt(QPointF point) const {
    auto c = controller_.lock();
    if (!c || c->contentKind.get() != PreviewPanelController::ContentKind::windows) return std::nullopt;
    for (std::size_t i = 0; i < c->windows->size(); ++i)
        if (cardRect(i).contains(point)) return i;
    return std::nullopt;
}

void PreviewContentView::paintEvent(QPaintEvent*) {
    auto c = controller_.lock();
    if (!c) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (c->contentKind.get()) {
    case PreviewPanelController::ContentKind::windows: paintWindowTray(p, *c); break;
    case PreviewPanelController::ContentKind::media: paintMedia(p, *c); break;
    case PreviewPanelController::ContentKind::agenda: paintAgenda(p, *c); break;
    }
}

void PreviewContentView::paintWindowTray(QPainter& p, PreviewPanelController& c) {
    const platform::Size tray = c.windowTraySize.get();
    p.save();
    p.setClipRect(QRectF(0, 0, tray.width, tray.height));
    const platform::Color color = textColor(c);
    double y = trayPadding;
    if (c.showsTrayHeader()) {
        const QRectF header(trayPadding + 4, y, tray.width - 2 * trayPadding - 8, headerHeight);
        double badge = 0;
        if (c.showsTypeSearchInTray()) {
            TypeSearchBadge::draw(p, header, c.typeSearchQuery.get());
            badge = TypeSearchBadge::idealWidth(c.typeSearchQuery.get()) + 8;
        }
        if (c.showsApplicationName.get())
            platform::drawText(p, header.adjusted(0, 0, -badge, 0), c.title.get(),
                               oneLine(platform::Font::system(15, platform::FontWeight::bold), color));
        y += headerHeight + stackSpacing;
    }
    if (const auto& error = c.errorMessage.get()) {
        platform::SymbolStyle symbol;
        symbol.pointSize = 12;
        symbol.primary = color.withAlpha(0.6);
        platform::drawSymbol(p, "exclamationmark.triangle", QPointF(trayPadding + 4 + 8, y + errorLineHeight / 2), symbol);
        auto attributes = oneLine(platform::Font::system(13), color.withAlpha(0.6));
        attributes.lineLimit = 3;
        platform::drawText(p, QRectF(trayPadding + 4 + 22, y, tray.width - 2 * trayPadding - 30, tray.height - y - trayPadding),
                           *error, attributes);
        y += errorLineHeight + stackSpacing;
    }
    const auto& windows = c.windows.get();
    if (windows.empty() && !c.typeSearchQuery->empty()) {
        const std::string text = "No windows match \u201C" + c.typeSearchQuery.get() + "\u201D";
        auto attributes = oneLine(platform::Font::system(13), color.withAlpha(0.75));
        attributes.alignment = platform::TextAlignment::center;
        platform::drawText(p, QRectF(trayPadding, y, tray.width - 2 * trayPadding, c.windowGridHeight.get()), text, attributes);
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const bool front = c.peekedWindowID.get() ? *c.peekedWindowID.get() == windows[i]->id() : windows[i]->isFrontmost();
        paintCard(p, c, *windows[i], cardRect(i), windows.size() > 1 && front);
    }
    p.restore();
}

void PreviewContentView::paintCard(QPainter& p, PreviewPanelController& c, const WindowRecord& window, const QRectF& card,
                                   bool dot) {
    const double thumbW = c.thumbnailWidth.get(), thumbH = c.windowThumbnailHeight.get();
    const QRectF picture(card.left(), card.bottom() - 30 - thumbH, thumbW, thumbH);
    const bool hovered = c.hoveredWindowID.get() == window.id();
    if (hovered) {
        QColor glow = QColor::fromRgbF(0.36, 0.53, 1.0, 0.42);
        p.fillPath(platform::continuousRoundedRectPath(card.adjusted(-3, 0, 3, 2), 10), glow);
    }
    const platform::Color primary = textColor(c);
    auto placeholder = [&](const QRectF& box) {
        const auto shape = platform::continuousRoundedRectPath(box, 8);
        platform::fill(p, shape, primary, 0.06);
        platform::SymbolStyle symbol;
        symbol.pointSize = 24;
        symbol.weight = platform::FontWeight::light;
        symbol.primary = primary.withAlpha(0.45 * 0.6);
        platform::drawSymbol(p, "eye.slash", box.center(), symbol);
    };
    if (window.presentationMode() == WindowPrivacyMode::titleOnly) {
        placeholder(QRectF(card.left(), card.top(), thumbW, card.height() - 30));
    } else if (!window.allowsThumbnailCapture()) {
        placeholder(picture);
    } else if (const auto& image = window.thumbnail.get()) {
        const platform::Size size = image->pixelSize();
        const auto mode = WindowThumbnailPresentation::contentMode(size, {thumbW, thumbH}) ==
                                  WindowThumbnailPresentation::ContentMode::fill
                              ? platform::ContentMode::fill
                              : platform::ContentMode::fit;
        platform::drawClipped(p, platform::continuousRoundedRectPath(picture, 8), true,
                              [&](QPainter& q) { platform::drawImage(q, *image, picture, mode); });
    } else if (WindowThumbnailLoading::showsPlaceholder(window.thumbnailPhase.get(), false)) {
        placeholder(picture);
    }
    double textLeft = card.left() + 4;
    if (dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(platform::systemQColor(platform::SystemColor::systemGreen));
        p.drawEllipse(QPointF(textLeft + 3.5, card.bottom() - 4 - 11), 3.5, 3.5);
        textLeft += 12;
    }
    const QRectF titleBox(textLeft, card.bottom() - 4 - 22, card.right() - 4 - textLeft, 22);
    platform::drawText(p, titleBox, window.title(),
                       oneLine(platform::Font::system(13, platform::FontWeight::medium),
                               c.titleColor(window).value_or(primary)));
}

void PreviewContentView::paintMedia(QPainter& p, PreviewPanelController& c) {
    using namespace MediaPreviewLayout;
    const QRectF card(0, 0, panelWidth, panelHeight);
    p.fillRect(card, Qt::black);
    const auto& state = c.mediaState.get();
    if (!state) return;
    const QRectF art(0, 0, panelHeight, panelHeight);
    if (state->artwork) {
        platform::drawImage(p, state->artwork->image, art, platform::ContentMode::fit);
    } else {
        p.fillRect(art, QColor::fromRgbF(0.07, 0.07, 0.07));
        platform::SymbolStyle symbol;
        symbol.pointSize = 62;
        symbol.primary = platform::Color::white(1, 0.72);
        platform::drawSymbol(p, state->playbackState == MediaPreviewState::PlaybackState::playing ? "waveform.circle.fill"
                                                                                                   : "music.note.list",
                             art.center(), symbol);
    }
    const QRectF column(panelWidth - panelHeight + controlHorizontalPadding, controlHorizontalPadding,
                        panelHeight - 2 * controlHorizontalPadding, panelHeight - 2 * controlHorizontalPadding);
    auto title = oneLine(platform::Font::system(17, platform::FontWeight::semibold), platform::Color::white(1));
    title.lineLimit = 2;
    title.verticalAlignment = platform::VerticalAlignment::top;
    const QRectF used = platform::drawText(p, column.adjusted(0, 40, 0, 0), state->title, title);
    std::string subtitle = state->artist;
    if (!state->album.empty()) subtitle += (subtitle.empty() ? "" : " \u2014 ") + state->album;
    auto sub = oneLine(platform::Font::system(12), platform::Color::white(1, 0.58));
    sub.verticalAlignment = platform::VerticalAlignment::top;
    platform::drawText(p, QRectF(column.left(), used.bottom() + 5, column.width(), 16), subtitle, sub);
}

void PreviewContentView::paintAgenda(QPainter& p, PreviewPanelController& c) {
    platform::drawText(p, QRectF(14, 10, c.agendaPanelSize->width - 28, headerHeight), c.title.get(),
                       oneLine(platform::Font::system(15, platform::FontWeight::bold), textColor(c)));
}

void PreviewContentView::mouseMoveEvent(QMouseEvent* event) {
    auto c = controller_.lock();
    if (!c) return;
    const auto index = cardAt(event->position());
    const auto& windows = c->windows.get();
    const std::optional<std::uint32_t> id = index ? std::optional(windows[*index]->id()) : std::nullopt;
    if (id == hoveredCard_) return;
    if (hoveredCard_)
        for (const auto& w : windows)
            if (w->id() == *hoveredCard_) c->endWindowPeek(w);
    hoveredCard_ = id;
    if (index) c->beginWindowPeek(windows[*index]);
}

void PreviewContentView::mouseReleaseEvent(QMouseEvent* event) {
    auto c = controller_.lock();
    if (!c || event->button() != Qt::LeftButton) return;
    if (auto index = cardAt(event->position())) c->activate(c->windows.get()[*index]);
}

void PreviewContentView::enterEvent(QEnterEvent*) {
    if (auto c = controller_.lock()) c->cancelHide();
}

void PreviewContentView::leaveEvent(QEvent*) {
    auto c = controller_.lock();
    if (!c) return;
    if (hoveredCard_) {
        for (const auto& w : c->windows.get())
            if (w->id() == *hoveredCard_) c->endWindowPeek(w);
        hoveredCard_.reset();
    }
    c->scheduleHide();
}

}  // namespace vantelle
