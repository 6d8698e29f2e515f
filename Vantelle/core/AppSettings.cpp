#include "Vantelle/core/AppSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Vantelle/surface/PanelArtworkProcessor.h"
#include "platform/async/MainQueue.h"
#include "platform/foundation/Bundle.h"

namespace vantelle {

using platform::LoginItemStatus;
using platform::PlistValue;

namespace {

constexpr const char* kLaunchAtLoginDesired = "launchAtLoginDesired";

double validHoverDelay(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 2.0) : 0.0; }
double validThumbnailWidth(double v) { return std::isfinite(v) ? std::clamp(v, 160.0, 480.0) : 240.0; }
// NaN has no place in the range; it becomes the nearest edge that means "no gap".
double validDockDistance(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 80.0); }
int validPreviewsPerRow(std::int64_t v) { return v < 2 ? 1 : v > 10 ? 10 : static_cast<int>(v); }

int clampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

template <class E>
E parseOr(const std::optional<std::string>& text, E fallback) {
    if (!text) return fallback;
    return fromRawValue<E>(*text).value_or(fallback);
}

template <class E>
PlistValue raw(E value) {
    return PlistValue(std::string(rawValue(value)));
}

}  // namespace

AppSettings::AppSettings(std::shared_ptr<platform::UserDefaults> store) : defaults(std::move(store)) {
    load();
    installWriteThrough();
}

AppSettings::~AppSettings() { *alive_ = false; }

