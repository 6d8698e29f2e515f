/*
 * Signs in to Microsoft accounts and publishes the joined calendars and events of all of them.
 * Reads start in refreshIfStale(), which allows one at a time and only while the connection is
 * enabled, has accounts and is not busy connecting. Each read carries the revision it began with;
 * invalidateSnapshot() raises the revision, so a late result is discarded instead of published.
 * Coroutines and callbacks reach the connection through a weak reference, which they ask again
 * after a suspension. connect() and disconnect() share isConnecting as a busy flag, and every way
 * out of them has to clear it.
 */
#include "Vantelle/calendar/MicrosoftCalendarConnection.h"

#include <algorithm>
#include <limits>

#include "platform/async/Patterns.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UUID.h"
#include "platform/system/System.h"
#include "platform/system/SystemError.h"

#ifndef VANTELLE_SIGN_IN_HOST
// A build may define its own host; the value ends up in the authority that application() creates.
#define VANTELLE_SIGN_IN_HOST "login.microsoftonline.com"
#endif

namespace vantelle {

using namespace platform;

namespace {

constexpr double refreshInterval = 60;  // seconds after a success, and after most failures

const std::string restoreFailed = "Could not restore your Microsoft connection. Reconnect your account.";
const std::string noPresenter = "Open Settings before connecting Microsoft calendar.";
const std::string startFailed = "Could not start Microsoft sign-in. Try again.";
const std::string saveFailed = "Could not save your Microsoft connection. Try connecting again.";
const std::string signInFailed =
    "Microsoft sign-in did not complete. Check the account or your organization's approval requirements.";
const std::string disconnectFailed = "Could not disconnect this Microsoft account. Try again.";

// now + seconds on the continuous clock, saturating: a service may ask for any wait.
ContinuousInstant later(double secondsValue) {
    // Compares the wait with the room left before adding, because the sum itself could overflow. A
    // wait that does not fit becomes the last instant of the clock.
    const ContinuousInstant now = ContinuousClock::now();
    const Duration room = Duration::max() - now.sinceOrigin;
    const Duration wait = platform::seconds(secondsValue);
    return wait >= room ? ContinuousInstant{Duration::max()} : now + wait;
}

// Rethrows to get at the type. The domain has to match as well as the code, since numbers are
// unique only within a domain.
bool isLibraryError(const std::exception_ptr& error, long code) {
    try {
        std::rethrow_exception(error);
    } catch (const DomainError& e) {
        return e.domain() == MSALErrorDomain && e.code() == code;
    } catch (...) {
        return false;
    }
}

// Created on first use, so it does not depend on the order of static initialization. A connection
// takes its presenter from here when constructed, so installation has to come first.
MicrosoftCalendarConnection::Presenter& installedPresenter() {
    static MicrosoftCalendarConnection::Presenter installed;
    return installed;
}

// Carries the library's error as a plain value, so that token() can translate it after resuming.
struct Outcome {
    std::optional<SignInResult> result;
    std::exception_ptr error;
};

}  // namespace

std::string_view MicrosoftCalendarConnection::signInHost() { return VANTELLE_SIGN_IN_HOST; }

void MicrosoftCalendarConnection::installPresenter(Presenter presenter) { installedPresenter() = std::move(presenter); }

MicrosoftCalendarConnection::MicrosoftCalendarConnection(MicrosoftGraphCalendarClient graph,
                                                         std::shared_ptr<UserDefaults> defaults)
    : presenter(installedPresenter()), graph_(std::move(graph)), defaults_(std::move(defaults)) {}

MicrosoftCalendarConnection::~MicrosoftCalendarConnection() {
    // Comes before the cancel, so that work woken by the cancellation finds no connection and
    // leaves the members alone.
    lifetime_.end();
    refreshTask_.cancel();
}

// Built on first need and then kept. A throw leaves client_ empty, so the next call tries again.
std::shared_ptr<SignInApplication> MicrosoftCalendarConnection::application() {
    if (client_) return client_;
    const auto value = Bundle::main().object(clientIDKey);
    const std::string* text = value ? value->ifString() : nullptr;
    // The hyphenated form of a UUID has 36 characters; the length check holds the entry to that
    // form, because the text is passed on as it was read.
    if (!text || text->size() != 36 || !UUID::parse(*text)) throw MicrosoftCalendarError::configuration();
    SignIn& library = system().signIn();
    SignInConfiguration configuration;
    configuration.clientID = *text;  // as read, not re-formatted
    configuration.redirectURI = redirectURI;
    configuration.authority = library.createAuthority("https://" + std::string(signInHost()) + "/common");
    configuration.keychainSharingGroup = keychainSharingGroup;
    library.setLogLevel(0);
    client_ = library.makeApplication(configuration);
    return client_;
}

// The library is asked before anything is assigned, so a throw leaves the previous accounts in
// place. The cache keeps the full list for token requests, while only accounts with an identifier
// are published. The saved flag tells start() on the next launch whether there is anything to
// restore.
void MicrosoftCalendarConnection::reloadAccounts() {
    auto app = application();
    std::vector<SignInAccount> listed = app->allAccounts();
    cachedAccounts_ = listed;
    std::vector<MicrosoftCalendarAccount> published;
    for (const auto& a : listed)
        if (a.identifier) published.push_back({*a.identifier, a.username.value_or("Microsoft account")});
    accounts = published;
    (defaults_ ? *defaults_ : *UserDefaults::standard()).set(hasAccountsKey, PlistValue(!published.empty()));
}

void MicrosoftCalendarConnection::start() {
    if (hasStarted_) return;
    hasStarted_ = true;
    // With no account on record, the sign-in library is not touched at start.
    if (!(defaults_ ? *defaults_ : *UserDefaults::standard()).boolForKey(hasAccountsKey)) return;
    try {
        reloadAccounts();
    } catch (...) {
        errorMessage = restoreFailed;
        return;
    }
    refreshIfStale();
}

// Switching off also drops the published data; switching on reads at once if nothing holds the
// read back.
void MicrosoftCalendarConnection::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled)
        refreshIfStale();
    else
        invalidateSnapshot();
}

