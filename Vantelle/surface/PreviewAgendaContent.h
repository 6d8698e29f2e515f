#pragma once
// The agenda inside the panel, made through a replaceable factory: the agenda views install
// theirs; until then a stand-in of the panel's size shows the type-search badge of the query it
// was given.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Vantelle/calendar/AgendaApplication.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace vantelle {

class AppSettings;
class CalendarAgendaProvider;
class TypeSearchBadge;

// What the agenda view is made from.
struct AgendaViewInputs {
    std::shared_ptr<CalendarAgendaProvider> provider;
    AppSettings* settings = nullptr;
    AgendaApplication application = AgendaApplication::calendar;
    platform::Size panelSize;
    std::optional<platform::Color> textColor;
    // Only while type search is on.
    std::optional<std::string> typeSearchQuery;
    std::function<void()> onContentHeightChanged;
    std::function<void(bool)> onScrollAvailabilityChanged;
};

class AgendaContentView : public QWidget {
public:
    using QWidget::QWidget;
    // New inputs for the same provider, settings and application.
    virtual void setInputs(const AgendaViewInputs& inputs) = 0;
    virtual const AgendaViewInputs& inputs() const = 0;
};

using AgendaViewFactory = std::function<AgendaContentView*(const AgendaViewInputs&, QWidget* parent)>;

namespace PreviewAgendaContent {
// Installs the factory; an empty one brings back the stand-in.
void setFactory(AgendaViewFactory factory);
AgendaContentView* make(const AgendaViewInputs& inputs, QWidget* parent);
}  // namespace PreviewAgendaContent

// The stand-in: the panel's size, the badge of the passed query at its top right.
class AgendaStandInView : public AgendaContentView {
public:
    AgendaStandInView(const AgendaViewInputs& inputs, QWidget* parent);
    void setInputs(const AgendaViewInputs& inputs) override;
    const AgendaViewInputs& inputs() const override { return inputs_; }
    TypeSearchBadge* badge() const { return badge_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    AgendaViewInputs inputs_;
    TypeSearchBadge* badge_;
};

}  // namespace vantelle
