#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The system glass effect view (NSGlassEffectView, macOS 26 and later) stood in for by a
// translucent rounded surface with a soft highlight: clear is lighter than regular.
#include <QWidget>

namespace platform {

class GlassView : public QWidget {
public:
    enum class Style { regular, clear };
    explicit GlassView(QWidget* parent = nullptr);

    Style style() const { return style_; }
    void setStyle(Style style);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Style style_ = Style::regular;
    double cornerRadius_ = 20;
};

}  // namespace platform
