#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URL.h"
#include "tests/support/CasePrinting.h"

using namespace platform;

namespace {

using vantelletest::PrintTo;

using Text = std::optional<std::string>;
const Text none = std::nullopt;

// --- Parsing ---------------------------------------------------------------------------------

struct ParseCase {
    std::string text;
    Text scheme, host;
    std::optional<int> port;
    Text user, password;
    std::string path;
    Text query, fragment;
    std::string absolute;  // empty: the text itself
};

class URLParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(URLParse, GivesTheComponentsAsWritten) {
    const auto& c = GetParam();
    auto url = URL::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->user(), c.user);
    EXPECT_EQ(url->password(), c.password);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->query(), c.query);
    EXPECT_EQ(url->fragment(), c.fragment);
    EXPECT_EQ(url->absoluteString(), c.absolute.empty() ? c.text : c.absolute);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, URLParse,
    ::testing::Values(
        ParseCase{"https://is1-ssl.example.com/image/thumb/a/100x100bb.jpg", "https", "is1-ssl.example.com", {}, none,
                  none, "/image/thumb/a/100x100bb.jpg", none, none, ""},
        ParseCase{"HTTPS://Graph.Example.com:443/v1.0/me?$top=100#frag", "HTTPS", "Graph.Example.com", 443, none, none,
                  "/v1.0/me", "$top=100", "frag", ""},
        ParseCase{"https://user:pa%40ss@host:8443/a%20b/c", "https", "host", 8443, "user", "pa@ss", "/a b/c", none, none,
                  ""},
        ParseCase{"https://graph.example.com@evil.example/v1.0/", "https", "evil.example", {}, "graph.example.com", none,
                  "/v1.0/", none, none, ""},
        ParseCase{"file:///tmp/My%20File.txt", "file", none, {}, none, none, "/tmp/My File.txt", none, none, ""},
        ParseCase{"x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture",
                  "x-apple.systempreferences", none, {}, none, none, "com.apple.preference.security",
                  "Privacy_ScreenCapture", none, ""},
        ParseCase{"https://[::1]:8080/x", "https", "::1", 8080, none, none, "/x", none, none, ""},
        ParseCase{"https://h:/x", "https", "h", {}, none, none, "/x", none, none, ""},
        ParseCase{"https://h", "https", "h", {}, none, none, "", none, none, ""},
        ParseCase{"https://h?q", "https", "h", {}, none, none, "", "q", none, ""},
        ParseCase{"foo/bar", none, none, {}, none, none, "foo/bar", none, none, ""},
        // What a URL may not hold is encoded where it stands.
        ParseCase{"https://h/a b", "https", "h", {}, none, none, "/a b", none, none, "https://h/a%20b"},
        ParseCase{"https://h/caf\u00e9", "https", "h", {}, none, none, "/caf\u00e9", none, none, "https://h/caf%C3%A9"},
        ParseCase{"https://h/100%", "https", "h", {}, none, none, "/100%", none, none, "https://h/100%25"},
        ParseCase{"https://h/?a=b c#x y", "https", "h", {}, none, none, "/", "a=b%20c", "x%20y",
                  "https://h/?a=b%20c#x%20y"},
        ParseCase{"https://a@b@h/", "https", "h", {}, "a@b", none, "/", none, none, "https://a%40b@h/"}));

class URLInvalid : public ::testing::TestWithParam<std::string> {};

TEST_P(URLInvalid, DoesNotParse) { EXPECT_FALSE(URL::parse(GetParam())) << GetParam(); }

INSTANTIATE_TEST_SUITE_P(Cases, URLInvalid,
                         ::testing::Values("", "https://h:99999/", "https://h:12a/", "https://h:-1/", "https://ho st/",
                                           "1http://x", "https://[::1/", "https://[zz]/", "https://h\u00e9.com/",
                                           "https://h%zz/", ":foo", "a b:c", "https://h:8080:1/"));

// --- Strict parsing for trust checks -----------------------------------------------------------

struct StrictCase {
    std::string text;
    bool accepted;
};

class URLStrict : public ::testing::TestWithParam<StrictCase> {};

