#include "Vantelle/calendar/MicrosoftCalendarConnection.h"

namespace vantelle {

MicrosoftCalendarConnection::MicrosoftCalendarConnection(MicrosoftGraphCalendarClient graph,
                                                         std::shared_ptr<platform::UserDefaults> defaults)
    : graph_(std::move(graph)), defaults_(std::move(defaults)) {}

MicrosoftCalendarConnection::~MicrosoftCalendarConnection() {
    lifetime_.end();
    refreshTask_.cancel();
}

// Until sign-in is wired in there are no accounts, so nothing is ever due.
void MicrosoftCalendarConnection::start() { hasStarted_ = true; }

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

void MicrosoftCalendarConnection::refreshIfStale() {}

void MicrosoftCalendarConnection::connect(std::function<void()>) {}

void MicrosoftCalendarConnection::disconnect(const std::string&) {}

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

platform::Task<std::string> MicrosoftCalendarConnection::token(platform::SignInAccount, bool) {
    throw MicrosoftCalendarError::configuration();
    co_return std::string();
}

std::shared_ptr<platform::SignInApplication> MicrosoftCalendarConnection::application() {
    throw MicrosoftCalendarError::configuration();
}

void MicrosoftCalendarConnection::reloadAccounts() { throw MicrosoftCalendarError::configuration(); }

}  // namespace vantelle
