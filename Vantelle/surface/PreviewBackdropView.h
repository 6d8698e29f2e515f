#pragma once
// The panel's translucent backdrop: the blurred capture of the screen behind the panel when one
// covers the view, else a flat stand-in for the system blur; under a tint and a smoke layer whose
// strengths follow the transparency.
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace vantelle {

class PreviewBackdropView : public QWidget {
public:
    explicit PreviewBackdropView(QWidget* parent = nullptr);

    double transparency() const { return transparency_; }
    void setTransparency(double transparency);
    void setCapturedImage(std::optional<platform::Image> image, std::optional<platform::Rect> screenFrame);
    bool hasCapturedImage() const { return image_.has_value(); }
    void updateScreenPosition();
    // The view's bounds on screen; the bounds themselves outside a window.
    platform::Rect screenRect() const;

    std::function<void(const std::optional<platform::Image>&, const platform::Rect&)> onCapturedImageChanged;
    std::function<void(std::optional<bool>)> onTextAppearanceChanged;
    std::function<void()> onTransparencyChanged;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double transparency_ = 0.7;
    std::optional<platform::Image> image_;
    platform::Rect capturedScreenFrame_;
};

}  // namespace vantelle
