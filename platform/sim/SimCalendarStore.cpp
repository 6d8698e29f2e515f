// The calendar store: calendars, events and the access request, over the world.
#include "platform/async/Error.h"
#include "platform/sim/SimInternal.h"

namespace platform::sim {

namespace {

using Impl = SimulatedMac::Impl;

// ---- Calendars ----

EKCalendar calendarOf(const SimCalendar& c) {
    EKCalendar k;
    k.calendarIdentifier = c.id;
    k.title = c.title;
    if (c.color) k.cgColor = EKColor{c.color->r, c.color->g, c.color->b, c.color->a, c.colorConverts};
    if (c.hasSource) k.source = EKSource{c.sourceTitle, c.sourceType};
    return k;
}

void requestAccess(Impl& d_, std::function<void(bool, std::exception_ptr)> completion) {
    auto l = d_.mac.lock();
    ++d_.mac.recorder().calendarAccessRequests;
    d_.later(d_.world.timing.calendarRequestLatency, [&d_, completion = std::move(completion)] {
        bool granted = false;
        std::exception_ptr error;
        {
            auto l2 = d_.mac.lock();
            Permissions& p = d_.world.permissions;
            if (p.calendar == EKAuthorizationStatus::notDetermined || p.calendar == EKAuthorizationStatus::writeOnly)
                p.calendar = p.calendarRequestOutcome;
            granted = p.calendar == EKAuthorizationStatus::fullAccess;
            if (p.calendarRequestError) error = std::make_exception_ptr(Error(*p.calendarRequestError));
        }
        completion(granted, error);
    });
}

class SimEventStore final : public EventStore {
public:
    explicit SimEventStore(Impl& impl) : d_(impl), alive_(impl.alive) {}

    std::vector<EKCalendar> calendars() override {
        if (!alive_.lock()) return {};
        auto l = d_.mac.lock();
        if (d_.world.permissions.calendar != EKAuthorizationStatus::fullAccess) return {};
        std::vector<EKCalendar> list;
        for (auto& c : d_.world.calendars) list.push_back(calendarOf(c));
        return list;
    }

    std::vector<EKEvent> events(Date start, Date end, const std::optional<std::vector<EKCalendar>>& calendars) override {
        if (!alive_.lock()) return {};
        double latency = 0;
        std::vector<EKEvent> list;
        {
            auto l = d_.mac.lock();
            latency = d_.world.timing.calendarReadLatency;
            if (d_.world.permissions.calendar != EKAuthorizationStatus::fullAccess) return {};
            for (auto& e : d_.world.events) {
                if (!(e.start < end && e.end > start)) continue;
                if (calendars) {
                    bool wanted = false;
                    for (auto& c : *calendars)
                        if (c.calendarIdentifier == e.calendarID) wanted = true;
                    if (!wanted) continue;
                }
                EKEvent k;
                k.calendarItemIdentifier = e.id;
                k.status = e.status;
                k.startDate = e.start;
                k.endDate = e.end;
                k.title = e.title;
                k.isAllDay = e.allDay;
                k.location = e.location;
                for (auto& c : d_.world.calendars)
                    if (c.id == e.calendarID) k.calendar = calendarOf(c);
                if (e.declined) k.attendees = std::vector<EKParticipant>{{true, EKParticipantStatus::declined}};
                list.push_back(std::move(k));
            }
        }
        Impl::charge(latency);
        return list;
    }

    void requestFullAccessToEvents(std::function<void(bool, std::exception_ptr)> completion) override {
        if (!alive_.lock()) return;
        requestAccess(d_, std::move(completion));
    }

private:
    Impl& d_;
    std::weak_ptr<bool> alive_;
};

class SimEventKit final : public EventKit {
public:
    explicit SimEventKit(Impl& impl) : d_(impl) {}

    EKAuthorizationStatus authorizationStatus() override {
        auto l = d_.mac.lock();
        return d_.world.permissions.calendar;
    }

    std::unique_ptr<EventStore> makeStore() override { return std::make_unique<SimEventStore>(d_); }

    void requestFullAccessToEvents(std::function<void(bool, std::exception_ptr)> completion) override {
        requestAccess(d_, std::move(completion));
    }

private:
    Impl& d_;
};

}  // namespace

std::unique_ptr<EventKit> makeEventKit(SimulatedMac::Impl& impl) { return std::make_unique<SimEventKit>(impl); }

}  // namespace platform::sim
