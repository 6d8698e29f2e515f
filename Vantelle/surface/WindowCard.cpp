/*
 * Draws one window of the preview tray as a card with picture or placeholder, title row, hover
 * glow and delayed close button, and turns clicks into activating or closing that window. The
 * controller supplies hover state, sizes and settings; the card holds it weakly, so methods lock
 * it and fall back when it is gone. Changes end in refresh(), which settles the reveal task, then
 * places the glow and close button, then repaints. The close button appears only after a coroutine
 * has waited out a delay and found the card still armed.
 */
#include "Vantelle/surface/WindowCard.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/panel/WindowPeekActions.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/Text.h"

namespace vantelle {

using platform::Color;

// A text colour chosen by the controller wins over the appearance's label colour.
platform::Color trayForeground(const PreviewPanelController& controller) {
    if (auto color = controller.windowTextColor()) return *color;
    return platform::systemColor(platform::SystemColor::primaryLabel);
}

namespace {
// The second level of a hierarchical foreground.
Color secondary(const Color& primary) { return primary.withAlpha(primary.alpha() * 0.5); }
}  // namespace

// ---- Glow ---------------------------------------------------------------------------------

WindowHoverSelection::Geometry WindowHoverSelection::geometry(double w, double h) {
    Geometry g;
    // The soft ends are 20 points wide, but at most 18% of the width: 200 wide gives 0.1, 80 wide
    // gives 0.18. The ratio stays under one half, so the gradient stops in draw() keep their
    // order.
    g.edgeRatio = w >= 1 ? std::min(20 / w, 0.18) : 0.18;
    g.fadeHeight = std::min(h, 32.0);
    // A height of 150 splits into a body of 118 and a fade of 32. A height of 20 is all fade, with
    // a body of zero.
    g.bodyHeight = std::max(h - g.fadeHeight, 0.0);
    return g;
}

void WindowHoverSelection::draw(QPainter& p, const QRectF& frame, bool increasedContrast) {
    const double w = frame.width(), h = frame.height();
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;
    const Geometry g = geometry(w, h);
    const double x = frame.left(), y = frame.top();
    // The plate.
    const QRectF plate(x, y, w, g.bodyHeight + 3);
    // The plate runs 3 points past the body into the fade, so the two blurred layers overlap where
    // they meet.
    platform::drawBlurred(p, plate, 1.5, [&](QPainter& q) {
        platform::fill(q, platform::RoundedShape::roundedRect(plate, 10), light, increasedContrast ? 0.65 : 0.42);
    });
    // The fade below it, thinning out towards its ends.
    const QRectF fade(x, y + g.bodyHeight, w, g.fadeHeight);
    platform::drawBlurred(p, fade, 3, [&](QPainter& q) {
        // The vertical gradient gives the glow its colour and the horizontal one masks it. At 200
        // wide the mask is full from 20 to 180 and falls to nothing at both ends.
        platform::drawMasked(
            q, fade,
            [&](QPainter& r) {
                platform::fill(r, fade,
                               platform::LinearGradient::topToBottom({{light.withAlpha(increasedContrast ? 0.8 : 0.6), 0},
                                                                      {light.withAlpha(0.3), 0.454},
                                                                      {light.withAlpha(0.1), 0.664},
                                                                      {light.withAlpha(0.02), 0.86},
                                                                      {light.withAlpha(0), 1}}));
            },
            [&](QPainter& r) {
                platform::fill(r, fade,
                               platform::LinearGradient::leadingToTrailing({{Color::clear(), 0},
                                                                            {Color::whiteColor(), g.edgeRatio},
                                                                            {Color::whiteColor(), 1 - g.edgeRatio},
                                                                            {Color::clear(), 1}}));
            });
    });
}

WindowHoverSelection::WindowHoverSelection(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The glow lies over neighbouring cards while it is shown, so it must let the mouse through to
    // them.
    platform::setHitTestTransparent(this);
    platform::setAccessibilityHidden(this, true);
    hide();
}

void WindowHoverSelection::setFrame(const QRectF& frame) {
    frame_ = frame;
    // The widget is larger than the frame by the blur margin, since painting outside a widget's
    // bounds would be cut off.
    const QRectF outer = frame.adjusted(-blurMargin, -blurMargin, blurMargin, blurMargin);
    setGeometry(outer.toAlignedRect());
    update();
}

void WindowHoverSelection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The widget sits on whole pixels while the frame may not, so the fraction is recovered here.
    // With a margin of 10 and a frame starting at 30.5, the widget starts at 20 and the glow at
    // 10.5. The call is qualified because this class has its own geometry().
    const QRectF local = frame_.translated(-QPointF(QWidget::geometry().topLeft()));
    // Drawn once per size, contrast and scale: a hover move only places it.
    const double scale = platform::painterScale(p);
    const bool increased = platform::currentDrawingAppearance().increasedContrast;
    const QSizeF size = frame_.size();
    // Position is left out of the key on purpose. Anything new that changes how draw() looks has
    // to be added to it, or a stale image is reused.
    if (cache_.isNull() || cacheSize_ != size || cacheScale_ != scale || cacheContrast_ != increased) {
        cacheSize_ = size;
        cacheScale_ = scale;
        cacheContrast_ = increased;
        cache_ = platform::makeLayerImage(size + QSizeF(2 * blurMargin, 2 * blurMargin), scale);
        QPainter q(&cache_);
        q.setRenderHint(QPainter::Antialiasing);
        draw(q, QRectF(QPointF(blurMargin, blurMargin), size), increased);
    }
    p.drawImage(local.topLeft() - QPointF(blurMargin, blurMargin), cache_);
}

