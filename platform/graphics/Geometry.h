#pragma once
// Points, sizes and rectangles in doubles, with the rectangle rules of CoreGraphics:
// a null rectangle (what a disjoint intersection gives) is distinct from an empty one,
// an infinite rectangle contains everything, and queries read the standardized rectangle.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace platform {

struct Point {
    double x = 0;
    double y = 0;

    static constexpr Point zero() { return {}; }
    friend constexpr bool operator==(const Point&, const Point&) = default;
    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
};

struct Size {
    double width = 0;
    double height = 0;

    static constexpr Size zero() { return {}; }
    friend constexpr bool operator==(const Size&, const Size&) = default;
    friend constexpr Size operator*(Size s, double k) { return {s.width * k, s.height * k}; }
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    // The null rectangle: origin at +infinity, size zero.
    static constexpr Rect null() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, 0, 0};
    }
    static constexpr Rect zero() { return {}; }
    static constexpr Rect infinite() {
        constexpr double big = std::numeric_limits<double>::max();
        return {-big / 2, -big / 2, big, big};
    }

    constexpr bool isNull() const {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return origin.x == inf || origin.y == inf;
    }
    constexpr bool isInfinite() const {
        const Rect inf = infinite();
        return origin.x == inf.origin.x && origin.y == inf.origin.y && size.width == inf.size.width &&
               size.height == inf.size.height;
    }
    // Null, or a zero width or height.
    constexpr bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    // Positive width and height; the null rectangle stays null.
    constexpr Rect standardized() const {
        if (isNull()) return null();
        Rect r = *this;
        if (r.size.width < 0) {
            r.origin.x += r.size.width;
            r.size.width = -r.size.width;
        }
        if (r.size.height < 0) {
            r.origin.y += r.size.height;
            r.size.height = -r.size.height;
        }
        return r;
    }

    constexpr double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    constexpr double maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
    constexpr double midX() const { return origin.x + size.width / 2; }
    constexpr double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    constexpr double maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
    constexpr double midY() const { return origin.y + size.height / 2; }
    constexpr double width() const { return size.width < 0 ? -size.width : size.width; }
    constexpr double height() const { return size.height < 0 ? -size.height : size.height; }
    // Zero for null; used by largest-overlap rules.
    constexpr double area() const { return isNull() ? 0 : width() * height(); }

    // Exact comparison of the standardized rectangles; all null rectangles are equal.
    friend constexpr bool operator==(const Rect& a, const Rect& b) {
        if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
        const Rect sa = a.standardized(), sb = b.standardized();
        return sa.origin == sb.origin && sa.size == sb.size;
    }

    // The smallest rectangle containing both; null is the identity.
    constexpr Rect united(const Rect& other) const {
        if (isNull()) return other.standardized();
        if (other.isNull()) return standardized();
        if (isInfinite() || other.isInfinite()) return infinite();
        const double x1 = std::min(minX(), other.minX()), y1 = std::min(minY(), other.minY());
        const double x2 = std::max(maxX(), other.maxX()), y2 = std::max(maxY(), other.maxY());
        return {x1, y1, x2 - x1, y2 - y1};
    }

    // The common part; null when they are disjoint. Rectangles that only touch share a
    // zero-width (or zero-height) rectangle, which is not null.
    constexpr Rect intersection(const Rect& other) const {
        if (isNull() || other.isNull()) return null();
        if (isInfinite()) return other.standardized();
        if (other.isInfinite()) return standardized();
        const double x1 = std::max(minX(), other.minX()), y1 = std::max(minY(), other.minY());
        const double x2 = std::min(maxX(), other.maxX()), y2 = std::min(maxY(), other.maxY());
        if (x1 > x2 || y1 > y2) return null();
        return {x1, y1, x2 - x1, y2 - y1};
    }
    constexpr bool intersects(const Rect& other) const { return !intersection(other).isNull(); }

    // Half-open: the min edges are inside, the max edges outside.
    constexpr bool contains(Point p) const {
        if (isNull()) return false;
        if (isInfinite()) return true;
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // Whole containment, edges included. Null contains nothing and is contained in nothing.
    constexpr bool contains(const Rect& other) const {
        if (isNull() || other.isNull()) return false;
        if (isInfinite()) return true;
        return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
               other.maxY() <= maxY();
    }

    // Positive values shrink, negative values grow; null when it shrinks past nothing.
    constexpr Rect insetBy(double dx, double dy) const {
        if (isNull() || isInfinite()) return *this;
        Rect r = standardized();
        r.origin.x += dx;
        r.origin.y += dy;
        r.size.width -= 2 * dx;
        r.size.height -= 2 * dy;
        if (r.size.width < 0 || r.size.height < 0) return null();
        return r;
    }

    constexpr Rect offsetBy(double dx, double dy) const {
        if (isNull() || isInfinite()) return *this;
        Rect r = standardized();
        r.origin.x += dx;
        r.origin.y += dy;
        return r;
    }

    // The smallest rectangle with integral edges that contains this one.
    Rect integral() const {
        if (isNull() || isInfinite()) return *this;
        const double x1 = std::floor(minX()), y1 = std::floor(minY());
        const double x2 = std::ceil(maxX()), y2 = std::ceil(maxY());
        return {x1, y1, x2 - x1, y2 - y1};
    }
};

inline std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "(" << p.x << ", " << p.y << ")"; }
inline std::ostream& operator<<(std::ostream& os, const Size& s) { return os << "(" << s.width << " x " << s.height << ")"; }
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    if (r.isNull()) return os << "Rect.null";
    if (r.isInfinite()) return os << "Rect.infinite";
    return os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

}  // namespace platform
