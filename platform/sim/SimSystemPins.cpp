/*
 * Swaps three process-wide values, the OS version, the current locale and the current time zone,
 * for those of a SystemSettings and puts them back later. The originals sit in one optional, so an
 * engaged optional means "pinned", and both functions test it under the same mutex. A second pin
 * changes the values in force but keeps the first originals, so one unpin undoes several pins.
 */
#include "platform/sim/SimSystemPins.h"

#include <mutex>
#include <optional>

#include "platform/foundation/Locale.h"
#include "platform/foundation/ProcessInfo.h"

namespace platform::sim {

namespace {

struct Saved {
    OperatingSystemVersion version;
    Locale locale{""};
    TimeZone zone = TimeZone::utc();
};

std::mutex savedMutex;
std::optional<Saved> saved;

}  // namespace

std::string effectiveLocaleIdentifier(const SystemSettings& system) {
    if (system.region.empty()) return system.locale;
    const Locale base(system.locale);
    std::string language = base.languageCode();
    if (language.empty()) return system.locale;
    // Keep a script ("zh_Hans_CN" → "zh_Hans_TW").
    std::string id = base.identifier();
    std::string prefix = language;
    // In "zh_Hans_CN" the language has 2 characters and underscores stand at 2 and 7, so the first
    // 7 characters are kept.
    if (id.size() > language.size() + 5 && id[language.size()] == '_' && id[language.size() + 5] == '_')
        prefix = id.substr(0, language.size() + 5);
    return prefix + "_" + system.region;
}

void pinSystemSettings(const SystemSettings& system) {
    std::lock_guard lock(savedMutex);
    auto& info = ProcessInfo::processInfo();
    if (!saved) saved = Saved{info.operatingSystemVersion(), Locale::current(), TimeZone::current()};
    info.setOperatingSystemVersion(system.osVersion);
    Locale::setCurrent(Locale(effectiveLocaleIdentifier(system)));
    // A name that doesn't resolve leaves the zone in force.
    if (auto zone = TimeZone::named(system.timeZone)) TimeZone::setCurrent(*zone);
}

void unpinSystemSettings() {
    std::lock_guard lock(savedMutex);
    if (!saved) return;
    ProcessInfo::processInfo().setOperatingSystemVersion(saved->version);
    Locale::setCurrent(saved->locale);
    TimeZone::setCurrent(saved->zone);
    saved.reset();
}

}  // namespace platform::sim
