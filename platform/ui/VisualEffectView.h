#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The system visual-effect view (NSVisualEffectView). There is no blur of what lies behind a
// window here, so the material is one flat fill per appearance: what the material looks like
// over an average desktop. It follows light and dark as the appearance changes.
#include <optional>

#include <QWidget>

#include "platform/graphics/Color.h"
#include "platform/ui/Drawing.h"
#include "platform/observe/Published.h"

namespace platform {

class VisualEffectView : public QWidget {
public:
    // API raw values.
    enum class Material { titlebar = 3, menu = 5, popover = 6, sidebar = 7, headerView = 10, sheet = 11,
                          windowBackground = 12, hudWindow = 13, fullScreenUI = 15, toolTip = 17 };
    enum class BlendingMode { behindWindow = 0, withinWindow = 1 };
    enum class State { followsWindowActiveState = 0, active = 1, inactive = 2 };

    explicit VisualEffectView(QWidget* parent = nullptr);

    Material material() const { return material_; }
    void setMaterial(Material material);
    BlendingMode blendingMode() const { return blending_; }
    void setBlendingMode(BlendingMode mode) { blending_ = mode; }
    State state() const { return state_; }
    void setState(State state) { state_ = state; }
    // The fill's outline in the view's coordinates; none fills the bounds.
    void setShape(std::optional<RoundedShape> shape);

    // The flat fill of a material under an appearance.
    static Color materialColor(Material material, Appearance appearance);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Material material_ = Material::windowBackground;
    BlendingMode blending_ = BlendingMode::behindWindow;
    State state_ = State::followsWindowActiveState;
    std::optional<RoundedShape> shape_;
    Subscription appearance_;
};

}  // namespace platform
