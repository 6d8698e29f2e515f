// Private browser windows: every label in every language and in every place it may stand, the
// browsers that are examined, Edge's own rules, and the comparison title.
#include <gtest/gtest.h>

#include <string>

#include "Vantelle/dock/AXUtilities.h"
#include "Vantelle/dock/PrivateBrowserWindowDetection.h"
#include "tests/Vantelle/dock/catalog/CatalogWorld.h"

using namespace vantelle;
namespace Detection = vantelle::PrivateBrowserWindowDetection;

namespace {

// The tests of the general label table judge titles as Chrome's. Edge is kept apart because it
// follows rules of its own: "News - InPrivate" is private for edge and not for chrome.
constexpr const char* chrome = "com.google.Chrome";
constexpr const char* safari = "com.apple.Safari";
constexpr const char* edge = "com.microsoft.edgemac";

// text must equal the entry of Detection::labels at the same index, while language serves just to
// name the row in a failure message.
struct Label {
    const char* text;
    const char* language;
};

// The labels as the browsers write them, in the order the comparison title strips them.
const Label labelTable[] = {
    {"incognito", "English"},
    {"private browsing", "English"},
    {"private window", "English"},
    {"无痕模式", "Chinese (simplified)"},
    {"無痕模式", "Chinese (traditional)"},
    {"隐私浏览", "Chinese (simplified)"},
    {"隱私瀏覽", "Chinese (traditional)"},
    {"私密瀏覽", "Chinese (traditional)"},
    {"无痕浏览", "Chinese (simplified)"},
    {"無痕瀏覽", "Chinese (traditional)"},
    {"隐私窗口", "Chinese (simplified)"},
    {"私密視窗", "Chinese (traditional)"},
    {"无痕窗口", "Chinese (simplified)"},
    {"無痕視窗", "Chinese (traditional)"},
    {"navigation priv\u00e9e", "French"},
    {"navigation privee", "French (without accent)"},
    {"navegaci\u00f3n privada", "Spanish"},
    {"inc\u00f3gnito", "Spanish, Portuguese"},
    {"navega\u00e7\u00e3o privativa", "Portuguese"},
    {"navega\u00e7\u00e3o an\u00f4nima", "Portuguese (Brazil)"},
    {"navega\u00e7\u00e3o an\u00f3nima", "Portuguese (Portugal)"},
    {"inkognito", "German"},
    {"privater modus", "German"},
    {"シークレット モード", "Japanese"},
    {"プライベートブラウズ", "Japanese"},
    {"プライベートブラウジング", "Japanese"},
    {"시크릿 모드", "Korean"},
    {"사생활 보호 모드", "Korean"},
};

// The order is part of the contract, not only the content: comparisonTitle tries the labels one
// after another, so moving an entry can change which label is stripped from a title that carries
// two.
TEST(PrivateBrowserWindowDetection, TheLabelTableInOrder) {
    // ASSERT, not EXPECT: the loop below indexes Detection::labels by the length of the local
    // table, so a shorter list has to end the test here instead of being read past its end.
    ASSERT_EQ(Detection::labels.size(), std::size(labelTable));
    for (std::size_t i = 0; i < std::size(labelTable); ++i)
        EXPECT_EQ(Detection::labels[i], labelTable[i].text) << "#" << i + 1 << " " << labelTable[i].language;
}

// Each label marks a window wherever the rules allow it, and nowhere else.
TEST(PrivateBrowserWindowDetection, EveryLabelInEveryPlace) {
    for (const auto& [text, language] : labelTable) {
        // A std::string, because the forms below are built with +, which cannot join two C
        // strings.
        const std::string L = text;
        struct Form {
            const char* rule;
            std::string title;
            std::string description;
            bool expected;
        };
        // The first twelve forms must match and the last four must not. Where a description is
        // given, the title is a bare "Page", so the description alone decides; elsewhere the
        // description is empty and the title decides. With "incognito", "Page(incognito)" matches
        // without a space, but "Page incognito" does not, since neither parentheses nor a
        // separator sets the label off.
        const Form forms[] = {
            {"description equals the label", "Page", L, true},
            {"description ends with a comma and the label", "Page", "Chrome, " + L, true},
            {"title ends with the label in parentheses", "Page (" + L + ")", "", true},
            {"parentheses right after the page", "Page(" + L + ")", "", true},
            {"full-width parentheses", "Page\uff08" + L + "\uff09", "", true},
            {"comma", "Page, " + L, "", true},
            {"full-width comma", "Page\uff0c" + L, "", true},
            {"em dash", "Page \u2014 " + L, "", true},
            {"en dash", "Page \u2013 " + L, "", true},
            {"hyphen-minus", "Page - " + L, "", true},
            {"title is the label", L, "", true},
            {"surrounding white space and newlines", "  \n" + L + " \t", "", true},
            {"label followed by more text", "Page - " + L + " notes", "", false},
            {"label at the start", L + " - Page", "", false},
            {"label without separator", "Page " + L, "", false},
            {"description merely contains it", "Page", L + " mode", false},
        };
        for (const auto& f : forms) {
            // One expectation serves 28 labels times 16 forms, 448 checks, so the message has to
            // name the language, the label and the rule.
            EXPECT_EQ(Detection::hasPrivateLabel(chrome, f.title, f.description), f.expected)
                << language << " \"" << L << "\": " << f.rule;
        }
    }
}

// Lowering ASCII letters alone would not pass: "NAVEGAÇÃO PRIVATIVA" matches its table entry only
// if Ç and Ã are folded too.
TEST(PrivateBrowserWindowDetection, CaseOfTheLatinLabelsDoesNotMatter) {
    const char* titles[] = {
        "Bank \u2014 PRIVATE BROWSING", "Bank (Incognito)", "Bank - Navigation Priv\u00e9e", "Bank - NAVEGA\u00c7\u00c3O PRIVATIVA",
        "Bank \u2013 Inkognito", "Bank, Privater Modus",
    };
    for (const char* t : titles) EXPECT_TRUE(Detection::hasPrivateLabel(chrome, t, "")) << t;
}

TEST(PrivateBrowserWindowDetection, OnlyListedBrowsersAreExamined) {
    const char* listed[] = {
        "com.apple.Safari",       "com.apple.SafariTechnologyPreview", "com.google.Chrome",
        "com.google.Chrome.beta", "com.google.Chrome.canary",          "org.mozilla.firefox",
        "org.mozilla.firefoxdeveloperedition",
    };
    for (const char* b : listed) {
        EXPECT_TRUE(Detection::isBrowser(b)) << b;
        EXPECT_TRUE(Detection::hasPrivateLabel(b, "Page - Incognito", "")) << b;
    }
    // Edge's bundles need a loop of their own because the general labels do not mark their
    // windows; they are probed with "InPrivate" instead.
    for (const char* b : {"com.microsoft.edgemac", "com.microsoft.edgemac.Beta"}) {
        EXPECT_TRUE(Detection::isBrowser(b)) << b;
        EXPECT_TRUE(Detection::hasPrivateLabel(b, "Page - InPrivate", "")) << b;
    }
    // Near misses of listed identifiers: a different case (com.google.chrome), an added suffix
    // (com.apple.Safari.helper) and an unlisted channel (com.microsoft.edgemac.Dev). A prefix
    // match or a comparison that ignores case would wrongly accept some of them.
    for (const char* b : {"com.example.Editor", "com.google.chrome", "com.apple.Safari.helper", "com.microsoft.edgemac.Dev", ""}) {
        EXPECT_FALSE(Detection::isBrowser(b)) << b;
        // Title and description both carry a label here, and the next line does the same with
        // Edge's, so a false result can come only from the bundle identifier.
        EXPECT_FALSE(Detection::hasPrivateLabel(b, "Page - Incognito", "Incognito")) << b;
        EXPECT_FALSE(Detection::hasPrivateLabel(b, "InPrivate", "InPrivate")) << b;
    }
    // An application without a bundle identifier counts as no browser, whatever its window says.
    EXPECT_FALSE(Detection::isBrowser(std::nullopt));
    EXPECT_FALSE(Detection::hasPrivateLabel(std::nullopt, "Incognito", "Incognito"));
}

TEST(PrivateBrowserWindowDetection, EdgeHasRulesOfItsOwn) {
    struct Case {
        const char* title;
        const char* description;
        bool expected;
    };
    // Edge's forms are narrower in places: the hyphen and the em dash separate but the en dash
    // does not, and the parentheses need a space before them. In return, the label may be followed
    // by " - Microsoft Edge". Case and surrounding white space are ignored, as for the general
    // labels.
    const Case cases[] = {
        {"InPrivate", "", true},
        {"  INPRIVATE \n", "", true},
        {"News (InPrivate)", "", true},
        {"News - InPrivate", "", true},
        {"News - InPrivate - Microsoft Edge", "", true},
        {"News \u2014 InPrivate", "", true},
        {"News", "InPrivate", true},
        {"News", "Microsoft Edge, InPrivate", true},
        {"News \u2013 InPrivate", "", false},
        {"News(InPrivate)", "", false},
        {"InPrivate News", "", false},
        {"News (incognito)", "", false},
        {"News - Private Browsing", "", false},
        {"News", "incognito", false},
    };
    for (const auto& c : cases) {
        // Each row runs for the release and the Beta identifier, which must agree.
        EXPECT_EQ(Detection::hasPrivateLabel(edge, c.title, c.description), c.expected) << c.title << " / " << c.description;
        EXPECT_EQ(Detection::hasPrivateLabel("com.microsoft.edgemac.Beta", c.title, c.description), c.expected)
            << "Beta: " << c.title << " / " << c.description;
    }
    // Other browsers do not know the Edge label.
    EXPECT_FALSE(Detection::hasPrivateLabel(chrome, "News - InPrivate", ""));
}

// "Edge" here means boundary cases, not the browser: Safari, Chrome, Firefox and an unlisted
// application are tried as well.
TEST(PrivateBrowserWindowDetection, EdgeCases) {
    EXPECT_TRUE(Detection::hasPrivateLabel(safari, "   Bank Statement \u2014 PRIVATE Browsing\n ", ""));
    EXPECT_TRUE(Detection::hasPrivateLabel(chrome, "Incognito", ""));
    // A label that opens the title counts only when it is the whole title, as in the line above.
    EXPECT_FALSE(Detection::hasPrivateLabel(chrome, "Incognito tips and tricks", ""));
    EXPECT_TRUE(Detection::hasPrivateLabel(chrome, "新标签页\uff08无痕模式\uff09", ""));
    EXPECT_TRUE(Detection::hasPrivateLabel(edge, "News - InPrivate - Microsoft Edge", ""));
    EXPECT_FALSE(Detection::hasPrivateLabel(edge, "News (incognito)", ""));
    EXPECT_FALSE(Detection::hasPrivateLabel("com.example.Editor", "Bank \u2014 Private Browsing", "private browsing"));
    // An empty title does not end the check early; the description is enough by itself.
    EXPECT_TRUE(Detection::hasPrivateLabel("org.mozilla.firefox", "", "private browsing"));
    // A decomposed accent is the same text as a precomposed one.
    EXPECT_TRUE(Detection::hasPrivateLabel(chrome, "Page - Navigation prive\u0301e", ""));
}

TEST(PrivateBrowserWindowDetection, ComparisonTitles) {
    struct Case {
        const char* title;
        const char* expected;
    };
    // comparisonTitle gets no bundle identifier, so it strips the general labels and Edge's alike.
    // The result is in lower case and without outer white space, even when there was no label
    // ("Bank" gives "bank"). "InPrivate" between hyphens goes at each occurrence, while the other
    // labels are taken from the end.
    const Case cases[] = {
        {"Bank Statement \u2014 Private Browsing", "bank statement"},
        {"Bank Statement \u2014 PRIVATE BROWSING", "bank statement"},
        {"News - InPrivate - Microsoft Edge", "news - microsoft edge"},
        {"NEWS - INPRIVATE - MICROSOFT EDGE", "news - microsoft edge"},
        {"News (InPrivate)", "news"},
        {"  News (Incognito) \n", "news"},
        {"新标签页\uff08无痕模式\uff09", "新标签页"},
        {"Page, inkognito", "page"},
        {"Page\uff0c隐私浏览", "page"},
        {"Page \u2013 incógnito", "page"},
        {"Bank", "bank"},
        // Rule 3 of the label takes "(label)" right after the page; here the space is required.
        {"News(Incognito)", "news(incognito)"},
        // Each form is removed once per label, in the table's order: "incognito" is tried before
        // "private browsing" has been removed.
        {"Page - Incognito - Incognito", "page - incognito"},
        {"Page - Incognito - Private Browsing", "page - incognito"},
        {"A - InPrivate - B - InPrivate - C", "a - b - c"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Detection::comparisonTitle(c.title), c.expected) << c.title;
}

// The description is read only for a listed browser.
class PrivateWindowElementTest : public catalogtest::CatalogTest {};

TEST_F(PrivateWindowElementTest, ReadsTheDescriptionOnlyForBrowsers) {
    using namespace catalogtest;
    World w = emptyWorld();
    // "New Tab" holds no label, so a true result for this window can only come from its
    // description.
    SimWindow incognito = window(browserPID, 301, "New Tab", {100, 100, 800, 600});
    incognito.description = "Incognito";
    w.windows.push_back(incognito);
    // Same title and description as the browser's window, so the bundle identifier passed in makes
    // the difference.
    SimWindow plain = window(editorPID, 302, "New Tab", {100, 100, 800, 600});
    plain.description = "Incognito";
    w.windows.push_back(plain);
    useWorld(std::move(w));

    // Each application owns a single window in this world, so index 0 is the one added above. The
    // lambda reads mac, so it may run only after useWorld.
    auto element = [&](std::int32_t pid) {
        return AXUtilities::elements(mac->accessibility().createApplication(pid), ax::windows).at(0);
    };
    EXPECT_TRUE(Detection::isPrivateWindow(safari, "New Tab", element(browserPID)));
    // Exactly one read also shows that fetching the window element does not itself read the
    // description.
    EXPECT_EQ(axReads(ax::description), 1u);
    EXPECT_FALSE(Detection::isPrivateWindow("com.example.Editor", "New Tab", element(editorPID)));
    EXPECT_FALSE(Detection::isPrivateWindow(std::nullopt, "New Tab", element(editorPID)));
    // The count is cumulative: still 1 means that neither the unlisted application nor the missing
    // identifier caused a read.
    EXPECT_EQ(axReads(ax::description), 1u);
}

}  // namespace
