// Calendar's window: the week of the store around now, Monday to Sunday, in the machine's zone.
// Our headers first: Qt's keyword macros would break the observation header.
#include "platform/foundation/Locale.h"
#include "platform/sim/SimCalendarStore.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

namespace platform::sim {

namespace {

constexpr double firstHour = 7, lastHour = 21;

// Skips text unless the running application object is a QGuiApplication, because fonts need one;
// fills and lines are still drawn without it. Text too wide for the rectangle is cut with an
// ellipsis.
void label(QPainter& p, const QRectF& r, int flags, const QString& text, double size, const QColor& color, bool bold = false) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || text.isEmpty() || r.width() <= 0) return;
    QFont f(QStringLiteral("Inter"));
    // setPixelSize needs a value above zero, so a tiny size is raised to 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    p.save();
    p.setFont(f);
    p.setPen(color);
    p.drawText(r, flags, QFontMetricsF(f).elidedText(text, Qt::ElideRight, r.width()));
    p.restore();
}

// The first calendar with the event's id and a colour of its own wins; with no match, the fixed
// blue is used.
QColor colorOf(const World& world, const SimEvent& e) {
    for (const auto& c : world.calendars)
        if (!e.noCalendar && c.id == e.calendarID && c.color)
            return QColor::fromRgbF(float(c.color->r), float(c.color->g), float(c.color->b));
    return QColor(0x0a, 0x84, 0xff);
}

}  // namespace

// Matches by owner: the first app with the window's pid decides, and an app without a bundle
// identifier counts as no match.
bool isCalendarWindow(const World& world, const SimWindow& window) {
    if (window.own) return false;
    for (const auto& a : world.apps)
        if (a.pid == window.ownerPID) return a.bundleIdentifier && *a.bundleIdentifier == "com.apple.iCal";
    return false;
}