void MicrosoftCalendarConnection::stop() {
    enabled_ = false;
    invalidateSnapshot();
}

// Makes the connection forget its data and any read under way. Cancelling alone is not enough, as
// a read may already be past its last check: one begun at revision 4 finds 5 and publishes
// nothing. Clearing both instants lets the next refreshIfStale() start without waiting.
void MicrosoftCalendarConnection::invalidateSnapshot() {
    ++revision_;
    if (refreshTask_) {
        refreshTask_.cancel();
        refreshTask_ = {};
    }
    calendars.set({});
    events.set({});
    isRefreshing = false;
    lastRefresh_.reset();
    retryAfter_.reset();
}

void MicrosoftCalendarConnection::refreshIfStale() {
    if (!enabled_ || accounts->empty() || needsReconnect.get() || isConnecting.get() || refreshTask_) return;
    const ContinuousInstant now = ContinuousClock::now();
    // After a failure this is the gate that counts, because lastRefresh_ moves only on success.
    // With a success 45 s ago, the next line still holds the read back for 15 s.
    if (retryAfter_ && now < *retryAfter_) return;
    if (lastRefresh_ && now - *lastRefresh_ < platform::seconds(refreshInterval)) return;
    isRefreshing = true;
    // The accounts are passed by value, so reloadAccounts() can replace the cache while the read
    // is suspended.
    refreshTask_ = refresh(lifetime_.weak(), revision_, cachedAccounts_, Date::now());
}

// A read that was overtaken must not clear the flag and the task of the newer one: with revision_
// at 5, a call for 4 changes nothing.
void MicrosoftCalendarConnection::endRefresh(std::uint64_t revision) {
    if (revision != revision_) return;
    isRefreshing = false;
    refreshTask_ = {};
}

