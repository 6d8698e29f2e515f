#pragma once
// Reads the system calendar store and turns what it holds into agenda values. All store work
// runs on the reader's own serial executor; only value records come back.
#include <memory>
#include <optional>

#include "Vantelle/calendar/AgendaModel.h"
#include "platform/async/MainQueue.h"
#include "platform/async/Task.h"
#include "platform/foundation/Calendar.h"
#include "platform/system/EventKit.h"

namespace vantelle {

class CalendarAgendaReader {
public:
    static constexpr double window = 605100;  // seconds after now: 7 days and 5 minutes
    static constexpr std::size_t maximumTitleCharacters = 500;
    static constexpr std::size_t maximumLocationCharacters = 300;
    inline static const std::string untitled = "Untitled event";

    // The store is made here and kept for the reader's life. A null executor gives the reader a
    // serial executor of its own; tests pass one that can hold a job back.
    explicit CalendarAgendaReader(platform::EventKit& eventKit, std::shared_ptr<platform::Executor> executor = nullptr);
    ~CalendarAgendaReader();
    CalendarAgendaReader(const CalendarAgendaReader&) = delete;
    CalendarAgendaReader& operator=(const CalendarAgendaReader&) = delete;

    // Calendars and events from the start of today to now + 7 days and 5 minutes. Never fails:
    // a store without access gives an empty snapshot.
    platform::Task<AgendaSnapshot> snapshot(platform::Date now);
    // Asks the store for full access to events; true when granted. Throws the store's error.
    platform::Task<bool> requestFullAccess();

    // The work of one read, on the calling thread (the executor's).
    static AgendaSnapshot read(platform::EventStore& store, platform::Date now, const platform::Calendar& calendar);
    static std::optional<AgendaCalendar> mapCalendar(const platform::EKCalendar& calendar);
    static std::optional<AgendaEvent> mapEvent(const platform::EKEvent& event);
    // Dropped: canceled, or declined by the current user.
    static bool isHidden(const platform::EKEvent& event);
    // The start in seconds since 1970, shortest text that reads back the same, "x.0" when whole.
    static std::string startText(double seconds);

private:
    platform::EventKit& eventKit_;
    std::shared_ptr<platform::Executor> executor_;
    std::shared_ptr<platform::EventStore> store_;
};

}  // namespace vantelle