void AppSettings::load() {
    auto& d = *defaults;

    backgroundImageEnabled.setWithoutWriteThrough(d.boolForKey("backgroundImageEnabled"));
    backgroundImageAlignment.setWithoutWriteThrough(parseOr(d.stringForKey("backgroundImageAlignment"), PanelImageAlignment::center));
    backgroundImageOpacity.setWithoutWriteThrough(
        d.hasValue("backgroundImageOpacity") ? validPanelTransparency(d.doubleForKey("backgroundImageOpacity")) : 0.35);
    backgroundImageSizingMode.setWithoutWriteThrough(
        parseOr(d.stringForKey("backgroundImageSizingMode"), PanelImageSizingMode::shrinkOnly));
    backgroundImageBlendMode.setWithoutWriteThrough(d.stringForKey("backgroundImageBlendMode") == "ignoreLightBackground"
                                                        ? PanelImageBlendMode::ignoreLightBackground
                                                        : PanelImageBlendMode::normal);
    if (d.hasValue("backgroundImageEdgeSoftening")) {
        backgroundImageEdgeSoftening.setWithoutWriteThrough(
            PanelArtworkProcessor::validSoftening(d.doubleForKey("backgroundImageEdgeSoftening")));
    } else {
        auto legacy = d.optionalBool("backgroundImageSoftenEdges");
        backgroundImageEdgeSoftening.setWithoutWriteThrough(legacy && !*legacy ? 0.0 : 0.2);
    }

    bool mediaSplitMigrated = d.boolForKey("splitMediaPreviewSettingsMigrated");
    std::optional<bool> legacyMediaPreviews = d.optionalBool("mediaPreviewsEnabled");
    std::optional<bool> legacyIncludeMinimized = d.optionalBool("includeMinimized");

    d.registerDefaults({
        {"privateBrowserWindowMode", "preview"},
        {"showSingleWindow", true},
        {"hoverDelay", Default::hoverDelay},
        {"thumbnailWidth", Default::thumbnailWidth},
        {"panelTransparency", Default::panelTransparency},
        {"windowSortOrder", "creationAscending"},
        {"dockDistance", Default::dockDistance},
        {"previewsPerRow", Default::previewsPerRow},
        {"fullSizePreviewOnHover", false},
        {"showApplicationName", true},
        {"typeSearchEnabled", true},
        {"liquidGlassEnabled", !d.boolForKey("backgroundImageEnabled")},
        {"liquidGlassClear", false},
        {"showOtherDisplayWindows", true},
        {"showOtherSpaceWindows", false},
        {"showCloseButton", true},
        {"showDisplayIndicator", true},
        {"dockScrollVolumeEnabled", true},
        {"musicPreviewsEnabled", true},
        {"spotifyPreviewsEnabled", true},
        {"voxPreviewsEnabled", true},
        {"onlineArtworkLookupEnabled", true},
        {"showMenuBarIcon", true},
    });

    auto minimized = d.stringForKey("minimizedWindowMode");
    auto minimizedMode = minimized ? fromRawValue<WindowPrivacyMode>(*minimized) : std::nullopt;
    if (!minimizedMode)
        minimizedMode = legacyIncludeMinimized == false ? WindowPrivacyMode::hide : WindowPrivacyMode::preview;
    minimizedWindowMode.setWithoutWriteThrough(*minimizedMode);
    privateBrowserWindowMode.setWithoutWriteThrough(parseOr(d.stringForKey("privateBrowserWindowMode"), WindowPrivacyMode::preview));

    showSingleWindow.setWithoutWriteThrough(d.boolForKey("showSingleWindow"));
    hoverDelay.setWithoutWriteThrough(validHoverDelay(d.doubleForKey("hoverDelay")));
    thumbnailWidth.setWithoutWriteThrough(validThumbnailWidth(d.doubleForKey("thumbnailWidth")));
    panelTransparency.setWithoutWriteThrough(validPanelTransparency(d.doubleForKey("panelTransparency")));

    // The order is read from the persistent domain: the registered default would hide an
    // absent value, which must be written out.
    std::string storedOrder;
    if (auto v = d.persistentValue("windowSortOrder"); v && v->ifString()) storedOrder = *v->ifString();
    WindowSortOrder order = fromRawValue<WindowSortOrder>(storedOrder).value_or(WindowSortOrder::creationAscending);
    windowSortOrder.setWithoutWriteThrough(order);
    if (storedOrder != rawValue(order)) d.set("windowSortOrder", raw(order));

    dockDistance.setWithoutWriteThrough(validDockDistance(d.doubleForKey("dockDistance")));
    previewsPerRow.setWithoutWriteThrough(validPreviewsPerRow(d.integerForKey("previewsPerRow")));
    bringWindowForwardOnHover.setWithoutWriteThrough(d.boolForKey("fullSizePreviewOnHover"));
    showApplicationName.setWithoutWriteThrough(d.boolForKey("showApplicationName"));
    typeSearchEnabled.setWithoutWriteThrough(d.boolForKey("typeSearchEnabled"));

    if (d.boolForKey("liquidGlassEnabled") && d.boolForKey("backgroundImageEnabled")) d.set("liquidGlassEnabled", false);
    liquidGlassEnabled.setWithoutWriteThrough(d.boolForKey("liquidGlassEnabled"));

    liquidGlassClear.setWithoutWriteThrough(d.boolForKey("liquidGlassClear"));
    showOtherDisplayWindows.setWithoutWriteThrough(d.boolForKey("showOtherDisplayWindows"));
    showOtherSpaceWindows.setWithoutWriteThrough(d.boolForKey("showOtherSpaceWindows"));
    showCloseButton.setWithoutWriteThrough(d.boolForKey("showCloseButton"));
    showDisplayIndicator.setWithoutWriteThrough(d.boolForKey("showDisplayIndicator"));
    dockScrollVolumeEnabled.setWithoutWriteThrough(d.boolForKey("dockScrollVolumeEnabled"));

    if (mediaSplitMigrated) {
        musicPreviewsEnabled.setWithoutWriteThrough(d.boolForKey("musicPreviewsEnabled"));
        spotifyPreviewsEnabled.setWithoutWriteThrough(d.boolForKey("spotifyPreviewsEnabled"));
    } else {
        bool legacy = legacyMediaPreviews.value_or(true);
        musicPreviewsEnabled.setWithoutWriteThrough(legacy);
        spotifyPreviewsEnabled.setWithoutWriteThrough(legacy);
        d.set("musicPreviewsEnabled", legacy);
        d.set("spotifyPreviewsEnabled", legacy);
        d.set("splitMediaPreviewSettingsMigrated", true);
    }
    voxPreviewsEnabled.setWithoutWriteThrough(d.boolForKey("voxPreviewsEnabled"));

    calendarAgendaEnabled.setWithoutWriteThrough(d.optionalBool("calendarAgendaEnabled").value_or(true));
    outlookAgendaEnabled.setWithoutWriteThrough(d.optionalBool("outlookAgendaEnabled").value_or(true));
    skipNonWorkingHours.setWithoutWriteThrough(d.optionalBool("skipNonWorkingHours").value_or(true));

    agendaDisplayMode.setWithoutWriteThrough(d.stringForKey("agendaDisplayMode") == "timeline" ? AgendaDisplayMode::timeline
                                                                                              : AgendaDisplayMode::list);
    agendaHours.setWithoutWriteThrough(validAgendaHours(clampToInt(d.optionalInteger("agendaHours").value_or(24))));
    outlookAgendaSource.setWithoutWriteThrough(d.stringForKey("outlookAgendaSource") == "microsoft"
                                                   ? OutlookAgendaSource::microsoft
                                                   : OutlookAgendaSource::system);

    microsoftAgendaCalendarIDs.setWithoutWriteThrough(d.stringArrayForKey("microsoftAgendaCalendarIDs").value_or(std::vector<std::string>{"*"}));

    auto storedCalendarIDs = d.stringArrayForKey("calendarAgendaCalendarIDs");
    std::vector<std::string> calendarIDs;
    if (d.boolForKey("calendarAgendaDefaultFilterMigrated")) {
        calendarIDs = storedCalendarIDs.value_or(std::vector<std::string>{"@nonMicrosoft"});
    } else if (!storedCalendarIDs || *storedCalendarIDs == std::vector<std::string>{"*"}) {
        calendarIDs = {"@nonMicrosoft"};
    } else {
        calendarIDs = *storedCalendarIDs;
    }
    calendarAgendaCalendarIDs.setWithoutWriteThrough(calendarIDs);
    d.set("calendarAgendaCalendarIDs", PlistValue(calendarIDs));
    d.set("calendarAgendaDefaultFilterMigrated", true);

    outlookAgendaCalendarIDs.setWithoutWriteThrough(d.stringArrayForKey("outlookAgendaCalendarIDs").value_or(std::vector<std::string>{"@microsoft"}));
    onlineArtworkLookupEnabled.setWithoutWriteThrough(d.boolForKey("onlineArtworkLookupEnabled"));
    showMenuBarIcon.setWithoutWriteThrough(d.boolForKey("showMenuBarIcon"));

    loginItemState.set(d.boolForKey(kLaunchAtLoginDesired) ? LoginItemState::on : LoginItemState::off);

    d.set("backgroundImageEdgeSoftening", backgroundImageEdgeSoftening.get());
    d.set("minimizedWindowMode", raw(minimizedWindowMode.get()));
    d.set("privateBrowserWindowMode", raw(privateBrowserWindowMode.get()));
}

