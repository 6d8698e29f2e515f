#include "Vantelle/surface/PreviewPanelDecorationView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "Vantelle/surface/PreviewBackdropView.h"
#include "Vantelle/surface/PreviewBackgroundStyle.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Drawing.h"

namespace vantelle {

namespace {
constexpr double cornerRadius = 20;
}

// Drawn above the backdrop: the 1.5-point band around the rounded bounds.
class PreviewPanelDecorationView::Rim : public QWidget {
public:
    explicit Rim(PreviewPanelDecorationView* owner) : QWidget(owner), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        if (owner_->backdrop_->transparency() == 0) {
            p.setPen(QPen(platform::systemQColor(platform::SystemColor::separator), 0.5));
            p.drawPath(platform::continuousRoundedRectPath(bounds.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius));
            return;
        }
        QLinearGradient g(bounds.topLeft(), bounds.bottomRight());
        g.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.42));
        g.setColorAt(0.38, QColor::fromRgbF(1, 1, 1, 0.12));
        g.setColorAt(0.65, QColor::fromRgbF(0, 0, 0, 0.1));
        g.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.28));
        p.setPen(QPen(QBrush(g), PreviewBackgroundStyle::edgeWidth));
        p.drawPath(platform::continuousRoundedRectPath(bounds.adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius - 0.75));
    }

private:
    PreviewPanelDecorationView* owner_;
};

PreviewPanelDecorationView::PreviewPanelDecorationView(PreviewBackdropView* backdrop,
                                                       std::shared_ptr<PanelArtworkStore> artworkStore, QWidget* parent)
    : QWidget(parent), backdrop_(backdrop), artworkStore_(std::move(artworkStore)) {
    setAttribute(Qt::WA_TranslucentBackground);
    backdrop_->setParent(this);
    rim_ = new Rim(this);
    backdrop_->onTransparencyChanged = [this] {
        rim_->update();
        update();
    };
}

void PreviewPanelDecorationView::resizeEvent(QResizeEvent*) {
    const double inset = PreviewBackgroundStyle::edgeWidth;
    backdrop_->setGeometry(QRectF(inset, inset, std::max(width() - 2 * inset, 0.0), std::max(height() - 2 * inset, 0.0))
                               .toRect());
    // The backdrop's own rounded corners, inside the rim.
    const QPainterPath corners = platform::continuousRoundedRectPath(QRectF(QPointF(0, 0), QSizeF(backdrop_->size())), 18.5);
    backdrop_->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    rim_->setGeometry(rect());
    rim_->raise();
}

void PreviewPanelDecorationView::paintEvent(QPaintEvent*) {
    // Everything inside the rounded bounds: clip the backdrop's corners by painting only there.
    if (backdrop_->transparency() != 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(platform::continuousRoundedRectPath(rect(), cornerRadius),
               platform::systemQColor(platform::SystemColor::windowBackground));
}

}  // namespace vantelle
