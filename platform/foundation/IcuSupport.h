#pragma once
// Internal glue between our value types and ICU: UTF-8 conversion and per-thread caches of the
// ICU objects that are costly to build or not safe to share between threads.
#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Locale;
class TimeZone;
}

namespace platform::icu_support {

// Invalid UTF-8 becomes U+FFFD, never an error.
icu::UnicodeString fromUTF8(std::string_view text);
std::string toUTF8(const icu::UnicodeString& text);

icu::Locale icuLocale(const Locale& locale);
// A fresh zone object; the caller owns it.
std::unique_ptr<icu::TimeZone> icuTimeZone(const TimeZone& zone);

// A character (grapheme cluster) break iterator of this thread; reset its text before use.
icu::BreakIterator& graphemeIterator();

// A collator of this thread for the locale, with the numeric option and the given strength.
icu::Collator& collator(const std::string& localeIdentifier, icu::Collator::ECollationStrength strength,
                        bool numeric);

}  // namespace platform::icu_support
