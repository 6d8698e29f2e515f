/*
 * Measures, wraps and shortens text, with a fixed-advance measurer that works by counting code
 * points and a cache that stands in front of another measurer. size and lineCount are built on the
 * virtual calls, so on a caching measurer they profit from its stored answers too. The cache asks
 * its base only on a miss, then stores and returns the result. Nothing but eviction removes an
 * answer, so the base has to keep giving the same answer to the same question.
 */
#include "platform/graphics/TextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <ostream>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform {

Font Font::textStyle(TextStyle style) {
    // The platform's text-style table for the default content size.
    switch (style) {
    case TextStyle::largeTitle: return system(26);
    case TextStyle::title: return system(22);
    case TextStyle::title2: return system(17);
    case TextStyle::title3: return system(15);
    case TextStyle::headline: return system(13, FontWeight::bold);
    case TextStyle::body: return system(13);
    case TextStyle::callout: return system(12);
    case TextStyle::subheadline: return system(11);
    case TextStyle::footnote: return system(10);
    case TextStyle::caption: return system(10);
    case TextStyle::caption2: return system(10, FontWeight::medium);
    }
    // A value that no case handles gets the body font.
    return system(13);
}

static const char* weightName(FontWeight w) {
    switch (w) {
    case FontWeight::ultraLight: return "ultraLight";
    case FontWeight::thin: return "thin";
    case FontWeight::light: return "light";
    case FontWeight::regular: return "regular";
    case FontWeight::medium: return "medium";
    case FontWeight::semibold: return "semibold";
    case FontWeight::bold: return "bold";
    case FontWeight::heavy: return "heavy";
    case FontWeight::black: return "black";
    }
    return "?";
}

// Writes a short form such as "Font(13 bold tnum)"; the design shows only when it is monospaced.
std::ostream& operator<<(std::ostream& os, const Font& font) {
    os << "Font(" << font.size << " " << weightName(font.weight);
    if (font.design == FontDesign::monospaced) os << " monospaced";
    if (font.monospacedDigits) os << " tnum";
    return os << ")";
}


// The descender is negative, so subtracting it adds the part below the baseline: 8 − (−2) + 0
// gives a line of 10.
Size TextMeasurer::size(std::string_view text, const Font& font) const {
    const FontMetrics m = metrics(font);
    return {width(text, font), m.ascender - m.descender + m.leading};
}

int TextMeasurer::lineCount(std::string_view text, const Font& font, double maxWidth) const {
    const FontMetrics m = metrics(font);
    const double line = m.ascender - m.descender + m.leading;
    // Guards the division below, for instance for a font of size 0.
    if (line <= 0) return 1;
    // Rounding to the nearest whole number absorbs floating-point error: a quotient of 2.9999999
    // is three lines, where plain truncation would give two.
    return std::max(1, int(std::lround(boundingSize(text, font, maxWidth).height / line)));
}

namespace {

// Code points of UTF-8 text (a malformed byte counts as one).
std::vector<std::string> codePoints(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte alone decides the length: 0xC3, the first byte of "é", shifted right by 5
        // is 6, so two bytes are taken. A stray continuation byte matches no pattern and is taken
        // singly.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text is shortened to the bytes that are left.
        n = std::min(n, text.size() - i);
        out.emplace_back(text.substr(i, n));
        i += n;
    }
    return out;
}

const TextMeasurer* installedMeasurer = nullptr;

}  // namespace

const TextMeasurer& TextMeasurer::current() {
    // Built on the first call and kept until the program ends, so a reference to it stays valid
    // when another measurer is installed.
    static const FixedTextMeasurer fallback;
    return installedMeasurer ? *installedMeasurer : fallback;
}

void TextMeasurer::install(const TextMeasurer* measurer) { installedMeasurer = measurer; }

FontMetrics FixedTextMeasurer::metrics(const Font& font) const {
    return {0.8 * font.size, -0.2 * font.size, 0, 0.7 * font.size, 0.5 * font.size};
}

double FixedTextMeasurer::width(std::string_view text, const Font& font) const {
    return double(codePoints(text).size()) * characterWidth_ * font.size;
}

