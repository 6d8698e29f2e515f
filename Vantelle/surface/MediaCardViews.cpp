#include "Vantelle/surface/MediaCardViews.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Vantelle/media/MediaArtworkImageCache.h"
#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/surface/MediaPreviewLayout.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewAccessibility.h"

namespace vantelle {

using platform::Color;

std::string mediaTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "0:00";
    // 2^63 and beyond do not fit a 64-bit count: they show the largest one.
    constexpr double limit = 9223372036854775808.0;
    const std::int64_t s = seconds >= limit ? std::numeric_limits<std::int64_t>::max() : std::int64_t(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d", s / 60, int(s % 60));
    return text;
}

std::string mediaSubtitle(const MediaPreviewState& state) {
    std::string out = state.artist;
    if (!state.album.empty()) out += (out.empty() ? "" : " \u2014 ") + state.album;
    return out;
}

double mediaProgress(const MediaPreviewState& state) {
    const double p = state.position / state.duration;
    if (std::isnan(p)) return 0;  // std::clamp keeps NaN
    return std::clamp(p, 0.0, 1.0);
}

// ---- Seek bar -----------------------------------------------------------------------------

MediaSeekBar::MediaSeekBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    platform::setAccessibility(this, {.label = "Playback position", .role = "slider"});
}

void MediaSeekBar::set(double progress, double duration, std::function<void(double)> onSeek) {
    progress_ = progress;
    duration_ = duration;
    onSeek_ = std::move(onSeek);
    update();
}

double MediaSeekBar::fraction(double x, double width) {
    if (!(width > 0)) return 0;
    const double f = x / width;
    if (std::isnan(f)) return 0;
    return std::clamp(f, 0.0, 1.0);
}

double MediaSeekBar::shownFraction() const {
    if (dragged_) return *dragged_;
    if (std::isnan(progress_)) return 0;
    return std::clamp(progress_, 0.0, 1.0);
}

void MediaSeekBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    dragged_ = fraction(e->position().x(), width());
    update();
}

void MediaSeekBar::mouseMoveEvent(QMouseEvent* e) {
    if (!dragged_) return e->ignore();
    dragged_ = fraction(e->position().x(), width());
    update();
}

void MediaSeekBar::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragged_) return e->ignore();
    const double f = fraction(e->position().x(), width());
    dragged_.reset();
    update();
    if (std::isfinite(duration_) && duration_ > 0 && onSeek_) onSeek_(f * duration_);
}

void MediaSeekBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), mid = height() / 2.0;
    p.fillRect(QRectF(0, mid - 0.25, W, 0.5), platform::toQColor(Color::white(1, 0.16)));
    const double w = shownFraction() * W;
    if (!(w > 0)) return;
    const QRectF line(0, mid - 0.5, w, 1);
    using namespace MediaProgressGlowStyle;
    // One compositing group: the two blurred lines and the plain one.
    platform::drawGroup(p, platform::Layer::padded(line, outerRadius), 1, [&](QPainter& q) {
        platform::drawBlurred(q, line, outerRadius, [&](QPainter& r) { r.fillRect(line, platform::toQColor(Color::white(1, outerOpacity))); });
        platform::drawBlurred(q, line, innerRadius, [&](QPainter& r) { r.fillRect(line, platform::toQColor(Color::white(1, innerOpacity))); });
        q.fillRect(line, Qt::white);
    });
}

// ---- Transport ----------------------------------------------------------------------------

MediaTransportButton::MediaTransportButton(std::string symbol, double size, std::function<void()> action, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), action_(std::move(action)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(int(size), int(size));
    platform::setAccessibility(this, {.label = symbol_, .role = "button"});
}

void MediaTransportButton::setSymbol(std::string symbol) {
    if (symbol == symbol_) return;
    symbol_ = std::move(symbol);
    platform::setAccessibilityLabel(this, symbol_);
    update();
}

bool MediaTransportButton::inCircle(QPointF point) const {
    const QPointF d = point - QPointF(size_ / 2, size_ / 2);
    return d.x() * d.x() + d.y() * d.y() <= size_ * size_ / 4;
}

void MediaTransportButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !inCircle(e->position())) return e->ignore();
    pressed_ = true;
}

void MediaTransportButton::mouseReleaseEvent(QMouseEvent* e) {
    const bool fire = pressed_ && inCircle(e->position());
    pressed_ = false;
    if (fire && action_) action_();
}

void MediaTransportButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool large = size_ == 40;
    const QRectF box(0, 0, size_, size_);
    platform::fill(p, platform::RoundedShape::circle(box), Color::white(1), large ? 0.2 : 0.12);
    platform::SymbolStyle style;
    style.pointSize = large ? 15 : 11;
    style.weight = platform::FontWeight::semibold;
    style.primary = Color::white(1);
    platform::drawSymbol(p, symbol_, box.center(), style);
}

