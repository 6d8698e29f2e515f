#pragma once
// The agenda's timeline mode.
namespace vantelle {

struct AgendaTimelineLayout {
    static constexpr double hourHeight = 72;
    static constexpr double chromeHeight = 98;
    static constexpr double errorHeight = 54;

    // The panel height that shows `hours` hours: hours × 72 + 98, plus 54 with an error line.
    static double panelHeight(int hours, bool hasError) {
        return hours * hourHeight + chromeHeight + (hasError ? errorHeight : 0);
    }
};

}  // namespace vantelle