// Reads the accounts one after another into local lists and publishes them only when all have
// succeeded. If the second of three fails, the third is not read and the data published earlier
// stays.
Task<void> MicrosoftCalendarConnection::refresh(WeakRef<MicrosoftCalendarConnection> weak, std::uint64_t revision,
                                                std::vector<SignInAccount> library, Date now) {
    std::vector<AgendaCalendar> joinedCalendars;
    std::vector<AgendaEvent> joinedEvents;
    std::exception_ptr failure;
    try {
        for (const auto& account : library) {
            checkCancellation();
            if (!account.identifier) continue;
            // Fetched anew on each turn, since the connection may have gone away during an await.
            // The client is copied for the same reason.
            auto* self = weak.get();
            if (!self) co_return;
            MicrosoftGraphCalendarClient graph = self->graph_;
            const std::string label = account.username.value_or("Microsoft");
            Task<std::string> asking = cancelledWithCaller(token(self->application(), account, false));
            std::string accessToken = co_await asking;
            AgendaSnapshot snapshot;
            // A co_await is not allowed inside a catch handler, so the handler only sets this flag
            // and the renewal follows below it.
            bool renew = false;
            try {
                Task<AgendaSnapshot> reading = cancelledWithCaller(graph.snapshot(accessToken, *account.identifier, label, now));
                snapshot = co_await reading;
            } catch (const MicrosoftCalendarError& e) {
                // Only a rejected token is worth a second try, and only one is made, with a forced
                // renewal. If that is rejected too, the error leaves the loop and ends in
                // needsReconnect.
                if (e.kind() != MicrosoftCalendarError::Kind::signInRequired) throw;
                renew = true;
            }
            if (renew) {
                self = weak.get();
                if (!self) co_return;
                Task<std::string> renewing = cancelledWithCaller(token(self->application(), account, true));
                accessToken = co_await renewing;
                Task<AgendaSnapshot> again = cancelledWithCaller(graph.snapshot(accessToken, *account.identifier, label, now));
                snapshot = co_await again;
            }
            for (auto& c : snapshot.calendars) joinedCalendars.push_back(std::move(c));
            for (auto& e : snapshot.events) joinedEvents.push_back(std::move(e));
        }
        // The loop checks only at the start of a turn; this covers a cancellation during the last
        // account.
        checkCancellation();
    } catch (...) {
        failure = std::current_exception();
    }
    auto* self = weak.get();
    if (!self) co_return;
    if (!failure) {
        // The source may have been switched off or invalidated during the awaits.
        if (self->revision_ == revision && self->enabled_) {
            self->calendars = std::move(joinedCalendars);
            self->events = std::move(joinedEvents);
            self->lastRefresh_ = ContinuousClock::now();
            self->retryAfter_.reset();
            self->errorMessage = std::nullopt;
        }
        self->endRefresh(revision);
        co_return;
    }
    bool cancelled = isCancelled();
    // Stands for any exception that is neither a cancellation nor a calendar error.
    MicrosoftCalendarError error = MicrosoftCalendarError::serviceUnavailable();
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const MicrosoftCalendarError& e) {
        error = e;
    } catch (...) {
    }
    // A cancelled or overtaken read is no failure to the user: it sets no message and no wait.
    if (cancelled || self->revision_ != revision) {
        self->endRefresh(revision);
        co_return;
    }
    self->errorMessage = error.description();
    // A rate limit of 120 s holds reads off for those 120 s; other failures wait 60 s. When a
    // sign-in is required, needsReconnect blocks reads whatever the wait, until a connect or
    // disconnect clears it.
    if (error.kind() == MicrosoftCalendarError::Kind::rateLimited) {
        self->retryAfter_ = later(error.seconds());
    } else {
        if (error.kind() == MicrosoftCalendarError::Kind::signInRequired) self->needsReconnect = true;
        self->retryAfter_ = later(refreshInterval);
    }
    self->endRefresh(revision);
}

Task<std::string> MicrosoftCalendarConnection::token(std::shared_ptr<SignInApplication> app, SignInAccount account,
                                                    bool forceRefresh) {
    auto asking = withContinuation<Outcome>([app, account, forceRefresh](Continuation<Outcome> c) {
        app->acquireTokenSilently(scopes, account, forceRefresh,
                                  [c](std::optional<SignInResult> result, std::exception_ptr error) {
                                      c.resume(Outcome{std::move(result), error});
                                  });
    });
    Outcome outcome = co_await asking;
    // A result wins over an error. Only the demand for interaction becomes signInRequired, which
    // makes refresh() ask for a reconnect; everything else counts as a passing outage.
    if (outcome.result) co_return outcome.result->accessToken;
    if (outcome.error && isLibraryError(outcome.error, MSALErrorInteractionRequired)) throw MicrosoftCalendarError::signInRequired();
    throw MicrosoftCalendarError::serviceUnavailable();
}

