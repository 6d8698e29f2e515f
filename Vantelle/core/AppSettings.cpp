/*
 * Loads the settings from the user defaults, brings older stored forms up to date and keeps later
 * assignments valid and stored. The settings table drives both halves: load() walks it to fill the
 * properties, and installWriteThrough() walks it again to give each property its hook. Loading
 * comes first and bypasses the hooks, so reading a value does not store it again; the few values
 * that must be written back are set explicitly. Settings that depend on an older key or on another
 * setting are handled by hand after the table pass. The login item work is passed on to
 * LaunchAtLogin, which reports back through callbacks.
 */
#include "Vantelle/core/AppSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "Vantelle/core/LaunchAtLogin.h"
#include "Vantelle/core/SettingsTable.h"
#include "Vantelle/surface/PanelArtworkProcessor.h"

namespace vantelle {

using platform::PlistValue;

namespace settingrules {

// The finite test comes first because std::clamp would let NaN through; NaN and both infinities
// give 0, while 3.5 gives 2.
double hoverDelay(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 2.0) : 0.0; }
double thumbnailWidth(double v) { return std::isfinite(v) ? std::clamp(v, 160.0, 480.0) : 240.0; }
// NaN has no place in the range; it becomes the nearest edge that means "no gap".
double dockDistance(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 80.0); }
double panelTransparency(double v) { return AppSettings::validPanelTransparency(v); }
double edgeSoftening(double v) { return PanelArtworkProcessor::validSoftening(v); }
// The limits are tested on the 64-bit value, so the cast only sees 2 to 10. For example, 0 gives 1
// and 25 gives 10.
int previewsPerRow(std::int64_t v) { return v < 2 ? 1 : v > 10 ? 10 : static_cast<int>(v); }
// Clamped to the int range before narrowing, since a plain cast could turn a huge number into a
// plausible one: 4294967304 would wrap to 8, but here it becomes the largest int and then 168.
int agendaHours(std::int64_t v) {
    return AppSettings::validAgendaHours(
        static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

}  // namespace settingrules

namespace {

template <class T>
constexpr bool isEnum = std::is_enum_v<T>;

// The value as the defaults store it: enumerations by raw value.
template <class T>
PlistValue stored(const T& value) {
    if constexpr (isEnum<T>) return PlistValue(std::string(rawValue(value)));
    else return PlistValue(value);
}

// The coercing read of a setting of type T (its registered default when nothing is stored).
template <class Entry>
typename Entry::Value readCoerced(const platform::UserDefaults& d, const Entry& entry) {
    using T = typename Entry::Value;
    const std::string key(entry.key);
    if constexpr (std::is_same_v<T, bool>) {
        return d.boolForKey(key);
    } else if constexpr (std::is_same_v<T, double>) {
        // The explicit presence test keeps a stored 0 apart from a missing value.
        return d.hasValue(key) ? d.doubleForKey(key) : entry.fallback;
    } else if constexpr (std::is_same_v<T, int>) {
        // The rule gets the raw 64-bit number, so it can limit the value before it is narrowed to
        // int.
        return entry.rule(d.hasValue(key) ? d.integerForKey(key) : std::int64_t(entry.fallback));
    } else if constexpr (isEnum<T>) {
        auto text = d.stringForKey(key);
        // Text that matches no enumerator is treated like a missing value.
        return text ? fromRawValue<T>(*text).value_or(entry.fallback) : entry.fallback;
    } else {
        return d.stringArrayForKey(key).value_or(entry.fallback);
    }
}

// The strict read: only a value stored with the setting's own type counts.
template <class Entry>
typename Entry::Value readStrict(const platform::UserDefaults& d, const Entry& entry) {
    using T = typename Entry::Value;
    const std::string key(entry.key);
    if constexpr (std::is_same_v<T, bool>) {
        return d.optionalBool(key).value_or(entry.fallback);
    } else if constexpr (std::is_same_v<T, int>) {
        return entry.rule(d.optionalInteger(key).value_or(entry.fallback));
    } else {
        // Doubles, enumerations and string lists have no stricter form here and are read as in the
        // coercing case.
        return readCoerced(d, entry);
    }
}

template <class Entry>
typename Entry::Value validated(const Entry& entry, typename Entry::Value value) {
    if constexpr (std::is_same_v<typename Entry::Value, int>) return value;  // int rules run on the raw read
    else return entry.rule ? entry.rule(value) : value;
}

}  // namespace

// The callbacks capture this and are handed over during construction. The store is passed on as
// the member defaults, which is initialized before launchAtLogin_; the parameter has been moved
// from by then.
AppSettings::AppSettings(std::shared_ptr<platform::UserDefaults> store)
    : defaults(std::move(store)),
      launchAtLogin_(std::make_unique<LaunchAtLogin>(
          defaults, [this](LoginItemState state) { loginItemState = state; }, [this] { objectWillChange.send(); })) {
    // Hooks are installed only after loading, so they start from values that are already valid.
    load();
    installWriteThrough();
}

// Defined here and not in the header because destroying the unique_ptr needs the complete
// LaunchAtLogin type.
AppSettings::~AppSettings() = default;

void AppSettings::load() {
    auto& d = *defaults;

    // Legacy values read before anything is registered or written.
    const bool mediaSplitMigrated = d.boolForKey("splitMediaPreviewSettingsMigrated");
    // The optional reads keep "never set" apart from "set to off", which the migrations below
    // depend on.
    const std::optional<bool> legacyMediaPreviews = d.optionalBool("mediaPreviewsEnabled");
    const std::optional<bool> legacyIncludeMinimized = d.optionalBool("includeMinimized");

    // The glass surface is registered on exactly when the background image is off.
    platform::UserDefaults::Dictionary registration;
    forEachSetting([&](const auto& entry) {
        if (!registersDefault(entry.read)) return;
        if (entry.key == "liquidGlassEnabled")
            registration[std::string(entry.key)] = PlistValue(!d.boolForKey("backgroundImageEnabled"));
        else
            registration[std::string(entry.key)] = stored(entry.fallback);
    });
    d.registerDefaults(registration);

    // The background image and the glass surface are never both on.
    if (d.boolForKey("liquidGlassEnabled") && d.boolForKey("backgroundImageEnabled")) d.set("liquidGlassEnabled", false);

    // Custom entries are skipped in this pass; the code after it fills them in, as they depend on
    // older keys or on other settings.
    forEachSetting([&](const auto& entry) {
        auto& property = this->*entry.property;
        switch (entry.read) {
            case SettingRead::registered:
            case SettingRead::plain: property.setWithoutWriteThrough(validated(entry, readCoerced(d, entry))); break;
            case SettingRead::strict: property.setWithoutWriteThrough(validated(entry, readStrict(d, entry))); break;
            case SettingRead::custom:
            case SettingRead::customRegistered: break;
        }
    });

    // Edge softening: the legacy on/off switch gives 0 or the default.
    if (d.hasValue("backgroundImageEdgeSoftening")) {
        backgroundImageEdgeSoftening.setWithoutWriteThrough(
            settingrules::edgeSoftening(d.doubleForKey("backgroundImageEdgeSoftening")));
    } else {
        // Only a stored "off" gives 0; a switch that is on or was never stored gives the default.
        auto legacy = d.optionalBool("backgroundImageSoftenEdges");
        backgroundImageEdgeSoftening.setWithoutWriteThrough(legacy && !*legacy ? 0.0
                                                                                : settingDefault(&AppSettings::backgroundImageEdgeSoftening));
    }

    // Minimized windows: the legacy "includeMinimized" off means hidden.
    auto minimized = d.stringForKey("minimizedWindowMode");
    // Unknown text counts as missing. The older switch then decides, and an empty optional does
    // not compare equal to false, so only a stored "off" selects hide.
    auto minimizedMode = minimized ? fromRawValue<WindowPrivacyMode>(*minimized) : std::nullopt;
    if (!minimizedMode)
        minimizedMode = legacyIncludeMinimized == false ? WindowPrivacyMode::hide : settingDefault(&AppSettings::minimizedWindowMode);
    minimizedWindowMode.setWithoutWriteThrough(*minimizedMode);

    // The order is read from the persistent domain: the registered default would hide an
    // absent value, which must be written out.
    std::string storedOrder;
    if (auto v = d.persistentValue("windowSortOrder"); v && v->ifString()) storedOrder = *v->ifString();
    const WindowSortOrder order = fromRawValue<WindowSortOrder>(storedOrder).value_or(settingDefault(&AppSettings::windowSortOrder));
    windowSortOrder.setWithoutWriteThrough(order);
    // Writes only when the stored text differs from the order in use, which covers a missing, a
    // non-text and an unknown value.
    if (storedOrder != rawValue(order)) d.set("windowSortOrder", stored(order));

    liquidGlassEnabled.setWithoutWriteThrough(d.boolForKey("liquidGlassEnabled"));

    // One media switch became one per player.
    if (mediaSplitMigrated) {
        musicPreviewsEnabled.setWithoutWriteThrough(d.boolForKey("musicPreviewsEnabled"));
        spotifyPreviewsEnabled.setWithoutWriteThrough(d.boolForKey("spotifyPreviewsEnabled"));
    } else {
        // A single switch that was never stored counts as on, so both players start enabled.
        const bool legacy = legacyMediaPreviews.value_or(true);
        musicPreviewsEnabled.setWithoutWriteThrough(legacy);
        spotifyPreviewsEnabled.setWithoutWriteThrough(legacy);
        d.set("musicPreviewsEnabled", legacy);
        d.set("spotifyPreviewsEnabled", legacy);
        // With this flag stored, later loads take the branch above, and the old switch can no
        // longer override the separate choices.
        d.set("splitMediaPreviewSettingsMigrated", true);
    }

    // The calendar filter's old default (every calendar) became "not the Microsoft ones".
    const auto calendarDefault = settingDefault(&AppSettings::calendarAgendaCalendarIDs);
    auto storedCalendarIDs = d.stringArrayForKey("calendarAgendaCalendarIDs");
    std::vector<std::string> calendarIDs;
    // The flag decides what a stored "*" means: before the migration it is the old default and is
    // replaced, afterwards it is kept as a choice.
    if (d.boolForKey("calendarAgendaDefaultFilterMigrated")) {
        calendarIDs = storedCalendarIDs.value_or(calendarDefault);
    } else if (!storedCalendarIDs || *storedCalendarIDs == std::vector<std::string>{"*"}) {
        calendarIDs = calendarDefault;
    } else {
        calendarIDs = *storedCalendarIDs;
    }
    calendarAgendaCalendarIDs.setWithoutWriteThrough(calendarIDs);
    d.set("calendarAgendaCalendarIDs", PlistValue(calendarIDs));
    d.set("calendarAgendaDefaultFilterMigrated", true);

    loginItemState.set(launchAtLogin_->storedState());

    // Writing the results back settles the migration: the next load finds the new keys and no
    // longer consults the older ones.
    d.set("backgroundImageEdgeSoftening", backgroundImageEdgeSoftening.get());
    d.set("minimizedWindowMode", stored(minimizedWindowMode.get()));
    d.set("privateBrowserWindowMode", stored(privateBrowserWindowMode.get()));
}

void AppSettings::installWriteThrough() {
    forEachSetting([this](const auto& entry) {
        auto& property = this->*entry.property;
        // The entry is copied into the hook, which outlives this loop, while the property is a
        // member and can be held by reference.
        property.didSet_ = [this, &property, entry] {
            if constexpr (std::is_same_v<typename std::decay_t<decltype(entry)>::Value, int>) {
                const int valid = entry.rule ? entry.rule(property.get()) : property.get();
                if (valid != property.get()) property.setWithoutWriteThrough(valid);
            } else if (entry.rule) {
                // The assignment has already taken effect here, so an invalid value is corrected
                // afterwards. With the thumbnailWidth rule, 600 is set first, then 480, and only
                // 480 is stored. The correction bypasses the hook, which would otherwise run again
                // inside itself.
                auto valid = entry.rule(property.get());
                if (valid != property.get()) property.setWithoutWriteThrough(valid);
            }
            defaults->set(std::string(entry.key), stored(property.get()));
        };
    });

    // The background image and the glass surface are never both on.
    backgroundImageEnabled.didSet_ = [this, store = backgroundImageEnabled.didSet_] {
        store();
        if (backgroundImageEnabled.get() && liquidGlassEnabled.get()) {
            if (LiquidGlassSupport::isAvailable()) panelTransparency = settingDefault(&AppSettings::panelTransparency);
            // This assignment runs the glass hook, which stores the new value and then stops
            // because glass is now off; the two hooks therefore cannot call each other endlessly.
            liquidGlassEnabled = false;
        }
    };
    liquidGlassEnabled.didSet_ = [this, store = liquidGlassEnabled.didSet_] {
        store();
        if (liquidGlassEnabled.get() && backgroundImageEnabled.get()) backgroundImageEnabled = false;
    };
}

bool AppSettings::agendaEnabled(AgendaApplication app) const {
    // Every application other than the calendar is answered with the Outlook setting.
    return app == AgendaApplication::calendar ? calendarAgendaEnabled.get() : outlookAgendaEnabled.get();
}

bool AppSettings::mediaPreviewEnabled(const std::optional<std::string>& bundleIdentifier) const {
    if (!bundleIdentifier) return false;
    if (*bundleIdentifier == "com.apple.Music") return musicPreviewsEnabled;
    if (*bundleIdentifier == "com.spotify.client") return spotifyPreviewsEnabled;
    if (*bundleIdentifier == "com.coppertino.Vox") return voxPreviewsEnabled;
    return false;
}

// Outlook keeps one list per source, so switching the source changes the result without losing the
// other list. setAgendaCalendarIDs() makes the same choice, so a list is read back from where it
// was written.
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

// Snaps to the nearest option. The strict comparison keeps the earlier option on a tie, so with
// the ascending list 10 gives 8 and not 12. The differences are taken as doubles because int
// subtraction could overflow near the ends of the range.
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

// The options from 24 up are whole multiples of 24, so the division loses nothing for them: 24
// gives "1 day" and 72 gives "3 days".
std::string AppSettings::agendaRangeLabel(int hours) {
    if (hours < 24) return std::to_string(hours) + " hours";
    return std::to_string(hours / 24) + " day" + (hours == 24 ? "" : "s");
}

// Infinity takes the same 0.7 as NaN and is not clamped to 1; finite values are limited to 0
// through 1, so 1.4 gives 1.
double AppSettings::validPanelTransparency(double value) {
    if (!std::isfinite(value)) return 0.7;
    if (value <= 0) return 0;
    return value > 1 ? 1 : value;
}

// ---- Launch at login

std::string AppSettings::loginItemIdentifier() { return LaunchAtLogin::loginItemIdentifier(); }

LoginItemState AppSettings::resolveLoginItemState(bool desired, platform::LoginItemStatus status) {
    return LaunchAtLogin::resolveState(desired, status);
}

void AppSettings::refreshLoginItemState() { launchAtLogin_->refresh(); }
void AppSettings::setLaunchAtLogin(bool enabled) { launchAtLogin_->set(enabled); }
void AppSettings::migrateLegacyLoginItemIfNeeded() { launchAtLogin_->migrateLegacyLoginItemIfNeeded(); }
void AppSettings::reconcileLoginItemIfNeeded() { launchAtLogin_->reconcileIfNeeded(); }

}  // namespace vantelle
