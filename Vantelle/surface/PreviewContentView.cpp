/*
 * Turns the controller's published state into child views and painted text. A change announced by
 * the controller queues one sync on the main queue, and that sync creates, updates or deletes the
 * window cards, the media card or the agenda view to suit the content kind, then asks for a
 * repaint. The tray's header, error line and empty-result text are painted here rather than being
 * child widgets. Painting, card placement, hit testing and accessibility share the same rectangle
 * helpers, so they agree on where things lie. The controller is held weakly, and with it gone the
 * methods return empty results or do nothing.
 */
#include "Vantelle/surface/PreviewContentView.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/surface/MediaCardViews.h"
#include "Vantelle/surface/MediaPreviewLayout.h"
#include "Vantelle/surface/PreviewAgendaContent.h"
#include "Vantelle/surface/TypeSearchBadge.h"
#include "Vantelle/surface/WindowCard.h"
#include "platform/async/MainQueue.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/Text.h"

namespace vantelle {

using Kind = PreviewPanelController::ContentKind;

namespace {

// Gap between a symbol and its text, used in the error line and in the empty-result label, for
// measuring as well as drawing.
constexpr double labelSpacing = 6;

platform::TextAttributes oneLine(platform::Font font, platform::Color color) {
    platform::TextAttributes a;
    a.font = font;
    a.color = color;
    a.lineLimit = 1;
    a.verticalAlignment = platform::VerticalAlignment::center;
    return a;
}

// Sets no line limit, unlike the title's attributes. errorLineHeight() measures with these
// attributes and paintEvent() draws with them, so a change of font here keeps both in step; the
// colour has no bearing on the measured size.
platform::TextAttributes errorText(platform::Color color) {
    platform::TextAttributes a;
    a.font = platform::Font::system(13);
    a.color = color;
    return a;
}

platform::TextAttributes emptyText(platform::Color color) {
    platform::TextAttributes a;
    a.font = platform::Font::system(13);
    a.color = color;
    a.alignment = platform::TextAlignment::center;
    return a;
}

// Never below 1, because cardRect() and cardHeight() divide by it: a published count of 0 is laid
// out as a single column.
int columnCount(const PreviewPanelController& c) { return std::max(c.layoutColumns.get(), 1); }

// The 13 matches the point size given to the symbols in paintEvent(); the two have to change
// together or the text no longer starts right beside the icon.
double iconSide() { return platform::symbolBoxSide(13); }

}  // namespace

// The badge lives as long as the view and is just shown or hidden, while cards, media card and
// agenda view are made on demand by sync().
PreviewContentView::PreviewContentView(const std::shared_ptr<PreviewPanelController>& controller, QWidget* parent,
                                       MediaArtworkImageCache* artworkCache)
    : QWidget(parent), controller_(controller), artworkCache_(artworkCache) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    badge_ = new TypeSearchBadge({}, this);
    badge_->hide();
    QPointer<PreviewContentView> self(this);
    // Announced before the change is stored: apply it on a later turn, with the new values.
    changes_ = controller->objectWillChange.sink([self] {
        if (self) self->scheduleSync();
    });
    // The subscription reports later changes only, so the state that already exists is applied
    // here.
    sync();
}

// Deletes the cards while this object's members still exist, ahead of QWidget's own deletion of
// its children.
PreviewContentView::~PreviewContentView() { clearWindows(); }

// Merges a burst of changes into one sync: the first sets the flag and posts, the others return at
// once. Without an installed main queue nothing is posted, and the view then changes only through
// direct calls of sync().
void PreviewContentView::scheduleSync() {
    if (syncScheduled_ || !platform::MainQueue::isInstalled()) return;
    syncScheduled_ = true;
    QPointer<PreviewContentView> self(this);
    platform::MainQueue::shared().post([self] {
        // The view can be deleted between posting and running; the guarded pointer is then null.
        if (!self) return;
        // Cleared before the sync, so that a change announced while it runs can queue another turn
        // instead of being dropped.
        self->syncScheduled_ = false;
        self->sync();
    });
}

