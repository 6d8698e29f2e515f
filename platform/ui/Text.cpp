/*
 * Breaks text into lines, shortens what does not fit and paints or measures the result through Qt.
 * wrapLines decides the strings of the lines and layoutLine shapes one of them; drawText,
 * measureText and the measurer's bounding size share both, which is why their sizes agree. Digit
 * cells are applied in wrapping and again in shaping, so a change to digitCellFormats affects both
 * steps.
 */
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include "platform/ui/QtSupport.h"

namespace platform {

namespace {

const QChar ellipsis(0x2026);

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// ASCII digits alone, matching the ten characters whose widths digitCellFormats compares;
// QChar::isDigit would also accept digits of other scripts.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// One laid-out line of text (monospaced digits applied), ready to measure and draw.
struct LineLayout {
    QString text;
    std::unique_ptr<QTextLayout> layout;
    double shift = 0;  // half the spare width of a leading digit's cell
    // Includes shift, so that centred and trailing lines are placed by their full width.
    double width = 0;
};

// Digits as wide as the widest digit, centred in their cells. Qt 6.4 has no per-font OpenType
// feature switch, so the spare width of each digit goes into letter spacing: half after the
// digit, half after the character before it (or a shift of the line for a leading digit).
QList<QTextLayout::FormatRange> digitCellFormats(const QString& text, const QFont& font, double& shift) {
    QList<QTextLayout::FormatRange> ranges;
    shift = 0;
    const QFontMetricsF m(font);
    double widest = 0;
    for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, m.horizontalAdvance(QLatin1Char(d)));
    // The spare width is zero for other characters and past the end, so i + 1 below needs no
    // check. With a widest digit of 8 and a 1 that is 6 wide, the text 12 gets a shift of 1 and a
    // spacing of 1 after the first digit: 1 + 6 + 1 + 8 = 16, two full cells.
    auto spare = [&](qsizetype i) {
        if (i >= text.size() || !isDigit(text[i])) return 0.0;
        return widest - m.horizontalAdvance(text[i]);
    };
    if (!text.isEmpty()) shift = spare(0) / 2;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const double spacing = spare(i) / 2 + spare(i + 1) / 2;
        if (spacing <= 0) continue;
        QTextLayout::FormatRange r;
        r.start = int(i);
        r.length = 1;
        r.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        r.format.setFontLetterSpacing(spacing);
        ranges.push_back(r);
    }
    return ranges;
}

LineLayout layoutLine(const QString& text, const Font& font) {
    LineLayout line;
    line.text = text;
    const QFont qfont = toQFont(font);
    line.layout = std::make_unique<QTextLayout>(text, qfont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    line.layout->setTextOption(option);
    // The formats must be in place before beginLayout, since they change the advances the line is
    // built from.
    if (font.monospacedDigits) line.layout->setFormats(digitCellFormats(text, qfont, line.shift));
    line.layout->beginLayout();
    QTextLine l = line.layout->createLine();
    if (l.isValid()) l.setPosition(QPointF(0, 0));
    line.layout->endLayout();
    line.width = (l.isValid() ? l.horizontalAdvance() : 0) + line.shift;
    return line;
}

double lineWidth(const QString& text, const Font& font) { return layoutLine(text, font).width; }

std::vector<qsizetype> graphemeBoundaries(const QString& text) {
    std::vector<qsizetype> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1) bounds.push_back(finder.position());
    // truncate relies on the last boundary being the end of the text. Empty text yields the single
    // boundary 0, hence zero clusters.
    if (bounds.back() != text.size()) bounds.push_back(text.size());
    return bounds;
}

// The largest k in [0, n] for which fits(k) holds, assuming fits is monotone; 0 when none.
template <class F>
std::size_t largestFitting(std::size_t n, F fits) {
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        // Rounding up guarantees progress: with lo = 2 and hi = 3, rounding down would pick 2
        // again and loop forever. fits(0) is not tested, so 0 also stands for nothing fitting.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

QString truncate(const QString& text, const Font& font, double width, Truncation mode) {
    // The small slack keeps rounding error from truncating text given exactly its measured width.
    if (lineWidth(text, font) <= width + 1e-9) return text;
    const auto bounds = graphemeBoundaries(text);
    const std::size_t clusters = bounds.size() - 1;
    auto head = [&](std::size_t k) { return text.left(bounds[k]); };
    auto tail = [&](std::size_t k) { return text.mid(bounds[clusters - k]); };
    // Spaces next to the ellipsis are dropped, so cutting Hello world after six clusters gives
    // Hello… without a gap.
    auto trimEnd = [](QString s) {
        while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
        return s;
    };
    auto trimStart = [](QString s) {
        qsizetype i = 0;
        while (i < s.size() && s[i].isSpace()) ++i;
        return s.mid(i);
    };
    auto candidate = [&](std::size_t k) -> QString {
        switch (mode) {
        case Truncation::tail: return trimEnd(head(k)) + ellipsis;
        case Truncation::head: return ellipsis + trimStart(tail(k));
        // An odd cluster goes to the head: k = 5 keeps three at the start and two at the end.
        case Truncation::middle: return trimEnd(head((k + 1) / 2)) + ellipsis + trimStart(tail(k / 2));
        }
        return QString(ellipsis);
    };
    // k counts the clusters kept, and candidates are measured with their ellipsis. If even that is
    // too wide, k is 0 and the lone ellipsis is returned.
    const std::size_t k = largestFitting(clusters, [&](std::size_t k) { return lineWidth(candidate(k), font) <= width + 1e-9; });
    return candidate(k);
}

// Splits the text into the lines drawText shows.
std::vector<QString> wrapLines(std::string_view utf8, const TextAttributes& attributes, double maxWidth) {
    QString text = toQString(utf8);
    const Font& font = attributes.font;
    const int limit = attributes.lineLimit;
    if (limit == 1) {
        QString one = text;
        one.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return {truncate(one, font, maxWidth, attributes.truncation)};
    }
    // Qt breaks lines at U+2028 inside one paragraph.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, toQFont(font));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    // Monospaced digits make digit runs wider; wrap against the widened text.
    if (font.monospacedDigits) {
        double shift = 0;
        layout.setFormats(digitCellFormats(text, toQFont(font), shift));
    }
    // The ranges are collected before any text is cut, because the line at the limit is truncated
    // only if more lines follow it.
    std::vector<std::pair<int, int>> ranges;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(maxWidth, 0.0));
        ranges.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    std::vector<QString> lines;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // With a limit of 2 and three ranges, the line at index 1 takes all the remaining text and
        // is shortened; with two ranges it is kept as it is.
        const bool last = limit > 0 && int(i) == limit - 1 && i + 1 < ranges.size();
        if (last) {
            QString rest = text.mid(ranges[i].first);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.push_back(truncate(rest, font, maxWidth, attributes.truncation));
            break;
        }
        QString segment = text.mid(ranges[i].first, ranges[i].second);
        while (!segment.isEmpty() && (segment.back().isSpace() || segment.back() == QChar::LineSeparator)) segment.chop(1);
        lines.push_back(segment);
    }
    // Callers get at least one line, so empty text is still one line high.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

