#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The indeterminate spinning progress indicator: twelve spokes that fade behind the leading one,
// stepped by the runtime's clock (a virtual clock in tests and headless runs), tinted.
#include <optional>

#include <QWidget>

#include "platform/async/MainQueue.h"
#include "platform/graphics/Color.h"

namespace platform {

class ProgressIndicator : public QWidget {
public:
    static constexpr int spokeCount = 12;
    // One turn of the spokes, seconds.
    static constexpr double period = 1.0;
    enum class ControlSize { regular, small };

    explicit ProgressIndicator(QWidget* parent = nullptr);
    ~ProgressIndicator() override;

    void setTint(const Color& color);
    const Color& tint() const { return tint_; }
    void setControlSize(ControlSize size);
    // The side of the indicator, points (32 regular, 16 small).
    double side() const;
    // Runs while shown.
    bool isAnimating() const { return timer_.has_value(); }
    // The spoke drawn brightest now.
    int leadingSpoke() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void start();
    void stop();
    Color tint_ = Color::black();
    ControlSize size_ = ControlSize::regular;
    std::optional<Timer> timer_;
};

}  // namespace platform
