/*
 * Converts rectangles to four-key dictionaries and back, using the same keys both ways.
 */
#include "platform/system/WindowServer.h"

#include "platform/graphics/Geometry.h"

namespace platform {

std::optional<Rect> rectFromDictionary(const Value& value) {
    if (!value.dictionary()) return std::nullopt;
    auto read = [&](const char* key) -> std::optional<double> {
        const Value* v = value.find(key);
        return v ? v->number() : std::nullopt;
    };
    // A missing key and a non-number both read as absent, so X, Y and Width without Height give no
    // rectangle, not one of zero height.
    auto x = read(kCGRectX), y = read(kCGRectY), w = read(kCGRectWidth), h = read(kCGRectHeight);
    if (!x || !y || !w || !h) return std::nullopt;
    return Rect{*x, *y, *w, *h};
}

Dictionary dictionaryFromRect(const Rect& rect) {
    return {{kCGRectX, rect.origin.x}, {kCGRectY, rect.origin.y}, {kCGRectWidth, rect.size.width},
            {kCGRectHeight, rect.size.height}};
}

}  // namespace platform