void drawCalendarWeek(QPainter& p, const World& world, const QRectF& content) {
    const TimeZone zone = TimeZone::named(world.system.timeZone).value_or(TimeZone::utc());
    const Date now = Date::now();
    // Seconds since 1970 shifted by the zone's offset, so that dividing by 86400 yields local
    // days. floor matters below zero: -10800 s is day -1, where a cast alone would give 0.
    const double localNow = now.timeIntervalSince1970 + zone.secondsFromGMT(now);
    const auto today = std::int64_t(std::floor(localNow / 86400));
    // Adding 7 keeps the remainder positive for days before 1970. Day 0, a Thursday, gives (0 + 7
    // + 3) % 7 = 3, so its Monday is day -3.
    const std::int64_t monday = today - ((today % 7 + 7 + 3) % 7);  // 1970-01-01 was a Thursday
    // Turns a local day number into an instant. The offset depends on the instant being sought, so
    // a first guess is made with the offset at the unshifted time, then the offset is read again
    // at that guess.
    auto midnight = [&](std::int64_t day) {
        const double local = double(day) * 86400;
        return Date{local - zone.secondsFromGMT(Date{local - zone.secondsFromGMT(Date{local})})};
    };
    // Both ends are local midnights, so a week with a clock change is not forced to 168 hours.
    const Date weekStart = midnight(monday), weekEnd = midnight(monday + 7);

    p.save();
    p.setClipRect(content, Qt::IntersectClip);
    p.fillRect(content, QColor(0xfb, 0xfb, 0xfb));
    const double gutter = 44, header = 34, allDayRow = 22;
    const QRectF grid = content.adjusted(gutter, header + allDayRow, -8, -8);
    const double column = grid.width() / 7;
    const double hourHeight = grid.height() / (lastHour - firstHour);
    static const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const QColor ink(40, 40, 44), faint(0, 0, 0, 28);
    for (int d = 0; d < 7; ++d) {
        const double x = grid.left() + d * column;
        const double localMid = double(monday + d) * 86400 + 43200;
        // Years are counted from 1 March, which puts the leap day last. Day 0 gives era 4, doe
        // 135080, yoe 369, doy 306 and mp 10, hence day of month 1.
        const auto dayOfMonth = [&] {
            // Civil day of month from days since 1970.
            std::int64_t z = std::int64_t(localMid / 86400) + 719468;
            const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
            const unsigned doe = unsigned(z - era * 146097);
            const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
            const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
            const unsigned mp = (5 * doy + 2) / 153;
            return doy - (153 * mp + 2) / 5 + 1;
        }();
        const bool isToday = monday + d == today;
        if (isToday) p.fillRect(QRectF(x, content.top(), column, content.height()), QColor(0x0a, 0x84, 0xff, 14));
        label(p, QRectF(x + 6, content.top() + 6, column - 8, header - 8), Qt::AlignLeft | Qt::AlignVCenter,
              QString("%1 %2").arg(names[d]).arg(dayOfMonth), 13, isToday ? QColor(0xd1, 0x24, 0x2f) : ink, isToday);
        p.fillRect(QRectF(x, content.top() + header, 0.5, content.height() - header), faint);
    }
    // Both ends are included: 15 lines bound the 14 hours.
    for (int h = int(firstHour); h <= int(lastHour); ++h) {
        const double y = grid.top() + (h - firstHour) * hourHeight;
        p.fillRect(QRectF(grid.left(), y, grid.width(), 0.5), faint);
        label(p, QRectF(content.left() + 4, y - 7, gutter - 8, 14), Qt::AlignRight | Qt::AlignVCenter,
              QString("%1:00").arg(h), 10, QColor(120, 120, 124));
    }

    // No lock is taken here, so the caller must already hold the world's.
    for (const SimOccurrence& o : occurrences(world, weekStart, weekEnd)) {
        const SimEvent& e = *o.event;
        // Must come before the dereferences below, since events without a start or an end are
        // returned too.
        if (!o.start || !o.end || e.status == EKEventStatus::canceled || e.noCalendar) continue;
        const QColor color = colorOf(world, e);
        const double ls = o.start->timeIntervalSince1970 + zone.secondsFromGMT(*o.start);
        const double le = o.end->timeIntervalSince1970 + zone.secondsFromGMT(*o.end);
        const QString title = QString::fromStdString(e.noTitle || e.title.empty() ? "Untitled event" : e.title);
        if (e.allDay) {
            // Clips to the shown week, with the last day exclusive: Tuesday 00:00 to Thursday
            // 00:00 fills Tuesday and Wednesday.
            for (auto day = std::max(monday, std::int64_t(std::floor(ls / 86400)));
                 day < std::min(monday + 7, std::int64_t(std::ceil(le / 86400))); ++day) {
                const QRectF r(grid.left() + double(day - monday) * column + 2, content.top() + header + 2, column - 4, allDayRow - 4);
                p.fillRect(r, color);
                label(p, r.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, title, 11, Qt::white, true);
            }
            continue;
        }
        const auto day = std::int64_t(std::floor(ls / 86400));
        if (day < monday || day >= monday + 7) continue;
        // Hours count from midnight of the start day, so endHour may pass 24: 20:00 to 01:00 gives
        // 20 and 25, and the block is clamped to end at 21.
        const double startHour = (ls - double(day) * 86400) / 3600, endHour = startHour + (le - ls) / 3600;
        const double top = grid.top() + (std::clamp(startHour, firstHour, lastHour) - firstHour) * hourHeight;
        const double bottom = grid.top() + (std::clamp(endHour, firstHour, lastHour) - firstHour) * hourHeight;
        // An event from 06:00 to 06:30 clamps to 7 at both ends; the minimum height of 14 keeps it
        // visible.
        const QRectF r(grid.left() + double(day - monday) * column + 2, top, column - 4, std::max(bottom - top, 14.0));
        QColor fill = color;
        // Only the copy is made translucent; the side bar and the title still use the full colour.
        fill.setAlphaF(0.22f);
        p.fillRect(r, fill);
        p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), color);
        label(p, r.adjusted(6, 1, -2, 0), Qt::AlignLeft | Qt::AlignTop, title, 11, color.darker(160), true);
    }
    // Now, on today's column.
    const double nowHour = (localNow - double(today) * 86400) / 3600;
    // Drawn after the events so the line stays on top, and left out when the time is outside the
    // grid's hours.
    if (nowHour >= firstHour && nowHour <= lastHour) {
        const double y = grid.top() + (nowHour - firstHour) * hourHeight;
        p.fillRect(QRectF(grid.left() + double(today - monday) * column, y - 0.75, column, 1.5), QColor(0xd1, 0x24, 0x2f));
    }
    p.restore();
}

}  // namespace platform::sim