Size FixedTextMeasurer::boundingSize(std::string_view text, const Font& font, double maxWidth, int lineLimit) const {
    const double advance = characterWidth_ * font.size;
    // The small addend makes up for division error: 0.3 / 0.1 comes out just below 3 in doubles
    // and would otherwise floor to 2. At least one character goes on a line, which also lets the
    // word-splitting loop below come to an end.
    const std::size_t perLine = advance > 0 ? std::max<std::size_t>(1, std::size_t(std::floor(maxWidth / advance + 1e-9))) : 1;
    // Greedy wrapping at spaces; a word longer than a line breaks inside.
    std::size_t lines = 0, widest = 0;
    std::size_t start = 0;
    const std::string s(text);
    // Each pass wraps one paragraph. Empty text still makes one pass and counts as one line, and
    // "a\n" counts as two.
    while (true) {
        const std::size_t end = s.find('\n', start);
        const std::string paragraph = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto cps = codePoints(paragraph);
        std::size_t col = 0, lineCount = 1;
        std::size_t i = 0;
        while (i < cps.size()) {
            std::size_t j = i;
            while (j < cps.size() && cps[j] != " ") ++j;
            std::size_t word = j - i;
            // The 1 is the space before the word. With 5 per line, "aaa bb" needs 3 + 1 + 2 = 6,
            // so "bb" moves to a second line and the space is dropped.
            if (col > 0 && col + 1 + word > perLine) {
                widest = std::max(widest, col);
                ++lineCount;
                col = 0;
            } else if (col > 0) {
                ++col;
            }
            // A word longer than a line starts at column 0, as the test above has already wrapped
            // it. With 5 per line, 12 characters fill two lines and leave 2 on a third, where the
            // next word may follow.
            while (word > perLine) {
                widest = std::max(widest, perLine);
                ++lineCount;
                word -= perLine;
            }
            col += word;
            // Skips the space that ended the word. A second space in a row then reads as an empty
            // word, which still takes up one column within a line.
            i = j + 1;
        }
        widest = std::max(widest, col);
        lines += lineCount;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The limit lowers the height only; the width was taken over all the wrapped lines.
    if (lineLimit > 0) lines = std::min<std::size_t>(lines, std::size_t(lineLimit));
    const FontMetrics m = metrics(font);
    return {double(widest) * advance, double(lines) * (m.ascender - m.descender + m.leading)};
}

std::string FixedTextMeasurer::truncated(std::string_view text, const Font& font, double width, Truncation mode) const {
    const auto cps = codePoints(text);
    const double advance = characterWidth_ * font.size;
    if (double(cps.size()) * advance <= width + 1e-9) return std::string(text);
    // Clamped at 0 before the conversion, since a negative double has no defined value as an
    // unsigned integer.
    const std::size_t room = advance > 0 ? std::size_t(std::max(0.0, std::floor(width / advance + 1e-9))) : 0;
    // One place is reserved for the ellipsis. With room for one character or none, the ellipsis
    // comes back alone.
    const std::size_t keep = room > 0 ? room - 1 : 0;
    auto join = [&](std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t i = from; i < to; ++i) out += cps[i];
        return out;
    };
    const std::string dots = "\u2026";
    switch (mode) {
    case Truncation::tail: return join(0, keep) + dots;
    case Truncation::head: return dots + join(cps.size() - keep, cps.size());
    // An odd count gives the extra character to the front: keep 5 leaves three before the ellipsis
    // and two after it.
    case Truncation::middle: return join(0, (keep + 1) / 2) + dots + join(cps.size() - keep / 2, cps.size());
    }
    return dots;
}

// ---- Cache ------------------------------------------------------------------------------------

namespace {

// A least-recently-used map with a fixed capacity.
template <class Key, class Value>
class LruMap {
public:
    // With a capacity of at least 1, an insertion never evicts the entry it has just added.
    explicit LruMap(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}

