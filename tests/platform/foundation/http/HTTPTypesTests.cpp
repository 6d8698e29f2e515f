#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/HTTPTypes.h"

using namespace platform;

namespace {

// The query encoding requests rely on (space %20; & = + # escaped inside names and values).
TEST(QueryEncodingTest, EncodesComponentsByTable) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"Song Artist A", "Song%20Artist%20A"},
        // The separators are escaped inside a value, so it can neither split nor end the query.
        {"a&b", "a%26b"},
        {"a=b", "a%3Db"},
        {"a+b", "a%2Bb"},
        {"a#b", "a%23b"},
        {"100%", "100%25"},
        // Unreserved and the remaining query characters stay as they are.
        {"AZaz09-._~", "AZaz09-._~"},
        {"!$'()*,;:@/?", "!$'()*,;:@/?"},
        {"\"<>[]\\^`{|}", "%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
        {"\t\n\r", "%09%0A%0D"},
        // UTF-8, byte by byte, uppercase hex.
        {"Café", "Caf%C3%A9"},
        {"A、B", "A%E3%80%81B"},
        {"\xF0\x9F\x8E\xB5", "%F0%9F%8E%B5"},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncodeQueryComponent(c.text), c.encoded) << c.text;
}

TEST(QueryEncodingTest, JoinsItemsInOrder) {
    EXPECT_EQ(encodeQueryItems({{"term", "Song Artist A"},
                                 {"media", "music"},
                                 {"entity", "song"},
                                 {"limit", "25"},
                                 {"country", "GB"}}),
              "term=Song%20Artist%20A&media=music&entity=song&limit=25&country=GB");
    // Names are encoded too; a missing value writes the name alone, an empty one keeps the '='.
    EXPECT_EQ(encodeQueryItems({{"a=b", "c&d"}, {"flag", std::nullopt}, {"empty", ""}}), "a%3Db=c%26d&flag&empty=");
    EXPECT_EQ(encodeQueryItems({}), "");
}

TEST(HTTPHeadersTest, NamesAreCaseInsensitive) {
    HTTPHeaders h{{"Retry-After", "120"}, {"X-Dup", "a"}};
    h.add("x-dup", "b");
    EXPECT_EQ(h.value("retry-after"), "120");
    EXPECT_EQ(h.value("RETRY-AFTER"), "120");
    EXPECT_EQ(h.value("X-DUP"), "a, b");  // several fields of one name are joined
    EXPECT_EQ(h.values("x-Dup"), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(h.value("Retry"));
    EXPECT_FALSE(h.value("Retry-After2"));

    h.set("X-DUP", "c");  // replaces every field of the name, where the first stood
    EXPECT_EQ(h.value("x-dup"), "c");
    EXPECT_EQ(h.size(), 2u);
    EXPECT_EQ(h.fields()[1].first, "X-Dup");

    h.remove("RETRY-after");
    EXPECT_FALSE(h.contains("Retry-After"));
    EXPECT_TRUE(h.contains("x-dup"));
}

TEST(URLErrorTest, EveryCodeHasItsOwnDescription) {
    using Code = URLError::Code;
    const Code codes[] = {Code::badURL,   Code::unsupportedURL,   Code::badRequest,      Code::timedOut,  Code::cancelled,
                          Code::tooLarge, Code::tooManyRedirects, Code::nonHTTPResponse, Code::transport};
    std::set<std::string> seen;
    for (Code c : codes) {
        URLError e(c);
        EXPECT_FALSE(e.description().empty());
        EXPECT_EQ(std::string(e.what()), e.description());
        EXPECT_TRUE(seen.insert(e.description()).second) << URLError::name(c);
    }
    URLError transport(Code::transport, "Could not resolve host: example.invalid");
    EXPECT_NE(transport.description().find("Could not resolve host"), std::string::npos);
    EXPECT_EQ(transport.detail(), "Could not resolve host: example.invalid");

    // A cancelled request is a transport outcome, never the platform's cancellation error.
    URLError cancelled(Code::cancelled);
    const Error& base = cancelled;
    EXPECT_EQ(dynamic_cast<const CancellationError*>(&base), nullptr);
}

TEST(HTTPResultTest, TakeGivesTheResponseOrThrowsTheError) {
    HTTPResponse r;
    r.statusCode = 204;
    EXPECT_EQ(HTTPResult(r).take().statusCode, 204);
    try {
        HTTPResult(URLError(URLError::Code::timedOut)).take();
        FAIL() << "no error thrown";
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::Code::timedOut);
    }
}

TEST(HTTPResponseHeadReader, ReadsFieldsFoldedLinesAndTheLastHeadWithinItsCap) {
    HTTPResponseHeadReader head(96);
    for (const char* line : {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
                             "Content-Type:  text/plain \r\n", "X-Folded: a\r\n", "\t b\r\n", ": junk\r\n", "\r\n"})
        ASSERT_TRUE(head.addLine(line)) << line;
    using Fields = std::vector<HTTPHeaders::Field>;
    EXPECT_EQ(head.fields(), (Fields{{"Content-Type", "text/plain"}, {"X-Folded", "a b"}}));
    EXPECT_FALSE(head.tooLarge());

    // The cap counts the bytes since the status line.
    EXPECT_FALSE(head.addLine("X-Long: " + std::string(40, 'x') + "\r\n"));
    EXPECT_TRUE(head.tooLarge());
    head.reset();
    EXPECT_TRUE(head.fields().empty());
    EXPECT_FALSE(head.addLine("HTTP/1.1 200 " + std::string(96, 'x')));
}

}  // namespace
