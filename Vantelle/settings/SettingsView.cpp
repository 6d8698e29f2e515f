#include "Vantelle/settings/SettingsView.h"

#include <QPainter>

#include "Vantelle/settings/SettingsNavigationModel.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/Text.h"

namespace vantelle {

SettingsView::SettingsView(SettingsNavigationModel& navigation, AppRuntime&, AppSettings&) : navigation_(navigation) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    selection_ = navigation_.selectionPublisher().sink([this](const SettingsPane&) { update(); });
}

QString SettingsView::shownPaneName() const {
    return QString::fromUtf8(std::string(settingsPane::label(navigation_.selection())).c_str());
}

void SettingsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto appearance = platform::currentDrawingAppearance();
    p.fillRect(rect(), platform::toQColor(platform::resolve(platform::SystemColor::windowBackground, appearance)));
    platform::TextAttributes title;
    title.font = platform::Font::system(24, platform::FontWeight::semibold);
    title.color = platform::resolve(platform::SystemColor::primaryLabel, appearance);
    title.alignment = platform::TextAlignment::center;
    title.verticalAlignment = platform::VerticalAlignment::center;
    platform::drawText(p, QRectF(rect()), shownPaneName().toStdString(), title);
}

}  // namespace vantelle