// ---- Close button -------------------------------------------------------------------------

WindowCloseButton::WindowCloseButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    platform::setToolTip(this, "Close Window");
    platform::setAccessibility(this, {.label = "Close Window", .role = "button"});
    resize(int(side), int(side));
}

// The widget is square but just the circle in it reacts, edge included; the corners do not count
// as the button.
bool WindowCloseButton::inCircle(QPointF point) const {
    const QPointF d = point - QRectF(0, 0, side, side).center();
    return d.x() * d.x() + d.y() * d.y() <= (side / 2) * (side / 2);
}

void WindowCloseButton::setHovered(bool hovered) {
    // Mouse moves arrive constantly, so an unchanged state must not cause a repaint.
    if (hovered == hovered_) return;
    hovered_ = hovered;
    update();
}

void WindowCloseButton::mouseMoveEvent(QMouseEvent* e) {
    setHovered(inCircle(e->position()));
    e->ignore();  // the panel's own tracking sees the move too
}

void WindowCloseButton::leaveEvent(QEvent*) { setHovered(false); }

void WindowCloseButton::mousePressEvent(QMouseEvent* e) {
    // An ignored press goes on to the parent widget, so a click in a corner of the square can
    // still reach the card.
    if (e->button() != Qt::LeftButton || !inCircle(e->position())) return e->ignore();
    pressed_ = true;
}

void WindowCloseButton::mouseReleaseEvent(QMouseEvent* e) {
    // Both press and release must fall inside the circle, so dragging off the button before
    // letting go cancels the click. The flag is cleared before the action runs.
    const bool fire = pressed_ && inCircle(e->position());
    pressed_ = false;
    if (fire && action) action();
}

void WindowCloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inner(2, 2, 24, 24);
    const auto circle = platform::RoundedShape::circle(inner);
    const Color fill = hovered_ ? platform::systemColor(platform::SystemColor::systemRed) : Color::white(0.42);
    platform::fill(p, circle, fill, hovered_ ? 1 : 0.25);
    platform::strokeBorder(p, circle, Color::white(1, hovered_ ? 0.28 : 0.07), 0.5);
    platform::SymbolStyle symbol;
    symbol.pointSize = 10;
    symbol.weight = platform::FontWeight::semibold;
    symbol.primary = Color::white(1, hovered_ ? 1 : 0.5);
    platform::drawSymbol(p, "xmark", inner.center(), symbol);
}

// ---- Display badge and placeholder --------------------------------------------------------