void MicrosoftCalendarConnection::connect(std::function<void()> onConnected) {
    if (isConnecting.get()) return;
    // Asked before any state changes, so a missing window leaves only the message behind.
    const std::optional<std::uint32_t> window = presenter ? presenter() : std::nullopt;
    if (!window) {
        errorMessage = noPresenter;
        return;
    }
    // Set before the sign-in begins, so that refreshes, a second connect and a disconnect stay out
    // until the answer arrives.
    isConnecting = true;
    errorMessage = std::nullopt;
    std::shared_ptr<SignInApplication> app;
    try {
        app = application();
    } catch (...) {
        isConnecting = false;
        errorMessage = startFailed;
        return;
    }
    auto weak = lifetime_.weak();
    // Shared by all copies of the callback. It is read and written only on the main queue, so a
    // plain bool is enough.
    auto done = std::make_shared<bool>(false);
    app->acquireTokenInteractively(
        scopes, 0, 1, *window,
        [weak, done, onConnected = std::move(onConnected)](std::optional<SignInResult> result, std::exception_ptr error) {
            // The library may answer on any thread, and more than once: the first answer counts.
            MainQueue::shared().post([weak, done, onConnected, result = std::move(result), error] {
                if (*done) return;
                *done = true;
                spawn([weak, onConnected, result, error]() -> Task<void> {
                    auto* self = weak.get();
                    if (!self) co_return;
                    self->isConnecting = false;
                    if (result) {
                        // A sign-in can succeed without the permission asked for, so the first
                        // requested scope is looked for among those granted, ignoring case.
                        const bool granted = std::any_of(result->scopes.begin(), result->scopes.end(), [](const std::string& s) {
                            return lowercased(s) == lowercased(scopes.front());
                        });
                        if (!granted) {
                            self->errorMessage = MicrosoftCalendarError::permissionDenied().description();
                            co_return;
                        }
                        try {
                            self->reloadAccounts();
                        } catch (...) {
                            self->errorMessage = saveFailed;
                            co_return;
                        }
                        // Drops a read that began without the new account and clears the waits.
                        // This and the reset of needsReconnect have to come before
                        // refreshIfStale(), which would otherwise return early.
                        self->invalidateSnapshot();
                        self->needsReconnect = false;
                        if (onConnected) onConnected();
                        // The callback may have destroyed the connection, so the pointer is
                        // fetched again.
                        if ((self = weak.get())) self->refreshIfStale();
                        co_return;
                    }
                    // Closing the sign-in window is a choice, not a failure, so no message
                    // appears.
                    if (error && isLibraryError(error, MSALErrorUserCanceled)) co_return;
                    self->errorMessage = signInFailed;
                });
            });
        });
}

void MicrosoftCalendarConnection::disconnect(const std::string& accountID) {
    if (isConnecting.get()) return;
    auto found = std::find_if(cachedAccounts_.begin(), cachedAccounts_.end(),
                              [&](const SignInAccount& a) { return a.identifier == accountID; });
    if (found == cachedAccounts_.end()) return;
    // Copied, because the iterator does not survive a reload of the cache and the removal happens
    // later.
    const SignInAccount account = *found;
    // Has to be taken before invalidateSnapshot(), which empties refreshTask_. The removal waits
    // for this task, so the old read is no longer using the account by then.
    Task<void> running = refreshTask_;
    isConnecting = true;
    invalidateSnapshot();
    auto weak = lifetime_.weak();
    spawn([weak, running, account]() -> Task<void> {
        if (running) {
            // Only the end of the read matters here, not how it ended.
            try {
                co_await running;
            } catch (...) {
            }
        }
        auto* self = weak.get();
        if (!self) co_return;
        try {
            self->application()->removeAccount(account);
            self->reloadAccounts();
        } catch (...) {
            // The account may be left half removed, so reads stay blocked until the user connects
            // again or a later disconnect succeeds.
            self->needsReconnect = true;
            self->isConnecting = false;
            self->errorMessage = disconnectFailed;
            co_return;
        }
        self->needsReconnect = false;
        self->errorMessage = std::nullopt;
        // Must be cleared before the refresh, which returns at once while it is set. The remaining
        // accounts are then read afresh.
        self->isConnecting = false;
        self->refreshIfStale();
    });
}

}  // namespace vantelle
