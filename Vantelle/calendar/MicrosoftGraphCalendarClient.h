#pragma once
// Reads one Microsoft account's calendars and upcoming events through Microsoft Graph and turns
// them into agenda values. Keeps no state between calls; every request goes through a transport.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Vantelle/calendar/AgendaModel.h"
#include "platform/async/Error.h"
#include "platform/async/Task.h"
#include "platform/foundation/HTTPTypes.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLSession.h"

namespace vantelle {

// The error of the whole Microsoft integration; description() is what the user reads.
class MicrosoftCalendarError final : public platform::Error {
public:
    enum class Kind { rateLimited, signInRequired, permissionDenied, invalidResponse, serviceUnavailable, cancelled, configuration };

    static MicrosoftCalendarError rateLimited(double seconds) { return MicrosoftCalendarError(Kind::rateLimited, seconds); }
    static MicrosoftCalendarError signInRequired() { return MicrosoftCalendarError(Kind::signInRequired); }
    static MicrosoftCalendarError permissionDenied() { return MicrosoftCalendarError(Kind::permissionDenied); }
    static MicrosoftCalendarError invalidResponse() { return MicrosoftCalendarError(Kind::invalidResponse); }
    static MicrosoftCalendarError serviceUnavailable() { return MicrosoftCalendarError(Kind::serviceUnavailable); }
    static MicrosoftCalendarError cancelled() { return MicrosoftCalendarError(Kind::cancelled); }
    static MicrosoftCalendarError configuration() { return MicrosoftCalendarError(Kind::configuration); }

    explicit MicrosoftCalendarError(Kind kind, double seconds = 0);

    Kind kind() const { return kind_; }
    // The wait a rateLimited answer asked for; 0 for every other case.
    double seconds() const { return seconds_; }
    std::string description() const override;

    friend bool operator==(const MicrosoftCalendarError& a, const MicrosoftCalendarError& b) {
        return a.kind_ == b.kind_ && (a.kind_ != Kind::rateLimited || a.seconds_ == b.seconds_);
    }

private:
    Kind kind_;
    double seconds_;
};

// What carries a Graph request: the response (status, header fields, body) or a transport error.
class MicrosoftGraphTransport {
public:
    virtual ~MicrosoftGraphTransport() = default;
    virtual platform::Task<platform::HTTPResponse> data(platform::URLRequest request) = 0;
};

// The production transport: an ephemeral session with no cache, no cookies and no redirects.
class MicrosoftGraphNetwork final : public MicrosoftGraphTransport {
public:
    MicrosoftGraphNetwork();
    // Over other session settings (tests: their trust store and a loopback server).
    explicit MicrosoftGraphNetwork(platform::URLSessionConfiguration configuration);
    ~MicrosoftGraphNetwork() override;
    platform::Task<platform::HTTPResponse> data(platform::URLRequest request) override;

    // The session's settings: ephemeral, no cache, no cookies, no redirects, 20 s idle and 60 s
    // in all.
    static platform::URLSessionConfiguration sessionConfiguration();

private:
    platform::URLSessionConfiguration configuration_;
    std::shared_ptr<platform::URLSession> session_;
};

class MicrosoftGraphCalendarClient {
public:
    // The public Graph endpoint, a setting of the build.
    static std::string_view graphHost();
    static constexpr double window = 605100;  // seconds: 7 days and 5 minutes
    static constexpr std::size_t maximumPages = 200;
    static constexpr std::size_t maximumBodyBytes = 10'000'000;

    explicit MicrosoftGraphCalendarClient(std::shared_ptr<MicrosoftGraphTransport> transport = nullptr);  // null: the network

    const std::shared_ptr<MicrosoftGraphTransport>& transport() const { return transport_; }

    // One account's calendars and events from now to now + 7 days and 5 minutes. Throws
    // MicrosoftCalendarError, CancellationError, or the transport's error unchanged.
    platform::Task<AgendaSnapshot> snapshot(std::string token, std::string accountID, std::string accountLabel,
                                            platform::Date now) const;

    // https on the Graph host, port 443 or none, no user info, a path under "/v1.0/", and the
    // given path exactly when there is one.
    static bool trustedURL(const platform::URL& url, const std::optional<std::string>& matchingPath);
    // Seconds to wait from a Retry-After value: a number (at least 1), an HTTP date (at least 1
    // from now), else 60.
    static double retryDelay(const std::optional<std::string>& value, platform::Date now);
    // Throws MicrosoftCalendarError::invalidResponse when the text cannot be read.
    static platform::Date eventDate(std::string_view dateTime, std::string_view timeZone);
    struct RGB {
        double red, green, blue;
        friend bool operator==(const RGB&, const RGB&) = default;
    };
    static RGB calendarColor(const std::optional<std::string>& hex);

private:
    std::shared_ptr<MicrosoftGraphTransport> transport_;
};

}  // namespace vantelle