MediaTransportControls::MediaTransportControls(std::weak_ptr<PreviewPanelController> controller, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto call = [this](void (PreviewPanelController::*operation)()) {
        return [this, operation] {
            if (auto c = controller_.lock()) ((*c).*operation)();
        };
    };
    previous_ = transportButton("backward.fill", 30, call(&PreviewPanelController::mediaPrevious));
    playPause_ = transportButton("play.fill", 40, call(&PreviewPanelController::mediaPlayPause));
    next_ = transportButton("forward.fill", 30, call(&PreviewPanelController::mediaNext));
}

MediaTransportButton* MediaTransportControls::transportButton(std::string symbol, double size, std::function<void()> action) {
    return new MediaTransportButton(std::move(symbol), size, std::move(action), this);
}

void MediaTransportControls::setState(const MediaPreviewState& media) {
    playPause_->setSymbol(MediaCardView::playPauseSymbol(media));
}

void MediaTransportControls::resizeEvent(QResizeEvent*) {
    const double total = 30 + spacing + 40 + spacing + 30;
    double x = (width() - total) / 2;
    const double mid = height() / 2.0;
    for (MediaTransportButton* b : {previous_, playPause_, next_}) {
        b->move(QPointF(x, mid - b->size() / 2).toPoint());
        x += b->size() + spacing;
    }
}

// ---- Artwork by URL -----------------------------------------------------------------------

CachedMediaArtwork::CachedMediaArtwork(platform::URL url, std::optional<platform::SizedImage> initial,
                                       MediaArtworkImageCache& cache, std::function<void()> onChange)
    : url_(std::move(url)), shared_(std::make_shared<Shared>()) {
    shared_->image = std::move(initial);
    shared_->onChange = std::move(onChange);
    std::weak_ptr<Shared> weak = shared_;
    MediaArtworkImageCache* c = &cache;
    platform::URL u = url_;
    task_ = platform::spawn([weak, c, u] { return load(weak, c, u); });
}

CachedMediaArtwork::~CachedMediaArtwork() { task_.cancel(); }

platform::Task<void> CachedMediaArtwork::load(std::weak_ptr<Shared> weak, MediaArtworkImageCache* cache, platform::URL url) {
    auto loading = cache->load(std::move(url));
    std::optional<platform::SizedImage> image = co_await loading.value();
    if (platform::isCancelled()) co_return;
    auto shared = weak.lock();
    if (!shared) co_return;
    // Also a failed load: the placeholder stays.
    shared->image = std::move(image);
    shared->loading = false;
    if (shared->onChange) shared->onChange();
}

// ---- Card ---------------------------------------------------------------------------------

namespace {
constexpr double column = MediaPreviewLayout::panelHeight;
constexpr double padding = MediaPreviewLayout::controlHorizontalPadding;

platform::TextAttributes titleText() {
    platform::TextAttributes a;
    a.font = platform::Font::system(17, platform::FontWeight::semibold);
    a.color = Color::white(1);
    a.lineLimit = 2;
    return a;
}
platform::TextAttributes subtitleAttributes() {
    platform::TextAttributes a;
    a.font = platform::Font::system(12);
    a.color = Color::white(1, 0.58);
    a.lineLimit = 1;
    return a;
}
platform::TextAttributes timeText(platform::TextAlignment alignment) {
    platform::TextAttributes a;
    a.font = platform::Font::system(10, platform::FontWeight::regular, platform::FontDesign::monospaced);
    a.color = Color::white(1, 0.55);
    a.lineLimit = 1;
    a.alignment = alignment;
    return a;
}
}  // namespace

MediaCardView::MediaCardView(std::weak_ptr<PreviewPanelController> controller, MediaArtworkImageCache* cache, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), cache_(cache) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(int(MediaPreviewLayout::panelWidth), int(MediaPreviewLayout::panelHeight));
    seekBar_ = new MediaSeekBar(this);
    transport_ = new MediaTransportControls(controller_, this);
    spinner_ = new platform::ProgressIndicator(this);
    spinner_->setTint(Color::white(1));
    spinner_->hide();
    sync();
}

MediaCardView::~MediaCardView() = default;

MediaArtworkImageCache& MediaCardView::cache() { return cache_ ? *cache_ : MediaArtworkImageCache::shared(); }

MediaCardView::Artwork MediaCardView::artworkKind(const MediaPreviewState& state) {
    if (state.artwork) return Artwork::image;
    if (state.artworkURL && state.bundleIdentifier != "com.apple.Music") return Artwork::cached;
    return Artwork::placeholder;
}

std::string MediaCardView::placeholderSymbol(const MediaPreviewState& state) {
    return state.playbackState == MediaPreviewState::PlaybackState::playing ? "waveform.circle.fill" : "music.note.list";
}

std::string MediaCardView::playPauseSymbol(const MediaPreviewState& state) {
    return state.playbackState == MediaPreviewState::PlaybackState::playing ? "pause.fill" : "play.fill";
}

std::string MediaCardView::subtitleText() const {
    if (!state_) return {};
    const auto lines = platform::layoutLines(mediaSubtitle(*state_), subtitleAttributes(), layout_.subtitle.width());
    return lines.empty() ? std::string() : lines.front();
}

