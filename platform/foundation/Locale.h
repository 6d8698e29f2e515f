#pragma once
// The user's locale and time zone. Both are process-wide values with setters, so that tests and
// the simulated Mac pin them; by default they come from the environment (LC_ALL, then LANG; the
// host's zone, TZ first). Reading them is safe from any thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/Clocks.h"
#include "platform/observe/Published.h"

namespace platform {

class Locale {
public:
    // An identifier such as "en_US", "de_DE", "es_419" or "en_US_POSIX"; a BCP 47 tag ("en-GB")
    // is accepted too. An empty or unusable identifier gives the root locale.
    explicit Locale(std::string_view identifier);

    // The canonical identifier ("en_US").
    const std::string& identifier() const { return identifier_; }
    // The language code ("en"), empty for the root locale.
    std::string languageCode() const;
    // The region identifier as ICU reports it ("US", "419"); none when the locale has no region.
    std::optional<std::string> regionIdentifier() const;

    static Locale current();
    static void setCurrent(const Locale& locale);
    // Back to the locale of the environment.
    static void resetCurrent();
    // LC_ALL, then LANG; "C" and "POSIX" read as en_US_POSIX; codeset and modifier are dropped.
    static Locale fromEnvironment();
    // Called on the thread that changes the current locale, after the change.
    static Subscription observeCurrentChanges(std::function<void()> handler);

    static Locale posix() { return Locale("en_US_POSIX"); }

    friend bool operator==(const Locale& a, const Locale& b) { return a.identifier_ == b.identifier_; }

private:
    std::string identifier_;
};

class TimeZone {
public:
    // An Olson name ("Europe/Berlin") or a fixed offset name ("GMT+01:00"); none when unknown.
    static std::optional<TimeZone> named(std::string_view identifier);
    static TimeZone utc();

    const std::string& identifier() const { return identifier_; }
    // Offset from UTC at that instant, in seconds, daylight saving included.
    int secondsFromGMT(Date date) const;
    bool isDaylightSavingTime(Date date) const;

    static TimeZone current();
    static void setCurrent(const TimeZone& zone);
    // Back to the zone of the host (TZ, else the system's zone, else UTC).
    static void resetCurrent();
    static TimeZone fromEnvironment();

    friend bool operator==(const TimeZone& a, const TimeZone& b) { return a.identifier_ == b.identifier_; }

private:
    explicit TimeZone(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier_;
};

}  // namespace platform