// Exactly one kind of content keeps its views; those of the other kinds are torn down on each
// pass, which does nothing if they are already gone.
void PreviewContentView::sync() {
    auto c = controller_.lock();
    if (!c) return;
    const Kind kind = c->contentKind.get();
    if (kind == Kind::windows) {
        syncWindows(*c);
    } else {
        // Cards don't survive a switch to another kind: coming back to the windows builds new
        // ones, without the old view state.
        clearWindows();
        badge_->hide();
    }
    if (kind == Kind::media) {
        syncMedia();
    } else if (media_) {
        delete media_;
        media_ = nullptr;
    }
    if (kind == Kind::agenda) {
        syncAgenda(*c);
    } else if (agenda_) {
        delete agenda_;
        agenda_ = nullptr;
        // Forgets what the deleted view was made for, so the remembered addresses never describe a
        // view that no longer exists.
        agendaProvider_ = agendaSettings_ = nullptr;
        agendaApplication_ = -1;
    }
    update();
}

void PreviewContentView::clearWindows() {
    for (WindowCard* card : cards_) delete card;
    cards_.clear();
}

// The message wraps in the width left after both paddings, the 4-point insets, the icon and the
// gap. A tray 300 wide leaves 300 - 20 - 8 - 6 = 266, less the icon side. The width is kept at 1
// or more for very narrow trays, and the height never falls below the icon's.
double PreviewContentView::errorLineHeight(const PreviewPanelController& c) const {
    const auto& error = c.errorMessage.get();
    if (!error) return 0;
    const double width = c.windowTraySize->width - 2 * trayPadding - 8 - iconSide() - labelSpacing;
    return std::max(platform::measureText(*error, errorText({}), std::max(width, 1.0)).height(), iconSide());
}

double PreviewContentView::gridTop(const PreviewPanelController& c) const {
    double top = trayPadding;
    if (c.showsTrayHeader()) top += headerHeight + stackSpacing;
    if (c.errorMessage.get()) top += errorLineHeight(c) + stackSpacing;
    return top;
}

std::optional<QRectF> PreviewContentView::headerRect() const {
    auto c = controller_.lock();
    if (!c || c->contentKind.get() != Kind::windows || !c->showsTrayHeader()) return std::nullopt;
    // Inset 4 points further than the cards on both sides: in a tray 300 wide it runs from x = 14
    // to x = 286. The error line uses the same insets.
    return QRectF(trayPadding + 4, trayPadding, c->windowTraySize->width - 2 * trayPadding - 8, headerHeight);
}

std::optional<QRectF> PreviewContentView::errorLineRect() const {
    auto c = controller_.lock();
    if (!c || c->contentKind.get() != Kind::windows || !c->errorMessage.get()) return std::nullopt;
    // Must add up the same way as gridTop(), otherwise the line would overlap the header or the
    // cards.
    const double top = trayPadding + (c->showsTrayHeader() ? headerHeight + stackSpacing : 0);
    return QRectF(trayPadding + 4, top, c->windowTraySize->width - 2 * trayPadding - 8, errorLineHeight(*c));
}

// Doesn't look at the content kind, unlike the header and error rectangles; the callers here have
// already established that windows are shown.
QRectF PreviewContentView::windowContentRect() const {
    auto c = controller_.lock();
    if (!c) return {};
    return {trayPadding, gridTop(*c), c->windowTraySize->width - 2 * trayPadding, c->windowGridHeight.get()};
}

double PreviewContentView::cardHeight(std::size_t index) const {
    auto c = controller_.lock();
    if (!c) return 0;
    // Cards fill the grid row by row: with 3 columns, index 7 lies in row 2.
    const std::size_t row = index / std::size_t(columnCount(*c));
    const auto& heights = c->windowRowHeights.get();
    // A row without a published height falls back to the thumbnail height plus the card's chrome.
    return row < heights.size() ? heights[row] : c->windowThumbnailHeight.get() + WindowCard::chromeHeight;
}

