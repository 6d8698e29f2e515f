#include "Vantelle/settings/WelcomeView.h"

#include <QPainter>

#include "platform/ui/Appearance.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/Text.h"

namespace vantelle {

WelcomeView::WelcomeView(AppRuntime&, std::function<void()> finish)
    : finish_(std::move(finish)), continueButton_(new QPushButton(QStringLiteral("Continue"), this)) {
    setFixedSize(viewWidth, viewHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    continueButton_->setAccessibleName(QStringLiteral("Continue"));
    continueButton_->setDefault(true);
    QObject::connect(continueButton_, &QPushButton::clicked, continueButton_, [this] {
        // The action closes the window around this view; keep a copy in case it goes.
        auto finish = finish_;
        if (finish) finish();
    });
    continueButton_->resize(160, 32);
}

void WelcomeView::resizeEvent(QResizeEvent*) {
    continueButton_->move((this->width() - continueButton_->width()) / 2, this->height() - 40 - continueButton_->height());
}

void WelcomeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto appearance = platform::currentDrawingAppearance();
    p.fillRect(rect(), platform::toQColor(platform::resolve(platform::SystemColor::windowBackground, appearance)));
    platform::TextAttributes title;
    title.font = platform::Font::system(24, platform::FontWeight::bold);
    title.color = platform::resolve(platform::SystemColor::primaryLabel, appearance);
    title.alignment = platform::TextAlignment::center;
    platform::drawText(p, QRectF(40, 220, this->width() - 80, 40), "Vantelle", title);
}

}  // namespace vantelle