TEST_P(URLStrict, AcceptsOnlyExactUrlsThatLibcurlReadsAlike) {
    auto url = URL::parseStrict(GetParam().text);
    ASSERT_EQ(url.has_value(), GetParam().accepted) << GetParam().text;
    if (url) {
        EXPECT_EQ(url->absoluteString(), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, URLStrict,
    ::testing::Values(StrictCase{"https://graph.example.com/v1.0/me/calendars?$select=id,name&$top=100", true},
                      StrictCase{"https://graph.example.com:443/v1.0/me/calendars/AAMk%3D/calendarView?a=b", true},
                      StrictCase{"https://user:secret@graph.example.com/v1.0/", true},
                      StrictCase{"https://[::1]:8443/v1.0/", true}, StrictCase{"file:///tmp/x", true},
                      StrictCase{"mailto:someone@example.com", true},
                      StrictCase{"https://h/a b", false}, StrictCase{"https://h/100%", false},
                      StrictCase{"https://a@b@h/", false}, StrictCase{"https://h%2e/x", false},
                      StrictCase{"https://h\\@evil.example/", false}, StrictCase{"//h/x", false},
                      StrictCase{"/v1.0/me", false}, StrictCase{"https://h/caf\u00e9", false},
                      StrictCase{"https://h/\x01", false}, StrictCase{"https://h:65536/", false},
                      // Valid RFC 3986 hosts that libcurl reads differently (as 127.0.0.1; as invalid)
                      StrictCase{"https://0x7f.1/", false}, StrictCase{"https://h;x/", false},
                      // Without an authority libcurl would still find a host in the path.
                      StrictCase{"https:/good.example/", false}, StrictCase{"http:good.example/", false},
                      StrictCase{"HTTPS:/good.example/", false}, StrictCase{"https:///good.example/", false},
                      StrictCase{"https://", false}));

TEST(URLStrict, KeepsHostCaseAndPathAsWritten) {
    auto url = URL::parseStrict("https://Graph.Example.com/v1.0/a/../b%2Fc");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), "Graph.Example.com");
    EXPECT_EQ(url->percentEncodedPath(), "/v1.0/a/../b%2Fc");
    EXPECT_EQ(url->path(), "/v1.0/a/../b/c");
    EXPECT_FALSE(url->port());
    EXPECT_FALSE(url->user());
}

// --- Paths -----------------------------------------------------------------------------------

struct LastComponentCase {
    const char* text;
    const char* last;
};

class LastPathComponent : public ::testing::TestWithParam<LastComponentCase> {};

TEST_P(LastPathComponent, IgnoresTrailingSlash) {
    EXPECT_EQ(URL::parse(GetParam().text)->lastPathComponent(), GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(Cases, LastPathComponent,
                         ::testing::Values(LastComponentCase{"https://h/a/b/", "b"}, LastComponentCase{"https://h/", "/"},
                                           LastComponentCase{"https://h", ""},
                                           LastComponentCase{"file:///tmp/x%20y.txt", "x y.txt"},
                                           LastComponentCase{"file:///tmp/App.app/", "App.app"}));

TEST(URLPaths, DeletingComponentsWalksUpABundle) {
    URL url = *URL::parse("file:///opt/Vantelle.app/Contents/Library/LoginItems/VantelleLoginItem.app");
    for (int i = 0; i < 4; ++i) url = url.deletingLastPathComponent();
    EXPECT_EQ(url.absoluteString(), "file:///opt/Vantelle.app/");
    EXPECT_EQ(URL::parse("file:///")->deletingLastPathComponent().absoluteString(), "file:///");
}

TEST(URLPaths, FileUrlsAreEncoded) {
    URL dir = URL::fileURL("/tmp/My Folder", true);
    EXPECT_EQ(dir.absoluteString(), "file:///tmp/My%20Folder/");
    EXPECT_TRUE(dir.isFileURL());
    EXPECT_EQ(dir.path(), "/tmp/My Folder/");
    URL file = dir.appendingPathComponent("a b#1.txt");
    EXPECT_EQ(file.absoluteString(), "file:///tmp/My%20Folder/a%20b%231.txt");
    EXPECT_EQ(file.lastPathComponent(), "a b#1.txt");
    EXPECT_EQ(URL::parse(file.absoluteString()), file);
    EXPECT_FALSE(URL::parse("https://h/")->isFileURL());
    EXPECT_TRUE(URL::parse("FILE:///x")->isFileURL());
}

// --- Building ----------------------------------------------------------------------------------

TEST(URLComponents, BuildsQueriesInOrder) {
    URLComponents c;
    c.scheme = "https";
    c.host = "itunes.example.com";
    c.setPath("/search");
    c.queryItems = std::vector<URLQueryItem>{
        {"term", "Song Artist A"}, {"media", "music"}, {"entity", "song"}, {"limit", "25"}, {"country", "GB"}};
    auto url = c.url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(),
              "https://itunes.example.com/search?term=Song%20Artist%20A&media=music&entity=song&limit=25&country=GB");
}

TEST(URLComponents, KeepsAnEncodedPathAsGiven) {
    URLComponents c;
    c.scheme = "https";
    c.host = "graph.example.com";
    c.percentEncodedPath = "/v1.0/me/calendars/" + percentEncodePathSegment("AAMk/x+y=") + "/calendarView";
    c.queryItems = std::vector<URLQueryItem>{{"startDateTime", "2025-01-31T09:05:00Z"},
                                             {"$select", "id,subject,start"},
                                             {"$top", "100"}};
    auto url = c.url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(),
              "https://graph.example.com/v1.0/me/calendars/AAMk%2Fx%2By%3D/calendarView"
              "?startDateTime=2025-01-31T09:05:00Z&$select=id,subject,start&$top=100");
    EXPECT_EQ(url->path(), "/v1.0/me/calendars/AAMk/x+y=/calendarView");
}