namespace WindowDisplayBadge {

namespace {
platform::TextAttributes digits(const Color& color) {
    platform::TextAttributes a;
    a.font = platform::Font::monospacedDigitSystem(10);
    a.color = color;
    a.lineLimit = 1;
    a.verticalAlignment = platform::VerticalAlignment::center;
    return a;
}
}  // namespace

std::string accessibilityLabel(const std::optional<WindowDisplayInfo>& display) {
    if (!display) return "Display unknown";
    return "Display " + std::to_string(display->number) + ", " + display->name;
}

std::string text(const std::optional<WindowDisplayInfo>& display) {
    return display ? std::to_string(display->number) : "?";
}

double width(const std::optional<WindowDisplayInfo>& display) {
    // Symbol box, a gap of 3 and the rounded-up text width. draw() divides its rectangle by the
    // same numbers, so the two must change together.
    return platform::symbolBoxSide(10) + 3 + std::ceil(platform::measureText(text(display), digits({}), 1e6).width());
}

void draw(QPainter& p, const QRectF& rect, const std::optional<WindowDisplayInfo>& display, const Color& color) {
    platform::SymbolStyle symbol;
    symbol.pointSize = 10;
    symbol.primary = color;
    const double side = platform::symbolBoxSide(10);
    platform::drawSymbol(p, "display", QPointF(rect.left() + side / 2, rect.center().y()), symbol);
    platform::drawText(p, QRectF(rect.left() + side + 3, rect.top(), rect.width() - side - 3, rect.height()),
                       text(display), digits(color));
}

}  // namespace WindowDisplayBadge

namespace WindowPreviewPlaceholder {

void draw(QPainter& p, const QRectF& rect, const Color& primary) {
    // A card too short to leave room above its title row yields an empty rectangle, and nothing is
    // drawn for it.
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const auto shape = platform::RoundedShape::roundedRect(rect, 8);
    platform::fill(p, shape, primary, 0.06);
    platform::strokeBorder(p, shape, primary.withAlpha(primary.alpha() * 0.12), 0.5);
    platform::SymbolStyle symbol;
    symbol.pointSize = 24;
    symbol.weight = platform::FontWeight::light;
    const Color second = secondary(primary);
    // The dimming multiplies: an opaque primary becomes 0.5 as secondary and 0.225 here.
    symbol.primary = second.withAlpha(second.alpha() * 0.45);
    platform::drawSymbol(p, "eye.slash", rect.center(), symbol);
}

}  // namespace WindowPreviewPlaceholder

// ---- Card ---------------------------------------------------------------------------------

// What the reveal task holds: it outlives the card only as an expired weak reference.
struct WindowCardLife {
    // Not owned. The card holds the shared pointer to this struct, so a weak reference that still
    // locks means the card has not been destroyed.
    WindowCard* card;
};

WindowCard::WindowCard(std::weak_ptr<PreviewPanelController> controller, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), life_(std::make_shared<WindowCardLife>(WindowCardLife{this})) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // The glow is a sibling of the card, not a child, so it can lie beneath the card and reach
    // past its bounds.
    selection_ = new WindowHoverSelection(parent);
    closeButton_ = new WindowCloseButton(this);
    closeButton_->hide();
    // The window is read when the button is clicked, so the action follows later configure()
    // calls. It does nothing once the controller or window is gone.
    closeButton_->action = [this] {
        auto c = controller_.lock();
        if (c && window_) c->close(window_);
    };
}

WindowCard::~WindowCard() {
    // After the cancel and the reset, a reveal task that still resumes finds no card. The glow
    // belongs to the parent widget, so it would outlive the card unless deleted here.
    revealTask_.cancel();
    life_.reset();
    delete selection_.data();
}

void WindowCard::configure(std::shared_ptr<WindowRecord> window, double cardHeight, bool showsFrontmostHighlight) {
    // The subscription is renewed only for a different window. A null window leaves an empty
    // subscription, so the old window no longer triggers refreshes.
    if (window != window_) {
        window_ = std::move(window);
        // The posted refresh can run after the card has been deleted, so it goes through a guarded
        // pointer instead of a bare this.
        QPointer<WindowCard> self(this);
        // Announced before the new picture is stored: redraw on a later turn.
        windowChanges_ = window_ ? window_->objectWillChange.sink([self] {
            platform::MainQueue::shared().post([self] {
                if (self) self->refresh();
            });
        })
                                 : platform::Subscription();
    }
    cardHeight_ = cardHeight;
    showsFrontmostHighlight_ = showsFrontmostHighlight;
    // Runs even for the same window, because the height or the highlight may have changed.
    refresh();
}

