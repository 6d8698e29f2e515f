/*
 * Bridges the platform's strings, locales and time zones to ICU objects, and keeps break iterators
 * and collators in thread-local storage. Conversions build a new object per call, while the cached
 * objects come back as references that belong to the calling thread and must not be handed to
 * another.
 */
#include "platform/foundation/IcuSupport.h"

#include <map>
#include <stdexcept>
#include <tuple>

#include "platform/foundation/Locale.h"

namespace platform::icu_support {

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::Locale icuLocale(const Locale& locale) { return icu::Locale(locale.identifier().c_str()); }

std::unique_ptr<icu::TimeZone> icuTimeZone(const TimeZone& zone) {
    // ICU answers an unknown identifier with its unknown zone, which behaves like GMT, so a
    // misspelt name does not show up as null.
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(fromUTF8(zone.identifier())));
}

icu::BreakIterator& graphemeIterator() {
    // The initializer runs once per thread; if it throws, the next call tries again. Code on one
    // thread shares the iterator, so a nested use replaces the text of the outer one.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) throw std::runtime_error("ICU grapheme break iterator unavailable");
        return it;
    }();
    return *iterator;
}

icu::Collator& collator(const std::string& localeIdentifier, icu::Collator::ECollationStrength strength,
                        bool numeric) {
    using Key = std::tuple<std::string, int, bool>;
    thread_local std::map<Key, std::unique_ptr<icu::Collator>> cache;
    // Sorting asks for the same collator over and over: answer that without building a key.
    thread_local struct {
        std::string identifier;
        int strength = -1;
        bool numeric = false;
        icu::Collator* collator = nullptr;
    } last;
    // The string comparison comes last, after the cheap tests; the pointer is null until the first
    // successful call.
    if (last.collator && last.strength == static_cast<int>(strength) && last.numeric == numeric &&
        last.identifier == localeIdentifier)
        return *last.collator;

    Key key{localeIdentifier, static_cast<int>(strength), numeric};
    auto found = cache.find(key);
    if (found == cache.end()) {
        // Clearing destroys collators handed out earlier, so a caller must finish with one
        // reference before asking for another. With 17 entries cached, the next miss empties the
        // map and starts again at one.
        if (cache.size() > 16) cache.clear();  // a handful of locales per process; keep it bounded
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale(localeIdentifier.c_str()), status));
        if (U_FAILURE(status) || !made) {
            // ICU calls do nothing when given a status that already failed, hence the reset before
            // each retry or attribute. The root collator is then cached under the requested
            // identifier, so the failed locale is not tried again on each call.
            status = U_ZERO_ERROR;
            made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status) || !made) throw std::runtime_error("ICU collator unavailable");
        }
        made->setStrength(strength);
        status = U_ZERO_ERROR;
        // With numeric on, digit runs compare as numbers, so "item2" sorts before "item10".
        made->setAttribute(UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, status);
        status = U_ZERO_ERROR;
        made->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        found = cache.emplace(key, std::move(made)).first;
    }
    last.identifier = localeIdentifier;
    last.strength = static_cast<int>(strength);
    last.numeric = numeric;
    // Map entries stay in place when others are inserted, so this pointer holds until the cache is
    // cleared.
    last.collator = found->second.get();
    return *last.collator;
}

}  // namespace platform::icu_support