double lineAdvance(const Font& font) {
    const QFontMetricsF m(toQFont(font));
    return m.ascent() + m.descent() + m.leading();
}

}  // namespace

QSizeF measureText(std::string_view text, const TextAttributes& attributes, double maxWidth) {
    const auto lines = wrapLines(text, attributes, maxWidth);
    double widest = 0;
    for (const auto& l : lines) widest = std::max(widest, lineWidth(l, attributes.font));
    return {widest, double(lines.size()) * lineAdvance(attributes.font)};
}

std::vector<std::string> layoutLines(std::string_view text, const TextAttributes& attributes, double maxWidth) {
    std::vector<std::string> out;
    for (const auto& l : wrapLines(text, attributes, maxWidth)) out.push_back(l.toStdString());
    return out;
}

QRectF drawText(QPainter& painter, const QRectF& rect, std::string_view text, const TextAttributes& attributes) {
    const auto lines = wrapLines(text, attributes, rect.width());
    const double advance = lineAdvance(attributes.font);
    const double blockHeight = double(lines.size()) * advance;
    double top = rect.top();
    // A block taller than rect gives a negative offset: 30 in a height of 20 starts 5 above the
    // top when centred.
    if (attributes.verticalAlignment == VerticalAlignment::center) top += (rect.height() - blockHeight) / 2;
    else if (attributes.verticalAlignment == VerticalAlignment::bottom) top += rect.height() - blockHeight;

    painter.save();
    painter.setPen(toQColor(attributes.color));
    QRectF used;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineLayout line = layoutLine(lines[i], attributes.font);
        double x = rect.left();
        if (attributes.alignment == TextAlignment::center) x += (rect.width() - line.width) / 2;
        else if (attributes.alignment == TextAlignment::trailing) x += rect.width() - line.width;
        const double y = top + double(i) * advance;
        // x is the edge of the first digit's cell, and the shift centres the digit inside it.
        line.layout->draw(&painter, QPointF(x + line.shift, y));
        // united ignores a null rectangle, so the first line sets the result instead of stretching
        // it to the origin.
        used = used.united(QRectF(x, y, line.width, advance));
    }
    painter.restore();
    return used;
}

// ---- Measurers --------------------------------------------------------------------------------

namespace {

class QtTextMeasurer final : public TextMeasurer {
public:
    FontMetrics metrics(const Font& font) const override {
        const QFontMetricsF m(toQFont(font));
        // Qt reports descent as a positive distance, while FontMetrics is filled with a negative
        // one here.
        return {m.ascent(), -m.descent(), m.leading(), m.capHeight(), m.xHeight()};
    }
    double width(std::string_view text, const Font& font) const override {
        QString s = toQString(text);
        // Newlines become spaces, as wrapLines does for a single line, so both measure the same
        // string.
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return lineWidth(s, font);
    }
    Size boundingSize(std::string_view text, const Font& font, double maxWidth, int lineLimit) const override {
        TextAttributes a;
        a.font = font;
        a.lineLimit = lineLimit;
        const QSizeF s = measureText(text, a, maxWidth);
        return {s.width(), s.height()};
    }
    std::string truncated(std::string_view text, const Font& font, double width, Truncation mode) const override {
        return truncate(toQString(text), font, width, mode).toStdString();
    }
};

}  // namespace

const TextMeasurer& systemTextMeasurer() {
    static const QtTextMeasurer measurer;
    return measurer;
}

const TextMeasurer& cachedSystemTextMeasurer() {
    // Construction calls systemTextMeasurer(), so the wrapped measurer is built first and, as
    // statics are destroyed in reverse order, outlives this one.
    static const CachingTextMeasurer measurer(systemTextMeasurer());
    return measurer;
}

}  // namespace platform