void WindowCard::place(const QRectF& frame) {
    // The exact frame is kept for placing the glow; the widget itself takes the enclosing
    // whole-pixel rectangle.
    frame_ = frame;
    setGeometry(frame.toAlignedRect());
    refresh();
}

bool WindowCard::isHovered() const {
    auto c = controller_.lock();
    // Hover is whatever the controller says, not whether the mouse is over this widget, so at most
    // the card of the hovered window counts.
    return c && window_ && c->hoveredWindowID.get() == window_->id();
}

// Armed means hovered with close buttons switched on. It starts the delay; closeButtonShown() asks
// for more before the button is visible.
bool WindowCard::closeArmed() const {
    auto c = controller_.lock();
    return c && window_ && c->hoveredWindowID.get() == window_->id() && c->showsCloseButton.get();
}

WindowCloseRevealID WindowCard::revealID() const {
    // The entry counter makes each visit distinct. Leaving and coming back to the same window
    // yields a new ID, so the delay starts over.
    return {closeArmed() ? std::optional(window_->id()) : std::nullopt, hoverEntry_};
}

bool WindowCard::closeButtonShown() const {
    auto c = controller_.lock();
    // Comparing the revealed ID with the current window matters when the card is configured for
    // another window: a reveal earned by the old one does not carry over.
    return c && window_ && c->showsCloseButton.get() && window_->axElement().has_value() && isHovered() &&
           closeButtonRevealedFor_ == window_->id();
}

double WindowCard::selectionWidth() const {
    auto c = controller_.lock();
    if (!c || !window_) return 0;
    const double w = c->thumbnailWidth.get();
    // The glow follows the visible width of the picture, which can be less than the thumbnail
    // slot. With no picture, or one that may not be captured, it takes the full slot width.
    if (window_->allowsThumbnailCapture())
        if (const auto& image = window_->thumbnail.get())
            return WindowThumbnailPresentation::visibleWidth(image->pixelSize(), {w, c->windowThumbnailHeight.get()});
    return w;
}

WindowCard::PictureContent WindowCard::pictureContent() const {
    if (!window_) return PictureContent::none;
    // The privacy checks come before the stored thumbnail is looked at. In the opposite order, a
    // picture captured earlier would still be shown for a window that no longer allows it.
    if (window_->presentationMode() == WindowPrivacyMode::titleOnly) return PictureContent::placeholder;
    if (!window_->allowsThumbnailCapture()) return PictureContent::placeholder;
    if (window_->thumbnail.get()) return PictureContent::thumbnail;
    return WindowThumbnailLoading::showsPlaceholder(window_->thumbnailPhase.get(), false) ? PictureContent::placeholder
                                                                                         : PictureContent::none;
}

QRectF WindowCard::pictureRect() const {
    auto c = controller_.lock();
    if (!c || !window_) return {};
    const double w = c->thumbnailWidth.get();
    switch (window_->presentationMode()) {
    case WindowPrivacyMode::preview: {
        const double h = c->windowThumbnailHeight.get();
        // The picture's bottom edge rests on the chrome and spare height stays above it. If
        // chromeHeight were 30, a card of 180 with a thumbnail of 120 would put the top at 30.
        return {0, cardHeight_ - chromeHeight - h, w, h};
    }
    // With no thumbnail to size it, the placeholder takes the whole height above the chrome, or
    // nothing when the card is shorter than that.
    case WindowPrivacyMode::titleOnly: return {0, 0, w, std::max(cardHeight_ - chromeHeight, 0.0)};
    default: return {};
    }
}

