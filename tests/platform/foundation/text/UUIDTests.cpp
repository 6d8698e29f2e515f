#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/foundation/UUID.h"
#include "tests/support/CasePrinting.h"

using namespace platform;

namespace {

using vantelletest::PrintTo;

struct ParseCase {
    const char* text;
    bool valid;
};

class UUIDParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UUIDParse, AcceptsOnlyTheStandardForm) {
    EXPECT_EQ(UUID::parse(GetParam().text).has_value(), GetParam().valid) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, UUIDParse,
                         ::testing::Values(ParseCase{"123e4567-e89b-12d3-a456-426614174000", true},
                                           ParseCase{"123E4567-E89B-12D3-A456-426614174000", true},
                                           ParseCase{"123e4567-E89B-12d3-A456-426614174000", true},
                                           ParseCase{"00000000-0000-0000-0000-000000000000", true},
                                           ParseCase{"123e4567e89b12d3a456426614174000", false},
                                           ParseCase{"{123e4567-e89b-12d3-a456-426614174000}", false},
                                           ParseCase{" 123e4567-e89b-12d3-a456-426614174000", false},
                                           ParseCase{"123e4567-e89b-12d3-a456-4266141740000", false},
                                           ParseCase{"123e4567-e89b-12d3-a456-42661417400", false},
                                           ParseCase{"123e4567-e89b-12d3-a456-42661417400g", false},
                                           ParseCase{"123e456-7e89b-12d3-a456-426614174000", false},
                                           ParseCase{"123e4567-e89b-12d3-a456_426614174000", false},
                                           ParseCase{"", false}));

TEST(UUID, EitherCaseGivesTheSameValue) {
    auto lower = UUID::parse("123e4567-e89b-12d3-a456-426614174000");
    auto upper = UUID::parse("123E4567-E89B-12D3-A456-426614174000");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->uuidString(), "123E4567-E89B-12D3-A456-426614174000");
    EXPECT_EQ(lower->bytes()[0], 0x12);
    EXPECT_EQ(lower->bytes()[15], 0x00);
}

TEST(UUID, RandomIsVersionFourAndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        UUID id = UUID::random();
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80);
        auto back = UUID::parse(id.uuidString());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, id);
        seen.insert(id.uuidString());
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
