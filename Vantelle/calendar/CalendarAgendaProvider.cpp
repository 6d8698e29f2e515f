/*
 * Keeps the calendars and events of the system's event store up to date and picks between them and
 * the Microsoft connection's lists. configure() decides which sources are on, start() adds a
 * change observer and a polling loop, and both lead to refresh(), which runs one read at a time
 * and publishes its result. Asynchronous work holds the provider only weakly and looks it up again
 * after each wait. The lists, the time of the last read and the task slots are shared state, so
 * whoever cancels a read also resets them.
 */
#include "Vantelle/calendar/CalendarAgendaProvider.h"

#include "platform/system/System.h"

namespace vantelle {

using namespace platform;

namespace {

// The provider is looked up afresh each round and not held across the sleep, so the loop never
// relies on it staying alive. The first check comes before the first wait.
Task<void> pollLoop(WeakRef<CalendarAgendaProvider> weak) {
    while (!isCancelled()) {
        if (auto* self = weak.get()) self->refreshIfStale();
        try {
            co_await sleep(seconds(CalendarAgendaProvider::pollInterval), ClockKind::continuous);
        } catch (const CancellationError&) {
            co_return;
        }
    }
}

}  // namespace

CalendarAgendaProvider::CalendarAgendaProvider() : CalendarAgendaProvider(system().eventKit().authorizationStatus()) {}

CalendarAgendaProvider::CalendarAgendaProvider(EKAuthorizationStatus status) : CalendarAgendaProvider(status, Parts{}) {}

// Parts left empty fall back to the system's own. The reader is built from eventKit_, so that
// member has to be declared before reader_.
CalendarAgendaProvider::CalendarAgendaProvider(EKAuthorizationStatus status, Parts parts)
    : authorization(this, status),
      eventKit_(parts.eventKit ? *parts.eventKit : system().eventKit()),
      center_(parts.center ? *parts.center : system().defaultCenter()),
      microsoft_(parts.microsoft ? std::move(parts.microsoft) : std::make_unique<MicrosoftCalendarConnection>()),
      reader_(std::make_unique<CalendarAgendaReader>(eventKit_, std::move(parts.readerExecutor))) {
    // Views that watch only the provider redraw for Microsoft changes too, one turn later.
    auto weak = lifetime_.weak();
    microsoftChanges_ = microsoft_->objectWillChange.sink([weak] {
        MainQueue::shared().post([weak] {
            // Looked up when the posted block runs, since the provider may have ended in the
            // meantime.
            if (auto* self = weak.get()) self->objectWillChange.send();
        });
    });
}

CalendarAgendaProvider::~CalendarAgendaProvider() {
    // Ended first, so that callbacks still queued find no provider while the members below are
    // taken down.
    lifetime_.end();
    microsoftChanges_.cancel();
    if (observer_) center_.removeObserver(observer_);
    pollingTask_.cancel();
    refreshTask_.cancel();
}

EKAuthorizationStatus CalendarAgendaProvider::currentStatus() const { return eventKit_.authorizationStatus(); }

void CalendarAgendaProvider::clearData() {
    calendars.set({});
    events.set({});
    // Without a last read time the next refreshIfStale() reads at once, provided the agenda is
    // enabled.
    lastRefresh_.reset();
}

void CalendarAgendaProvider::configure(const AppSettings& settings) {
    bool outlookOn = settings.outlookAgendaEnabled.get();
    OutlookAgendaSource source = settings.outlookAgendaSource.get();
    microsoft_->setEnabled(outlookOn && source == OutlookAgendaSource::microsoft);
    // Outlook's agenda can also draw on the system store, so either agenda may need it. With the
    // calendar agenda off and Outlook set to Microsoft, only the connection is on and the system
    // lists are cleared.
    enabled_ = settings.calendarAgendaEnabled.get() || (outlookOn && source == OutlookAgendaSource::system);
    if (enabled_) {
        refreshIfStale();
        return;
    }
    if (refreshTask_) {
        refreshTask_.cancel();
        // A cancelled read returns without emptying its slot. Left filled, it would make each
        // later refresh() return early.
        refreshTask_ = {};
    }
    clearData();
    isRefreshing = false;
}

void CalendarAgendaProvider::start() {
    // The polling task doubles as the started mark, so a second start() adds no second observer.
    if (pollingTask_) return;
    microsoft_->start();
    auto weak = lifetime_.weak();
    observer_ = center_.addObserver(notification::eventStoreChanged, nullptr, [weak](const Notification&) {
        // The notification handler runs on the main thread; the read starts from a task of its own.
        spawn([weak]() -> Task<void> {
            // Calls refresh() directly because a changed store makes even a recent read out of
            // date.
            if (auto* self = weak.get()) self->refresh();
            co_return;
        });
    });
    pollingTask_ = pollLoop(weak);
}

void CalendarAgendaProvider::stop() {
    microsoft_->stop();
    // start() does not set this again; after a stop, configure() has to turn the system agenda
    // back on.
    enabled_ = false;
    if (pollingTask_) {
        pollingTask_.cancel();
        pollingTask_ = {};
    }
    if (refreshTask_) {
        refreshTask_.cancel();
        refreshTask_ = {};
    }
    if (observer_) {
        center_.removeObserver(observer_);
        observer_ = {};
    }
    clearData();
    isRefreshing = false;
}

void CalendarAgendaProvider::refreshIfStale() {
    microsoft_->refreshIfStale();
    EKAuthorizationStatus status = currentStatus();
    // Compared before the new status is stored. A change of access voids the last read's age, so
    // access granted a moment ago leads to a read now and not after `staleAfter`.
    if (status != authorization.get()) lastRefresh_.reset();
    authorization = status;
    if (!enabled_) return;
    if (!lastRefresh_ || ContinuousClock::now() - *lastRefresh_ >= seconds(staleAfter)) refresh();
}

void CalendarAgendaProvider::refresh() {
    authorization = currentStatus();
    if (!enabled_ || !hasAccess()) {
        // A read already under way is left to see for itself when it completes.
        calendars.set({});
        events.set({});
        lastRefresh_.reset();
        return;
    }
    // One read at a time: the slot stays filled until the read completes or is cancelled.
    if (refreshTask_) return;
    isRefreshing = true;
    auto weak = lifetime_.weak();
    refreshTask_ = spawn([weak]() -> Task<void> {
        auto* self = weak.get();
        if (!self) co_return;
        Task<AgendaSnapshot> reading = self->reader_->snapshot(Date::now());
        AgendaSnapshot snapshot = co_await reading;
        // The provider may have ended during the read, so the pointer from before the wait must
        // not be used.
        self = weak.get();
        // Whoever cancelled the read has already cleared the data and the task.
        if (!self || isCancelled()) co_return;
        self->authorization = self->currentStatus();
        // Access or the setting may have changed during the read; its result is then dropped and
        // the lists stay empty.
        if (self->hasAccess() && self->enabled_) {
            self->calendars = std::move(snapshot.calendars);
            self->events = std::move(snapshot.events);
            // Taken on completion, so a slow read does not count against the age of its data.
            self->lastRefresh_ = ContinuousClock::now();
            self->errorMessage = std::nullopt;
        } else {
            self->calendars.set({});
            self->events.set({});
        }
        self->isRefreshing = false;
        self->refreshTask_ = {};
    });
}

void CalendarAgendaProvider::requestAccess() {
    auto weak = lifetime_.weak();
    spawn([weak]() -> Task<void> {
        auto* self = weak.get();
        if (!self) co_return;
        bool failed = false;
        try {
            Task<bool> asking = self->reader_->requestFullAccess();
            co_await asking;  // the answer itself is read back through the status
        } catch (const CancellationError&) {
            co_return;
        } catch (...) {
            failed = true;
        }
        self = weak.get();
        if (!self) co_return;
        if (!failed) {
            // Granted or denied, refresh() sorts it out from the status: it reads when access and
            // the setting allow, and otherwise clears the lists.
            self->refresh();
            co_return;
        }
        self->authorization = self->currentStatus();
        // Stays until a read succeeds and resets it.
        self->errorMessage = accessErrorMessage;
    });
}

// Calendars and events are both chosen through this one test, so an agenda never pairs one
// source's events with the other's calendars.
bool CalendarAgendaProvider::usesMicrosoft(AgendaApplication application, const AppSettings& settings) {
    return application == AgendaApplication::outlook && settings.outlookAgendaSource.get() == OutlookAgendaSource::microsoft;
}

// The result refers to the live list, which the next refresh replaces; copy it to keep it longer.
const std::vector<AgendaCalendar>& CalendarAgendaProvider::sourceCalendars(AgendaApplication application,
                                                                           const AppSettings& settings) const {
    return usesMicrosoft(application, settings) ? microsoft_->calendars.get() : calendars.get();
}

const std::vector<AgendaEvent>& CalendarAgendaProvider::sourceEvents(AgendaApplication application,
                                                                     const AppSettings& settings) const {
    return usesMicrosoft(application, settings) ? microsoft_->events.get() : events.get();
}

}  // namespace vantelle