QRectF WindowCard::titleRect() const {
    auto c = controller_.lock();
    if (!c || !window_) return {};
    const double w = c->thumbnailWidth.get();
    // Room is kept whenever close buttons are enabled, not just while one is visible, so the title
    // does not shift when the button appears. A width of 200 leaves 162 for the row, against 192
    // otherwise.
    const bool roomForClose = window_->presentationMode() == WindowPrivacyMode::titleOnly && c->showsCloseButton.get();
    const double right = 4 + (roomForClose ? 30 : 0);
    return {4, cardHeight_ - 4 - 22, std::max(w - 4 - right, 0.0), 22};
}

std::string WindowCard::accessibilityValue() const {
    auto c = controller_.lock();
    if (!c || !window_) return {};
    // While a window is peeked, it alone is reported as the front one; the real frontmost window
    // counts again when no peek is on.
    const bool front = c->peekedWindowID.get() ? *c->peekedWindowID.get() == window_->id() : window_->isFrontmost();
    return front ? "Front Window" : "";
}

platform::Color WindowCard::titleColor() const {
    auto c = controller_.lock();
    if (!c || !window_) return platform::systemColor(platform::SystemColor::primaryLabel);
    return c->titleColor(*window_).value_or(trayForeground(*c));
}

void WindowCard::refresh() {
    // Goes first so that the task matches the current hover state before the children are placed.
    updateRevealTask();
    layoutChildren();
    update();
}

void WindowCard::layoutChildren() {
    auto c = controller_.lock();
    const bool hovered = isHovered();
    // The glow may already have been deleted with the parent, in which case there is nothing to
    // place.
    if (!selection_) {
    } else if (hovered && c) {
        // Three points wider than the picture on each side, centred on the card. Raising the glow
        // and then the card puts the glow above the neighbours but below this card.
        const double w = selectionWidth() + 6;
        selection_->setFrame(QRectF(frame_.center().x() - w / 2, frame_.top(), w, cardHeight_ + 2));
        selection_->show();
        selection_->raise();
        raise();
    } else {
        selection_->hide();
    }
    if (closeButtonShown() && c) {
        const double w = c->thumbnailWidth.get();
        QPointF at;
        // The button goes at the right end of the title row when there is no picture, otherwise 5
        // points inside the picture's top right corner. With a width of 200 and a side of 28, x is
        // 172 or 167.
        if (window_->presentationMode() == WindowPrivacyMode::titleOnly)
            at = {w - WindowCloseButton::side, cardHeight_ - titleRowHeight + (titleRowHeight - WindowCloseButton::side) / 2};
        else
            at = {w - 5 - WindowCloseButton::side, pictureRect().top() + 5};
        closeButton_->move(QPointF(at).toPoint());
        closeButton_->show();
        closeButton_->raise();
    } else {
        closeButton_->hide();
    }
}

void WindowCard::setRevealed(std::optional<std::uint32_t> id) {
    if (id == closeButtonRevealedFor_) return;
    closeButtonRevealedFor_ = id;
    // Calls layoutChildren() and not refresh(), because refresh() would go back into
    // updateRevealTask() while a reveal is being applied.
    layoutChildren();
    update();
}

void WindowCard::updateRevealTask() {
    const WindowCloseRevealID id = revealID();
    // Refreshes also come from new pictures and size changes. An unchanged ID leaves the running
    // delay alone; otherwise frequent refreshes could keep postponing the button.
    if (runningReveal_ == id) return;
    revealTask_.cancel();
    runningReveal_ = id;
    // Without a main queue no task is started, and the button then stays hidden.
    if (!platform::MainQueue::isInstalled()) return;
    std::weak_ptr<WindowCardLife> life = life_;
    revealTask_ = platform::spawn(platform::TaskPriority::userInitiated, [life, id] { return reveal(life, id); });
}

platform::Task<void> WindowCard::reveal(std::weak_ptr<WindowCardLife> life, WindowCloseRevealID id) {
    // The card is looked up again after the wait, never kept across it, because it can be
    // destroyed in the meantime. The weak reference and the ID are taken by value, so they live in
    // the coroutine's own frame.
    auto card = [&]() -> WindowCard* {
        auto l = life.lock();
        return l ? l->card : nullptr;
    };
    if (!card()) co_return;
    // A new ID first hides whatever the previous one revealed. An ID that is not armed ends here,
    // which is how leaving a card takes its button away.
    card()->setRevealed(std::nullopt);
    if (!card()->closeArmed()) co_return;
    try {
        co_await platform::sleep(platform::seconds(revealDelay), platform::ClockKind::continuous);
    } catch (const platform::CancellationError&) {
        co_return;
    }
    // Cancellation can also arrive after the sleep has finished, when no exception is thrown for
    // it.
    if (platform::isCancelled()) co_return;
    WindowCard* c = card();
    // Hover or the setting may have changed during the wait, so the card must still be armed
    // before the button is revealed.
    if (c && c->closeArmed()) c->setRevealed(id.windowID);
}

