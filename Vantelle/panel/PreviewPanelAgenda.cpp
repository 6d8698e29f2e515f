// The agenda. For now it opens at its smallest size and closes when the Dock item changes.
#include "Vantelle/panel/PreviewPanelController.h"

namespace vantelle {

// Fills the agenda members before present, which takes the size stored here. The provider must not
// be null, as it is dereferenced, and only a pointer to the settings is kept, so they must outlive
// its use.
void PreviewPanelController::showAgenda(const DockTarget& target, std::shared_ptr<CalendarAgendaProvider> provider,
                                        AppSettings& settings, AgendaApplication application) {
    prepare(application == AgendaApplication::outlook ? "Outlook" : "Calendar", ContentKind::agenda, nullptr, std::nullopt);
    agendaProvider = std::move(provider);
    agendaSettings = &settings;
    agendaApplication = application;
    const auto presentation = agendaPresentation(target, *agendaProvider, settings, application);
    agendaPanelSize = presentation.size;
    agendaNeedsScrolling = presentation.needsScrolling;
    present(agendaPanelSize.get(), target);
}

// Gives the size showAgenda would use, without changing what is presented.
platform::Size PreviewPanelController::agendaPresentationSize(const DockTarget& target, const CalendarAgendaProvider& provider,
                                                              const AppSettings& settings, AgendaApplication application) const {
    return agendaPresentation(target, provider, settings, application).size;
}

PreviewPanelController::AgendaPresentation PreviewPanelController::agendaPresentation(const DockTarget&,
                                                                                       const CalendarAgendaProvider&,
                                                                                       const AppSettings&,
                                                                                       AgendaApplication) const {
    return {defaultAgendaPanelSize, false};
}

void PreviewPanelController::updateAgendaSize() {}

// Ignored while other content is shown, so a late report from an agenda cannot alter the flag.
void PreviewPanelController::setAgendaScrollAvailability(bool available) {
    if (contentKind.get() != ContentKind::agenda) return;
    agendaNeedsScrolling = available;
}

// Pointer entry follows scrolling: an agenda that fits offers the pointer nothing to scroll.
bool PreviewPanelController::agendaAllowsPointerEntry() const { return agendaNeedsScrolling; }

void PreviewPanelController::dismissAgendaIfDockTargetChanged(const std::optional<DockTarget>& target) {
    if (contentKind.get() != ContentKind::agenda) return;
    if (target) {
        // The same identity keeps the agenda open. Another identity hides it, and so does having
        // no presented target to compare with.
        if (!(presentedDockTarget && presentedDockTarget->identity == target->identity)) hide(true);
        return;
    }
    // With the pointer on no Dock item, a scrolling agenda stays, since the pointer may be on its
    // way into the panel.
    if (!presentedDockTarget || agendaAllowsPointerEntry()) return;
    hide(true);
}

}  // namespace vantelle
