/*
 * Turns dates into text, and HTTP dates back into dates, through ICU formatters cached per thread.
 * User-facing styles are expressed as skeletons, from which ICU picks the locale's own pattern;
 * the HTTP and default text forms use fixed patterns in the POSIX locale and UTC. Both routes meet
 * in one cache lookup, and instants are clamped before they are formatted. ICU failing to build a
 * formatter throws, whereas text that is no HTTP date gives none.
 */
#include "platform/foundation/DateFormatting.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "platform/foundation/IcuSupport.h"
#include "platform/foundation/Text.h"

namespace platform {

using icu_support::fromUTF8;
using icu_support::toUTF8;

namespace {

// Bounds non-finite and absurd instants to what the formatters can show.
double clampedMs(Date d) {
    double s = d.timeIntervalSince1970;
    // NaN has to be replaced before the clamp: fmin and fmax ignore a NaN operand, so it would
    // otherwise come out as the distant future instead of 1970.
    if (std::isnan(s)) s = 0;
    s = std::fmax(Date::distantPast().timeIntervalSince1970, std::fmin(s, Date::distantFuture().timeIntervalSince1970));
    return std::floor(s * 1000.0);
}

// Formatters are costly to build and not safe to share, so each thread keeps its own, keyed by
// pattern (or skeleton), locale and zone.
enum class PatternKind { pattern, skeleton };

// The reference points into this thread's cache and lasts until the cache is cleared, so use it
// before asking for another formatter.
icu::SimpleDateFormat& formatter(PatternKind kind, const std::string& text, const Locale& locale, const TimeZone& zone) {
    using Key = std::tuple<int, std::string, std::string, std::string>;
    thread_local std::map<Key, std::unique_ptr<icu::SimpleDateFormat>> cache;
    // The kind is part of the key because the same text means different things as a pattern and as
    // a skeleton.
    Key key{static_cast<int>(kind), text, locale.identifier(), zone.identifier()};
    if (auto found = cache.find(key); found != cache.end()) return *found->second;
    // Clearing happens before the new entry is made, so the formatter about to be returned
    // survives.
    if (cache.size() > 64) cache.clear();

    icu::Locale icuLocale = icu_support::icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern = fromUTF8(text);
    if (kind == PatternKind::skeleton) {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        if (U_FAILURE(status)) throw std::runtime_error("ICU date pattern generator unavailable");
        // A skeleton names fields without their order; the generator returns the locale's pattern
        // for them, so "yMMMd" can put the day before or after the month.
        pattern = generator->getBestPattern(pattern, status);
        if (U_FAILURE(status)) throw std::runtime_error("ICU has no pattern for the skeleton " + text);
    }
    auto made = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU rejected the date pattern " + text);
    // The formatter takes ownership of the zone, hence release().
    made->adoptTimeZone(icu_support::icuTimeZone(zone).release());
    return *cache.emplace(key, std::move(made)).first->second;
}

std::string format(icu::SimpleDateFormat& f, Date d) {
    icu::UnicodeString out;
    f.format(clampedMs(d), out);
    return toUTF8(out);
}

const char* dateSkeleton(DateStyle style) {
    switch (style) {
        case DateStyle::omitted: return "";
        case DateStyle::numeric: return "yMd";
        case DateStyle::abbreviated: return "yMMMd";
        case DateStyle::longForm: return "yMMMMd";
        case DateStyle::complete: return "yMMMMEEEEd";
    }
    return "";
}

const char* timeSkeleton(TimeStyle style) {
    switch (style) {
        case TimeStyle::omitted: return "";
        // In a skeleton, j asks for the locale's preferred hour form, 12-hour or 24-hour.
        case TimeStyle::shortened: return "jmm";
        case TimeStyle::standard: return "jmmss";
        case TimeStyle::complete: return "jmmssz";
    }
    return "";
}

}  // namespace

std::string formatDate(Date date, DateStyle dateStyle, TimeStyle timeStyle, const Locale& locale, const TimeZone& zone) {
    // Date and time go in as one skeleton, such as "yMMMdjmm" for abbreviated and shortened, so
    // the locale also decides how the two parts are joined.
    std::string skeleton = std::string(dateSkeleton(dateStyle)) + timeSkeleton(timeStyle);
    if (skeleton.empty()) return {};
    return format(formatter(PatternKind::skeleton, skeleton, locale, zone), date);
}

std::string formatDateFields(Date date, std::string_view skeleton, const Locale& locale, const TimeZone& zone) {
    if (skeleton.empty()) return {};
    return format(formatter(PatternKind::skeleton, std::string(skeleton), locale, zone), date);
}

std::string dateDescription(Date date) {
    // A fixed pattern, locale and zone keep this text independent of the user's settings.
    return format(formatter(PatternKind::pattern, "yyyy-MM-dd HH:mm:ss Z", Locale::posix(), TimeZone::utc()), date);
}

namespace {
const std::string kHTTPDatePattern = "EEE, dd MMM yyyy HH:mm:ss zzz";
}

std::optional<Date> parseHTTPDate(std::string_view text) {
    // Real dates are ~29 characters; anything much longer is not one.
    if (text.empty() || text.size() > 64) return std::nullopt;
    // ICU skips leading white space; the whole text must be the date.
    if (trimmingWhitespaceAndNewlines(text).size() != text.size()) return std::nullopt;
    icu::SimpleDateFormat& f = formatter(PatternKind::pattern, kHTTPDatePattern, Locale::posix(), TimeZone::utc());
    // Strict parsing refuses 32 Jan instead of rolling it over to 1 Feb. The setting stays on the
    // cached formatter; formatHTTPDate has a different pattern and so its own entry.
    f.setLenient(false);
    icu::UnicodeString input = fromUTF8(text);
    icu::ParsePosition position(0);
    UDate ms = f.parse(input, position);
    // The error index stays at -1 on success. The end position is compared in UTF-16 units, as the
    // input's length is, so trailing text after a good date is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return Date{ms / 1000.0};
}

std::string formatHTTPDate(Date date) {
    // HTTP spells the zone GMT, whatever ICU calls UTC.
    return format(formatter(PatternKind::pattern, "EEE, dd MMM yyyy HH:mm:ss 'GMT'", Locale::posix(), TimeZone::utc()),
                  date);
}

}  // namespace platform