// With a single window there is nothing to tell apart, so no card is marked. While a window is
// peeked, its ID alone decides and the frontmost flag is ignored, so the mark moves to the peeked
// card.
bool PreviewContentView::showsFrontmostHighlight(std::size_t index) const {
    auto c = controller_.lock();
    if (!c || index >= c->windows->size() || c->windows->size() <= 1) return false;
    const auto& window = *c->windows.get()[index];
    return c->peekedWindowID.get() ? *c->peekedWindowID.get() == window.id() : window.isFrontmost();
}

QRectF PreviewContentView::cardRect(std::size_t index) const {
    auto c = controller_.lock();
    if (!c) return {};
    const std::size_t columns = std::size_t(columnCount(*c));
    const std::size_t count = c->windows->size();
    // Rounds up so that a partly filled last row counts: 7 windows in 3 columns give (7 + 2) / 3 =
    // 3 rows.
    const std::size_t rows = (count + columns - 1) / columns;
    const std::size_t row = index / columns, column = index % columns;
    // Rows are as high as their cards; the grid is centred in its area.
    double total = 0, offset = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        // The first index of a row stands for the whole row, since the height depends on the row
        // alone.
        const double h = cardHeight(r * columns);
        if (r < row) offset += h + stackSpacing;
        // Spacing lies between rows, not after the last one. Three rows of 100 make 316, and row 1
        // starts at offset 108.
        total += h + (r + 1 < rows ? stackSpacing : 0);
    }
    // Half of the spare height goes above the grid: 316 points of rows in a grid area of 336 start
    // 10 points below its top.
    const double top = gridTop(*c) + (c->windowGridHeight.get() - total) / 2;
    return {trayPadding + double(column) * (c->thumbnailWidth.get() + stackSpacing), top + offset, c->thumbnailWidth.get(),
            cardHeight(index)};
}

// Tests the computed rectangles, not the card widgets, so a point in the gap between two cards
// gives no index.
std::optional<std::size_t> PreviewContentView::cardAt(QPointF point) const {
    auto c = controller_.lock();
    if (!c || c->contentKind.get() != Kind::windows) return std::nullopt;
    for (std::size_t i = 0; i < c->windows->size(); ++i)
        if (cardRect(i).contains(point)) return i;
    return std::nullopt;
}

// An empty list without a query yields no text: the message is about a search that found nothing,
// not about an application without windows.
std::optional<std::string> PreviewContentView::emptyResultText() const {
    auto c = controller_.lock();
    if (!c || c->contentKind.get() != Kind::windows || !c->windows->empty() || c->typeSearchQuery->empty())
        return std::nullopt;
    // The query exactly as typed.
    return "No windows match \u201C" + c->typeSearchQuery.get() + "\u201D";
}

// Adjusts the number of cards at the tail, then reconfigures all of them. Positions that remain
// keep their card object even if it now stands for a different window.
void PreviewContentView::syncWindows(PreviewPanelController& c) {
    const auto& windows = c.windows.get();
    while (cards_.size() > windows.size()) {
        delete cards_.back();
        cards_.pop_back();
    }
    while (cards_.size() < windows.size()) {
        auto* card = new WindowCard(controller_, this);
        card->show();
        cards_.push_back(card);
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // Index i means the same window in the list, in cardHeight() and in cardRect(), as all
        // three read the controller's current state.
        cards_[i]->configure(windows[i], cardHeight(i), showsFrontmostHighlight(i));
        cards_[i]->place(cardRect(i));
    }
    // The hovered card and its glow lie above their neighbours.
    for (WindowCard* card : cards_)
        if (card->isHovered()) {
            // The order matters: the glow is raised first and the card after it, so the card ends
            // up on top of its own glow.
            if (card->selection()) card->selection()->raise();
            card->raise();
        }
    if (c.showsTypeSearchInTray()) {
        const auto header = *headerRect();
        badge_->setQuery(c.typeSearchQuery.get());
        badge_->setForeground(trayForeground(c));
        const double w = TypeSearchBadge::idealWidth(c.typeSearchQuery.get());
        // Right-aligned and vertically centred in the header. toAlignedRect() rounds outwards to
        // whole coordinates, so the badge is never narrower than its ideal width.
        badge_->setGeometry(QRectF(header.right() - w, header.center().y() - TypeSearchBadge::height / 2, w,
                                   TypeSearchBadge::height)
                                .toAlignedRect());
        badge_->show();
    } else {
        badge_->hide();
    }
}

