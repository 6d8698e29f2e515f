#include "Vantelle/calendar/MicrosoftGraphCalendarClient.h"

#include "platform/foundation/URLSession.h"

namespace vantelle {

MicrosoftCalendarError::MicrosoftCalendarError(Kind kind, double seconds)
    : kind_(kind), seconds_(kind == Kind::rateLimited ? seconds : 0) {}

std::string MicrosoftCalendarError::description() const {
    switch (kind_) {
        case Kind::rateLimited: return "Microsoft asked us to wait before refreshing.";
        case Kind::signInRequired: return "Reconnect your Microsoft calendar to refresh events.";
        case Kind::permissionDenied:
            return "Microsoft did not allow calendar access. Your organization may require administrator approval.";
        case Kind::invalidResponse: return "Could not load Microsoft calendar. Try again.";
        case Kind::serviceUnavailable: return "Microsoft calendar could not refresh. Try again later.";
        case Kind::cancelled: return "Microsoft sign-in was cancelled.";
        case Kind::configuration: return "Microsoft sign-in is unavailable.";
    }
    return {};
}

MicrosoftGraphNetwork::MicrosoftGraphNetwork() = default;
MicrosoftGraphNetwork::~MicrosoftGraphNetwork() = default;

// Not connected yet: no request leaves the machine.
platform::Task<platform::HTTPResponse> MicrosoftGraphNetwork::data(platform::URLRequest) {
    throw MicrosoftCalendarError::serviceUnavailable();
    co_return platform::HTTPResponse{};
}

MicrosoftGraphCalendarClient::MicrosoftGraphCalendarClient(std::shared_ptr<MicrosoftGraphTransport> transport)
    : transport_(transport ? std::move(transport) : std::make_shared<MicrosoftGraphNetwork>()) {}

platform::Task<AgendaSnapshot> MicrosoftGraphCalendarClient::snapshot(std::string, std::string, std::string,
                                                                      platform::Date) const {
    co_return AgendaSnapshot{};
}

bool MicrosoftGraphCalendarClient::trustedURL(const platform::URL&, const std::optional<std::string>&) { return false; }

double MicrosoftGraphCalendarClient::retryDelay(const std::optional<std::string>&, platform::Date) { return 60; }

platform::Date MicrosoftGraphCalendarClient::eventDate(std::string_view, std::string_view) {
    throw MicrosoftCalendarError::invalidResponse();
}

MicrosoftGraphCalendarClient::RGB MicrosoftGraphCalendarClient::calendarColor(const std::optional<std::string>&) {
    return {0.15, 0.45, 0.95};
}

}  // namespace vantelle
