/*
 * Checks the property list reader and writer by round trips, by limits on size and nesting, and by
 * hand-made bytes that must be refused or clamped. Most tests build one value or one byte string,
 * pass it through serializePropertyList or parsePropertyList, and compare with PlistValue
 * equality, so the equality test supports the others. XML inputs come from the string builders
 * below, binary ones from plistfixtures or a local builder. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "tests/platform/foundation/defaults/BinaryPlistFixtures.h"

using namespace platform;

namespace {

// Holds every kind once, with shapes that are easy to lose: an empty dictionary key, an empty
// array, zero and 255 bytes, markup characters and multi-byte UTF-8. The date is a whole second,
// because XML could not carry a fraction. The limits test relies on the array inside "list", so
// keep that nesting.
PlistValue sample() {
    return PlistValue(PlistValue::Dictionary{
        {"bool", PlistValue(true)},
        {"int", PlistValue(-12)},
        {"real", PlistValue(0.1)},
        {"text", PlistValue("a < b & \"c\" \xE2\x9C\x93")},
        {"list", PlistValue(PlistValue::Array{PlistValue(1), PlistValue("two"), PlistValue(PlistValue::Array{})})},
        {"data", PlistValue(PlistValue::Data{0, 255, 10})},
        {"date", PlistValue(Date{1767603600.0})},
        {"dict", PlistValue(PlistValue::Dictionary{{"", PlistValue(false)}})},
    });
}

TEST(PropertyList, RoundTripsEveryKindInBothFormats) {
    for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        std::string bytes = serializePropertyList(sample(), format);
        // Compares both ways, so XML taken for binary fails as surely as binary that is not
        // recognised.
        EXPECT_EQ(isBinaryPropertyList(bytes), format == PropertyListFormat::binary);
        EXPECT_EQ(parsePropertyList(bytes), sample()) << bytes;
    }
}

TEST(PropertyList, ConstructorsKeepTheKindTheCallerMeant) {
    EXPECT_EQ(PlistValue(true).kind(), PlistValue::Kind::boolean);
    EXPECT_EQ(PlistValue(1).kind(), PlistValue::Kind::integer);
    // A std::uint8_t is a character type in C++, yet it has to land on integer here.
    EXPECT_EQ(PlistValue(std::uint8_t{1}).kind(), PlistValue::Kind::integer);
    EXPECT_EQ(PlistValue(1.0).kind(), PlistValue::Kind::real);
    EXPECT_EQ(PlistValue(1.0f).kind(), PlistValue::Kind::real);
    EXPECT_EQ(PlistValue("text").kind(), PlistValue::Kind::string);  // not the pointer as a boolean
    // 2^64 - 1 does not fit a signed 64-bit integer. The constructor clamps it to the maximum,
    // where a plain cast would give -1.
    EXPECT_EQ(*PlistValue(std::numeric_limits<std::uint64_t>::max()).ifInteger(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(PlistValue(std::vector<std::string>{"a"}).stringList(), std::vector<std::string>{"a"});
}

// Plain floating-point comparison says NaN differs from itself, so a list holding NaN could never
// equal its own round trip without this rule. Kinds are compared before numbers: 1, 1.0 and true
// are three different values.
TEST(PropertyList, EqualityComparesKindsAndTreatsNaNAsEqualToNaN) {
    EXPECT_NE(PlistValue(1), PlistValue(true));
    EXPECT_NE(PlistValue(1), PlistValue(1.0));
    EXPECT_EQ(PlistValue(std::nan("")), PlistValue(std::nan("")));
    EXPECT_NE(PlistValue(PlistValue::Array{PlistValue(1)}), PlistValue(PlistValue::Array{PlistValue(2)}));
}

TEST(PropertyList, RefusesInputOverTheLimitsAndNonPropertyLists) {
    std::string bytes = serializePropertyList(sample(), PropertyListFormat::xml);
    // The braces give the byte limit, then the nesting limit. One byte under the input's size
    // refuses it and the exact size passes, so the byte limit is inclusive.
    EXPECT_THROW(parsePropertyList(bytes, {bytes.size() - 1, 256}), PropertyListError);
    EXPECT_NO_THROW(parsePropertyList(bytes, {bytes.size(), 256}));
    EXPECT_THROW(parsePropertyList(bytes, {1 << 20, 1}), PropertyListError);  // "list" holds an array in an array
    // In order: no bytes, text of another format, a binary header with nothing after it, and XML
    // that ends inside an open dictionary.
    for (std::string bad : {std::string(), std::string("{}"), std::string("bplist00"), std::string("<plist><dict>")})
        EXPECT_THROW(parsePropertyList(bad), PropertyListError) << bad;
}

TEST(PropertyList, RefusesToWriteAValueNestedTooDeeply) {
    PlistValue v(1);
    // Ten wraps give ten nested arrays around the integer, which a limit of 5 refuses and a limit
    // of 10 accepts. The writer applies the limit too, so it cannot produce a file the reader
    // would reject under the same limits.
    for (int i = 0; i < 10; ++i) v = PlistValue(PlistValue::Array{v});
    EXPECT_THROW(serializePropertyList(v, PropertyListFormat::xml, {1 << 20, 5}), PropertyListError);
    EXPECT_NO_THROW(serializePropertyList(v, PropertyListFormat::xml, {1 << 20, 10}));
}

// ---- Hostile files: libplist recurses while it builds and frees its tree, so the nesting is
// measured on the bytes before it parses them.

std::string xmlPlist(const std::string& body) {
    // The body goes in unescaped, so callers can pass markup, character references and raw bytes
    // as they stand.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// Writes open depth times, then inner, then close depth times: depth 2 with array tags gives two
// arrays, one in the other. Since open may hold more than a tag, a case can slip a comment or a
// stray closing tag into each level.
std::string nestedXml(const std::string& open, const std::string& close, int depth, const std::string& inner = "") {
    std::string s;
    s.reserve((open.size() + close.size()) * depth + inner.size());
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return xmlPlist(s);
}

// Runs under the default limits. A refused case has to end in a PropertyListError with a text; a
// parser that recursed through 200000 levels could take down the whole test process instead.
TEST(PropertyList, NestingIsMeasuredBeforeTheParserSeesTheData) {
    using namespace plistfixtures;
    struct Case {
        const char* label;
        std::string bytes;
        bool readable;
    };
    // Object 0 is an array whose only reference is 0, itself, so a walk that just follows
    // references would never end.
    std::vector<std::uint64_t> cycle{0};
    std::vector<std::string> shared;  // each level holds the next one twice: 2^40 values unfolded
    // Object i refers twice to object i + 1. The file has only 41 objects and its nesting stays
    // far below 256, so the depth limit alone would let it through; the repeated visits have to be
    // bounded as well.
    for (int i = 0; i < 40; ++i) shared.push_back(array({std::uint64_t(i + 1), std::uint64_t(i + 1)}));
    // This is object 40, the target of the last pair. Without it the case would be refused for a
    // reference out of range and would prove nothing about sharing.
    shared.push_back(integer8(1));
    std::string manyEmpty;
    // 2000 sibling elements that close themselves. A scan that counted each as an opening tag
    // would pass 256 and refuse a list that is only two levels deep.
    for (int i = 0; i < 1000; ++i) manyEmpty += "<array/><dict/>";
    // In xmlStrayCloses a closing dict tag follows each array tag. If it lowered the count, 300
    // open arrays would look like hardly any. The last case refers to object 7 in a file that
    // holds one object.
    const Case cases[] = {
        // The root container is at depth 0, so 257 nested arrays reach the limit of 256.
        {"xmlAtTheLimit", nestedXml("<array>", "</array>", 257), true},
        {"xmlOverTheLimit", nestedXml("<array>", "</array>", 258), false},
        {"xmlDeepArrays", nestedXml("<array>", "</array>", 200000), false},
        {"xmlDeepDictionaries", nestedXml("<dict><key>k</key>", "</dict>", 200000), false},
        {"xmlWithSpacesInTags", nestedXml("<array >", "</array >", 200000), false},
        // Closing tags a comment hides from the parser do not close anything.
        {"xmlClosesInComments", nestedXml("<array><!-- </array> -->", "</array>", 300), false},
        {"xmlStrayCloses", nestedXml("<array></dict>", "</array>", 300), false},
        {"xmlEmptyElementsDoNotNest", nestedXml("<array>", "</array>", 1, manyEmpty), true},
        {"binaryAtTheLimit", nestedBinaryArrays(257), true},
        {"binaryOverTheLimit", nestedBinaryArrays(258), false},
        {"binaryDeep", nestedBinaryArrays(200000), false},
        {"binaryCycle", binaryPlist({array(cycle)}), false},
        {"binarySharedReferences", binaryPlist(shared), false},
        {"binaryReferenceOutOfRange", binaryPlist({array({7})}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.readable) {
            EXPECT_NO_THROW(parsePropertyList(c.bytes));
        } else {
            // Written out instead of EXPECT_THROW so the caught error's description can be checked
            // too.
            try {
                parsePropertyList(c.bytes);
                ADD_FAILURE() << "read";
            } catch (const PropertyListError& e) {
                EXPECT_FALSE(e.description().empty());
            }
        }
    }
}

TEST(PropertyList, IntegersOutsideSixtyFourBitsSaturate) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string text;
        std::int64_t value;
    };
    // Values sit on and just past both ends. 9223372036854775808 is one above the maximum, and
    // 18446744073709551615 would turn into -1 if its 64 bits were read as signed. The hexadecimal
    // case needs 65 bits, and the last one has a leading space.
    const Case xml[] = {
        {"99999999999999999999", max},     {"-99999999999999999999", min},  {"18446744073709551615", max},
        {"9223372036854775808", max},      {"9223372036854775807", max},    {"-9223372036854775808", min},
        {"-9223372036854775809", min},     {"0x1FFFFFFFFFFFFFFFF", max},    {"-12", -12},
        {"42", 42},                        {" 7", 7},
    };
    for (const auto& c : xml) {
        SCOPED_TRACE(c.text);
        // The "after" entry shows that reading goes on correctly behind the clamped number.
        const PlistValue v = parsePropertyList(xmlPlist("<dict><key>previewsPerRow</key><integer>" + c.text +
                                                        "</integer><key>after</key><integer>3</integer></dict>"));
        EXPECT_EQ(v, PlistValue(PlistValue::Dictionary{{"previewsPerRow", PlistValue(c.value)}, {"after", PlistValue(3)}}));
    }

    using namespace plistfixtures;
    struct Wide {
        std::uint64_t high, low;
        std::int64_t value;
    };
    // The halves form one two's complement number, high * 2^64 + low with high taken as signed.
    // All ones and UINT64_MAX - 4 give -2^64 + 2^64 - 5 = -5, which fits and must not be clamped.
    // High 0 with low 2^63 is positive, so it clamps to the maximum and must not read as the
    // minimum.
    const Wide wide[] = {
        {0, UINT64_MAX, max},            // 2^64 - 1
        {1, 0, max},                     // 2^64
        {0, std::uint64_t(max) + 1, max},
        {UINT64_MAX, 0, min},            // -2^64
        {UINT64_MAX, UINT64_MAX - 4, -5},
        {0, 42, 42},
    };
    for (const auto& w : wide) {
        SCOPED_TRACE(std::to_string(w.high) + ":" + std::to_string(w.low));
        const PlistValue v = parsePropertyList(binaryDictionary("previewsPerRow", integer16(w.high, w.low)));
        EXPECT_EQ(v, PlistValue(PlistValue::Dictionary{{"previewsPerRow", PlistValue(w.value)}}));
    }
    // Eight-byte integers are signed, so -5 comes back as it is and does not count as a huge
    // unsigned number.
    EXPECT_EQ(parsePropertyList(binaryDictionary("k", integer8(-5))), PlistValue(PlistValue::Dictionary{{"k", PlistValue(-5)}}));
}

// A dictionary { key: true } as a binary list, the key given as its object bytes.
std::string binaryPlistWithKey(const std::string& keyObject) {
    // Offsets are stored in one byte each, so the list must stay short. With a three-byte key
    // object the key is at 8 + 3 = 11, the value at 14 and the table at 15.
    std::string b = "bplist00";
    b += std::string("\xD1\x01\x02", 3);  // object 0 at 8: a dictionary of one entry
    const std::size_t keyAt = b.size();
    b += keyObject;                          // object 1: the key
    const std::size_t valueAt = b.size();
    b += '\x09';                            // object 2: true
    const std::size_t table = b.size();
    b += char(8);
    b += char(keyAt);
    b += char(valueAt);
    // The trailer's numbers are big-endian, so a small one sits in the last byte of its eight-byte
    // field. The field left at zero makes object 0 the top object.
    std::string trailer(32, '\0');
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = 3;  // objects
    trailer[31] = char(table);
    return b + trailer;
}

TEST(PropertyList, KeysHoldingANulAreRefusedNotPassedToTheParser) {
    // libplist aborts the process on such a key; a defaults file holding one must be refused
    // like any unreadable file.
    ASSERT_NO_THROW(parsePropertyList(binaryPlistWithKey(std::string("\x52" "ab", 3))));
    // The explicit lengths keep the bytes after an embedded zero, where a string built from a bare
    // pointer would stop. The UTF-16 key holds two units, 'a' and zero.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"ASCII key", binaryPlistWithKey(std::string("\x53" "a\0b", 4))},
        {"UTF-16 key", binaryPlistWithKey(std::string("\x62\0a\0\0", 5))},
        {"XML reference", xmlPlist("<dict><key>a&#0;b</key><true/></dict>")},
        {"XML hex reference", xmlPlist("<dict><key>a&#x00;b</key><true/></dict>")},
        {"XML raw byte", xmlPlist(std::string("<dict><key>a\0b</key><true/></dict>", 35))},
    };
    for (const auto& [label, bytes] : cases) EXPECT_THROW(parsePropertyList(bytes), PropertyListError) << label;
    // A reference to character 10 contains the digit 0 but is no NUL, so the check has to go by
    // the reference's value.
    EXPECT_NO_THROW(parsePropertyList(xmlPlist("<dict><key>a&#10;b</key><true/></dict>")));
}

TEST(PropertyList, RefusesToWriteDatesItWouldWriteAsOthers) {
    // Dates are written as 32-bit seconds from 2001: 1932-12-13 and earlier, 2069 and later, NaN
    // and infinities cannot be written, and must not come out as another date.
    const double from2001 = 978307200.0;
    // The first two lie one second outside the signed 32-bit range of -2147483648 to 2147483647; a
    // conversion that wrapped would turn them into dates at the opposite end.
    for (double unix : {from2001 - 2147483649.0, from2001 + 2147483648.0, std::nan(""), HUGE_VAL}) {
        for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary})
            EXPECT_THROW(serializePropertyList(PlistValue(Date{unix}), format), PropertyListError) << unix;
    }
}

TEST(PropertyList, DatesBefore2001KeepTheirFractionInBinaryLists) {
    // 1990-06-01 12:00:00.25, 1932-12-13 at the edge, and a few seconds before 2001.
    for (double unix : {644241600.25, 978307200.0 - 2147483648.0 + 0.25, 978307200.0 - 2.5, 978307200.0 + 3.75}) {
        const PlistValue back = parsePropertyList(serializePropertyList(PlistValue(Date{unix}), PropertyListFormat::binary));
        ASSERT_TRUE(back.ifDate());
        // The tolerance allows for rounding of the fraction and is far below the quarter second
        // that a dropped fraction would cost.
        EXPECT_NEAR(back.ifDate()->timeIntervalSince1970, unix, 1e-5);
    }
}

TEST(PropertyList, RefusesToWriteTextItWouldCutAtANul) {
    const std::string withNul("a\0b", 3);
    // libplist takes text as NUL-terminated C strings, so "a\0b" would be stored as "a". A
    // dictionary value, a key and an array element are each tried, since the check has to reach
    // all three places.
    for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        EXPECT_THROW(serializePropertyList(PlistValue(PlistValue::Dictionary{{"k", PlistValue(withNul)}}), format),
                     PropertyListError);
        EXPECT_THROW(serializePropertyList(PlistValue(PlistValue::Dictionary{{withNul, PlistValue(1)}}), format),
                     PropertyListError);
        EXPECT_THROW(serializePropertyList(PlistValue(PlistValue::Array{PlistValue(withNul)}), format), PropertyListError);
    }
}

}  // namespace