void WindowCard::enterEvent(QEnterEvent*) {
    auto c = controller_.lock();
    setRevealed(std::nullopt);
    // Counted before the refresh, so that revealID() differs and the delay restarts. The refresh
    // comes last to read the controller's state after the peek has begun.
    ++hoverEntry_;
    if (c && window_) c->beginWindowPeek(window_);
    refresh();
}

void WindowCard::leaveEvent(QEvent*) {
    auto c = controller_.lock();
    setRevealed(std::nullopt);
    // The controller is told before the refresh, so the layout works from its state after the
    // call.
    if (c && window_) c->endWindowPeek(window_);
    refresh();
}

bool WindowCard::activates(QPointF point) const {
    if (!window_) return false;
    const QRectF picture = pictureRect();
    if (window_->presentationMode() == WindowPrivacyMode::titleOnly) {
        // The placeholder is tested against its rounded outline, so clicks in its cut corners
        // miss. In preview mode the full rectangle counts, including bands beside a fitted
        // picture.
        if (platform::continuousRoundedRectPath(picture, 8).contains(point)) return true;
    } else if (picture.contains(point)) {
        return true;
    }
    // The title row reacts across the whole card width, not just where the text is.
    return QRectF(0, cardHeight_ - titleRowHeight, width(), titleRowHeight).contains(point);
}

void WindowCard::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !activates(e->position())) return e->ignore();
    pressed_ = true;
}

void WindowCard::mouseReleaseEvent(QMouseEvent* e) {
    // As with the close button, a click needs both ends inside, so dragging away before release
    // activates nothing.
    const bool fire = pressed_ && activates(e->position());
    pressed_ = false;
    if (!fire) return;
    auto c = controller_.lock();
    if (c && window_) c->activate(window_);
}

void WindowCard::drawPictureBox(QPainter& p, const QRectF& picture, PictureContent content, const Color& primary) {
    // The clipped, shadowed picture is drawn once per picture, size, scale and colour, then reused.
    const double scale = platform::painterScale(p);
    // Padding leaves room in the cached image for the shadow around the picture.
    const QRectF bounds = platform::Layer::padded(picture, 2);
    std::optional<platform::Image> image;
    if (content == PictureContent::thumbnail) image = window_->thumbnail.get();
    // Images are compared by shared pixels, which avoids comparing their contents; a newly
    // captured picture therefore redraws the cache. The colour is part of the key because the
    // placeholder is drawn in it.
    const bool same = pictureCache_.key.content == content && pictureCache_.key.size == picture.size() &&
                      pictureCache_.key.scale == scale && pictureCache_.key.primary == primary &&
                      pictureCache_.key.image.has_value() == image.has_value() &&
                      (!image || pictureCache_.key.image->sharesPixelsWith(*image)) && !pictureCache_.image.isNull();
    if (!same) {
        pictureCache_.key = {content, picture.size(), scale, primary, image};
        pictureCache_.image = platform::makeLayerImage(bounds.size(), scale);
        QPainter q(&pictureCache_.image);
        q.setRenderHint(QPainter::Antialiasing);
        // Shifts the painter so that the card's coordinates land inside the cached image, which
        // starts at the padded corner.
        q.translate(-bounds.topLeft());
        const QPainterPath box = platform::continuousRoundedRectPath(picture, 8);
        // The shadow wraps the clipped drawing. With the two swapped, the rounded clip would cut
        // the shadow away.
        platform::drawWithShadow(q, picture, Color::black().withAlpha(0.38), 2, {}, [&](QPainter& r) {
            platform::drawClipped(r, box, true, [&](QPainter& t) {
                if (!image) {
                    WindowPreviewPlaceholder::draw(t, picture, primary);
                    return;
                }
                const auto mode = WindowThumbnailPresentation::contentMode(image->pixelSize(), {picture.width(), picture.height()});
                platform::drawImage(t, *image, picture,
                                    mode == WindowThumbnailPresentation::ContentMode::fill ? platform::ContentMode::fill
                                                                                           : platform::ContentMode::fit);
            });
        });
    }
    p.drawImage(bounds.topLeft(), pictureCache_.image);
}

