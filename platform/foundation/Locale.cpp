/*
 * Turns locale and zone names into the form ICU reports and keeps the process-wide current locale
 * and zone in one record behind a mutex. Each of the two is read from the environment the first
 * time it is asked for, unless a setter came first, and then stays until a setter replaces it. A
 * locale change also runs the registered handlers, once the mutex is free again; a zone change
 * notifies nobody.
 */
#include "platform/foundation/Locale.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/IcuSupport.h"

namespace platform {

namespace {

std::string canonicalLocaleName(std::string_view identifier) {
    std::string text(identifier);
    icu::Locale locale;
    // A hyphen selects the BCP 47 parser, so "en-GB" becomes "en_GB"; other names go through ICU's
    // own constructor. A failure in either gives an empty name, which later calls read as the root
    // locale.
    if (text.find('-') != std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        locale = icu::Locale::forLanguageTag(text, status);
        if (U_FAILURE(status)) return {};
    } else {
        locale = icu::Locale(text.c_str());
    }
    if (locale.isBogus()) return {};
    return locale.getName();
}

struct CurrentValues {
    std::mutex mutex;
    std::optional<Locale> locale;
    std::optional<TimeZone> zone;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> localeObservers;
    std::uint64_t nextObserverId = 0;
};

// Never destroyed: static objects may read the locale while the process exits.
CurrentValues& shared() {
    static CurrentValues& values = *new CurrentValues;
    return values;
}

// Copies the handlers under the mutex and calls them after releasing it, because a handler may
// read the current locale or remove an observer, and std::mutex cannot be locked twice by one
// thread. A handler removed in between can therefore still run once; the shared pointer keeps it
// alive.
void announceLocaleChange() {
    std::vector<std::shared_ptr<std::function<void()>>> handlers;
    {
        std::lock_guard lock(shared().mutex);
        for (auto& [id, fn] : shared().localeObservers) handlers.push_back(fn);
    }
    for (auto& fn : handlers) (*fn)();
}

}  // namespace

Locale::Locale(std::string_view identifier) : identifier_(canonicalLocaleName(identifier)) {}

std::string Locale::languageCode() const { return icu::Locale(identifier_.c_str()).getLanguage(); }

std::optional<std::string> Locale::regionIdentifier() const {
    std::string region = icu::Locale(identifier_.c_str()).getCountry();
    if (region.empty()) return std::nullopt;
    return region;
}

Locale Locale::fromEnvironment() {
    std::string value;
    for (const char* name : {"LC_ALL", "LANG"}) {
        if (const char* v = std::getenv(name); v && *v) {
            value = v;
            break;
        }
    }
    // "de_DE.UTF-8@euro" → "de_DE"
    if (auto cut = value.find_first_of(".@"); cut != std::string::npos) value.resize(cut);
    // Has to follow the cut: "C.UTF-8" matches only once it has become "C".
    if (value.empty() || value == "C" || value == "POSIX") return posix();
    return Locale(value);
}

Locale Locale::current() {
    std::lock_guard lock(shared().mutex);
    // Runs with the mutex held, so fromEnvironment must not touch the shared values itself.
    if (!shared().locale) shared().locale = fromEnvironment();
    return *shared().locale;
}

void Locale::setCurrent(const Locale& locale) {
    {
        std::lock_guard lock(shared().mutex);
        shared().locale = locale;
    }
    announceLocaleChange();
}

void Locale::resetCurrent() { setCurrent(fromEnvironment()); }

Subscription Locale::observeCurrentChanges(std::function<void()> handler) {
    std::uint64_t id;
    {
        std::lock_guard lock(shared().mutex);
        // Ids only grow and are not reused, so a late removal cannot hit another observer's entry.
        id = ++shared().nextObserverId;
        shared().localeObservers.emplace_back(id, std::make_shared<std::function<void()>>(std::move(handler)));
    }
    return Subscription([id] {
        std::lock_guard lock(shared().mutex);
        std::erase_if(shared().localeObservers, [id](const auto& e) { return e.first == id; });
    });
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    auto zone = std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu_support::fromUTF8(identifier)));
    icu::UnicodeString id;
    zone->getID(id);
    // ICU answers an unknown name with a placeholder zone rather than null, so the id has to be
    // compared. The id ICU reports is the one kept: "GMT+1" is stored as "GMT+01:00".
    if (id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return std::nullopt;
    return TimeZone(icu_support::toUTF8(id));
}

TimeZone TimeZone::utc() { return TimeZone("UTC"); }

int TimeZone::secondsFromGMT(Date date) const {
    if (!std::isfinite(date.timeIntervalSince1970)) return 0;
    auto zone = icu_support::icuTimeZone(*this);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes and returns milliseconds; false says the instant is in UTC. Berlin in summer gives
    // 3600000 + 3600000, hence 7200 seconds.
    zone->getOffset(date.timeIntervalSince1970 * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const {
    if (!std::isfinite(date.timeIntervalSince1970)) return false;
    auto zone = icu_support::icuTimeZone(*this);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(date.timeIntervalSince1970 * 1000.0, false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
}

TimeZone TimeZone::fromEnvironment() {
    auto host = std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    if (host) {
        icu::UnicodeString id;
        host->getID(id);
        // A host zone that named() rejects falls through to UTC.
        if (auto zone = named(icu_support::toUTF8(id))) return *zone;
    }
    return utc();
}

TimeZone TimeZone::current() {
    std::lock_guard lock(shared().mutex);
    if (!shared().zone) shared().zone = fromEnvironment();
    return *shared().zone;
}

void TimeZone::setCurrent(const TimeZone& zone) {
    std::lock_guard lock(shared().mutex);
    shared().zone = zone;
}

void TimeZone::resetCurrent() { setCurrent(fromEnvironment()); }

}  // namespace platform
