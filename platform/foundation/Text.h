#pragma once
// Unicode text operations over UTF-8 strings, backed by ICU. Invalid UTF-8 is read as U+FFFD and
// never fails. "Character" below means a user-perceived character (an extended grapheme cluster).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/Error.h"
#include "platform/foundation/Locale.h"

namespace platform {

// --- Trimming, case, filtering --------------------------------------------------------------

// Removes white space and newlines at both ends: the separators Zs, Zl, Zp, the controls
// U+0009–U+000D and U+0085.
std::string trimmingWhitespaceAndNewlines(std::string_view text);
bool isWhitespaceOrNewline(char32_t c);

// Full Unicode lower-casing, independent of the locale (String.lowercased()).
std::string lowercased(std::string_view text);

// Text typed into a search field: drops control characters (Cc) and the private-use range
// U+F700–U+F8FF, where function and navigation keys arrive.
std::string filteringTypedCharacters(std::string_view text);

// --- Characters -----------------------------------------------------------------------------

std::size_t characterCount(std::string_view text);
// The first `count` characters (the whole text when it is shorter).
std::string characterPrefix(std::string_view text, std::size_t count);
// The text without its last character; empty text stays empty.
std::string droppingLastCharacter(std::string_view text);

// --- Normalisation and canonical comparison -----------------------------------------------------

std::string nfc(std::string_view text);
// Equality, prefix and suffix under canonical equivalence, on character boundaries:
// "e" is not a prefix of "é", whether the accent is precomposed or combining.
bool canonicallyEqual(std::string_view a, std::string_view b);
bool hasPrefixCanonical(std::string_view text, std::string_view prefix);
bool hasSuffixCanonical(std::string_view text, std::string_view suffix);

// Plain string order by Unicode code point (byte order of UTF-8): <0, 0 or >0.
int codePointCompare(std::string_view a, std::string_view b);
inline bool codePointLess(std::string_view a, std::string_view b) { return codePointCompare(a, b) < 0; }

// --- Folding and searching -------------------------------------------------------------------

struct FoldingOptions {
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
    bool widthInsensitive = false;
};

// folding(options:locale:): letters in one case (with the locale's rules, so Turkish I folds to
// dotless ı), marks removed, half- and full-width forms made plain; the result is in NFC.
std::string folding(std::string_view text, FoldingOptions options, const Locale& locale);
std::string folding(std::string_view text, FoldingOptions options);  // no locale

// Whether `text` contains `query`, ignoring case, diacritics and width, without a locale.
// An empty query is contained in nothing.
bool containsIgnoringCaseDiacriticsAndWidth(std::string_view text, std::string_view query);
// Case-insensitive containment with the locale's case rules (localizedCaseInsensitiveContains).
bool localizedCaseInsensitiveContains(std::string_view text, std::string_view query,
                                      const Locale& locale = Locale::current());
// Case-insensitive containment with locale-independent case folding.
bool caseInsensitiveContains(std::string_view text, std::string_view query);
// Equality ignoring case (locale-independent full case folding) under canonical equivalence.
bool caseInsensitiveEqual(std::string_view a, std::string_view b);

// --- Locale-aware order -------------------------------------------------------------------

// localizedStandardCompare: the locale's collation, case- and width-insensitive, embedded numbers
// compared by value ("Window 2" < "Window 10"). <0, 0 (equivalent) or >0.
int localizedStandardCompare(std::string_view a, std::string_view b, const Locale& locale = Locale::current());

// The same order with the locale fixed once, for sorting many titles.
class LocalizedStandardComparator {
public:
    explicit LocalizedStandardComparator(Locale locale = Locale::current());
    int compare(std::string_view a, std::string_view b) const;
    bool operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

private:
    Locale locale_;
};

// --- Regular expressions (ICU syntax: Unicode \s, (?i) and so on) -----------------------------

class RegexError final : public Error {
public:
    using Error::Error;
};

class Regex {
public:
    // Throws RegexError for a pattern that does not compile.
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // Whether the whole text matches.
    bool matchesEntirely(std::string_view text) const;
    // Whether a match occurs anywhere.
    bool containsMatch(std::string_view text) const;
    // Every match replaced by `replacement`, taken literally.
    std::string replacingMatches(std::string_view text, std::string_view replacement) const;
    // The pieces between matches, empty ones included.
    std::vector<std::string> split(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
