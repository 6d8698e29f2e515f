#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The simulated calendar store: event objects as scenarios and driver lines write them, their
// occurrences in the machine's zone, and what the store's log shows in a transcript.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/World.h"

class QPainter;
class QRectF;

namespace platform::sim {

struct CalendarStoreRecord;

// A bad event object: where inside it (a JSON pointer, empty for the object) and what is wrong.
class CalendarInputError : public std::runtime_error {
public:
    CalendarInputError(std::string pointer, std::string problem)
        : std::runtime_error((pointer.empty() ? std::string("(event)") : pointer) + ": " + problem),
          pointer_(std::move(pointer)),
          problem_(std::move(problem)) {}
    const std::string& pointer() const { return pointer_; }
    const std::string& problem() const { return problem_; }

private:
    std::string pointer_;
    std::string problem_;
};

// Recurring events may have at most this many occurrences when bounded by a count or a date.
inline constexpr int maxOccurrences = 10000;

// Reads one event object. `calendars` checks the calendar id (none: not checked, as when a script
// is parsed before its world exists); `machineZone` reads floating times while checking bounds;
// `defaultID` names an event without "id".
SimEvent parseEvent(const nlohmann::json& object, const std::vector<SimCalendar>* calendars, const std::string& machineZone,
                    const std::string& defaultID);

struct SimOccurrence {
    const SimEvent* event = nullptr;
    std::optional<Date> start, end;  // none where the event has none
};

// The occurrences overlapping [start, end) in store order, read in the machine's zone; events
// without a start or an end are always included. Call with the world locked.
std::vector<SimOccurrence> occurrences(const World& world, Date start, Date end);

// A record of the calendar log as a transcript entry: its event name and its fields.
const char* calendarLogEvent(const CalendarStoreRecord& record);
nlohmann::ordered_json calendarLogEntry(const CalendarStoreRecord& record);

// Calendar's window: the store's week (Monday to Sunday around now) in the machine's zone.
void drawCalendarWeek(QPainter& painter, const World& world, const QRectF& content);
bool isCalendarWindow(const World& world, const SimWindow& window);

// A driver line "calendar add JSON | remove ID | access STATUS": checked when the script is read
// (throws std::invalid_argument naming the problem) and carried out on the machine (throws
// std::invalid_argument when it cannot be).
void checkCalendarCommand(std::string_view rest, std::string& verb, std::string& argument);
class SimulatedMac;
void runCalendarCommand(SimulatedMac& mac, const std::string& verb, const std::string& argument);

}  // namespace platform::sim