void AppSettings::installWriteThrough() {
    auto stores = [this](auto& property, const char* key) {
        property.didSet_ = [this, &property, key] {
            using T = std::decay_t<decltype(property.get())>;
            if constexpr (std::is_enum_v<T>) {
                defaults->set(key, raw(property.get()));
            } else {
                defaults->set(key, PlistValue(property.get()));
            }
        };
    };
    auto validates = [this](auto& property, const char* key, auto rule) {
        property.didSet_ = [this, &property, key, rule] {
            auto valid = rule(property.get());
            if (valid != property.get()) property.setWithoutWriteThrough(valid);
            defaults->set(key, PlistValue(valid));
        };
    };

    stores(backgroundImageAlignment, "backgroundImageAlignment");
    validates(backgroundImageOpacity, "backgroundImageOpacity", &AppSettings::validPanelTransparency);
    stores(backgroundImageSizingMode, "backgroundImageSizingMode");
    stores(backgroundImageBlendMode, "backgroundImageBlendMode");
    validates(backgroundImageEdgeSoftening, "backgroundImageEdgeSoftening", &PanelArtworkProcessor::validSoftening);
    stores(minimizedWindowMode, "minimizedWindowMode");
    stores(privateBrowserWindowMode, "privateBrowserWindowMode");
    stores(showSingleWindow, "showSingleWindow");
    validates(hoverDelay, "hoverDelay", validHoverDelay);
    validates(thumbnailWidth, "thumbnailWidth", validThumbnailWidth);
    validates(panelTransparency, "panelTransparency", &AppSettings::validPanelTransparency);
    stores(windowSortOrder, "windowSortOrder");
    validates(dockDistance, "dockDistance", validDockDistance);
    validates(previewsPerRow, "previewsPerRow", [](int v) { return validPreviewsPerRow(v); });
    stores(bringWindowForwardOnHover, "fullSizePreviewOnHover");
    stores(showApplicationName, "showApplicationName");
    stores(typeSearchEnabled, "typeSearchEnabled");
    stores(liquidGlassClear, "liquidGlassClear");
    stores(showOtherDisplayWindows, "showOtherDisplayWindows");
    stores(showOtherSpaceWindows, "showOtherSpaceWindows");
    stores(showCloseButton, "showCloseButton");
    stores(showDisplayIndicator, "showDisplayIndicator");
    stores(dockScrollVolumeEnabled, "dockScrollVolumeEnabled");
    stores(musicPreviewsEnabled, "musicPreviewsEnabled");
    stores(spotifyPreviewsEnabled, "spotifyPreviewsEnabled");
    stores(voxPreviewsEnabled, "voxPreviewsEnabled");
    stores(calendarAgendaEnabled, "calendarAgendaEnabled");
    stores(outlookAgendaEnabled, "outlookAgendaEnabled");
    stores(skipNonWorkingHours, "skipNonWorkingHours");
    stores(agendaDisplayMode, "agendaDisplayMode");
    validates(agendaHours, "agendaHours", &AppSettings::validAgendaHours);
    stores(outlookAgendaSource, "outlookAgendaSource");
    stores(microsoftAgendaCalendarIDs, "microsoftAgendaCalendarIDs");
    stores(calendarAgendaCalendarIDs, "calendarAgendaCalendarIDs");
    stores(outlookAgendaCalendarIDs, "outlookAgendaCalendarIDs");
    stores(onlineArtworkLookupEnabled, "onlineArtworkLookupEnabled");
    stores(showMenuBarIcon, "showMenuBarIcon");

    // The background image and the glass surface are never both on.
    backgroundImageEnabled.didSet_ = [this] {
        defaults->set("backgroundImageEnabled", backgroundImageEnabled.get());
        if (backgroundImageEnabled.get() && liquidGlassEnabled.get()) {
            if (LiquidGlassSupport::isAvailable()) panelTransparency = Default::panelTransparency;
            liquidGlassEnabled = false;
        }
    };
    liquidGlassEnabled.didSet_ = [this] {
        defaults->set("liquidGlassEnabled", liquidGlassEnabled.get());
        if (liquidGlassEnabled.get() && backgroundImageEnabled.get()) backgroundImageEnabled = false;
    };
}

