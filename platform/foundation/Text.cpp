/*
 * Runs Unicode text operations on UTF-8 input, mostly by converting to ICU's UTF-16 strings,
 * working there and converting back. Trimming, filtering and the character functions stay on the
 * UTF-8 bytes instead: forEachCodePoint and Graphemes report byte offsets, and the results are cut
 * from the input with them. Searching and case-insensitive equality share fold(), which puts both
 * sides into one comparable form. Graphemes borrows a shared ICU iterator for its lifetime, so a
 * function here holds one such object at a time. Regex keeps a compiled pattern and makes a new
 * matcher for each call.
 */
#include "platform/foundation/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <stdexcept>

#include "platform/foundation/IcuSupport.h"

namespace platform {

using icu_support::fromUTF8;
using icu_support::toUTF8;

namespace {

// ICU owns the returned instance and keeps it for the life of the process, so callers get a plain
// reference and must not delete it. The same holds for the two functions below.
const icu::Normalizer2& nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !n) throw std::runtime_error("ICU NFC data unavailable");
    return *n;
}
const icu::Normalizer2& nfdNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !n) throw std::runtime_error("ICU NFD data unavailable");
    return *n;
}
const icu::Normalizer2& nfkcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || !n) throw std::runtime_error("ICU NFKC data unavailable");
    return *n;
}

// Falls back to the unchanged input when ICU reports a failure, so callers have no error to handle
// but may then get text that is not normalized.
icu::UnicodeString normalized(const icu::Normalizer2& normalizer, const icu::UnicodeString& s) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer.normalize(s, status);
    return U_SUCCESS(status) ? out : s;
}

// In UTF-8 a byte of 0x80 or above occurs only outside ASCII, so a byte scan is enough. Empty text
// counts as ASCII.
bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Calls fn(codePoint, begin, end) for every code point; invalid bytes arrive as a negative value.
template <class F>
void forEachCodePoint(std::string_view text, F&& fn) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        int32_t begin = i;
        UChar32 c;
        // Moves i past at least one byte even on a malformed sequence, so the loop ends and the
        // ranges cover the text without gaps. For "é" followed by "a" the calls are (0xE9, 0, 2)
        // and (0x61, 2, 3).
        U8_NEXT(s, i, length, c);
        fn(c, static_cast<std::size_t>(begin), static_cast<std::size_t>(i));
    }
}

// Grapheme boundaries of a UTF-8 text, in byte offsets.
class Graphemes {
public:
    // The UText reads the caller's bytes in place without copying them, so the text must outlive
    // this object. Because it is opened as UTF-8, the iterator's positions are byte offsets into
    // that text and can be passed to substr directly.
    explicit Graphemes(std::string_view text) : iterator_(icu_support::graphemeIterator()) {
        UErrorCode status = U_ZERO_ERROR;
        text_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_FAILURE(status)) throw std::runtime_error("ICU could not open the text");
        iterator_.setText(text_, status);
        if (U_FAILURE(status)) {
            // A destructor does not run for an object whose constructor throws, so the UText has
            // to be closed here.
            utext_close(text_);
            throw std::runtime_error("ICU could not iterate the text");
        }
    }
    ~Graphemes() {
        // Leave the shared iterator on an empty text so it holds nothing of ours.
        static const icu::UnicodeString empty;
        // The iterator keeps referring to the string it is given, hence a static one that outlives
        // this object. Detaching comes before utext_close, so the iterator is not left on closed
        // text.
        iterator_.setText(empty);
        utext_close(text_);
    }
    // A copy would close the same UText a second time.
    Graphemes(const Graphemes&) = delete;
    Graphemes& operator=(const Graphemes&) = delete;

    icu::BreakIterator& it() { return iterator_; }

private:
    icu::BreakIterator& iterator_;
    UText* text_ = nullptr;
};

// Turkish and Azerbaijani treat dotted and dotless i as separate letters, which decides the
// case-folding mode in fold().
bool isTurkic(const Locale& locale) {
    auto language = locale.languageCode();
    return language == "tr" || language == "az";
}

