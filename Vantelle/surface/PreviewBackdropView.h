#pragma once
// The panel's translucent backdrop: the blurred capture of the screen behind the panel drawn in
// place when one covers the view, else the system blur; under a tint layer (window background)
// and a smoke layer (black) whose strengths follow the transparency. It also decides whether
// text over it should be light or dark.
//
// Its frame may lie on half points (the decoration insets it by 1.5): the widget covers the
// whole points around it and everything is drawn within the exact frame, rounded by the corner
// radius.
#include <QBrush>
#include <QImage>
#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>

#include "Vantelle/surface/PreviewTextContrast.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/observe/Published.h"

namespace platform {
class VisualEffectView;
}

namespace vantelle {

class PreviewBackdropView;

// Draws the blurred capture so that it lines up with the screen behind the panel.
class PreviewBackdropImageView : public QWidget {
public:
    explicit PreviewBackdropImageView(PreviewBackdropView* backdrop);
    void setImage(std::optional<platform::Image> image, const platform::Rect& screenFrame);
    const std::optional<platform::Image>& image() const { return image_; }
    const platform::Rect& capturedScreenFrame() const { return capturedScreenFrame_; }
    // Where the capture lies in the backdrop's drawing coordinates, for the backdrop's screen
    // rectangle R (bottom-left origin): its top at R.maxY − F.maxY.
    static QRectF drawRect(const platform::Rect& capturedScreenFrame, const platform::Rect& screenRect);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PreviewBackdropView* backdrop_;
    std::optional<platform::Image> image_;
    QImage picture_;
    QBrush brush_;
    platform::Rect capturedScreenFrame_ = platform::Rect::zero();
};

// A plain layer-backed view with a background colour (the tint, the smoke).
class PreviewBackdropLayerView : public QWidget {
public:
    explicit PreviewBackdropLayerView(PreviewBackdropView* backdrop);
    const platform::Color& backgroundColor() const { return color_; }
    void setBackgroundColor(const platform::Color& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PreviewBackdropView* backdrop_;
    platform::Color color_ = platform::Color::clear();
};

class PreviewBackdropView : public QWidget {
public:
    explicit PreviewBackdropView(QWidget* parent = nullptr);
    ~PreviewBackdropView() override;

    double transparency() const { return transparency_; }
    void setTransparency(double transparency);
    void setCapturedImage(std::optional<platform::Image> image, std::optional<platform::Rect> screenFrame);
    bool hasCapturedImage() const { return hasCapturedImage_; }
    void updateScreenPosition();
    // The view's bounds on screen; the bounds themselves outside a window.
    platform::Rect screenRect() const;

    bool usesNativeGlassFallback() const { return usesNativeGlassFallback_; }
    void setUsesNativeGlassFallback(bool value);
    const std::optional<PreviewTextContrast::RGB>& backgroundRGB() const { return backgroundRGB_; }
    const std::optional<bool>& usesLightText() const { return usesLightText_; }
    // isOpaque: exactly at transparency 0.
    bool isOpaqueSurface() const { return transparency_ == 0; }

    std::function<void(const std::optional<platform::Image>&, const platform::Rect&)> onCapturedImageChanged;
    std::function<void(std::optional<bool>)> onTextAppearanceChanged;
    std::function<void()> onTransparencyChanged;

    // ---- The layers, back to front.
    platform::VisualEffectView* blur() const { return blur_; }
    PreviewBackdropImageView* imageView() const { return imageView_; }
    PreviewBackdropLayerView* tint() const { return tint_; }
    PreviewBackdropLayerView* smoke() const { return smoke_; }

    // ---- Geometry: the exact frame in the parent's coordinates, the corner radius.
    void setFrame(const QRectF& frame);
    QRectF frame() const { return frame_; }
    // The exact bounds in the widget's own coordinates.
    QRectF drawingBounds() const;
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }
    QPainterPath drawingShape() const;

    // Redraws the layers (the tint and smoke colours, the text decision) on a later turn.
    void setNeedsDisplay();
    void updateLayer();

    // The part of a capture of `imagePixels` covering `captured` that lies under `panel`
    // (pixels, rows from the top).
    static platform::Rect sampleRegion(const platform::Rect& panel, const platform::Rect& captured,
                                       platform::Size imagePixels);

protected:
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void updateTextAppearance();
    void layoutLayers();

    platform::VisualEffectView* blur_;
    PreviewBackdropImageView* imageView_;
    PreviewBackdropLayerView* tint_;
    PreviewBackdropLayerView* smoke_;
    bool hasCapturedImage_ = false;
    bool usesNativeGlassFallback_ = false;
    std::optional<PreviewTextContrast::RGB> backgroundRGB_;
    std::optional<bool> usesLightText_;
    double transparency_ = 0.7;
    QRectF frame_;
    bool exactFrame_ = false;
    double cornerRadius_ = 0;
    bool needsDisplay_ = false;
    platform::Subscription appearance_;
};

}  // namespace vantelle
