#pragma once
// The user's background image in the panel, behind the cards: the store's render for the panel's
// width at the configured size, place and opacity. It never takes the pointer.
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

#include "platform/graphics/Image.h"
#include "platform/observe/Published.h"

namespace vantelle {

class PanelArtworkStore;

class PanelArtworkView : public QWidget {
public:
    explicit PanelArtworkView(std::shared_ptr<PanelArtworkStore> store, QWidget* parent = nullptr);
    ~PanelArtworkView() override;

    // Makes the panel's decoration view create one of these over its store; nullptr-safe to call
    // more than once.
    static void install();
    static void uninstall();

    // After the window's backing scale changed.
    void backingPropertiesChanged();
    // Lays out now (Qt has no deferred layout pass for this view).
    void layoutNow();

    // ---- What the image layer holds (view coordinates, top-left origin).
    QRectF imageFrame() const;
    const std::optional<platform::Image>& contents() const { return contents_; }
    double contentsScale() const { return contentsScale_; }
    double imageOpacity() const { return opacity_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;

private:
    class ImageLayer;
    void setNeedsLayout();
    double backingScale() const;

    std::shared_ptr<PanelArtworkStore> store_;
    ImageLayer* imageLayer_;
    platform::Subscription observation_;
    std::optional<platform::Image> contents_;
    double contentsScale_ = 1;
    double opacity_ = 1;
    QRectF frame_;
};

}  // namespace vantelle