// Applies the chosen steps in the order width, case, marks, and finishes with NFC even when no
// option is set. That last step makes precomposed and combining spellings of a letter compare
// equal. A null locale selects the default case folding.
icu::UnicodeString fold(const icu::UnicodeString& input, FoldingOptions options, const Locale* locale) {
    icu::UnicodeString s = input;
    if (options.widthInsensitive) {
        icu::UnicodeString out;
        for (int32_t i = 0; i < s.length();) {
            // Reads a whole code point, and U16_LENGTH then steps over one or two UTF-16 units, so
            // a surrogate pair is not split.
            UChar32 c = s.char32At(i);
            i += U16_LENGTH(c);
            auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
            // Compatibility normalization is limited to wide and narrow forms. Full-width "Ａ"
            // becomes "A", while other compatibility characters such as "²" pass through, which
            // NFKC over the whole string would change too.
            if (type == U_DT_WIDE || type == U_DT_NARROW)
                out.append(normalized(nfkcNormalizer(), icu::UnicodeString(c)));
            else
                out.append(c);
        }
        s = out;
    }
    if (options.caseInsensitive)
        s.foldCase(locale && isTurkic(*locale) ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    if (options.diacriticInsensitive) {
        // Decomposing first separates marks from their letters: "é" becomes "e" plus U+0301, and
        // the mark is then dropped. A letter without a decomposition, such as "ø", stays as it is,
        // and so do spacing marks.
        icu::UnicodeString decomposed = normalized(nfdNormalizer(), s);
        icu::UnicodeString out;
        for (int32_t i = 0; i < decomposed.length();) {
            UChar32 c = decomposed.char32At(i);
            i += U16_LENGTH(c);
            if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
        }
        s = out;
    }
    return normalized(nfcNormalizer(), s);
}

bool foldedContains(std::string_view text, std::string_view query, FoldingOptions options, const Locale* locale) {
    if (query.empty()) return false;
    icu::UnicodeString q = fold(fromUTF8(query), options, locale);
    // A query can become empty by folding: a lone U+0301 disappears when diacritics are ignored.
    // It is treated like an empty query and matches nothing.
    if (q.isEmpty()) return false;
    return fold(fromUTF8(text), options, locale).indexOf(q) >= 0;
}

}  // namespace

// --- Trimming, case, filtering --------------------------------------------------------------

bool isWhitespaceOrNewline(char32_t c) {
    // These are control characters by category, so the separator test below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Makes one forward pass, noting where the first non-space code point begins and where the latest
// one ends, so inner spaces survive. In "  a b " first is 2 and last is 5, which gives "a b".
// Malformed bytes count as content and are kept.
std::string trimmingWhitespaceAndNewlines(std::string_view text) {
    std::size_t first = std::string_view::npos, last = 0;
    forEachCodePoint(text, [&](UChar32 c, std::size_t begin, std::size_t end) {
        if (c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c))) return;
        if (first == std::string_view::npos) first = begin;
        last = end;
    });
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, last - first));
}

std::string lowercased(std::string_view text) {
    // ASCII text needs no ICU conversion. Other text is lowered with the root locale, so the
    // user's language does not affect the result.
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString s = fromUTF8(text);
    s.toLower(icu::Locale::getRoot());
    return toUTF8(s);
}

std::string filteringTypedCharacters(std::string_view text) {
    std::string out;
    forEachCodePoint(text, [&](UChar32 c, std::size_t begin, std::size_t end) {
        // Malformed bytes arrive as negative values and are dropped, unlike in trimming. The test
        // comes first because the category lookup expects a real code point.
        if (c < 0) return;
        if (u_charType(c) == U_CONTROL_CHAR) return;
        if (c >= 0xF700 && c <= 0xF8FF) return;
        out.append(text.substr(begin, end - begin));
    });
    return out;
}

// --- Characters -----------------------------------------------------------------------------

