#pragma once
// The calendar store (EventKit). A store is used on one serial executor; the authorization status
// is process-wide. Changes of the store are announced on the default center
// (EKEventStoreChangedNotification).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/Clocks.h"

namespace platform {

// API values of EKAuthorizationStatus.
enum class EKAuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, fullAccess = 3, writeOnly = 4 };
enum class EKSourceType : int { local = 0, exchange = 1, calDAV = 2, mobileMe = 3, subscribed = 4, birthdays = 5 };
enum class EKEventStatus : int { none = 0, confirmed = 1, tentative = 2, canceled = 3 };
enum class EKParticipantStatus : int { unknown = 0, pending = 1, accepted = 2, declined = 3, tentative = 4 };

// A calendar colour; `convertible` false models a colour that does not convert to device RGB.
struct EKColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool convertible = true;
    friend bool operator==(const EKColor&, const EKColor&) = default;
};

struct EKSource {
    std::string title;
    EKSourceType sourceType = EKSourceType::local;
    friend bool operator==(const EKSource&, const EKSource&) = default;
};

struct EKCalendar {
    std::string calendarIdentifier;
    std::string title;
    std::optional<EKColor> cgColor;
    std::optional<EKSource> source;
    friend bool operator==(const EKCalendar&, const EKCalendar&) = default;
};

struct EKParticipant {
    bool isCurrentUser = false;
    EKParticipantStatus participantStatus = EKParticipantStatus::unknown;
    friend bool operator==(const EKParticipant&, const EKParticipant&) = default;
};

struct EKEvent {
    std::string calendarItemIdentifier;
    EKEventStatus status = EKEventStatus::none;
    std::optional<std::vector<EKParticipant>> attendees;
    std::optional<EKCalendar> calendar;
    std::optional<Date> startDate;
    std::optional<Date> endDate;
    std::optional<std::string> title;
    bool isAllDay = false;
    std::optional<std::string> location;
};

class EventStore {
public:
    virtual ~EventStore() = default;
    virtual std::vector<EKCalendar> calendars() = 0;  // event calendars, in the store's order
    // Every event overlapping [start, end) in the given calendars (all when none), recurring
    // events expanded, in the store's order. Synchronous.
    virtual std::vector<EKEvent> events(Date start, Date end, const std::optional<std::vector<EKCalendar>>& calendars) = 0;
    // requestFullAccessToEventsWithCompletion: the completion comes on another queue with
    // (granted, error).
    virtual void requestFullAccessToEvents(std::function<void(bool, std::exception_ptr)> completion) = 0;
};

class EventKit {
public:
    virtual ~EventKit() = default;
    virtual EKAuthorizationStatus authorizationStatus() = 0;
    virtual std::unique_ptr<EventStore> makeStore() = 0;
    // The completion comes on another queue with (granted, error).
    virtual void requestFullAccessToEvents(std::function<void(bool, std::exception_ptr)> completion) = 0;
};

}  // namespace platform
