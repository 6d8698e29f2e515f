#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/foundation/PropertyList.h"

using namespace platform;

namespace {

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
        EXPECT_EQ(isBinaryPropertyList(bytes), format == PropertyListFormat::binary);
        EXPECT_EQ(parsePropertyList(bytes), sample()) << bytes;
    }
}

TEST(PropertyList, ConstructorsKeepTheKindTheCallerMeant) {
    EXPECT_EQ(PlistValue(true).kind(), PlistValue::Kind::boolean);
    EXPECT_EQ(PlistValue(1).kind(), PlistValue::Kind::integer);
    EXPECT_EQ(PlistValue(std::uint8_t{1}).kind(), PlistValue::Kind::integer);
    EXPECT_EQ(PlistValue(1.0).kind(), PlistValue::Kind::real);
    EXPECT_EQ(PlistValue(1.0f).kind(), PlistValue::Kind::real);
    EXPECT_EQ(PlistValue("text").kind(), PlistValue::Kind::string);  // not the pointer as a boolean
    EXPECT_EQ(*PlistValue(std::numeric_limits<std::uint64_t>::max()).ifInteger(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(PlistValue(std::vector<std::string>{"a"}).stringList(), std::vector<std::string>{"a"});
}

TEST(PropertyList, EqualityComparesKindsAndTreatsNaNAsEqualToNaN) {
    EXPECT_NE(PlistValue(1), PlistValue(true));
    EXPECT_NE(PlistValue(1), PlistValue(1.0));
    EXPECT_EQ(PlistValue(std::nan("")), PlistValue(std::nan("")));
    EXPECT_NE(PlistValue(PlistValue::Array{PlistValue(1)}), PlistValue(PlistValue::Array{PlistValue(2)}));
}

TEST(PropertyList, RefusesInputOverTheLimitsAndNonPropertyLists) {
    std::string bytes = serializePropertyList(sample(), PropertyListFormat::xml);
    EXPECT_THROW(parsePropertyList(bytes, {bytes.size() - 1, 256}), PropertyListError);
    EXPECT_NO_THROW(parsePropertyList(bytes, {bytes.size(), 256}));
    EXPECT_THROW(parsePropertyList(bytes, {1 << 20, 1}), PropertyListError);  // "list" holds an array in an array
    for (std::string bad : {std::string(), std::string("{}"), std::string("bplist00"), std::string("<plist><dict>")})
        EXPECT_THROW(parsePropertyList(bad), PropertyListError) << bad;
}

TEST(PropertyList, RefusesToWriteAValueNestedTooDeeply) {
    PlistValue v(1);
    for (int i = 0; i < 10; ++i) v = PlistValue(PlistValue::Array{v});
    EXPECT_THROW(serializePropertyList(v, PropertyListFormat::xml, {1 << 20, 5}), PropertyListError);
    EXPECT_NO_THROW(serializePropertyList(v, PropertyListFormat::xml, {1 << 20, 10}));
}

}  // namespace
