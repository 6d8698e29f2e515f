/*
 * Checks the Unicode text helpers: searching, title order, counting and cutting by user-perceived
 * character, trimming, folding, canonical comparison and regular expressions, followed by the
 * current locale and time zone. Strings are UTF-8, and the cases lean on inputs where bytes, code
 * points and perceived characters differ, such as joined emoji, combining accents and flags.
 * Functions that take a Locale are checked against several; others must ignore the current one.
 * The last fixture also changes environment variables, which it saves beforehand and puts back
 * after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Locale.h"
#include "platform/foundation/Text.h"
#include "tests/support/CasePrinting.h"

using namespace platform;

namespace {

using vantelletest::PrintTo;

// --- Search without a locale: case, diacritics and width ignored --------------------------------

struct SearchCase {
    const char* text;
    const char* query;
    bool found;
};

class InsensitiveSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(InsensitiveSearch, MatchesAsTypeSearchNeeds) {
    const auto& c = GetParam();
    EXPECT_EQ(containsIgnoringCaseDiacriticsAndWidth(c.text, c.query), c.found) << c.text << " / " << c.query;
}

// Text and query are both folded, so full-width letters match on either side. Folding may change
// the length: ß becomes ss, which lets STRASSE find Straße.
INSTANTIATE_TEST_SUITE_P(Cases, InsensitiveSearch,
                         ::testing::Values(SearchCase{"Résumé", "resume", true},
                                           SearchCase{"My RÉSUMÉ draft", "résumé", true},
                                           SearchCase{"resume", "RÉSUMÉ", true},
                                           SearchCase{"Cafe\u0301 menu", "café", true},   // combining accent
                                           SearchCase{"\uFF26\uFF49\uFF4E\uFF44\uFF45\uFF52", "finder", true},  // full-width
                                           SearchCase{"Finder", "\uFF26\uFF29\uFF2E", true},
                                           SearchCase{"\uFF83\uFF7D\uFF84", "テスト", true},  // half-width katakana
                                           SearchCase{"Straße", "STRASSE", true},
                                           SearchCase{"Window", "", false},
                                           SearchCase{"", "a", false},
                                           SearchCase{"abc", "abd", false},
                                           SearchCase{"ab", "abc", false}));

TEST(LocalizedContains, FollowsTheLocaleCaseRules) {
    const char* script = "do shell script \"x\" WITH TIMEOUT OF 5";
    EXPECT_TRUE(localizedCaseInsensitiveContains(script, "with timeout of", Locale("en_US")));
    // In Turkish the capital I pairs with dotless ı, so the English phrase is not found.
    EXPECT_FALSE(localizedCaseInsensitiveContains(script, "with timeout of", Locale("tr_TR")));
    // This variant takes no locale, so the English phrase is found without any Turkish pairing of
    // I.
    EXPECT_TRUE(caseInsensitiveContains(script, "with timeout of"));
    // Case only: accents still count.
    EXPECT_FALSE(localizedCaseInsensitiveContains("Café", "cafe", Locale("en_US")));
    EXPECT_FALSE(localizedCaseInsensitiveContains("anything", "", Locale("en_US")));
}

// --- Title order ---------------------------------------------------------------------------------

TEST(LocalizedStandardCompare, SortsTitlesAsTheFinderDoes) {
    std::vector<std::string> titles = {"Window 10", "window 2", "Éclair", "Window 1", "Banana", "eclair", "apple"};
    // The stable sort keeps titles that compare equal, such as Window and WINDOW, in their
    // incoming order. Éclair comes before eclair in the input, so their reversed order in the
    // result is due to the accent and not to stability. Digits count as numbers, which puts 2
    // before 10.
    std::stable_sort(titles.begin(), titles.end(), LocalizedStandardComparator(Locale("en_US")));
    EXPECT_EQ(titles, (std::vector<std::string>{"apple", "Banana", "eclair", "Éclair", "Window 1", "window 2",
                                                 "Window 10"}));
}

// Zero means equal for sorting, not identical text. An accent still makes a difference, unlike in
// the insensitive search above.
TEST(LocalizedStandardCompare, IgnoresCaseAndWidthButNotAccents) {
    Locale en("en_US");
    EXPECT_EQ(localizedStandardCompare("Window", "WINDOW", en), 0);
    EXPECT_EQ(localizedStandardCompare("\uFF37indow", "window", en), 0);
    EXPECT_LT(localizedStandardCompare("Window 2", "Window 10", en), 0);
    EXPECT_GT(localizedStandardCompare("Window 10", "window 9", en), 0);
    EXPECT_NE(localizedStandardCompare("resume", "résumé", en), 0);
}

TEST(LocalizedStandardCompare, UsesTheGivenLocale) {
    // Swedish sorts ä after z; German sorts it with a.
    EXPECT_LT(localizedStandardCompare("äpple", "zebra", Locale("de_DE")), 0);
    EXPECT_GT(localizedStandardCompare("äpple", "zebra", Locale("sv_SE")), 0);
}

// --- Characters ---------------------------------------------------------------------------------

const char* kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // one emoji, seven scalars

struct CountCase {
    std::string text;
    std::size_t characters;
};

class CharacterCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(CharacterCount, CountsUserPerceivedCharacters) {
    EXPECT_EQ(characterCount(GetParam().text), GetParam().characters) << GetParam().text;
}

// A character is a grapheme cluster, not a code point. Four regional indicators pair up into two
// flags, a carriage return with its line feed counts once (so a, CRLF, b make 3), and three
// conjoining jamo form one Hangul syllable.
INSTANTIATE_TEST_SUITE_P(Cases, CharacterCount,
                         ::testing::Values(CountCase{"", 0}, CountCase{"abc", 3}, CountCase{"e\u0301", 1},
                                           CountCase{kFamily, 1}, CountCase{"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},
                                           CountCase{"a\r\nb", 3}, CountCase{"\u1112\u1161\u11AB", 1},
                                           CountCase{"한국어", 3}));

struct PrefixCase {
    std::string text;
    // Counted in perceived characters, not bytes; a count beyond the end returns the whole text.
    std::size_t count;
    std::string prefix;
};

class CharacterPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(CharacterPrefix, NeverSplitsACharacter) {
    EXPECT_EQ(characterPrefix(GetParam().text, GetParam().count), GetParam().prefix);
}

// In the third case n and e with its combining accent are the two characters kept. The accent must
// come along, or the result would be a bare ne.
INSTANTIATE_TEST_SUITE_P(Cases, CharacterPrefix,
                         ::testing::Values(PrefixCase{std::string(kFamily) + "abc", 1, kFamily},
                                           PrefixCase{std::string(kFamily) + "abc", 2, std::string(kFamily) + "a"},
                                           PrefixCase{"ne\u0301e", 2, "ne\u0301"}, PrefixCase{"abc", 5, "abc"},
                                           PrefixCase{"abc", 3, "abc"}, PrefixCase{"abc", 0, ""},
                                           PrefixCase{"", 4, ""}));

TEST(CharacterPrefix, CutsLongTextToTheCount) {
    std::string text;
    // Each round adds two characters in 28 bytes: e with its accent (3 bytes) and the family emoji
    // (25 bytes). The text thus has 600 characters, and a cut at 500 falls after 250 rounds.
    for (int i = 0; i < 300; ++i) text += std::string("e\u0301") + kFamily;
    std::string cut = characterPrefix(text, 500);
    EXPECT_EQ(characterCount(cut), 500u);
    // Beyond the count, the result must be an unchanged byte prefix of the input, so a cut that
    // normalized the text would fail here.
    EXPECT_EQ(text.compare(0, cut.size(), cut), 0);
}

struct DropCase {
    std::string text;
    std::string result;
};

class DroppingLastCharacter : public ::testing::TestWithParam<DropCase> {};

TEST_P(DroppingLastCharacter, RemovesOneWholeCharacter) {
    EXPECT_EQ(droppingLastCharacter(GetParam().text), GetParam().result);
}

// The last character has to be found by its boundaries: dropping one code point from the two flags
// would leave a lone regional indicator, and dropping one byte from the accented e would leave
// broken UTF-8.
INSTANTIATE_TEST_SUITE_P(Cases, DroppingLastCharacter,
                         ::testing::Values(DropCase{"abc", "ab"}, DropCase{std::string("ab") + kFamily, "ab"},
                                           DropCase{"cafe\u0301", "caf"}, DropCase{"a", ""}, DropCase{"", ""},
                                           DropCase{"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", "\U0001F1E9\U0001F1EA"},
                                           DropCase{"x\r\n", "x"}));

// --- Trimming, case, filtering ------------------------------------------------------------------

struct TrimCase {
    std::string text;
    std::string trimmed;
};

class Trimming : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trimming, RemovesUnicodeWhiteSpaceAndNewlinesAtBothEnds) {
    EXPECT_EQ(trimmingWhitespaceAndNewlines(GetParam().text), GetParam().trimmed);
}

// White space inside the text stays as it is, even when it is the same wide space that gets
// trimmed at the ends.
INSTANTIATE_TEST_SUITE_P(Cases, Trimming,
                         ::testing::Values(TrimCase{"  a b  ", "a b"}, TrimCase{"\u3000title\u00A0", "title"},
                                           TrimCase{"\n\t x \r\n", "x"}, TrimCase{"\u2028x\u2029", "x"},
                                           TrimCase{"\u0085x\u000B\u000C", "x"}, TrimCase{"\u2003\u202Fx", "x"},
                                           TrimCase{"\u200Bx", "\u200Bx"},  // zero-width space is not white space
                                           TrimCase{"   ", ""}, TrimCase{"", ""},
                                           TrimCase{"a\u3000\u3000b", "a\u3000\u3000b"}));

TEST(Lowercased, IsFullUnicodeAndLocaleIndependent) {
    EXPECT_EQ(lowercased("COM.APPLE.DOCK"), "com.apple.dock");
    EXPECT_EQ(lowercased("ÉCOLE"), "école");
    EXPECT_EQ(lowercased("ΣΑΣ"), "σας");         // final sigma
    // One code point becomes two, so the result can be longer than the input: 2 bytes grow to 3
    // here.
    EXPECT_EQ(lowercased("\u0130"), "i\u0307");  // not the Turkish rule
    Locale::setCurrent(Locale("tr_TR"));
    EXPECT_EQ(lowercased("I"), "i");
    // There is no fixture to clean up in this test, so it must reset the locale itself.
    Locale::resetCurrent();
}

struct FilterCase {
    std::string typed;
    std::string kept;
};

class TypedCharacters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TypedCharacters, DropControlsAndFunctionKeys) {
    EXPECT_EQ(filteringTypedCharacters(GetParam().typed), GetParam().kept);
}

// The literal after \x01 is split because b is a hex digit and would otherwise be read as part of
// the escape. U+F700 and U+F8FF are dropped while U+F6FF, just below, is kept. The family emoji
// must survive whole, so its zero-width joiners may not be treated as controls.
INSTANTIATE_TEST_SUITE_P(Cases, TypedCharacters,
                         ::testing::Values(FilterCase{"a\x01" "b", "ab"}, FilterCase{"\uF700", ""},
                                           FilterCase{"\uF8FF", ""}, FilterCase{"\uF6FF", "\uF6FF"},
                                           FilterCase{"\r\t\x1B", ""}, FilterCase{"é ", "é "},
                                           FilterCase{kFamily, kFamily}, FilterCase{"x\x7F", "x"}));

// --- Folding and canonical comparison --------------------------------------------------------

TEST(Folding, FoldsCaseAndDiacriticsInTheLocale) {
    // Width is not requested here, so only case and accents are folded by these options.
    FoldingOptions caseAndDiacritics{.caseInsensitive = true, .diacriticInsensitive = true};
    Locale en("en_US"), tr("tr_TR");
    EXPECT_EQ(folding("Café", caseAndDiacritics, en), "cafe");
    EXPECT_EQ(folding("CAFÉ", caseAndDiacritics, en), folding("cafe\u0301", caseAndDiacritics, en));
    EXPECT_EQ(folding("  Song (Remastered 2011) ", caseAndDiacritics, en), "  song (remastered 2011) ");
    EXPECT_EQ(folding("ISTANBUL", caseAndDiacritics, en), "istanbul");
    EXPECT_EQ(folding("ISTANBUL", caseAndDiacritics, tr), "ıstanbul");
    EXPECT_EQ(folding("İstanbul", caseAndDiacritics, tr), "istanbul");
    // Width stays unless asked for; the result is composed (NFC).
    EXPECT_EQ(folding("\uFF21", {.caseInsensitive = true}, en), "\uFF41");
    EXPECT_EQ(folding("\uFF21", {.caseInsensitive = true, .widthInsensitive = true}, en), "a");
    // Accents are not ignored in this call, so A with a combining ring becomes the single code
    // point å rather than a plain a.
    EXPECT_EQ(folding("A\u030A", {.caseInsensitive = true}, en), "\u00E5");
}

// A prefix or suffix must also end on a character boundary. Normalizing and then comparing is not
// enough: e with a line below stays two code points after composition, so a plain comparison would
// accept e as its prefix and the bare mark as its suffix.
TEST(Canonical, ComparesCharactersNotEncodings) {
    EXPECT_TRUE(canonicallyEqual("é", "e\u0301"));
    EXPECT_FALSE(canonicallyEqual("é", "e"));
    EXPECT_TRUE(hasPrefixCanonical("e\u0301cole", "é"));
    EXPECT_FALSE(hasPrefixCanonical("école", "e"));
    EXPECT_FALSE(hasPrefixCanonical("e\u0331x", "e"));  // no precomposed form, still one character
    EXPECT_TRUE(hasPrefixCanonical("abc", ""));
    EXPECT_FALSE(hasPrefixCanonical("ab", "abc"));
    EXPECT_TRUE(hasSuffixCanonical("cafe\u0301", "é"));
    EXPECT_FALSE(hasSuffixCanonical("café", "e"));
    EXPECT_FALSE(hasSuffixCanonical("e\u0331", "\u0331"));
    EXPECT_TRUE(hasSuffixCanonical("Page — Private Browsing", " — Private Browsing"));
}

// In UTF-16 the emoji starts with the surrogate D83D, which is lower than FF5E and would reverse
// the order. UTF-8 bytes agree with code point order: EF comes before F0.
TEST(CodePointOrder, IsScalarOrderNotUtf16Order) {
    EXPECT_TRUE(codePointLess("Z", "a"));
    EXPECT_TRUE(codePointLess("a", "é"));
    EXPECT_TRUE(codePointLess("ab", "abc"));
    // U+FF5E sorts before U+1F600 by code point, after it by UTF-16 code unit.
    EXPECT_TRUE(codePointLess("\uFF5E", "\U0001F600"));
    EXPECT_EQ(codePointCompare("same", "same"), 0);
}

// Case and accent encoding are both levelled, but the whole text must match, so a scope that is
// merely the beginning of a longer one is not equal.
TEST(CaseInsensitiveEqual, MatchesScopesInAnyCase) {
    EXPECT_TRUE(caseInsensitiveEqual("calendars.read", "Calendars.Read"));
    EXPECT_TRUE(caseInsensitiveEqual("ÉTÉ", "e\u0301te\u0301"));
    EXPECT_FALSE(caseInsensitiveEqual("Calendars.Read", "Calendars.ReadWrite"));
}

TEST(InvalidUtf8, NeverFails) {
    // C3 announces a second byte, but 28 is an ordinary parenthesis, and FF never occurs in UTF-8.
    // Each stray byte counts as one character, giving a, b, C3, ( and FF, five in all.
    std::string bad = "ab\xC3\x28\xFF";
    EXPECT_EQ(characterCount(bad), 5u);
    EXPECT_FALSE(containsIgnoringCaseDiacriticsAndWidth(bad, "z"));
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \xFF "), "\xFF");
    // The typed-character filter drops the broken bytes, whereas trimming above hands them back
    // untouched.
    EXPECT_EQ(filteringTypedCharacters(bad), "ab(");
}

// --- Regular expressions ---------------------------------------------------------------------

const char* kCreditSeparator = "(?i)\\s+(?:feat\\.?|featuring)\\s+|[,、&]";

// Separate at the pattern, trim the pieces, drop the empty ones.
std::vector<std::string> credits(const std::string& artist) {
    Regex separator(kCreditSeparator);
    std::vector<std::string> out;
    // Each match turns into one U+001F, so the loop has a single byte to look for. A feat. B & C
    // becomes A, marker, B, space, marker, space, C. The marker must not occur in the artist text
    // itself, or the text is split there too.
    std::string marked = separator.replacingMatches(artist, "\x1F");
    std::size_t start = 0;
    while (true) {
        auto end = marked.find('\x1F', start);
        // For the last piece end is npos; the length is then huge and substr limits it to the rest
        // of the string.
        std::string piece = trimmingWhitespaceAndNewlines(marked.substr(start, end - start));
        if (!piece.empty()) out.push_back(piece);
        // This test must come before start is moved on: npos + 1 wraps to 0, and the loop would
        // begin again from the front.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

struct CreditCase {
    std::string artist;
    std::vector<std::string> credits;
};

class CreditSeparator : public ::testing::TestWithParam<CreditCase> {};

TEST_P(CreditSeparator, SplitsArtistTexts) { EXPECT_EQ(credits(GetParam().artist), GetParam().credits); }

// The word forms need white space on both sides, so (feat. B) and Afeat. B stay whole, whereas a
// comma or & separates even without spaces. The word ft., the slash and the semicolon are not
// separators. A text made up of separators yields no credits, since its pieces are all empty after
// trimming.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreditSeparator,
    ::testing::Values(CreditCase{"A feat. B & C", {"A", "B", "C"}}, CreditCase{"A (feat. B)", {"A (feat. B)"}},
                      CreditCase{"A FEATURING B", {"A", "B"}}, CreditCase{"A Feat B", {"A", "B"}},
                      CreditCase{"A ft. B", {"A ft. B"}}, CreditCase{"A、B,C", {"A", "B", "C"}},
                      CreditCase{"A\u3000feat.\u00A0B", {"A", "B"}},  // Unicode white space
                      CreditCase{"Afeat. B", {"Afeat. B"}}, CreditCase{"A and B / C; D x E with F", {"A and B / C; D x E with F"}},
                      CreditCase{", & ,", {}}, CreditCase{"Artist A & Artist B", {"Artist A", "Artist B"}}));

TEST(Regex, ReplacementIsLiteralAndBadPatternsThrow) {
    // banana has three matches, and each is replaced by the characters $0 and a backslash exactly
    // as given, with no group reference or escape applied.
    EXPECT_EQ(Regex("a").replacingMatches("banana", "$0\\"), "b$0\\n$0\\n$0\\");
    // A malformed pattern is reported by the constructor, so a Regex that exists has already
    // compiled.
    EXPECT_THROW(Regex("("), RegexError);
    Regex offset("[+-][0-9]{2}:[0-9]{2}$");
    EXPECT_TRUE(offset.containsMatch("2025-01-31T10:00:00+01:00"));
    EXPECT_FALSE(offset.containsMatch("2025-01-31T10:00:00"));
    EXPECT_TRUE(Regex("[0-9]+").matchesEntirely("120"));
    EXPECT_FALSE(Regex("[0-9]+").matchesEntirely(" 120"));
    // Adjacent separators leave an empty piece in the result, unlike credits above, which discards
    // such pieces.
    EXPECT_EQ(Regex(",").split("a,,b"), (std::vector<std::string>{"a", "", "b"}));
}

// The exclamation mark keeps $ from matching after the run of 5000 letters, and the nested plus
// signs allow exponentially many ways to divide that run. The engine has to give up with a
// RegexError, the same type a bad pattern raises, so callers must expect it from matching as well.
TEST(Regex, StopsOnCatastrophicBacktracking) {
    Regex evil("(a+)+$");
    std::string text(5000, 'a');
    text += "!";
    EXPECT_THROW(evil.containsMatch(text), RegexError);
}

// --- Locale and time zone ----------------------------------------------------------------------

struct RegionCase {
    const char* identifier;
    std::optional<std::string> region;
};

class LocaleRegion : public ::testing::TestWithParam<RegionCase> {};

TEST_P(LocaleRegion, ReportsTheRegionIdentifier) {
    EXPECT_EQ(Locale(GetParam().identifier).regionIdentifier(), GetParam().region) << GetParam().identifier;
}

// Hyphen and underscore are equivalent separators, a region may be numeric as in es_419, and the
// trailing POSIX is not mistaken for one.
INSTANTIATE_TEST_SUITE_P(Cases, LocaleRegion,
                         ::testing::Values(RegionCase{"en_GB", "GB"}, RegionCase{"en-GB", "GB"},
                                           RegionCase{"es_419", "419"}, RegionCase{"en", std::nullopt},
                                           RegionCase{"en_US_POSIX", "US"}, RegionCase{"", std::nullopt}));

class CurrentLocale : public ::testing::Test {
protected:
    void TearDown() override {
        // The environment goes back first, so that the current locale and zone reset afterwards
        // cannot be taken from the variables a test had set.
        restore("LC_ALL", savedLcAll);
        restore("LANG", savedLang);
        restore("TZ", savedTz);
        Locale::resetCurrent();
        TimeZone::resetCurrent();
    }
    // The value is copied because a later setenv may invalidate the pointer from getenv. An unset
    // variable becomes an empty optional, which keeps it distinct from one set to an empty text.
    static std::optional<std::string> saved(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        // The final 1 lets setenv overwrite the value the test left behind; with 0 an existing
        // variable would stay as it is.
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    // GoogleTest builds a new fixture object for each test, so these initialisers read the
    // environment before the test body can change it.
    std::optional<std::string> savedLcAll = saved("LC_ALL"), savedLang = saved("LANG"), savedTz = saved("TZ");
};

TEST_F(CurrentLocale, ComesFromTheEnvironment) {
    // LC_ALL takes precedence over LANG, so a value inherited from the shell would hide the LANG
    // settings that follow.
    unsetenv("LC_ALL");
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(Locale::fromEnvironment().identifier(), "de_DE");
    setenv("LANG", "C", 1);
    EXPECT_EQ(Locale::fromEnvironment().identifier(), "en_US_POSIX");
    // LANG is still C at this point, so fr_CA shows that LC_ALL wins. The encoding and the @
    // modifier are cut off the identifier.
    setenv("LC_ALL", "fr_CA.UTF-8@euro", 1);
    EXPECT_EQ(Locale::fromEnvironment().identifier(), "fr_CA");
    // After a reset the current locale follows the environment again, hence the region from
    // LC_ALL.
    Locale::resetCurrent();
    EXPECT_EQ(Locale::current().regionIdentifier(), "CA");
}

TEST_F(CurrentLocale, IsSettableAndAnnouncesChanges) {
    int changes = 0;
    {
        // The subscription lasts as long as the token, so leaving the block ends it. The counter
        // is declared outside because the callback holds a reference to it.
        Subscription token = Locale::observeCurrentChanges([&] { ++changes; });
        Locale::setCurrent(Locale("en_GB"));
        EXPECT_EQ(Locale::current().identifier(), "en_GB");
        // The count is read directly after setCurrent, so observers must have been called before
        // it returns.
        EXPECT_EQ(changes, 1);
    }
    Locale::setCurrent(Locale("de_DE"));
    EXPECT_EQ(changes, 1) << "a cancelled subscription hears nothing";
}

TEST_F(CurrentLocale, TimeZonesByNameAndCurrent) {
    EXPECT_FALSE(TimeZone::named("Nowhere/City"));
    EXPECT_FALSE(TimeZone::named(""));
    auto berlin = TimeZone::named("Europe/Berlin");
    ASSERT_TRUE(berlin);
    // The offset belongs to a moment, not to the zone alone: Berlin is one hour ahead in January
    // and two in July, when daylight saving time applies.
    EXPECT_EQ(berlin->secondsFromGMT(Date{1738314300}), 3600);  // January
    EXPECT_EQ(berlin->secondsFromGMT(Date{1751328000}), 7200);  // July
    EXPECT_TRUE(berlin->isDaylightSavingTime(Date{1751328000}));
    TimeZone::setCurrent(*berlin);
    EXPECT_EQ(TimeZone::current().identifier(), "Europe/Berlin");
    setenv("TZ", "Asia/Tokyo", 1);
    // TZ is read afresh here, and the zone set as current just before has no influence on it.
    EXPECT_EQ(TimeZone::fromEnvironment().identifier(), "Asia/Tokyo");
    setenv("TZ", "Not/AZone", 1);
    // The fallback zone is left open; the only demand is that its identifier can be looked up
    // again by name.
    EXPECT_TRUE(TimeZone::named(TimeZone::fromEnvironment().identifier())) << "falls back to a real zone";
}

}  // namespace