void MediaCardView::sync() {
    auto c = controller_.lock();
    state_ = c ? c->mediaState.get() : std::nullopt;
    if (!state_) {
        cached_.reset();
        seekBar_->hide();
        transport_->hide();
        const double s = spinner_->side();
        spinner_->setGeometry(QRectF((MediaPreviewLayout::panelWidth - s) / 2, (MediaPreviewLayout::panelHeight - s) / 2, s, s)
                                  .toRect());
        spinner_->show();
        update();
        return;
    }
    spinner_->hide();
    if (artworkKind(*state_) == Artwork::cached) {
        if (!cached_ || !(cached_->url().absoluteString() == state_->artworkURL->absoluteString())) {
            QPointer<MediaCardView> self(this);
            cached_ = std::make_unique<CachedMediaArtwork>(*state_->artworkURL, cache().cached(*state_->artworkURL), cache(),
                                                           [self] {
                                                               if (self) self->update();
                                                           });
        }
    } else {
        cached_.reset();
    }
    transport_->setState(*state_);
    transport_->show();
    std::weak_ptr<PreviewPanelController> weak = controller_;
    seekBar_->set(mediaProgress(*state_), state_->duration, [weak](double position) {
        if (auto c = weak.lock()) c->mediaSeek(position);
    });
    layoutColumn();
    update();
}

void MediaCardView::layoutColumn() {
    const double x = MediaPreviewLayout::panelWidth - column + padding, w = column - 2 * padding;
    const double top = padding, available = column - 2 * padding;
    const double titleHeight = platform::measureText(state_->title, titleText(), w).height();
    const double subtitleHeight = platform::measureText("Ag", subtitleAttributes(), w).height();
    const double timeHeight = platform::measureText("0:00", timeText(platform::TextAlignment::leading), w).height();
    layout_.hasSeekRows = state_->duration > 0;
    const double seekRows = layout_.hasSeekRows ? MediaSeekBar::barHeight + timeHeight : 0;
    const double transportTop = layout_.hasSeekRows ? 7 : 14;
    const double fixed = titleHeight + 5 + subtitleHeight + seekRows + transportTop + 40;
    // Three spacers share what is left; the middle one is at least 10.
    const double rest = std::max(available - fixed, 0.0);
    double middle = rest / 3, outer = rest / 3;
    if (middle < 10) {
        middle = 10;
        outer = std::max((rest - 10) / 2, 0.0);
    }
    double y = top + outer;
    layout_.title = {x, y, w, titleHeight};
    y += titleHeight + 5;
    layout_.subtitle = {x, y, w, subtitleHeight};
    y += subtitleHeight + middle;
    if (layout_.hasSeekRows) {
        layout_.seekBar = {x, y, w, MediaSeekBar::barHeight};
        y += MediaSeekBar::barHeight;
        layout_.times = {x, y, w, timeHeight};
        y += timeHeight;
        seekBar_->setGeometry(layout_.seekBar.toRect());
        seekBar_->show();
    } else {
        layout_.seekBar = layout_.times = {};
        seekBar_->hide();
    }
    y += transportTop;
    layout_.transport = {x, y, w, 40};
    transport_->setGeometry(layout_.transport.toRect());
}

void MediaCardView::drawArtwork(QPainter& p) {
    using namespace MediaPreviewLayout;
    const QRectF area(0, 0, artworkWidth, panelHeight);
    const QRectF square(0, 0, panelHeight, panelHeight);
    std::optional<platform::SizedImage> image;
    if (artworkKind(*state_) == Artwork::image) image = state_->artwork;
    else if (cached_) image = cached_->image();
    std::vector<platform::GradientStop> stops;
    for (const auto& s : artworkMaskStops) stops.push_back({s.color, s.location});
    platform::drawMasked(
        p, area,
        [&](QPainter& q) {
            q.save();
            // Widened about the leading edge by 232/220.
            q.scale(artworkWidth / panelHeight, 1);
            q.setClipRect(square);
            if (image && !image->image.isEmpty()) {
                platform::drawImage(q, image->image, square, platform::ContentMode::fit);
            } else {
                q.fillRect(square, platform::toQColor(Color::white(0.07)));
                platform::SymbolStyle symbol;
                symbol.pointSize = 62;
                symbol.primary = Color::white(1, 0.72);
                platform::drawSymbol(q, placeholderSymbol(*state_), square.center(), symbol);
            }
            q.restore();
        },
        [&](QPainter& q) { platform::fill(q, area, platform::LinearGradient::leadingToTrailing(stops)); });
}

void MediaCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, MediaPreviewLayout::panelWidth, MediaPreviewLayout::panelHeight), Qt::black);
    if (!state_) return;
    drawArtwork(p);
    platform::drawText(p, layout_.title, state_->title, titleText());
    platform::drawText(p, layout_.subtitle, mediaSubtitle(*state_), subtitleAttributes());
    if (layout_.hasSeekRows) {
        platform::drawText(p, layout_.times, mediaTime(state_->position), timeText(platform::TextAlignment::leading));
        platform::drawText(p, layout_.times, mediaTime(state_->duration), timeText(platform::TextAlignment::trailing));
    }
}

}  // namespace vantelle