std::size_t characterCount(std::string_view text) {
    if (text.empty()) return 0;
    Graphemes g(text);
    std::size_t count = 0;
    // Starts at offset 0, so each further boundary closes one character. For "e" plus U+0301 the
    // iterator returns 3 and then DONE, a count of 1.
    g.it().first();
    while (g.it().next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::string characterPrefix(std::string_view text, std::size_t count) {
    if (text.empty() || count == 0) return {};
    // Every character takes at least one byte, so a short text needs no iteration.
    if (count >= text.size()) return std::string(text);
    Graphemes g(text);
    g.it().first();
    std::size_t end = 0;
    for (std::size_t n = 0; n < count; ++n) {
        int32_t next = g.it().next();
        // The text ran out before count characters were found, so all of it is returned.
        if (next == icu::BreakIterator::DONE) return std::string(text);
        end = static_cast<std::size_t>(next);
    }
    return std::string(text.substr(0, end));
}

std::string droppingLastCharacter(std::string_view text) {
    if (text.empty()) return {};
    Graphemes g(text);
    // Goes to the end and steps back one boundary, which is where the last character begins. For
    // "ab" that is 2, then 1, leaving "a".
    g.it().last();
    int32_t previous = g.it().previous();
    if (previous == icu::BreakIterator::DONE) return {};
    return std::string(text.substr(0, static_cast<std::size_t>(previous)));
}

// --- Normalisation and canonical comparison -----------------------------------------------------

std::string nfc(std::string_view text) {
    // ASCII text is already in NFC, so it is returned without a conversion.
    if (isAscii(text)) return std::string(text);
    return toUTF8(normalized(nfcNormalizer(), fromUTF8(text)));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    // Identical bytes are equal in any normal form, which saves normalizing both sides.
    if (a == b) return true;
    return nfc(a) == nfc(b);
}

bool hasPrefixCanonical(std::string_view text, std::string_view prefix) {
    if (prefix.empty()) return true;
    std::string t = nfc(text), p = nfc(prefix);
    if (p.size() > t.size() || t.compare(0, p.size(), p) != 0) return false;
    if (p.size() == t.size()) return true;
    Graphemes g(t);
    // Equal bytes are not enough, as the prefix may end inside a character. With "x" plus U+0301,
    // which has no precomposed form, the prefix "x" matches the first byte, but offset 1 is no
    // boundary, so the answer is false.
    return g.it().isBoundary(static_cast<int32_t>(p.size()));
}

bool hasSuffixCanonical(std::string_view text, std::string_view suffix) {
    if (suffix.empty()) return true;
    std::string t = nfc(text), s = nfc(suffix);
    if (s.size() > t.size() || t.compare(t.size() - s.size(), s.size(), s) != 0) return false;
    if (s.size() == t.size()) return true;
    Graphemes g(t);
    // Here the boundary to test is where the suffix starts. "\n" is not a suffix of "\r\n": the
    // two form one character, and offset 1 lies inside it.
    return g.it().isBoundary(static_cast<int32_t>(t.size() - s.size()));
}

int codePointCompare(std::string_view a, std::string_view b) {
    int r = a.compare(b);  // char_traits<char> compares bytes as unsigned: UTF-8 code point order
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// --- Folding and searching -------------------------------------------------------------------

std::string folding(std::string_view text, FoldingOptions options, const Locale& locale) {
    return toUTF8(fold(fromUTF8(text), options, &locale));
}

std::string folding(std::string_view text, FoldingOptions options) {
    return toUTF8(fold(fromUTF8(text), options, nullptr));
}

bool containsIgnoringCaseDiacriticsAndWidth(std::string_view text, std::string_view query) {
    // With all three options the query "cafe" is found in "ＣＡＦÉ", since both fold to "cafe".
    return foldedContains(text, query, {.caseInsensitive = true, .diacriticInsensitive = true, .widthInsensitive = true},
                          nullptr);
}

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view query, const Locale& locale) {
    return foldedContains(text, query, {.caseInsensitive = true}, &locale);
}

bool caseInsensitiveContains(std::string_view text, std::string_view query) {
    return foldedContains(text, query, {.caseInsensitive = true}, nullptr);
}

// Full folding may change the length, so "Straße" equals "STRASSE". NFC at the end of fold() makes
// the two spellings of "é" equal as well.
bool caseInsensitiveEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    FoldingOptions caseOnly{.caseInsensitive = true};
    return fold(fromUTF8(a), caseOnly, nullptr) == fold(fromUTF8(b), caseOnly, nullptr);
}

// --- Locale-aware order -------------------------------------------------------------------

int localizedStandardCompare(std::string_view a, std::string_view b, const Locale& locale) {
    // Builds a comparator, with its locale, for this one call; a sort should keep a single
    // LocalizedStandardComparator.
    return LocalizedStandardComparator(locale).compare(a, b);
}

LocalizedStandardComparator::LocalizedStandardComparator(Locale locale) : locale_(std::move(locale)) {}

int LocalizedStandardComparator::compare(std::string_view a, std::string_view b) const {
    // Secondary strength: accents count, case and width do not.
    icu::Collator& collator = icu_support::collator(locale_.identifier(), icu::Collator::SECONDARY, true);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = collator.compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    // If collation fails, code point order still yields an answer.
    if (U_FAILURE(status)) return codePointCompare(a, b);
    // Zero means equivalent, not identical: "a" and "A" give 0, so a caller that needs a fixed
    // order among such titles needs a tie-break of its own.
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// --- Regular expressions -----------------------------------------------------------------------

namespace {
// Bounds a pathological pattern on hostile text; the units are match-engine steps, in the order
// of a millisecond each.
constexpr int32_t kRegexTimeLimit = 500;

// The matcher refers to input without copying it, so the string must outlive the matcher. Callers
// keep it in a local declared before the matcher, and locals are destroyed in reverse order. A
// matcher holds search state; making one per call lets the const methods share just the compiled
// pattern.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& input) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(input, status));
    if (U_FAILURE(status) || !m) throw RegexError("The regular expression could not be applied.");
    m->setTimeLimit(kRegexTimeLimit, status);
    return m;
}

[[noreturn]] void throwMatchFailure(UErrorCode status) {
    // A time-out gets its own message; other failures carry ICU's error name.
    if (status == U_REGEX_TIME_OUT) throw RegexError("The regular expression took too long to match.");
    throw RegexError(std::string("The regular expression failed: ") + u_errorName(status));
}
}  // namespace

// Keeps the ICU types out of the header.
struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

Regex::Regex(std::string_view pattern) : impl_(std::make_unique<Impl>()) {
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    // No flags are passed, so options such as case-insensitivity have to be written in the
    // pattern, as in (?i).
    impl_->pattern.reset(icu::RegexPattern::compile(fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !impl_->pattern)
        throw RegexError("Invalid regular expression \"" + std::string(pattern) + "\" (" + u_errorName(status) + ")");
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it. A
// moved-from Regex has a null impl_ and may only be destroyed or assigned to, as the matching
// methods dereference it unchecked.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::matchesEntirely(std::string_view text) const {
    icu::UnicodeString input = fromUTF8(text);
    auto m = makeMatcher(*impl_->pattern, input);
    UErrorCode status = U_ZERO_ERROR;
    bool result = m->matches(status);
    // A failed match attempt also returns false, so the status has to be checked before the result
    // means "no match".
    if (U_FAILURE(status)) throwMatchFailure(status);
    return result;
}

bool Regex::containsMatch(std::string_view text) const {
    icu::UnicodeString input = fromUTF8(text);
    auto m = makeMatcher(*impl_->pattern, input);
    UErrorCode status = U_ZERO_ERROR;
    bool result = m->find(0, status);
    if (U_FAILURE(status)) throwMatchFailure(status);
    return result;
}

// Copies the text between matches and puts the replacement in by hand instead of using ICU's
// replace call, so "$1" stays literal. Offsets count UTF-16 units. Replacing \s+ by "-" in "a  b"
// finds 1 to 3, appends "a" and "-", then the tail "b".
std::string Regex::replacingMatches(std::string_view text, std::string_view replacement) const {
    icu::UnicodeString input = fromUTF8(text);
    icu::UnicodeString with = fromUTF8(replacement);
    auto m = makeMatcher(*impl_->pattern, input);
    icu::UnicodeString out;
    int32_t last = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status)) {
        int32_t start = m->start(status), end = m->end(status);
        if (U_FAILURE(status)) break;
        out.append(input, last, start - last);
        out.append(with);
        last = end;
    }
    // find() returns false both at the end of the matches and on an error, so the status tells
    // them apart. Throwing here discards the partial output.
    if (U_FAILURE(status)) throwMatchFailure(status);
    out.append(input, last, input.length() - last);
    return toUTF8(out);
}

std::vector<std::string> Regex::split(std::string_view text) const {
    icu::UnicodeString input = fromUTF8(text);
    auto m = makeMatcher(*impl_->pattern, input);
    std::vector<std::string> pieces;
    int32_t last = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status)) {
        int32_t start = m->start(status), end = m->end(status);
        if (U_FAILURE(status)) break;
        pieces.push_back(toUTF8(icu::UnicodeString(input, last, start - last)));
        last = end;
    }
    if (U_FAILURE(status)) throwMatchFailure(status);
    // The tail is added unconditionally, so the result has at least one piece. Splitting on ","
    // turns "a,,b" into "a", "" and "b", and a text without a match comes back whole.
    pieces.push_back(toUTF8(icu::UnicodeString(input, last, input.length() - last)));
    return pieces;
}

}  // namespace platform
