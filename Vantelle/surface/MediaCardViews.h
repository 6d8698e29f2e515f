#pragma once
// The now-playing card: a black 440 × 220 card with the player's artwork on the left fading into
// the black, and on the right the title, artist and album, a thin glowing progress line that can
// be dragged to seek, the elapsed and total time, and three round transport buttons. It draws the
// controller's published media state and calls its media operations; it keeps only the dragged
// position of the seek bar and the loaded artwork.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Vantelle/media/MediaPreviewState.h"
#include "platform/async/Task.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Image.h"

namespace platform {
class ProgressIndicator;
}

namespace vantelle {

class MediaArtworkImageCache;
class PreviewPanelController;

// "m:ss" of whole seconds (minutes never roll into hours); "0:00" for negative, infinite or
// not-a-number values. Seconds beyond the 64-bit count print as the largest one.
std::string mediaTime(double seconds);
// Artist and album, the empty ones left out, joined by " — ".
std::string mediaSubtitle(const MediaPreviewState& state);
// The seek bar's fraction of a shown position: position ÷ duration within 0…1 (0 for NaN).
double mediaProgress(const MediaPreviewState& state);

// The thin progress line; a press or drag moves it at once, the release seeks.
class MediaSeekBar : public QWidget {
public:
    static constexpr double barHeight = 14;
    explicit MediaSeekBar(QWidget* parent = nullptr);

    void set(double progress, double duration, std::function<void(double)> onSeek);
    double progress() const { return progress_; }
    double duration() const { return duration_; }
    const std::optional<double>& draggedProgress() const { return dragged_; }
    // What is drawn: the dragged fraction, else the progress within 0…1.
    double shownFraction() const;
    // x ÷ width within 0…1; 0 for a width that is not positive.
    static double fraction(double x, double width);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double progress_ = 0, duration_ = 0;
    std::function<void(double)> onSeek_;
    std::optional<double> dragged_;
};

// One round transport button.
class MediaTransportButton : public QWidget {
public:
    MediaTransportButton(std::string symbol, double size, std::function<void()> action, QWidget* parent);
    const std::string& symbol() const { return symbol_; }
    void setSymbol(std::string symbol);
    double size() const { return size_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool inCircle(QPointF point) const;
    std::string symbol_;
    double size_;
    std::function<void()> action_;
    bool pressed_ = false;
};

// Previous, play or pause, next.
class MediaTransportControls : public QWidget {
public:
    static constexpr double spacing = 14;
    MediaTransportControls(std::weak_ptr<PreviewPanelController> controller, QWidget* parent);
    void setState(const MediaPreviewState& media);
    MediaTransportButton* previousButton() const { return previous_; }
    MediaTransportButton* playPauseButton() const { return playPause_; }
    MediaTransportButton* nextButton() const { return next_; }
    MediaTransportButton* transportButton(std::string symbol, double size, std::function<void()> action);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::weak_ptr<PreviewPanelController> controller_;
    MediaTransportButton* previous_;
    MediaTransportButton* playPause_;
    MediaTransportButton* next_;
};

// Artwork fetched by URL through the artwork cache: the cached image at once, else the
// placeholder until the load ends (a failed load keeps the placeholder). A new URL starts afresh.
class CachedMediaArtwork {
public:
    CachedMediaArtwork(platform::URL url, std::optional<platform::SizedImage> initial, MediaArtworkImageCache& cache,
                       std::function<void()> onChange);
    ~CachedMediaArtwork();
    CachedMediaArtwork(const CachedMediaArtwork&) = delete;
    CachedMediaArtwork& operator=(const CachedMediaArtwork&) = delete;

    const platform::URL& url() const { return url_; }
    const std::optional<platform::SizedImage>& image() const { return shared_->image; }
    bool isLoading() const { return shared_->loading; }

private:
    struct Shared {
        std::optional<platform::SizedImage> image;
        bool loading = true;
        std::function<void()> onChange;
    };
    static platform::Task<void> load(std::weak_ptr<Shared> shared, MediaArtworkImageCache* cache, platform::URL url);
    platform::URL url_;
    std::shared_ptr<Shared> shared_;
    platform::Task<void> task_;
};

// The card (mediaContent).
class MediaCardView : public QWidget {
public:
    // `cache` null: the shared artwork cache.
    MediaCardView(std::weak_ptr<PreviewPanelController> controller, MediaArtworkImageCache* cache, QWidget* parent);
    ~MediaCardView() override;

    // Re-reads the controller's media state.
    void sync();

    enum class Artwork { image, cached, placeholder };
    // Which artwork the state shows (the first rule that matches).
    static Artwork artworkKind(const MediaPreviewState& state);
    static std::string placeholderSymbol(const MediaPreviewState& state);
    static std::string playPauseSymbol(const MediaPreviewState& state);

    const std::optional<MediaPreviewState>& state() const { return state_; }
    MediaSeekBar* seekBar() const { return seekBar_; }
    MediaTransportControls* transport() const { return transport_; }
    platform::ProgressIndicator* spinner() const { return spinner_; }
    const CachedMediaArtwork* cachedArtwork() const { return cached_.get(); }
    // Where the column's rows were laid out (card coordinates).
    struct Layout {
        QRectF title, subtitle, seekBar, times, transport;
        bool hasSeekRows = false;
    };
    const Layout& layout() const { return layout_; }
    // The subtitle as drawn.
    std::string subtitleText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MediaArtworkImageCache& cache();
    void layoutColumn();
    void drawArtwork(QPainter& painter);

    std::weak_ptr<PreviewPanelController> controller_;
    MediaArtworkImageCache* cache_;
    std::optional<MediaPreviewState> state_;
    std::unique_ptr<CachedMediaArtwork> cached_;
    MediaSeekBar* seekBar_;
    MediaTransportControls* transport_;
    platform::ProgressIndicator* spinner_;
    Layout layout_;
};

}  // namespace vantelle
