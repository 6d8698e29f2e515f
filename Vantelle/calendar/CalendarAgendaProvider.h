#pragma once
// The one calendar service of the program: keeps the system calendars fresh, owns the Microsoft
// connection, publishes calendars, events and the access state, and says which source applies to
// an agenda application. Main thread only; every published property announces every assignment.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vantelle/calendar/AgendaApplication.h"
#include "Vantelle/calendar/AgendaModel.h"
#include "Vantelle/calendar/CalendarAgendaReader.h"
#include "Vantelle/calendar/MicrosoftCalendarConnection.h"
#include "Vantelle/core/AppSettings.h"
#include "platform/async/Clocks.h"
#include "platform/async/Lifetime.h"
#include "platform/async/Task.h"
#include "platform/observe/Published.h"
#include "platform/system/EventKit.h"
#include "platform/system/Notifications.h"

namespace vantelle {

class CalendarAgendaProvider : public platform::ObservableObject {
public:
    static constexpr double staleAfter = 30;    // seconds from the end of the last read
    static constexpr double pollInterval = 30;  // seconds
    inline static const std::string accessErrorMessage = "Calendar access could not be enabled.";

    // What the provider is built from; absent members are made as the program makes them.
    struct Parts {
        platform::EventKit* eventKit = nullptr;                    // the system's
        platform::NotificationCenter* center = nullptr;            // the system's default center
        std::unique_ptr<MicrosoftCalendarConnection> microsoft;  // a fresh connection
        std::shared_ptr<platform::Executor> readerExecutor;      // the reader's own serial executor
    };

    // Idle, with empty published data.
    explicit CalendarAgendaProvider(platform::EKAuthorizationStatus authorization);
    CalendarAgendaProvider();  // the current status
    CalendarAgendaProvider(platform::EKAuthorizationStatus authorization, Parts parts);
    ~CalendarAgendaProvider();
    CalendarAgendaProvider(const CalendarAgendaProvider&) = delete;
    CalendarAgendaProvider& operator=(const CalendarAgendaProvider&) = delete;

    platform::Published<platform::EKAuthorizationStatus> authorization;
    platform::Published<std::vector<AgendaCalendar>> calendars{this, {}};
    platform::Published<std::vector<AgendaEvent>> events{this, {}};
    platform::Published<bool> isRefreshing{this, false};
    platform::Published<std::optional<std::string>> errorMessage{this, std::nullopt};

    bool hasAccess() const { return authorization.get() == platform::EKAuthorizationStatus::fullAccess; }
    MicrosoftCalendarConnection& microsoft() { return *microsoft_; }
    const MicrosoftCalendarConnection& microsoft() const { return *microsoft_; }

    // Applies calendarAgendaEnabled, outlookAgendaEnabled and outlookAgendaSource to both sources.
    void configure(const AppSettings& settings);
    // Starts the Microsoft connection, the store-change observation and the 30 s poll.
    void start();
    // Stops both sources and clears the system calendar data.
    void stop();
    // Refreshes what is due: the Microsoft source by its rules, the system calendars when stale
    // or when the authorization changed.
    void refreshIfStale();
    // Reads the system calendars now, unless a read is under way.
    void refresh();
    // Asks for full calendar access, then refreshes.
    void requestAccess();

    static bool usesMicrosoft(AgendaApplication application, const AppSettings& settings);
    const std::vector<AgendaCalendar>& sourceCalendars(AgendaApplication application, const AppSettings& settings) const;
    const std::vector<AgendaEvent>& sourceEvents(AgendaApplication application, const AppSettings& settings) const;

    // State the tests look at.
    bool isStarted() const { return static_cast<bool>(pollingTask_); }
    bool isEnabled() const { return enabled_; }
    bool isReading() const { return static_cast<bool>(refreshTask_); }
    bool isObservingStore() const { return static_cast<bool>(observer_); }
    std::optional<platform::ContinuousInstant> lastRefresh() const { return lastRefresh_; }

private:
    platform::EKAuthorizationStatus currentStatus() const;
    void clearData();

    platform::EventKit& eventKit_;
    platform::NotificationCenter& center_;
    std::unique_ptr<MicrosoftCalendarConnection> microsoft_;
    platform::Subscription microsoftChanges_;
    std::unique_ptr<CalendarAgendaReader> reader_;
    platform::Task<void> refreshTask_;
    platform::Task<void> pollingTask_;
    platform::NotificationToken observer_;
    bool enabled_ = false;
    // An instant of the continuous clock, so setting the wall clock back cannot hold reads off.
    std::optional<platform::ContinuousInstant> lastRefresh_;
    platform::Lifetime<CalendarAgendaProvider> lifetime_{this};
};

}  // namespace vantelle
