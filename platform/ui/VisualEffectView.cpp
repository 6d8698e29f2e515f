/*
 * A mouse-transparent widget that paints one flat colour chosen from its material and the current
 * appearance. Changes of material, shape or appearance only request an update; the colour is
 * worked out afresh in paintEvent().
 */
#include "platform/ui/VisualEffectView.h"

#include <QPainter>
#include <QPointer>

#include "platform/ui/Appearance.h"
#include "platform/ui/QtSupport.h"

namespace platform {

VisualEffectView::VisualEffectView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The QPointer turns null when the view is destroyed, so a late appearance notice does
    // nothing.
    QPointer<VisualEffectView> self(this);
    appearance_ = SystemAppearance::observe([self](const AppearanceSettings&) {
        if (self) self->update();
    });
}

void VisualEffectView::setMaterial(Material material) {
    material_ = material;
    update();
}

void VisualEffectView::setShape(std::optional<RoundedShape> shape) {
    shape_ = std::move(shape);
    update();
}

Color VisualEffectView::materialColor(Material material, Appearance appearance) {
    // A dark, smoky plate for the HUD; the others near the window background, a little see-through.
    switch (material) {
    case Material::hudWindow:
        // Increased contrast raises the opacity, here from 0.88 to 0.96, so less of the background
        // shows through.
        return appearance.dark ? Color::sRGB(0.12, 0.12, 0.13, appearance.increasedContrast ? 0.96 : 0.88)
                               : Color::sRGB(0.20, 0.20, 0.22, appearance.increasedContrast ? 0.94 : 0.82);
    case Material::toolTip:
    case Material::menu:
    case Material::popover:
        return appearance.dark ? Color::sRGB(0.17, 0.17, 0.18, 0.94) : Color::sRGB(0.96, 0.96, 0.96, 0.94);
    // Every other material shares the window background at 0.9 opacity, or 0.98 with increased
    // contrast.
    default: {
        Color c = resolve(SystemColor::windowBackground, appearance);
        return c.withAlpha(appearance.increasedContrast ? 0.98 : 0.9);
    }
    }
}

void VisualEffectView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Color color = materialColor(material_, currentDrawingAppearance());
    // With a shape, the area outside it stays unpainted and therefore see-through.
    if (shape_)
        fill(p, *shape_, color);
    else
        p.fillRect(rect(), toQColor(color));
}

}  // namespace platform