bool AppSettings::agendaEnabled(AgendaApplication app) const {
    return app == AgendaApplication::calendar ? calendarAgendaEnabled.get() : outlookAgendaEnabled.get();
}

bool AppSettings::mediaPreviewEnabled(const std::optional<std::string>& bundleIdentifier) const {
    if (!bundleIdentifier) return false;
    if (*bundleIdentifier == "com.apple.Music") return musicPreviewsEnabled;
    if (*bundleIdentifier == "com.spotify.client") return spotifyPreviewsEnabled;
    if (*bundleIdentifier == "com.coppertino.Vox") return voxPreviewsEnabled;
    return false;
}

std::vector<std::string> AppSettings::agendaCalendarIDs(AgendaApplication app) const {
    if (app == AgendaApplication::calendar) return calendarAgendaCalendarIDs;
    return outlookAgendaSource.get() == OutlookAgendaSource::microsoft ? microsoftAgendaCalendarIDs.get()
                                                                       : outlookAgendaCalendarIDs.get();
}

void AppSettings::setAgendaCalendarIDs(std::vector<std::string> ids, AgendaApplication app) {
    if (app == AgendaApplication::calendar) {
        calendarAgendaCalendarIDs = std::move(ids);
    } else if (outlookAgendaSource.get() == OutlookAgendaSource::microsoft) {
        microsoftAgendaCalendarIDs = std::move(ids);
    } else {
        outlookAgendaCalendarIDs = std::move(ids);
    }
}

bool AppSettings::usesLiquidGlass() const { return liquidGlassEnabled.get() && LiquidGlassSupport::isAvailable(); }

const std::vector<int>& AppSettings::agendaHourOptions() {
    static const std::vector<int> options{4, 8, 12, 24, 48, 72, 96, 120, 144, 168};
    return options;
}

int AppSettings::validAgendaHours(int hours) {
    const auto& options = agendaHourOptions();
    int best = options.front();
    double bestDiff = std::abs(static_cast<double>(hours) - best);
    for (int option : options) {
        double diff = std::abs(static_cast<double>(hours) - option);
        if (diff < bestDiff) {
            best = option;
            bestDiff = diff;
        }
    }
    return best;
}

