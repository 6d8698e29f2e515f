#include <gtest/gtest.h>

#include "platform/graphics/Geometry.h"

namespace platform {
namespace {

const Rect null = Rect::null();
const Rect inf = Rect::infinite();

struct RectCase {
    const char* what;
    Rect actual;
    Rect expected;
};

TEST(Geometry, RectOperationsFollowCoreGraphicsRules) {
    const Rect a{0, 0, 10, 10};
    const RectCase cases[] = {
        // union
        {"null ∪ null", null.united(null), null},
        {"null ∪ r is r", null.united({1, 2, 3, 4}), {1, 2, 3, 4}},
        {"r ∪ null is r", Rect{1, 2, 3, 4}.united(null), {1, 2, 3, 4}},
        {"disjoint union spans both", a.united({20, 20, 5, 5}), {0, 0, 25, 25}},
        {"a zero-size rect still counts in a union", a.united({15, 15, 0, 0}), {0, 0, 15, 15}},
        {"negative sizes are standardized", Rect{10, 10, -10, -10}.united({0, 0, 1, 1}), {0, 0, 10, 10}},
        {"infinite absorbs", a.united(inf), inf},
        // intersection
        {"disjoint gives null", a.intersection({20, 0, 5, 5}), null},
        {"edge-touching gives a zero-width rect", a.intersection({10, 0, 10, 10}), {10, 0, 0, 10}},
        {"corner-touching gives a point rect", a.intersection({10, 10, 5, 5}), {10, 10, 0, 0}},
        {"overlap", a.intersection({5, 5, 10, 10}), {5, 5, 5, 5}},
        {"zero-size inside", a.intersection({5, 5, 0, 0}), {5, 5, 0, 0}},
        {"null ∩ r", null.intersection(a), null},
        {"r ∩ null", a.intersection(null), null},
        {"infinite ∩ r is r", inf.intersection({1, 2, -3, 4}), {-2, 2, 3, 4}},
        // inset
        {"positive inset shrinks", a.insetBy(2, 3), {2, 3, 6, 4}},
        {"negative inset grows", a.insetBy(-6, -8), {-6, -8, 22, 26}},
        {"inset to nothing keeps a zero-size rect", a.insetBy(5, 5), {5, 5, 0, 0}},
        {"inset past nothing gives null", a.insetBy(6, 0), null},
        {"inset of null", null.insetBy(-1, -1), null},
        // integral
        {"fractional origin and size", Rect(0.5, 0.5, 1, 1).integral(), {0, 0, 2, 2}},
        {"negative coordinates round outwards", Rect(1.2, -0.7, 2.5, 0.3).integral(), {1, -1, 3, 1}},
        {"integral rect unchanged", Rect(1, 1, 2, 2).integral(), {1, 1, 2, 2}},
        {"negative size standardized first", Rect(-1.5, -1.5, -1, -1).integral(), {-3, -3, 2, 2}},
        {"integral of null", null.integral(), null},
        // standardized and offset
        {"standardized", Rect(10, 10, -5, -4).standardized(), {5, 6, 5, 4}},
        {"offset", a.offsetBy(-3, 4), {-3, 4, 10, 10}},
        {"offset of null", null.offsetBy(1, 1), null},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected) << c.actual;
    }
}

struct BoolCase {
    const char* what;
    bool actual;
    bool expected;
};

TEST(Geometry, PredicatesAndContainment) {
    const Rect a{0, 0, 10, 10};
    const BoolCase cases[] = {
        {"null is null", null.isNull(), true},
        {"zero is not null", Rect::zero().isNull(), false},
        {"zero is empty", Rect::zero().isEmpty(), true},
        {"null is empty", null.isEmpty(), true},
        {"zero width is empty", Rect(0, 0, 0, 5).isEmpty(), true},
        {"negative size is not empty", Rect(0, 0, -1, -1).isEmpty(), false},
        {"infinite is infinite", inf.isInfinite(), true},
        {"infinite is not empty", inf.isEmpty(), false},
        {"infinite is not null", inf.isNull(), false},
        {"edge-touching rects intersect", a.intersects({10, 0, 5, 5}), true},
        {"disjoint rects do not", a.intersects({10.5, 0, 5, 5}), false},
        {"nothing intersects null", a.intersects(null), false},
        {"min corner is inside", a.contains(Point{0, 0}), true},
        {"max x edge is outside", a.contains(Point{10, 5}), false},
        {"max y edge is outside", a.contains(Point{5, 10}), false},
        {"just inside the max corner", a.contains(Point{9.999, 9.999}), true},
        {"left of the min edge", a.contains(Point{-0.001, 5}), false},
        {"a zero-size rect contains no point", Rect(5, 5, 0, 0).contains(Point{5, 5}), false},
        {"negative-size rect contains its standardized interior", Rect(10, 10, -10, -10).contains(Point{0, 0}), true},
        {"null contains no point", null.contains(Point{0, 0}), false},
        {"infinite contains every point", inf.contains(Point{1e300, -1e300}), true},
        {"contains itself", a.contains(a), true},
        {"contains an inner rect touching the max edges", a.contains(Rect{5, 5, 5, 5}), true},
        {"does not contain a rect past an edge", a.contains(Rect{5, 5, 5.5, 5}), false},
        {"contains a zero-size rect on its max corner", a.contains(Rect{10, 10, 0, 0}), true},
        {"contains no null", a.contains(null), false},
        {"null contains nothing", null.contains(null), false},
        {"== compares standardized rects", Rect(0, 0, 10, 10) == Rect(10, 10, -10, -10), true},
        {"== is exact", Rect(0, 0, 10, 10) == Rect(0, 0, 10, 10.000001), false},
        {"all nulls are equal", Rect(INFINITY, 3, 0, 0) == null, true},
        {"zero is not null", Rect::zero() == null, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(Geometry, QueriesReadTheStandardizedRect) {
    const Rect flipped{10, 20, -10, -20};
    EXPECT_EQ(flipped.minX(), 0);
    EXPECT_EQ(flipped.maxX(), 10);
    EXPECT_EQ(flipped.midX(), 5);
    EXPECT_EQ(flipped.minY(), 0);
    EXPECT_EQ(flipped.midY(), 10);
    EXPECT_EQ(flipped.maxY(), 20);
    EXPECT_EQ(flipped.width(), 10);
    EXPECT_EQ(flipped.height(), 20);
    EXPECT_EQ(flipped.area(), 200);
    EXPECT_EQ(null.area(), 0);
    EXPECT_EQ(null.width(), 0);
    EXPECT_EQ(Rect(3, 4, 0, 7).area(), 0);
    // The infinite rect spans the whole double range without overflowing.
    EXPECT_EQ(inf.minX(), -inf.maxX());
    EXPECT_TRUE(std::isfinite(inf.maxX()));
}

}  // namespace
}  // namespace platform