TEST(URLComponents, RefusesPartsThatDoNotFormAUrl) {
    URLComponents c;
    c.scheme = "https";
    c.host = "h";
    c.percentEncodedPath = "no-slash";
    EXPECT_FALSE(c.url());
    c.percentEncodedPath = "/a b";
    EXPECT_FALSE(c.url());
    c.percentEncodedPath = "/ok";
    c.port = 70000;
    EXPECT_FALSE(c.url());
    c.port = 443;
    c.scheme = "1x";
    EXPECT_FALSE(c.url());
}

// --- Percent-encoding ------------------------------------------------------------------------

struct EncodeCase {
    std::string text;
    std::string encoded;
};

class QueryEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(QueryEncoding, EncodesSeparatorsInsideValues) {
    EXPECT_EQ(percentEncodeQueryComponent(GetParam().text), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryEncoding,
                         ::testing::Values(EncodeCase{"a b", "a%20b"}, EncodeCase{"R&B", "R%26B"},
                                           EncodeCase{"a=b", "a%3Db"}, EncodeCase{"1+1", "1%2B1"},
                                           EncodeCase{"#1", "%231"}, EncodeCase{"é", "%C3%A9"},
                                           EncodeCase{"a/b?c:d@e", "a/b?c:d@e"}, EncodeCase{"50%", "50%25"},
                                           EncodeCase{"$select", "$select"}, EncodeCase{"id,subject", "id,subject"},
                                           EncodeCase{"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
                                           EncodeCase{"", ""}));

class PathSegmentEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PathSegmentEncoding, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percentEncodePathSegment(GetParam().text), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathSegmentEncoding,
                         ::testing::Values(EncodeCase{"AAMkAGI2=", "AAMkAGI2%3D"}, EncodeCase{"a/b", "a%2Fb"},
                                           EncodeCase{"-._~", "-._~"}, EncodeCase{"AZaz09", "AZaz09"},
                                           EncodeCase{"é", "%C3%A9"}, EncodeCase{"a b", "a%20b"},
                                           EncodeCase{"+", "%2B"}, EncodeCase{"%", "%25"},
                                           EncodeCase{std::string("\x00\xFF", 2), "%00%FF"}));

struct DecodeCase {
    std::string text;
    std::optional<std::string> decoded;
};

class PercentDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecoding, RejectsBadEscapes) { EXPECT_EQ(percentDecode(GetParam().text), GetParam().decoded); }

INSTANTIATE_TEST_SUITE_P(Cases, PercentDecoding,
                         ::testing::Values(DecodeCase{"%41%42", "AB"}, DecodeCase{"a%2Fb", "a/b"},
                                           DecodeCase{"%c3%a9", "é"}, DecodeCase{"+", "+"}, DecodeCase{"", ""},
                                           DecodeCase{"%zz", std::nullopt}, DecodeCase{"%4", std::nullopt},
                                           DecodeCase{"%", std::nullopt}, DecodeCase{"ab%", std::nullopt}));

TEST(QueryItems, NameWithoutValueStandsAlone) {
    EXPECT_EQ(encodeQueryItems({{"a", "1"}, {"flag", std::nullopt}, {"b c", "d&e"}}), "a=1&flag&b%20c=d%26e");
    EXPECT_EQ(encodeQueryItems({}), "");
}

}  // namespace