std::string AppSettings::agendaRangeLabel(int hours) {
    if (hours < 24) return std::to_string(hours) + " hours";
    return std::to_string(hours / 24) + " day" + (hours == 24 ? "" : "s");
}

double AppSettings::validPanelTransparency(double value) {
    if (!std::isfinite(value)) return 0.7;
    if (value <= 0) return 0;
    return value > 1 ? 1 : value;
}

void AppSettings::notifySettingsChanged() {
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::shared().post([this, alive] {
        if (auto a = alive.lock(); a && *a) objectWillChange.send();
    });
}

// ---- Launch at login

std::string AppSettings::loginItemIdentifier() {
    auto id = platform::Bundle::main().bundleIdentifier();
    return (id ? *id : std::string("com.quenmora.Vantelle")) + ".LoginItem";
}

LoginItemState AppSettings::resolveLoginItemState(bool desired, LoginItemStatus status) {
    switch (status) {
        case LoginItemStatus::enabled: return LoginItemState::on;
        case LoginItemStatus::requiresApproval: return desired ? LoginItemState::blockedBySystem : LoginItemState::off;
        case LoginItemStatus::notRegistered:
        case LoginItemStatus::notFound: return LoginItemState::off;
    }
    return LoginItemState::off;
}

void AppSettings::refreshLoginItemState() {
    bool desired = defaults->boolForKey(kLaunchAtLoginDesired);
    LoginItemStatus status = platform::loginItemServices().loginItem(loginItemIdentifier())->status();
    LoginItemState state = resolveLoginItemState(desired, status);
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::shared().post([this, alive, state] {
        if (auto a = alive.lock(); a && *a) loginItemState = state;
    });
}

void AppSettings::setLaunchAtLogin(bool enabled) {
    defaults->set(kLaunchAtLoginDesired, enabled);
    auto& services = platform::loginItemServices();
    auto launcher = services.loginItem(loginItemIdentifier());
    try {
        LoginItemStatus status = launcher->status();
        if (!enabled) {
            if (status != LoginItemStatus::notFound) launcher->unregisterService();
        } else if (status != LoginItemStatus::enabled && status != LoginItemStatus::requiresApproval) {
            launcher->registerService();
        }
        auto mainApp = services.mainApp();
        if (mainApp->status() == LoginItemStatus::enabled) mainApp->unregisterService();
    } catch (...) {
        refreshLoginItemState();
        throw;
    }
    refreshLoginItemState();
}

void AppSettings::migrateLegacyLoginItemIfNeeded() {
    auto& services = platform::loginItemServices();
    auto mainApp = services.mainApp();
    auto launcher = services.loginItem(loginItemIdentifier());
    auto rollBack = [&] {
        try {
            if (launcher->status() == LoginItemStatus::enabled) launcher->unregisterService();
        } catch (...) {
        }
    };
    try {
        if (mainApp->status() != LoginItemStatus::enabled) return;
        bool registeredNow = false;
        if (launcher->status() != LoginItemStatus::enabled) {
            try {
                launcher->registerService();
                registeredNow = true;
            } catch (...) {
                rollBack();
                return;
            }
        }
        try {
            mainApp->unregisterService();
        } catch (...) {
            if (registeredNow) rollBack();
            return;
        }
        defaults->set(kLaunchAtLoginDesired, true);
        notifySettingsChanged();
    } catch (...) {
        // Every failure of the migration is ignored.
    }
}

void AppSettings::reconcileLoginItemIfNeeded() {
    auto launcher = platform::loginItemServices().loginItem(loginItemIdentifier());
    LoginItemStatus status = launcher->status();
    if (!defaults->hasValue(kLaunchAtLoginDesired)) {
        defaults->set(kLaunchAtLoginDesired,
                      status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval);
    }
    bool desired = defaults->boolForKey(kLaunchAtLoginDesired);
    try {
        if (desired && (status == LoginItemStatus::notRegistered || status == LoginItemStatus::notFound)) {
            launcher->registerService();
        } else if (!desired && (status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval)) {
            launcher->unregisterService();
        }
    } catch (...) {
        // Start-up leaves the state as the service reports it.
    }
    refreshLoginItemState();
}

}  // namespace vantelle
