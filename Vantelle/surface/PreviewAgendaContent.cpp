#include "Vantelle/surface/PreviewAgendaContent.h"

#include <cmath>

#include "Vantelle/surface/TypeSearchBadge.h"

namespace vantelle {

namespace {
// A local static is built on first use, so a factory can be installed even during static
// initialisation.
AgendaViewFactory& installed() {
    static AgendaViewFactory factory;
    return factory;
}
}  // namespace

void PreviewAgendaContent::setFactory(AgendaViewFactory factory) { installed() = std::move(factory); }

AgendaContentView* PreviewAgendaContent::make(const AgendaViewInputs& inputs, QWidget* parent) {
    if (installed()) return installed()(inputs, parent);
    return new AgendaStandInView(inputs, parent);
}

AgendaStandInView::AgendaStandInView(const AgendaViewInputs& inputs, QWidget* parent)
    : AgendaContentView(parent), badge_(new TypeSearchBadge({}, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setInputs(inputs);
}

void AgendaStandInView::setInputs(const AgendaViewInputs& inputs) {
    inputs_ = inputs;
    resize(int(std::lround(inputs.panelSize.width)), int(std::lround(inputs.panelSize.height)));
    badge_->setVisible(inputs.typeSearchQuery.has_value());
    badge_->setQuery(inputs.typeSearchQuery.value_or(""));
    badge_->setForeground(inputs.textColor);
    // An unchanged size brings no resize event, yet a new query changes the badge's width, so the
    // placement is run by hand; the handler ignores its argument.
    resizeEvent(nullptr);
}

void AgendaStandInView::resizeEvent(QResizeEvent*) {
    const int w = int(std::ceil(TypeSearchBadge::idealWidth(badge_->query())));
    // In a panel 400 wide a badge of 60 starts at 326, leaving 14 at the right.
    badge_->setGeometry(width() - 14 - w, 12, w, int(TypeSearchBadge::height));
}

}  // namespace vantelle
