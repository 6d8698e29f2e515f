/*
 * Decodes small JSON documents and checks both the values that come out and the exact wording of
 * the errors. The records nest through static decode functions that read keys with required and
 * optional, so one decodeJson call at the root walks the whole document. The failure tables go
 * through failure, which turns a thrown DecodingError into its description, so success and error
 * compare as plain strings. The last tests call parseJson and decode directly, for number ranges,
 * malformed text and nesting depth.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/CasePrinting.h"

using namespace platform;

namespace {

using vantelletest::PrintTo;

// Records shaped like the ones the catalogue and calendar clients decode.
struct SearchResult {
    // Absent and null both leave these empty, but a present value of the wrong type is still an
    // error: a trackName of 42 fails the whole document.
    std::optional<std::string> trackName, artistName, collectionName;
    std::optional<URL> artworkUrl100;
    // The braces fill the fields by position. Three of them share one type, so a swapped pair
    // would compile and put, say, the artist in trackName.
    static SearchResult decode(const JsonValue& v) {
        return {optional<std::string>(v, "trackName"), optional<std::string>(v, "artistName"),
                optional<std::string>(v, "collectionName"), optional<URL>(v, "artworkUrl100")};
    }
};

struct SearchResponse {
    std::vector<SearchResult> results;
    // Each array entry goes through SearchResult::decode, and its index becomes part of the error
    // path, as in results[3].trackName.
    static SearchResponse decode(const JsonValue& v) { return {required<std::vector<SearchResult>>(v, "results")}; }
};

struct GraphDate {
    std::string dateTime, timeZone;
    static GraphDate decode(const JsonValue& v) {
        return {required<std::string>(v, "dateTime"), required<std::string>(v, "timeZone")};
    }
};

// Flattens two nested objects: response comes from responseStatus.response and location from
// location.displayName.
struct GraphEvent {
    std::string id;
    std::optional<std::string> subject;
    GraphDate start, end;
    std::optional<bool> isAllDay;
    std::optional<std::string> response, location;
    static GraphEvent decode(const JsonValue& v) {
        // Braced initialisers run left to right, so when several keys are bad the first one listed
        // here is reported. The two empty braces hold the places of response and location, which
        // are filled below.
        GraphEvent e{required<std::string>(v, "id"), optional<std::string>(v, "subject"),
                     required<GraphDate>(v, "start"), required<GraphDate>(v, "end"), optional<bool>(v, "isAllDay"), {}, {}};
        // Both outer objects may be missing. Reading through the child value keeps its key in the
        // error path, which gives value[0].responseStatus.response for a bad inner value.
        if (auto status = v.member("responseStatus")) e.response = optional<std::string>(*status, "response");
        if (auto place = v.member("location")) e.location = optional<std::string>(*place, "displayName");
        return e;
    }
};

struct GraphPage {
    std::vector<GraphEvent> value;
    std::optional<std::string> next;
    static GraphPage decode(const JsonValue& v) {
        // The dot in @odata.nextLink belongs to the key's name; it is looked up as one key and
        // does not step into a nested object.
        return {required<std::vector<GraphEvent>>(v, "value"), optional<std::string>(v, "@odata.nextLink")};
    }
};

TEST(JsonDecoding, NullIsAbsentAndUnknownKeysAreIgnored) {
    auto response = decodeJson<SearchResponse>(R"({
        "resultCount": 2,
        "results": [
            {"trackName": "Song", "artistName": null, "artworkUrl100": "https://is1.example.com/a/100x100bb.jpg",
             "wrapperType": "track"},
            {}
        ]})");
    // ASSERT stops the test here on a wrong size, because the lines below index into the vector.
    ASSERT_EQ(response.results.size(), 2u);
    EXPECT_EQ(response.results[0].trackName, "Song");
    EXPECT_FALSE(response.results[0].artistName);
    EXPECT_FALSE(response.results[0].collectionName);
    ASSERT_TRUE(response.results[0].artworkUrl100);
    EXPECT_EQ(response.results[0].artworkUrl100->host(), "is1.example.com");
    // An empty object is a valid entry, since no field of SearchResult is required.
    EXPECT_FALSE(response.results[1].trackName);
}

TEST(JsonDecoding, NestedRecordsAndDottedKeys) {
    auto page = decodeJson<GraphPage>(R"({
        "@odata.nextLink": "https://graph.example.com/v1.0/me/events?$skip=100",
        "value": [{
            "id": "E1", "subject": "Stand-up", "isAllDay": false,
            "start": {"dateTime": "2025-01-31T10:00:00.0000000", "timeZone": "UTC"},
            "end": {"dateTime": "2025-01-31T10:15:00.0000000", "timeZone": "UTC"},
            "responseStatus": {"response": "accepted"}, "location": null
        }]})");
    ASSERT_EQ(page.value.size(), 1u);
    EXPECT_EQ(page.value[0].start.dateTime, "2025-01-31T10:00:00.0000000");
    EXPECT_EQ(page.value[0].response, "accepted");
    EXPECT_FALSE(page.value[0].location);
    EXPECT_EQ(page.next, "https://graph.example.com/v1.0/me/events?$skip=100");
}

// One row of a failure table. A document that should succeed has "decoded" as its message.
struct FailureCase {
    std::string name;
    std::string json;
    std::string message;  // the DecodingError's description
};

template <class T>
std::string failure(const std::string& json) {
    // Only DecodingError is caught. An exception of another type leaves this function and fails
    // the test, so it cannot pass for an expected message.
    try {
        decodeJson<T>(json);
    } catch (const DecodingError& e) {
        return e.description();
    }
    return "decoded";
}

class CatalogueFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CatalogueFailures, NameTheKeyPath) { EXPECT_EQ(failure<SearchResponse>(GetParam().json), GetParam().message); }

// For a required key, absent and null differ: absent gives "missing required key", null gives the
// type error. Indexes count from zero, so the fourth entry is results[3]. When the root itself has
// the wrong type there is no path, and the message starts without a key or colon.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueFailures,
    ::testing::Values(
        FailureCase{"WrongType", R"({"results": [{}, {}, {}, {"trackName": 42}]})", "results[3].trackName: expected a string"},
        FailureCase{"MissingResults", R"({"resultCount": 0})", "results: missing required key"},
        FailureCase{"NullResults", R"({"results": null})", "results: expected an array"},
        FailureCase{"ResultsNotArray", R"({"results": {"trackName": "x"}})", "results: expected an array"},
        FailureCase{"EntryNotObject", R"({"results": ["Song"]})", "results[0]: expected an object"},
        FailureCase{"EmptyUrl", R"({"results": [{"artworkUrl100": ""}]})", "results[0].artworkUrl100: expected a URL"},
        FailureCase{"UrlNotText", R"({"results": [{"artworkUrl100": 100}]})",
                    "results[0].artworkUrl100: expected a URL string"},
        FailureCase{"DocumentNotObject", R"([])", "expected an object"},
        FailureCase{"EmptyResultsIsFine", R"({"results": []})", "decoded"}),
    [](const auto& info) { return info.param.name; });

class GraphFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GraphFailures, NameTheKeyPath) { EXPECT_EQ(failure<GraphPage>(GetParam().json), GetParam().message); }

// Fragments of an event object without a comma of their own; the cases add the separators. A case
// that joins them starts from a std::string, because two plain character pointers cannot be added.
const char* kGoodStart = R"("start": {"dateTime": "d", "timeZone": "UTC"})";
const char* kGoodEnd = R"("end": {"dateTime": "d", "timeZone": "UTC"})";

// In NoDateTime the first event is complete, so the path must name index 1 and the inner key:
// value[1].start.dateTime. BoolAsNumber shows that 1 is not taken for true.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphFailures,
    ::testing::Values(
        FailureCase{"NoValue", R"({"@odata.nextLink": "x"})", "value: missing required key"},
        FailureCase{"NoStart", std::string(R"({"value": [{"id": "a", )") + kGoodEnd + "}]}", "value[0].start: missing required key"},
        FailureCase{"NoDateTime",
                    std::string(R"({"value": [{"id": "a", )") + kGoodStart + ", " + kGoodEnd + R"(}, {"id": "b", "start": {"timeZone": "UTC"}, )" +
                        kGoodEnd + "}]}",
                    "value[1].start.dateTime: missing required key"},
        FailureCase{"NullId", std::string(R"({"value": [{"id": null, )") + kGoodStart + ", " + kGoodEnd + "}]}",
                    "value[0].id: expected a string"},
        FailureCase{"BoolAsNumber", std::string(R"({"value": [{"id": "a", "isAllDay": 1, )") + kGoodStart + ", " + kGoodEnd + "}]}",
                    "value[0].isAllDay: expected a boolean"},
        FailureCase{"NestedWrongType",
                    std::string(R"({"value": [{"id": "a", "responseStatus": {"response": false}, )") + kGoodStart + ", " +
                        kGoodEnd + "}]}",
                    "value[0].responseStatus.response: expected a string"},
        FailureCase{"NextLinkWrongType", R"({"value": [], "@odata.nextLink": 5})", "@odata.nextLink: expected a string"}),
    [](const auto& info) { return info.param.name; });

TEST(JsonNumbers, ReadStrictly) {
    auto number = [](const char* json) { return decode<double>(JsonValue(parseJson(json))); };
    auto integer = [](const char* json) { return decode<std::int64_t>(JsonValue(parseJson(json))); };
    EXPECT_EQ(number("3"), 3.0);
    EXPECT_EQ(number("-2.5e1"), -25.0);
    // A whole value written with a fraction part is accepted as an integer; 3.5 below is refused,
    // not rounded.
    EXPECT_EQ(integer("3.0"), 3);
    EXPECT_EQ(integer("-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(integer("3.5"), DecodingError);
    // One more than the largest 64-bit signed value, 9223372036854775807, so it must fail and not
    // wrap or saturate.
    EXPECT_THROW(integer("9223372036854775808"), DecodingError);
    // This is 2 to the power 32. It fits the 64-bit range, so the check has to be made against int
    // itself; plain truncation to 32 bits would give 0.
    EXPECT_THROW(decode<int>(JsonValue(parseJson("4294967296"))), DecodingError);
    EXPECT_THROW(number("\"3\""), DecodingError);
    EXPECT_THROW(decode<bool>(JsonValue(parseJson("0"))), DecodingError);
    // A null element keeps its place as an empty optional, so the vector still has three entries.
    auto withNulls = decode<std::vector<std::optional<int>>>(JsonValue(parseJson("[1, null, 2]")));
    EXPECT_EQ(withNulls, (std::vector<std::optional<int>>{1, std::nullopt, 2}));
}

class BadText : public ::testing::TestWithParam<std::string> {};

TEST_P(BadText, IsADecodingErrorOfTheDocument) {
    try {
        parseJson(GetParam());
        FAIL() << "parsed: " << GetParam();
    } catch (const DecodingError& e) {
        // The text fails before any key is read, so the path stays empty.
        EXPECT_EQ(e.path(), "");
        EXPECT_FALSE(e.description().empty());
    }
}

// Among the cases, C3 opens a two-byte UTF-8 sequence that 28 cannot continue, 1e400 is beyond the
// range of double, and 100000 open brackets must end in an error without exhausting the stack. The
// last one has a stray control byte after a complete document.
INSTANTIATE_TEST_SUITE_P(Cases, BadText,
                         ::testing::Values("", "{", "{\"a\":1,}", "[1] trailing", "{'a': 1}", "{\"a\": \"\xC3\x28\"}",
                                           "nul", "1e400", std::string(100000, '['),
                                           "{\"a\": \"[[[[\"}\x01"));

TEST(JsonDepth, DeepButBoundedDocumentsParse) {
    // Depth 500 must parse while the 100000 brackets of BadText must not, so a depth limit has to
    // lie between the two.
    std::string deep = std::string(500, '[') + std::string(500, ']');
    EXPECT_NO_THROW(parseJson(deep));
    // Brackets inside strings do not count.
    std::string quoted = "[\"" + std::string(2000, '[') + "\\\"" + "\"]";
    // The escaped quote after the 2000 brackets does not end the string, so a scan for depth has
    // to follow escapes as well as quotes.
    EXPECT_NO_THROW(parseJson(quoted));
}

}  // namespace