void PreviewContentView::syncMedia() {
    // The card is made on first use at the layout's fixed panel size; later passes just refresh
    // it.
    if (!media_) {
        media_ = new MediaCardView(controller_, artworkCache_, this);
        media_->setGeometry(0, 0, int(MediaPreviewLayout::panelWidth), int(MediaPreviewLayout::panelHeight));
        media_->show();
    }
    media_->sync();
}

// Keeps the agenda view across changes as long as it shows the same source, so a new query or size
// doesn't rebuild it.
void PreviewContentView::syncAgenda(PreviewPanelController& c) {
    // An agenda needs both a provider and settings; when either is missing, the view is removed
    // and its remembered source reset.
    if (!c.agendaProvider || !c.agendaSettings) {
        delete agenda_;
        agenda_ = nullptr;
        agendaProvider_ = agendaSettings_ = nullptr;
        agendaApplication_ = -1;
        return;
    }
    AgendaViewInputs inputs;
    inputs.provider = c.agendaProvider;
    inputs.settings = c.agendaSettings;
    inputs.application = c.agendaApplication;
    inputs.panelSize = c.agendaPanelSize.get();
    inputs.textColor = c.windowTextColor();
    if (c.typeSearchEnabled.get()) inputs.typeSearchQuery = c.typeSearchQuery.get();
    // The view stores these callbacks, so they hold the controller weakly: they neither extend its
    // life nor call into it once it is gone.
    std::weak_ptr<PreviewPanelController> weak = controller_;
    inputs.onContentHeightChanged = [weak] {
        if (auto controller = weak.lock()) controller->updateAgendaSize();
    };
    inputs.onScrollAvailabilityChanged = [weak](bool available) {
        if (auto controller = weak.lock()) controller->setAgendaScrollAvailability(available);
    };
    // Compares provider and settings by address, not by content. A different object, or another
    // application, leads to a new view.
    const bool same = agenda_ && agendaProvider_ == c.agendaProvider.get() && agendaSettings_ == c.agendaSettings &&
                      agendaApplication_ == int(c.agendaApplication);
    if (same) {
        agenda_->setInputs(inputs);
    } else {
        delete agenda_;
        agenda_ = PreviewAgendaContent::make(inputs, this);
        agendaProvider_ = c.agendaProvider.get();
        agendaSettings_ = c.agendaSettings;
        agendaApplication_ = int(c.agendaApplication);
        // The result of make() is checked before use. If it is null, the next sync finds no view
        // and tries again.
        if (agenda_) agenda_->show();
    }
    // Rounds to the nearest whole size: a width of 320.5 becomes 321, where a plain cast would
    // give 320.
    if (agenda_) agenda_->setGeometry(0, 0, int(std::lround(inputs.panelSize.width)), int(std::lround(inputs.panelSize.height)));
}

