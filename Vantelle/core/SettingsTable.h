#pragma once
// Every stored setting once: its key, its property, its default, how it is read from the
// defaults and the rule that keeps it valid. The load steps, the write-through and the settings
// window all read this table; migrations and legacy fallbacks are steps of their own in
// AppSettings.cpp and are marked `custom` here.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Vantelle/core/AppSettings.h"

namespace vantelle {

enum class SettingRead {
    registered,  // the default is registered with the defaults; read through the coercing getter
    plain,       // read through the coercing getter when stored, else the default
    strict,      // read only when stored with the setting's own type, else the default
    custom,      // loaded by a step of its own (a migration or a legacy fallback)
    customRegistered,  // the same, with its default registered with the defaults
};

inline bool registersDefault(SettingRead read) { return read == SettingRead::registered || read == SettingRead::customRegistered; }

// `Raw` is what the defaults give for the setting's type before the rule (64-bit integers for
// int settings).
template <class T, class Raw = T>
struct SettingEntry {
    using Value = T;
    std::string_view key;
    SettingProperty<T> AppSettings::*property;
    T fallback;
    SettingRead read;
    // Applied on load and after every assignment; nullptr when any value of the type is valid.
    T (*rule)(Raw) = nullptr;
};

namespace settingrules {
double hoverDelay(double v);
double thumbnailWidth(double v);
double dockDistance(double v);
double panelTransparency(double v);
double edgeSoftening(double v);
int previewsPerRow(std::int64_t v);
int agendaHours(std::int64_t v);
}  // namespace settingrules

// Calls `visit` with the SettingEntry of every stored setting, in the order the settings model
// declares them.
template <class Visitor>
void forEachSetting(Visitor&& visit) {
    using R = SettingRead;
    using Strings = std::vector<std::string>;
    namespace rule = settingrules;
    visit(SettingEntry<bool>{"backgroundImageEnabled", &AppSettings::backgroundImageEnabled, false, R::plain});
    visit(SettingEntry<PanelImageAlignment>{"backgroundImageAlignment", &AppSettings::backgroundImageAlignment,
                                           PanelImageAlignment::center, R::plain});
    visit(SettingEntry<double>{"backgroundImageOpacity", &AppSettings::backgroundImageOpacity, 0.35, R::plain,
                              rule::panelTransparency});
    visit(SettingEntry<PanelImageSizingMode>{"backgroundImageSizingMode", &AppSettings::backgroundImageSizingMode,
                                            PanelImageSizingMode::shrinkOnly, R::plain});
    visit(SettingEntry<PanelImageBlendMode>{"backgroundImageBlendMode", &AppSettings::backgroundImageBlendMode,
                                           PanelImageBlendMode::normal, R::plain});
    visit(SettingEntry<double>{"backgroundImageEdgeSoftening", &AppSettings::backgroundImageEdgeSoftening, 0.2, R::custom,
                              rule::edgeSoftening});
    visit(SettingEntry<WindowPrivacyMode>{"minimizedWindowMode", &AppSettings::minimizedWindowMode,
                                         WindowPrivacyMode::preview, R::custom});
    visit(SettingEntry<WindowPrivacyMode>{"privateBrowserWindowMode", &AppSettings::privateBrowserWindowMode,
                                         WindowPrivacyMode::preview, R::registered});
    visit(SettingEntry<bool>{"showSingleWindow", &AppSettings::showSingleWindow, true, R::registered});
    visit(SettingEntry<double>{"hoverDelay", &AppSettings::hoverDelay, 0.0, R::registered, rule::hoverDelay});
    visit(SettingEntry<double>{"thumbnailWidth", &AppSettings::thumbnailWidth, 240.0, R::registered,
                              rule::thumbnailWidth});
    visit(SettingEntry<double>{"panelTransparency", &AppSettings::panelTransparency, 0.7, R::registered,
                              rule::panelTransparency});
    // Read from the persistent domain alone: the registered default would hide an absent value.
    visit(SettingEntry<WindowSortOrder>{"windowSortOrder", &AppSettings::windowSortOrder,
                                       WindowSortOrder::creationAscending, R::customRegistered});
    visit(SettingEntry<double>{"dockDistance", &AppSettings::dockDistance, 0.0, R::registered,
                              rule::dockDistance});
    visit(SettingEntry<int, std::int64_t>{"previewsPerRow", &AppSettings::previewsPerRow, 3,
                                         R::registered, rule::previewsPerRow});
    visit(SettingEntry<bool>{"fullSizePreviewOnHover", &AppSettings::bringWindowForwardOnHover, false, R::registered});
    visit(SettingEntry<bool>{"showApplicationName", &AppSettings::showApplicationName, true, R::registered});
    visit(SettingEntry<bool>{"typeSearchEnabled", &AppSettings::typeSearchEnabled, true, R::registered});
    // Its registered default is the opposite of the background image switch.
    visit(SettingEntry<bool>{"liquidGlassEnabled", &AppSettings::liquidGlassEnabled, true, R::customRegistered});
    visit(SettingEntry<bool>{"liquidGlassClear", &AppSettings::liquidGlassClear, false, R::registered});
    visit(SettingEntry<bool>{"showOtherDisplayWindows", &AppSettings::showOtherDisplayWindows, true, R::registered});
    visit(SettingEntry<bool>{"showOtherSpaceWindows", &AppSettings::showOtherSpaceWindows, false, R::registered});
    visit(SettingEntry<bool>{"showCloseButton", &AppSettings::showCloseButton, true, R::registered});
    visit(SettingEntry<bool>{"showDisplayIndicator", &AppSettings::showDisplayIndicator, true, R::registered});
    visit(SettingEntry<bool>{"dockScrollVolumeEnabled", &AppSettings::dockScrollVolumeEnabled, true, R::registered});
    // Split from one legacy switch by a step of their own.
    visit(SettingEntry<bool>{"musicPreviewsEnabled", &AppSettings::musicPreviewsEnabled, true, R::customRegistered});
    visit(SettingEntry<bool>{"spotifyPreviewsEnabled", &AppSettings::spotifyPreviewsEnabled, true, R::customRegistered});
    visit(SettingEntry<bool>{"voxPreviewsEnabled", &AppSettings::voxPreviewsEnabled, true, R::registered});
    visit(SettingEntry<bool>{"calendarAgendaEnabled", &AppSettings::calendarAgendaEnabled, true, R::strict});
    visit(SettingEntry<bool>{"outlookAgendaEnabled", &AppSettings::outlookAgendaEnabled, true, R::strict});
    visit(SettingEntry<bool>{"skipNonWorkingHours", &AppSettings::skipNonWorkingHours, true, R::strict});
    visit(SettingEntry<AgendaDisplayMode>{"agendaDisplayMode", &AppSettings::agendaDisplayMode, AgendaDisplayMode::list,
                                         R::plain});
    visit(SettingEntry<int, std::int64_t>{"agendaHours", &AppSettings::agendaHours, 24, R::strict, rule::agendaHours});
    visit(SettingEntry<OutlookAgendaSource>{"outlookAgendaSource", &AppSettings::outlookAgendaSource,
                                           OutlookAgendaSource::system, R::plain});
    visit(SettingEntry<Strings>{"microsoftAgendaCalendarIDs", &AppSettings::microsoftAgendaCalendarIDs, Strings{"*"},
                               R::plain});
    visit(SettingEntry<Strings>{"calendarAgendaCalendarIDs", &AppSettings::calendarAgendaCalendarIDs,
                               Strings{"@nonMicrosoft"}, R::custom});
    visit(SettingEntry<Strings>{"outlookAgendaCalendarIDs", &AppSettings::outlookAgendaCalendarIDs,
                               Strings{"@microsoft"}, R::plain});
    visit(SettingEntry<bool>{"onlineArtworkLookupEnabled", &AppSettings::onlineArtworkLookupEnabled, true,
                            R::registered});
    visit(SettingEntry<bool>{"showMenuBarIcon", &AppSettings::showMenuBarIcon, true, R::registered});
}

// The default of one setting, from the table.
template <class T>
T settingDefault(SettingProperty<T> AppSettings::*property) {
    T value{};
    forEachSetting([&](const auto& entry) {
        if constexpr (std::is_same_v<typename std::decay_t<decltype(entry)>::Value, T>)
            if (entry.property == property) value = entry.fallback;
    });
    return value;
}

}  // namespace vantelle