    // Even a lookup changes the order, by moving the hit to the front. The pointer is good only
    // until its entry is evicted, so callers copy the value at once.
    const Value* find(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    void insert(const Key& key, Value value) {
        if (auto it = index_.find(key); it != index_.end()) {
            it->second->second = std::move(value);
            order_.splice(order_.begin(), order_, it->second);
            return;
        }
        order_.emplace_front(key, std::move(value));
        index_.emplace(key, order_.begin());
        if (order_.size() > capacity_) {
            // The index entry goes first, because its key is read from the node that pop_back
            // destroys.
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

private:
    struct Hash {
        std::size_t operator()(const Key& key) const { return key.hash(); }
    };
    std::size_t capacity_;
    std::list<std::pair<Key, Value>> order_;
    std::unordered_map<Key, typename std::list<std::pair<Key, Value>>::iterator, Hash> index_;
};

std::size_t combine(std::size_t seed, std::size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)); }

std::size_t fontHash(const Font& font) {
    std::size_t h = std::hash<double>{}(font.size);
    h = combine(h, std::size_t(font.weight));
    h = combine(h, std::size_t(font.design));
    return combine(h, std::size_t(font.monospacedDigits));
}

// The last two fields mean different things per question: option 1 is a limit of one line for a
// size but the middle mode for a truncation. Each question therefore has its own map.
struct TextKey {
    std::string text;
    Font font;
    double extent = 0;  // width limit or truncation width
    int option = 0;     // line limit or truncation mode
    friend bool operator==(const TextKey&, const TextKey&) = default;
    // Has to cover no more than equality compares, so that equal keys hash alike; a collision
    // merely costs a comparison.
    std::size_t hash() const {
        std::size_t h = combine(std::hash<std::string>{}(text), fontHash(font));
        h = combine(h, std::hash<double>{}(extent));
        return combine(h, std::hash<int>{}(option));
    }
};

struct FontKey {
    Font font;
    friend bool operator==(const FontKey&, const FontKey&) = default;
    std::size_t hash() const { return fontHash(font); }
};

}  // namespace

// The capacity applies to each map separately, so the default of 4096 allows up to 16384 entries
// in all.
struct CachingTextMeasurer::Cache {
    explicit Cache(std::size_t capacity) : metrics(capacity), widths(capacity), sizes(capacity), truncations(capacity) {}
    LruMap<FontKey, FontMetrics> metrics;
    LruMap<TextKey, double> widths;
    LruMap<TextKey, Size> sizes;
    LruMap<TextKey, std::string> truncations;
};

// The base is held by reference and must outlive this object.
CachingTextMeasurer::CachingTextMeasurer(const TextMeasurer& base, std::size_t capacity)
    : base_(base), cache_(std::make_unique<Cache>(capacity)) {}

// Defined here because the unique_ptr needs the complete Cache type to delete it.
CachingTextMeasurer::~CachingTextMeasurer() = default;

// A const method can fill the cache because constness does not pass through the unique_ptr to what
// it points to.
FontMetrics CachingTextMeasurer::metrics(const Font& font) const {
    const FontKey key{font};
    if (const auto* hit = cache_->metrics.find(key)) return *hit;
    const FontMetrics value = base_.metrics(font);
    cache_->metrics.insert(key, value);
    return value;
}

double CachingTextMeasurer::width(std::string_view text, const Font& font) const {
    // Width has no limit or mode, so both fields stay 0.
    TextKey key{std::string(text), font, 0, 0};
    if (const auto* hit = cache_->widths.find(key)) return *hit;
    const double value = base_.width(text, font);
    cache_->widths.insert(std::move(key), value);
    return value;
}

Size CachingTextMeasurer::boundingSize(std::string_view text, const Font& font, double maxWidth, int lineLimit) const {
    TextKey key{std::string(text), font, maxWidth, lineLimit};
    if (const auto* hit = cache_->sizes.find(key)) return *hit;
    const Size value = base_.boundingSize(text, font, maxWidth, lineLimit);
    cache_->sizes.insert(std::move(key), value);
    return value;
}

std::string CachingTextMeasurer::truncated(std::string_view text, const Font& font, double width, Truncation mode) const {
    TextKey key{std::string(text), font, width, int(mode)};
    if (const auto* hit = cache_->truncations.find(key)) return *hit;
    std::string value = base_.truncated(text, font, width, mode);
    // The key is moved, as it is no longer needed, but the value is copied because it is also
    // returned.
    cache_->truncations.insert(std::move(key), value);
    return value;
}

}  // namespace platform
