// The catalog's pure rules: which accessibility windows count, when two frames are the same
// window, how titles are penalised, which match and which candidate win, the identities and
// ranks of the creation order, the first-seen counter and the three sort orders.
#include <gtest/gtest.h>

#include <limits>

#include "Vantelle/dock/WindowCatalog.h"
#include "platform/foundation/Locale.h"

using namespace vantelle;
using platform::Rect;

namespace {

// To pass, a window needs the role AXWindow, one of the subroles standard, dialog or system
// dialog, a width above 80 and a height above 50. Both size limits are exclusive: 80 by 300 and
// 300 by 50 fail, 81 by 51 passes. A zero frame, which stands for an unreadable position or size,
// fails through the same limits.
TEST(WindowCatalogRules, ActionableWindows) {
    struct Case {
        const char* label;
        const char* role;
        const char* subrole;
        Rect frame;
        bool minimized;
        // This is the caller's choice, while the field before it is the window's own state. A
        // minimized window passes only when both are true.
        bool includeMinimized;
        bool expected;
    };
    const Case cases[] = {
        {"standard window", "AXWindow", "AXStandardWindow", {0, 0, 400, 300}, false, false, true},
        {"dialog", "AXWindow", "AXDialog", {0, 0, 400, 300}, false, false, true},
        {"system dialog", "AXWindow", "AXSystemDialog", {0, 0, 400, 300}, false, false, true},
        {"floating panel", "AXWindow", "AXFloatingWindow", {0, 0, 400, 300}, false, false, false},
        {"no subrole", "AXWindow", "", {0, 0, 400, 300}, false, false, false},
        {"sheet role", "AXSheet", "AXStandardWindow", {0, 0, 400, 300}, false, false, false},
        {"width exactly 80", "AXWindow", "AXStandardWindow", {0, 0, 80, 300}, false, false, false},
        {"height exactly 50", "AXWindow", "AXStandardWindow", {0, 0, 300, 50}, false, false, false},
        {"81 x 51", "AXWindow", "AXStandardWindow", {0, 0, 81, 51}, false, false, true},
        {"zero frame (position or size missing)", "AXWindow", "AXStandardWindow", Rect::zero(), false, false, false},
        {"minimized, not included", "AXWindow", "AXStandardWindow", {0, 0, 400, 300}, true, false, false},
        {"minimized, included", "AXWindow", "AXStandardWindow", {0, 0, 400, 300}, true, true, true},
        {"minimized dialog, included", "AXWindow", "AXDialog", {0, 0, 400, 300}, true, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowCatalog::isActionableWindow(c.role, c.subrole, c.frame, c.minimized, c.includeMinimized), c.expected)
            << c.label;
}

// Two conditions must hold together: the shared area reaches 0.88 of the frame's area, and the
// differences in width and height add up to at most 80. Moving a 100 by 100 frame by 12 leaves 88
// * 100 = 8800 of 10000, exactly 0.88, which passes; moving it by 13 leaves 0.87. Growing 1000 by
// 1000 to 1040 by 1040 gives 40 + 40 = 80, which passes, and 41 + 40 = 81 does not. Frames without
// area never match, even at the same place.
TEST(WindowCatalogRules, CredibleFrameMatches) {
    struct Case {
        const char* label;
        Rect a;
        Rect b;
        bool expected;
    };
    const Case cases[] = {
        {"identical", {100, 100, 800, 600}, {100, 100, 800, 600}, true},
        {"disjoint", {0, 0, 100, 100}, {200, 0, 100, 100}, false},
        {"touching edges share no area", {0, 0, 100, 100}, {100, 0, 100, 100}, false},
        {"zero-size frames at the same place", {10, 10, 0, 0}, {10, 10, 0, 0}, false},
        {"a zero-size frame inside a real one", {10, 10, 0, 0}, {0, 0, 100, 100}, false},
        {"overlap exactly 0.88 of the smaller area", {0, 0, 100, 100}, {12, 0, 100, 100}, true},
        {"overlap 0.87", {0, 0, 100, 100}, {13, 0, 100, 100}, false},
        {"the smaller frame counts: a small one inside a larger one", {0, 0, 1000, 1000}, {10, 10, 960, 970}, true},
        {"size difference exactly 80", {0, 0, 1000, 1000}, {0, 0, 1040, 1040}, true},
        {"size difference 81", {0, 0, 1000, 1000}, {0, 0, 1041, 1040}, false},
        {"moved by a few points", {100, 100, 800, 600}, {104, 98, 800, 600}, true},
        {"a null frame", Rect::null(), {0, 0, 100, 100}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowCatalog::isCredibleFrameMatch(c.a, c.b), c.expected) << c.label;
        // The answer may not depend on which frame comes first, so each row runs in both orders.
        EXPECT_EQ(WindowCatalog::isCredibleFrameMatch(c.b, c.a), c.expected) << c.label << " (swapped)";
    }
}

// Penalties rise as the titles agree less: 0 for equal, 200 when one is the other plus a separator
// and an application name, 400 when either is empty, 800 for the rest. Emptiness has to be decided
// before equality, because two empty titles cost 400 and not 0: they say nothing about being the
// same window.
TEST(WindowCatalogRules, TitlePenalties) {
    struct Case {
        const char* label;
        std::string a;
        std::string b;
        double expected;
    };
    // The two spellings of the accented letter differ byte for byte, so comparing the strings
    // directly would give 800. The rows expecting 0 and 200 for them require canonical equivalence
    // in both the equality and the suffix step.
    const Case cases[] = {
        {"equal", "Report.txt", "Report.txt", 0},
        {"equal under canonical equivalence", "Caf\u00e9", "Cafe\u0301", 0},
        {"case differs", "report.txt", "Report.txt", 800},
        {"en dash and an application name", "Report.txt \u2013 TextEdit", "Report.txt", 200},
        {"the other way round", "Report.txt", "Report.txt \u2013 TextEdit", 200},
        {"hyphen-minus", "Report.txt - TextEdit", "Report.txt", 200},
        {"em dash", "Report.txt \u2014 TextEdit", "Report.txt", 200},
        {"vertical bar", "Report.txt | TextEdit", "Report.txt", 200},
        {"separator without spaces", "Report.txt-TextEdit", "Report.txt", 800},
        {"one more letter", "Report.txtx", "Report.txt", 800},
        {"a prefix that is not followed by a separator", "Report.txt (2)", "Report.txt", 800},
        {"suffix form of a decomposed title", "Cafe\u0301 \u2014 Browser", "Caf\u00e9", 200},
        {"empty against anything", "", "Report.txt", 400},
        {"anything against empty", "Report.txt", "", 400},
        {"both empty", "", "", 400},
        {"a single space is a title", " ", " ", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowCatalog::titleMatchPenalty(c.a, c.b), c.expected) << c.label;
}

// The longer title goes first. The penalty table gives 200 in either order, so a penalty relying
// on this test must ask it both ways round.
TEST(WindowCatalogRules, ApplicationNameSuffixHasADirection) {
    EXPECT_TRUE(WindowCatalog::hasApplicationNameSuffix("Inbox - Mail", "Inbox"));
    EXPECT_FALSE(WindowCatalog::hasApplicationNameSuffix("Inbox", "Inbox - Mail"));
    EXPECT_FALSE(WindowCatalog::hasApplicationNameSuffix("Inbox", "Inbox"));
    // The form of the suffix is not enough; the part before the separator must be the whole second
    // title.
    EXPECT_FALSE(WindowCatalog::hasApplicationNameSuffix("Outbox - Mail", "Inbox"));
    // The separator may end the title: what follows it is the application's name, possibly none.
    EXPECT_TRUE(WindowCatalog::hasApplicationNameSuffix("Inbox | ", "Inbox"));
}

TEST(WindowCatalogRules, MatchAndCandidatePreferences) {
    // Lower score wins; equal scores go to the lower window id.
    EXPECT_TRUE(WindowCatalog::prefersServerMatch(10, 900, 11, 100));
    EXPECT_FALSE(WindowCatalog::prefersServerMatch(11, 100, 10, 900));
    EXPECT_TRUE(WindowCatalog::prefersServerMatch(10, 100, 10, 900));
    EXPECT_FALSE(WindowCatalog::prefersServerMatch(10, 900, 10, 100));
    // A full tie is no preference, which keeps the rule usable as a strict ordering: neither of
    // two identical pairs comes before the other.
    EXPECT_FALSE(WindowCatalog::prefersServerMatch(10, 100, 10, 100));

    // A titled candidate first, whatever the hashes; then the lower hash.
    EXPECT_TRUE(WindowCatalog::prefersCandidate(true, 900, false, 1));
    // A hash of 1 would win on its own, but hashes are compared only when both candidates have a
    // title or both lack one.
    EXPECT_FALSE(WindowCatalog::prefersCandidate(false, 1, true, 900));
    EXPECT_TRUE(WindowCatalog::prefersCandidate(true, 1, true, 900));
    EXPECT_TRUE(WindowCatalog::prefersCandidate(false, 1, false, 900));
    EXPECT_FALSE(WindowCatalog::prefersCandidate(true, 5, true, 5));
}

// A public window is ambiguous when its title names the same page as the restricted one, after
// private labels and application names are set aside and case is ignored, and the frames match as
// well. Two untitled windows with the same frame are not ambiguous, since there is no page name to
// agree on.
TEST(WindowCatalogRules, PrivacyAmbiguity) {
    // This is the restricted window's frame in every row. The row placed elsewhere starts at x =
    // 1000, just where this one ends (100 + 900), so the two touch without overlapping.
    const Rect frame{100, 100, 900, 700};
    struct Case {
        const char* label;
        const char* publicTitle;
        Rect publicFrame;
        const char* restrictedTitle;
        bool expected;
    };
    const Case cases[] = {
        {"same page, private label removed", "Bank", frame, "Bank \u2014 Private Browsing", true},
        {"public title carries the application name", "Bank - Safari", frame, "Bank \u2014 Private Browsing", true},
        {"case is ignored", "BANK", frame, "bank (incognito)", true},
        {"another page", "News", frame, "Bank \u2014 Private Browsing", false},
        {"same page elsewhere on screen", "Bank", {1000, 100, 900, 700}, "Bank \u2014 Private Browsing", false},
        {"both untitled", "", frame, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowCatalog::isPrivacyAmbiguous(c.publicTitle, c.publicFrame, c.restrictedTitle, frame), c.expected)
            << c.label;
}

TEST(WindowCatalogRules, CreationIdentityAndRank) {
    EXPECT_EQ(WindowCatalog::stableCreationIdentity(12345), "ax-object:12345");
    EXPECT_EQ(WindowCatalog::stableCreationIdentity(0), "ax-object:0");
    // The largest 64-bit value must print as unsigned; going through a signed type would give -1.
    EXPECT_EQ(WindowCatalog::stableCreationIdentity(std::numeric_limits<std::uint64_t>::max()),
              "ax-object:18446744073709551615");

    EXPECT_EQ(WindowCatalog::creationRank(4711, 3), 4711u);
    EXPECT_EQ(WindowCatalog::creationRank(std::nullopt, 3), 3u);
    // The choice depends on whether the optional holds a value, not on the value. Testing for
    // non-zero would return 3 here.
    EXPECT_EQ(WindowCatalog::creationRank(0, 3), 0u);  // a present id counts, even 0
}

TEST(WindowCatalogRules, FirstSeenNumbersAndTheirReset) {
    WindowCatalog catalog;
    // Reading the next number does not use it up: the first key below still gets 1.
    EXPECT_EQ(catalog.nextCreationOrder(), 1u);
    EXPECT_EQ(catalog.creationOrder(12, "ax-object:7"), 1u);
    EXPECT_EQ(catalog.creationOrder(12, "ax-object:8"), 2u);
    EXPECT_EQ(catalog.creationOrder(12, "ax-object:7"), 1u) << "a known key keeps its number";
    EXPECT_EQ(catalog.creationOrder(13, "ax-object:7"), 3u) << "the process is part of the key";
    EXPECT_EQ(catalog.creationOrder(1, "2:ax-object:7"), 4u) << "keys do not run into each other";
    EXPECT_EQ(catalog.observedCreationOrderCount(), 4u);

    // Up to 5000 keys are kept; the 5001st is handed out and then the map starts again.
    for (int i = 5; i <= 5000; ++i) catalog.creationOrder(99, "ax-object:" + std::to_string(i));
    // Four keys from above plus 4996 from the loop (5 to 5000) make exactly 5000, so nothing has
    // been dropped yet.
    EXPECT_EQ(catalog.observedCreationOrderCount(), 5000u);
    EXPECT_EQ(catalog.creationOrder(12, "ax-object:7"), 1u);
    EXPECT_EQ(catalog.creationOrder(99, "ax-object:5001"), 5001u);
    // The key that went over the limit is cleared with the others, so asking for it again below
    // yields 5003 instead of 5001.
    EXPECT_EQ(catalog.observedCreationOrderCount(), 0u);
    EXPECT_EQ(catalog.creationOrder(12, "ax-object:7"), 5002u) << "forgotten, so new; the counter goes on";
    EXPECT_EQ(catalog.creationOrder(99, "ax-object:5001"), 5003u);
    // Only the map is emptied. Restarting the counter too would hand out numbers that records made
    // earlier may still carry.
    EXPECT_EQ(catalog.nextCreationOrder(), 5004u);
    EXPECT_EQ(catalog.observedCreationOrderCount(), 2u);
}

// Title order depends on the current locale, which is shared state outside the fixture. It is
// fixed before each test and reset afterwards, so the results do not depend on the machine and
// later tests do not inherit it.
class SortOrderTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Locale::setCurrent(platform::Locale("en_US")); }
    void TearDown() override { platform::Locale::resetCurrent(); }

    // The shared default title leaves only the id and the creation order to differ in the creation
    // tests.
    static std::shared_ptr<WindowRecord> record(std::uint32_t id, std::uint64_t order, std::string title = "W") {
        return WindowRecord::make({.id = id, .title = std::move(title), .observedCreationOrder = order});
    }
    static std::vector<std::uint32_t> idsOf(const WindowRecords& records) {
        std::vector<std::uint32_t> out;
        for (auto& r : records) out.push_back(r->id());
        return out;
    }
};

TEST_F(SortOrderTest, CreationOrdersBreakTiesByAscendingID) {
    // Ids 30 and 10 share order 5; 20 is older, 40 newer.
    const WindowRecords records{record(30, 5), record(40, 9), record(10, 5), record(20, 2)};
    EXPECT_EQ(idsOf(WindowCatalog::sorted(records, WindowSortOrder::creationAscending)),
              (std::vector<std::uint32_t>{20, 10, 30, 40}));
    // Descending order is not the ascending list reversed, which would give 40, 30, 10, 20. Only
    // the creation order is turned round; ids still ascend within a tie.
    EXPECT_EQ(idsOf(WindowCatalog::sorted(records, WindowSortOrder::creationDescending)),
              (std::vector<std::uint32_t>{40, 10, 30, 20}));
}

// All creation orders are 0, so they cannot influence the result. Zebra 9 stands before Zebra 5 in
// the input, so a stable sort by title alone would leave them the wrong way round; the id has to
// be compared.
TEST_F(SortOrderTest, TitlesInTheLocalizedStandardOrder) {
    const WindowRecords records{
        record(1, 0, "Window 10"), record(2, 0, "window 2"), record(3, 0, "Banana"), record(4, 0, "apple"),
        record(9, 0, "Zebra"),     record(5, 0, "Zebra"),    record(6, 0, "\u00c9clair"), record(7, 0, ""),
    };
    // Numbers compare by value, case does not separate, accents sort with their letter; equal
    // titles go by id; an empty title became "Untitled Window".
    EXPECT_EQ(idsOf(WindowCatalog::sorted(records, WindowSortOrder::title)),
              (std::vector<std::uint32_t>{4, 3, 6, 7, 2, 1, 5, 9}));
}

// Sorting rearranges shared pointers and does not rebuild records. Copies would have the same ids
// but would be cut off from thumbnail changes made on the originals.
TEST_F(SortOrderTest, SortingKeepsTheRecordsThemselves) {
    const WindowRecords records{record(2, 2), record(1, 1)};
    const WindowRecords sorted = WindowCatalog::sorted(records, WindowSortOrder::creationAscending);
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0].get(), records[1].get());
    EXPECT_EQ(sorted[1].get(), records[0].get());
    EXPECT_TRUE(WindowCatalog::sorted({}, WindowSortOrder::title).empty());
}

}  // namespace
