/*
 * Draws a spinner whose picture depends on the media clock, not on a count of ticks. The timer,
 * which runs from show to hide, only asks for repaints, and paintEvent then asks leadingSpoke
 * where the turn stands. A late tick therefore skips spokes instead of slowing the spin.
 */
#include "platform/ui/ProgressIndicator.h"

#include <QPainter>
#include <QPointer>
#include <cmath>

#include "platform/async/Clocks.h"
#include "platform/ui/QtSupport.h"

namespace platform {

ProgressIndicator::ProgressIndicator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Pointer events go to whatever lies beneath, so a spinner laid over a control does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

ProgressIndicator::~ProgressIndicator() { stop(); }

void ProgressIndicator::setTint(const Color& color) {
    tint_ = color;
    update();
}

void ProgressIndicator::setControlSize(ControlSize size) {
    size_ = size;
    // sizeHint follows the control size, so layouts have to be told to ask again.
    updateGeometry();
    update();
}

double ProgressIndicator::side() const { return size_ == ControlSize::small ? 16 : 32; }

QSize ProgressIndicator::sizeHint() const { return QSize(int(side()), int(side())); }

int ProgressIndicator::leadingSpoke() const {
    // At 2.5 s the fraction is 0.5 and spoke 6 leads. The final modulo keeps the index in 0 to 11
    // even if rounding brings the fraction to 1.
    const double turns = mediaTime() / period;
    const double fraction = turns - std::floor(turns);
    return int(fraction * spokeCount) % spokeCount;
}

void ProgressIndicator::start() {
    // A repeated start keeps the running timer. Without a main queue the spinner still paints but
    // does not ask for new frames.
    if (timer_ || !MainQueue::isInstalled()) return;
    QPointer<ProgressIndicator> self(this);
    timer_ = MainQueue::shared().scheduledTimer(seconds(period / spokeCount), {}, true, [self](Timer& timer) {
        if (!self) return timer.invalidate();
        self->update();
    });
}

void ProgressIndicator::stop() {
    if (timer_) timer_->invalidate();
    // isAnimating reads whether the optional is filled, so invalidating the timer alone is not
    // enough.
    timer_.reset();
}

void ProgressIndicator::showEvent(QShowEvent*) { start(); }
void ProgressIndicator::hideEvent(QHideEvent*) { stop(); }

void ProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = side();
    const QPointF center = QRectF(rect()).center();
    const double inner = s * 0.22, outer = s * 0.46, width = s * 0.085;
    const int lead = leadingSpoke();
    for (int i = 0; i < spokeCount; ++i) {
        // Spokes behind the leading one fade out over the turn.
        const int behind = (lead - i + spokeCount) % spokeCount;
        // The leading spoke has the tint's full alpha; the last one, 11 behind, has a quarter of
        // it.
        const double alpha = tint_.alpha() * (1.0 - 0.75 * double(behind) / (spokeCount - 1));
        // Spoke 0 points up, and since y grows downwards the numbers run clockwise: spoke 3 points
        // right.
        const double angle = -M_PI / 2 + 2 * M_PI * i / spokeCount;
        const QPointF dir(std::cos(angle), std::sin(angle));
        QPen pen(toQColor(tint_.withAlpha(alpha)), width, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(center + dir * inner, center + dir * outer);
    }
}

}  // namespace platform
