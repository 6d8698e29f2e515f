/*
 * Turns one look at the event store into an AgendaSnapshot. A call to snapshot() resolves the
 * fallback colour on the caller's thread, posts readStore to the executor and resumes the awaiting
 * task with the finished values. Inside that job the calendars are listed first, the same list
 * then selects the events, and hidden or incomplete records are dropped. The coroutines hold the
 * executor and the store by shared_ptr and do not use the reader itself, so they do not depend on
 * the reader's lifetime once started.
 */
#include "Vantelle/calendar/CalendarAgendaReader.h"

#include <charconv>

#include "platform/async/Patterns.h"
#include "platform/async/SerialExecutor.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"
#include "platform/system/System.h"

namespace vantelle {

using namespace platform;

namespace {

// Runs fn on `executor` and resumes the awaiting task on its own executor with the result.
template <class F>
auto performOn(Executor& executor, F fn) {
    using R = std::invoke_result_t<F&>;
    // The job writes the result on the executor while the task is suspended, so both sides share
    // ownership of it. An exception from fn is stored there too, which keeps it from unwinding
    // into the executor.
    struct Awaiter {
        Executor* executor;
        F fn;
        std::shared_ptr<detail::PerformResult<R>> result = std::make_shared<detail::PerformResult<R>>();
        bool await_ready() { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            auto resumer = detail::Resumer::capture(h);
            executor->post([fn = std::move(fn), result = result, resumer]() mutable {
                try {
                    result->value.emplace(fn());
                } catch (...) {
                    result->error = std::current_exception();
                }
                // Has to follow the store above: the awaiting task may read the result as soon as
                // it is resumed.
                resumer.resume();
            });
        }
        R await_resume() { return result->take(); }
    };
    return Awaiter{&executor, std::move(fn)};
}

// The system blue of the current appearance, in device RGB.
RGBComponents fallbackBlue() {
    // Without a system the default appearance stands.
    Appearance appearance;
    if (hasSystem()) {
        auto& options = system().displayOptions();
        appearance = {options.appearance() == AppearanceName::darkAqua, options.shouldIncreaseContrast()};
    }
    Color blue = resolve(SystemColor::systemBlue, appearance);
    auto device = blue.usingDeviceRGB();
    // If the conversion yields nothing, the fixed blue is used, with green at 122 / 255, about
    // 0.478.
    return device ? *device->components() : RGBComponents{0, 122.0 / 255, 1, 1};
}

// Readers may meet any bytes: ill-formed UTF-8 becomes U+FFFD before the cut.
std::string bounded(std::string_view text, std::size_t characters) {
    if (files::isValidUTF8(text)) return characterPrefix(text, characters);
    return characterPrefix(files::repairingUTF8(text), characters);
}

// Matches any of the words anywhere in the name, whatever the case, so "My Outlook Mail" counts.
bool containsMicrosoftName(const std::string& sourceTitle) {
    std::string lower = lowercased(sourceTitle);
    for (const char* word : {"outlook", "microsoft", "exchange"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

AgendaSnapshot readStore(EventStore& store, Date now, const Calendar& calendar, RGBComponents fallback);

Task<AgendaSnapshot> readOn(std::shared_ptr<Executor> executor, std::shared_ptr<EventStore> store, Date now,
                            RGBComponents fallback) {
    // The instant was fixed by the caller, but the calendar is asked for inside the job, so the
    // start of the day follows the calendar in force when the read runs.
    auto reading = performOn(*executor, [store, now, fallback] {
        return readStore(*store, now, Calendar::current(), fallback);
    });
    co_return co_await reading;
}

Task<bool> requestOn(std::shared_ptr<Executor> executor, std::shared_ptr<EventStore> store) {
    // The store answers on a queue of its own; the reader's executor only asks.
    auto asking = withContinuation<bool>([executor, store](Continuation<bool> c) {
        executor->post([store, c] {
            store->requestFullAccessToEvents([c](bool granted, std::exception_ptr error) {
                // An error wins over the flag, so the caller gets false only for a refusal that
                // came without an error.
                if (error)
                    c.resume(error);
                else
                    c.resume(granted);
            });
        });
    });
    co_return co_await asking;
}

// Takes the fallback as an argument, so one read resolves it once for all its calendars.
std::optional<AgendaCalendar> mapCalendarWith(const EKCalendar& calendar, RGBComponents fallback) {
    // A calendar without a source has no account name to show and is left out.
    if (!calendar.source) return std::nullopt;
    const EKSource& source = *calendar.source;
    AgendaCalendar result;
    result.id = calendar.calendarIdentifier;
    // A calendar "Work" in the source "Home" becomes "Work · Home".
    result.title = calendar.title + " \u00B7 " + source.title;
    // The type alone would miss a Microsoft account added under another protocol, so the source's
    // name counts as well.
    result.isMicrosoft = source.sourceType == EKSourceType::exchange || containsMicrosoftName(source.title);
    RGBComponents rgb = fallback;
    // The fallback stays in place unless the colour is convertible and both conversion steps yield
    // a value.
    if (calendar.cgColor && calendar.cgColor->convertible) {
        const EKColor& c = *calendar.cgColor;
        if (auto device = Color::sRGB(c.red, c.green, c.blue, c.alpha).usingDeviceRGB())
            if (auto components = device->components()) rgb = *components;
    }
    result.red = rgb.red;
    result.green = rgb.green;
    result.blue = rgb.blue;
    result.sourceName = source.title;
    return result;
}

AgendaSnapshot readStore(EventStore& store, Date now, const Calendar& calendar, RGBComponents fallback) {
    AgendaSnapshot snapshot;
    std::vector<EKCalendar> calendars = store.calendars();
    snapshot.calendars.reserve(calendars.size());
    for (const auto& c : calendars)
        if (auto mapped = mapCalendarWith(c, fallback)) snapshot.calendars.push_back(std::move(*mapped));
    // The range opens at midnight but its end counts from now: at 15:00 on a Monday it runs from
    // Monday 00:00 to 15:05 seven days later, clock changes aside.
    Date start = calendar.startOfDay(now);
    Date end = now.addingTimeInterval(CalendarAgendaReader::window);
    std::vector<EKEvent> events = store.events(start, end, calendars);
    snapshot.events.reserve(events.size());
    for (const auto& e : events) {
        if (CalendarAgendaReader::isHidden(e)) continue;
        if (auto mapped = CalendarAgendaReader::mapEvent(e)) snapshot.events.push_back(std::move(*mapped));
    }
    return snapshot;
}

}  // namespace

CalendarAgendaReader::CalendarAgendaReader(EventKit& eventKit, std::shared_ptr<Executor> executor)
    : eventKit_(eventKit),
      executor_(executor ? std::move(executor) : std::make_shared<SerialExecutor>("CalendarAgendaReader", TaskPriority::medium,
                                                                            SerialThread::dedicated)),
      store_(eventKit.makeStore()) {}

CalendarAgendaReader::~CalendarAgendaReader() = default;

Task<AgendaSnapshot> CalendarAgendaReader::snapshot(Date now) { return readOn(executor_, store_, now, fallbackBlue()); }

Task<bool> CalendarAgendaReader::requestFullAccess() { return requestOn(executor_, store_); }

AgendaSnapshot CalendarAgendaReader::read(EventStore& store, Date now, const Calendar& calendar) {
    return readStore(store, now, calendar, fallbackBlue());
}

std::optional<AgendaCalendar> CalendarAgendaReader::mapCalendar(const EKCalendar& calendar) {
    return mapCalendarWith(calendar, fallbackBlue());
}

// A canceled event is hidden even without attendees. A refusal counts only on the current user's
// own entry, so an event that someone else declined stays visible.
bool CalendarAgendaReader::isHidden(const EKEvent& event) {
    if (event.status == EKEventStatus::canceled) return true;
    if (!event.attendees) return false;
    for (const auto& p : *event.attendees)
        if (p.isCurrentUser && p.participantStatus == EKParticipantStatus::declined) return true;
    return false;
}

// Needs a calendar, a start and an end. The id joins calendar, item and start, because the
// occurrences of a repeating event share one item identifier and only the start tells them apart.
std::optional<AgendaEvent> CalendarAgendaReader::mapEvent(const EKEvent& event) {
    if (!event.calendar || !event.startDate || !event.endDate) return std::nullopt;
    AgendaEvent result;
    const std::string& calendarID = event.calendar->calendarIdentifier;
    // Room for the two colons and the usual start text; only a reservation, so a longer text still
    // fits.
    result.id.reserve(calendarID.size() + event.calendarItemIdentifier.size() + 24);
    result.id.append(calendarID).append(":").append(event.calendarItemIdentifier).append(":");
    result.id.append(startText(event.startDate->timeIntervalSince1970));
    result.calendarID = calendarID;
    // A missing title and an empty one both become the untitled text. The view points into the
    // event or the static string, and both outlive the call.
    result.title = bounded(event.title && !event.title->empty() ? std::string_view(*event.title) : std::string_view(untitled),
                           maximumTitleCharacters);
    result.start = *event.startDate;
    result.end = *event.endDate;
    result.allDay = event.isAllDay;
    if (event.location) result.location = bounded(*event.location, maximumLocationCharacters);
    return result;
}

std::string CalendarAgendaReader::startText(double seconds) {
    // Large enough for any finite double in fixed form; the largest has 309 digits before the
    // point.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (ec != std::errc()) {
        auto [e2, ec2] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
        end = ec2 == std::errc() ? e2 : buffer;
    }
    std::string text(buffer, end);
    // 1700000000 prints without a point and becomes "1700000000.0", while 0.5 is left alone. The
    // letters catch an exponent as well as "inf" and "nan", which must not get a suffix.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

}  // namespace vantelle