void WindowCard::paintEvent(QPaintEvent*) {
    auto c = controller_.lock();
    if (!c || !window_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Color primary = trayForeground(*c);
    const QRectF picture = pictureRect();
    const auto content = pictureContent();
    // A title-only card gets the plain placeholder, with neither shadow nor cache. In preview mode
    // a picture that is not ready may draw nothing at all.
    if (window_->presentationMode() == WindowPrivacyMode::titleOnly) {
        WindowPreviewPlaceholder::draw(p, picture, primary);
    } else if (window_->presentationMode() == WindowPrivacyMode::preview && content != PictureContent::none) {
        drawPictureBox(p, picture, content, primary);
    }
    // Title row.
    const QRectF row = titleRect();
    // The title gets what is left between the dot and the badge. In a row from 4 to 196, the dot
    // moves the left edge to 16 and a badge 24 wide moves the right edge to 167, leaving 151.
    double left = row.left();
    if (showsFrontmostHighlight_) {
        platform::fill(p, platform::RoundedShape::circle(QRectF(left, row.center().y() - 3.5, 7, 7)),
                       platform::systemColor(platform::SystemColor::systemGreen));
        left += 7 + 5;
    }
    double right = row.right();
    const Color title = titleColor();
    if (c->showsDisplayIndicator.get()) {
        std::optional<WindowDisplayInfo> display;
        const auto& displays = c->windowDisplays.get();
        // A window without an entry keeps an empty display, which the badge shows as a question
        // mark.
        if (auto it = displays.find(window_->id()); it != displays.end()) display = it->second;
        const double w = WindowDisplayBadge::width(display);
        WindowDisplayBadge::draw(p, QRectF(right - w, row.top(), w, row.height()), display, title.withAlpha(title.alpha() * 0.7));
        right -= w + 5;
    }
    platform::TextAttributes text;
    text.font = platform::Font::system(13, platform::FontWeight::medium);
    text.color = title;
    text.lineLimit = 1;
    text.verticalAlignment = platform::VerticalAlignment::center;
    // The remaining width is held at zero when the dot and badge use up a narrow row.
    platform::drawText(p, QRectF(left, row.top(), std::max(right - left, 0.0), row.height()), window_->title(), text);
}

std::vector<platform::AccessibilityElement> WindowCard::accessibilityElements() const {
    std::vector<platform::AccessibilityElement> out;
    auto c = controller_.lock();
    if (!c || !window_) return out;
    const QRectF picture = pictureRect();
    // A hidden preview is announced as a button because clicking it activates the window, while a
    // placeholder in preview mode is announced as an image. A loaded thumbnail adds no element;
    // the title element below stands for the window.
    if (window_->presentationMode() == WindowPrivacyMode::titleOnly)
        out.push_back({window_->title(), "", "Window preview hidden", "button", picture});
    else if (pictureContent() == PictureContent::placeholder)
        out.push_back({WindowPreviewPlaceholder::accessibilityLabel, "", "", "image", picture});
    // This is the same rectangle that activates() accepts for the title row, so the announced
    // button and the clickable area match.
    out.push_back({window_->title(), accessibilityValue(), "", "button", QRectF(0, cardHeight_ - titleRowHeight, width(), titleRowHeight)});
    if (c->showsDisplayIndicator.get()) {
        std::optional<WindowDisplayInfo> display;
        if (auto it = c->windowDisplays->find(window_->id()); it != c->windowDisplays->end()) display = it->second;
        out.push_back({WindowDisplayBadge::accessibilityLabel(display), "", "", "image", titleRect()});
    }
    return out;
}

}  // namespace vantelle