void PreviewContentView::paintEvent(QPaintEvent*) {
    auto c = controller_.lock();
    // Media and agenda paint themselves in their own child views, so nothing is drawn here for
    // them.
    if (!c || c->contentKind.get() != Kind::windows) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const platform::Size tray = c->windowTraySize.get();
    // Keeps the drawing inside the tray even if the widget is larger than it.
    p.setClipRect(QRectF(0, 0, tray.width, tray.height));
    const platform::Color color = trayForeground(*c);
    const platform::Color secondary = color.withAlpha(color.alpha() * 0.5);
    if (auto header = headerRect(); header && c->showsApplicationName.get()) {
        double room = header->width();
        // The title gives up the badge's width and an 8-point gap: a header 272 wide with a badge
        // of 80 leaves 184. The floor of 0 below covers a badge wider than the header.
        if (c->showsTypeSearchInTray()) room -= TypeSearchBadge::idealWidth(c->typeSearchQuery.get()) + 8;
        platform::drawText(p, QRectF(header->left(), header->top(), std::max(room, 0.0), header->height()), c->title.get(),
                           oneLine(platform::Font::system(15, platform::FontWeight::bold), color));
    }
    if (auto line = errorLineRect()) {
        platform::SymbolStyle symbol;
        symbol.pointSize = 13;
        symbol.primary = secondary;
        // Centred half an icon side below the top of the line, so with a message of several lines
        // the icon stays at the top.
        platform::drawSymbol(p, "exclamationmark.triangle", QPointF(line->left() + iconSide() / 2, line->top() + iconSide() / 2),
                             symbol);
        const double textLeft = line->left() + iconSide() + labelSpacing;
        platform::drawText(p, QRectF(textLeft, line->top(), line->right() - textLeft, line->height()), *c->errorMessage.get(),
                           errorText(secondary));
    }
    if (auto text = emptyResultText()) {
        const QRectF area = windowContentRect();
        const platform::Color faded = color.withAlpha(color.alpha() * 0.75);
        const double room = area.width() - iconSide() - labelSpacing;
        const QSizeF size = platform::measureText(*text, emptyText({}), std::max(room, 1.0));
        // Icon, gap and text are centred as one block. With an icon side of 16 and text 100 wide,
        // the block is 122 wide and starts 79 points into an area of 280.
        const double w = iconSide() + labelSpacing + size.width(), h = std::max(size.height(), iconSide());
        const QRectF label(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
        platform::SymbolStyle symbol;
        symbol.pointSize = 13;
        symbol.primary = faded;
        platform::drawSymbol(p, "magnifyingglass", QPointF(label.left() + iconSide() / 2, label.center().y()), symbol);
        // The extra point of width gives the text some slack, so rounding doesn't make it wrap
        // differently from when it was measured.
        platform::drawText(p, QRectF(label.left() + iconSide() + labelSpacing, label.top(), size.width() + 1, h), *text,
                           [&] {
                               auto a = emptyText(faded);
                               a.verticalAlignment = platform::VerticalAlignment::center;
                               // The block is already centred, so the text starts right after the
                               // gap; centring it again would shift it within its rectangle.
                               a.alignment = platform::TextAlignment::leading;
                               return a;
                           }());
    }
}

// Uses the same conditions and rectangles as paintEvent(), so what is reported matches what is
// drawn; a new painted text needs an entry here too.
std::vector<platform::AccessibilityElement> PreviewContentView::accessibilityElements() const {
    std::vector<platform::AccessibilityElement> out;
    auto c = controller_.lock();
    if (!c || c->contentKind.get() != Kind::windows) return out;
    if (auto header = headerRect(); header && c->showsApplicationName.get())
        out.push_back({c->title.get(), "", "", "heading", *header});
    if (auto line = errorLineRect()) out.push_back({*c->errorMessage.get(), "", "", "text", *line});
    if (auto text = emptyResultText()) out.push_back({*text, "", "", "text", windowContentRect()});
    return out;
}

// Pairs with leaveEvent(): leaving asks for a hide, and coming back withdraws it.
void PreviewContentView::enterEvent(QEnterEvent*) {
    if (auto c = controller_.lock()) c->cancelHide();
}

void PreviewContentView::leaveEvent(QEvent*) {
    if (auto c = controller_.lock()) c->scheduleHide();
}

}  // namespace vantelle
