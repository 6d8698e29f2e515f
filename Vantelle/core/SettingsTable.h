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
struct SettingSpec {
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

// Calls `visit` with the SettingSpec of every stored setting, in the order the settings model
// declares them.
template <class Visitor>
void forEachSetting(Visitor&& visit) {
    using R = SettingRead;
    using Strings = std::vector<std::string>;
    namespace rule = settingrules;
    visit(SettingSpec<bool>{"backgroundImageEnabled", &AppSettings::backgroundImageEnabled, false, R::plain});
    visit(SettingSpec<PanelImageAlignment>{"backgroundImageAlignment", &AppSettings::backgroundImageAlignment,
                                           PanelImageAlignment::center, R::plain});
    visit(SettingSpec<double>{"backgroundImageOpacity", &AppSettings::backgroundImageOpacity, 0.35, R::plain,
                              rule::panelTransparency});
    visit(SettingSpec<PanelImageSizingMode>{"backgroundImageSizingMode", &AppSettings::backgroundImageSizingMode,
                                            PanelImageSizingMode::shrinkOnly, R::plain});
    visit(SettingSpec<PanelImageBlendMode>{"backgroundImageBlendMode", &AppSettings::backgroundImageBlendMode,
                                           PanelImageBlendMode::normal, R::plain});
    visit(SettingSpec<double>{"backgroundImageEdgeSoftening", &AppSettings::backgroundImageEdgeSoftening, 0.2, R::custom,
                              rule::edgeSoftening});
    visit(SettingSpec<WindowPrivacyMode>{"minimizedWindowMode", &AppSettings::minimizedWindowMode,
                                         WindowPrivacyMode::preview, R::custom});
    visit(SettingSpec<WindowPrivacyMode>{"privateBrowserWindowMode", &AppSettings::privateBrowserWindowMode,
                                         WindowPrivacyMode::preview, R::registered});
    visit(SettingSpec<bool>{"showSingleWindow", &AppSettings::showSingleWindow, true, R::registered});
    visit(SettingSpec<double>{"hoverDelay", &AppSettings::hoverDelay, 0.0, R::registered, rule::hoverDelay});
    visit(SettingSpec<double>{"thumbnailWidth", &AppSettings::thumbnailWidth, 240.0, R::registered,
                              rule::thumbnailWidth});
    visit(SettingSpec<double>{"panelTransparency", &AppSettings::panelTransparency, 0.7, R::registered,
                              rule::panelTransparency});
    // Read from the persistent domain alone: the registered default would hide an absent value.
    visit(SettingSpec<WindowSortOrder>{"windowSortOrder", &AppSettings::windowSortOrder,
                                       WindowSortOrder::creationAscending, R::customRegistered});
    visit(SettingSpec<double>{"dockDistance", &AppSettings::dockDistance, 0.0, R::registered,
                              rule::dockDistance});
    visit(SettingSpec<int, std::int64_t>{"previewsPerRow", &AppSettings::previewsPerRow, 3,
                                         R::registered, rule::previewsPerRow});
    visit(SettingSpec<bool>{"fullSizePreviewOnHover", &AppSettings::bringWindowForwardOnHover, false, R::registered});
    visit(SettingSpec<bool>{"showApplicationName", &AppSettings::showApplicationName, true, R::registered});
    visit(SettingSpec<bool>{"typeSearchEnabled", &AppSettings::typeSearchEnabled, true, R::registered});
    // Its registered default is the opposite of the background image switch.
    visit(SettingSpec<bool>{"liquidGlassEnabled", &AppSettings::liquidGlassEnabled, true, R::customRegistered});
    visit(SettingSpec<bool>{"liquidGlassClear", &AppSettings::liquidGlassClear, false, R::registered});
    visit(SettingSpec<bool>{"showOtherDisplayWindows", &AppSettings::showOtherDisplayWindows, true, R::registered});
    visit(SettingSpec<bool>{"showOtherSpaceWindows", &AppSettings::showOtherSpaceWindows, false, R::registered});
    visit(SettingSpec<bool>{"showCloseButton", &AppSettings::showCloseButton, true, R::registered});
    visit(SettingSpec<bool>{"showDisplayIndicator", &AppSettings::showDisplayIndicator, true, R::registered});
    visit(SettingSpec<bool>{"dockScrollVolumeEnabled", &AppSettings::dockScrollVolumeEnabled, true, R::registered});
    // Split from one legacy switch by a step of their own.
    visit(SettingSpec<bool>{"musicPreviewsEnabled", &AppSettings::musicPreviewsEnabled, true, R::customRegistered});
    visit(SettingSpec<bool>{"spotifyPreviewsEnabled", &AppSettings::spotifyPreviewsEnabled, true, R::customRegistered});
    visit(SettingSpec<bool>{"voxPreviewsEnabled", &AppSettings::voxPreviewsEnabled, true, R::registered});
    visit(SettingSpec<bool>{"calendarAgendaEnabled", &AppSettings::calendarAgendaEnabled, true, R::strict});
    visit(SettingSpec<bool>{"outlookAgendaEnabled", &AppSettings::outlookAgendaEnabled, true, R::strict});
    visit(SettingSpec<bool>{"skipNonWorkingHours", &AppSettings::skipNonWorkingHours, true, R::strict});
    visit(SettingSpec<AgendaDisplayMode>{"agendaDisplayMode", &AppSettings::agendaDisplayMode, AgendaDisplayMode::list,
                                         R::plain});
    visit(SettingSpec<int, std::int64_t>{"agendaHours", &AppSettings::agendaHours, 24, R::strict, rule::agendaHours});
    visit(SettingSpec<OutlookAgendaSource>{"outlookAgendaSource", &AppSettings::outlookAgendaSource,
                                           OutlookAgendaSource::system, R::plain});
    visit(SettingSpec<Strings>{"microsoftAgendaCalendarIDs", &AppSettings::microsoftAgendaCalendarIDs, Strings{"*"},
                               R::plain});
    visit(SettingSpec<Strings>{"calendarAgendaCalendarIDs", &AppSettings::calendarAgendaCalendarIDs,
                               Strings{"@nonMicrosoft"}, R::custom});
    visit(SettingSpec<Strings>{"outlookAgendaCalendarIDs", &AppSettings::outlookAgendaCalendarIDs,
                               Strings{"@microsoft"}, R::plain});
    visit(SettingSpec<bool>{"onlineArtworkLookupEnabled", &AppSettings::onlineArtworkLookupEnabled, true,
                            R::registered});
    visit(SettingSpec<bool>{"showMenuBarIcon", &AppSettings::showMenuBarIcon, true, R::registered});
}

// The default of one setting, from the table.
template <class T>
T settingDefault(SettingProperty<T> AppSettings::*property) {
    T value{};
    forEachSetting([&](const auto& spec) {
        if constexpr (std::is_same_v<typename std::decay_t<decltype(spec)>::Value, T>)
            if (spec.property == property) value = spec.fallback;
    });
    return value;
}

}  // namespace vantelle
