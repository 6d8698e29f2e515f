#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The simulated Microsoft sign-in library and Graph service over the world's "microsoft" object.
// The library hands out random tokens that live only in memory and expire on the virtual clock;
// silent calls renew them when expired or forced, as the account's renewal says. The service is
// a responder for the Graph host on the simulated web: the accounts' calendars and events
// (recurring ones expanded, times in UTC with seven fraction digits when the request prefers
// UTC, all-day ones in their own zone), next links by the page size, 401 for a token it does not
// take, and the world's faults. No token text ever reaches a transcript or a file.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/foundation/HTTPTransport.h"
#include "platform/sim/MicrosoftModel.h"
#include "platform/sim/WebModel.h"
#include "platform/system/SignIn.h"

namespace platform::sim {

class SimulatedMac;
class Transcript;

// A scenario's "microsoft" value (schema in scenarios/README.md); throws ScenarioError.
MicrosoftWorld parseMicrosoftWorld(const nlohmann::json& value, const std::string& pointer, const std::string& file,
                                   const std::string& machineZone);

class SimMicrosoft final {
public:
    SimMicrosoft(SimulatedMac& mac, MicrosoftWorld world);
    ~SimMicrosoft();
    SimMicrosoft(const SimMicrosoft&) = delete;
    SimMicrosoft& operator=(const SimMicrosoft&) = delete;

    // The sign-in library of the machine while the world has a "microsoft" object.
    SignIn& signIn();

    // Answers for `host` on the machine's web (the composition root names the Graph host), and
    // puts the world's client id into the main bundle.
    void serve(const std::string& graphHost);
    // The service's answer to one request, as the responder gives it to the web (loopback tests
    // serve it over TLS); none for a URL it cannot read.
    std::optional<WebAnswer> answer(const HTTPTransferRequest& request);

    // Driver effects. The service refuses every token handed out so far (the library still hands
    // them out until they expire); the account's renewals need interaction from now on; the
    // service answers 429 with this Retry-After value to the next request.
    void expireTokens();
    void revoke(const std::string& accountID);  // throws std::invalid_argument for an unknown account
    void throttle(const std::string& retryAfter);

    // One "sign-in" entry per library call (call, account, forced, result); null stops. The
    // transcript must outlive its installation.
    void setTranscript(Transcript* transcript);

    // For tests: whether a text is a token the library handed out (never shown anywhere).
    bool isIssuedToken(std::string_view text) const;
    // Every token the library handed out, for tests that look for them where they must not be.
    std::vector<std::string> issuedTokens() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<SignIn> library_;
};

// A driver line "microsoft expire-tokens | revoke ACCOUNT | throttle VALUE": checked when the
// script is read (throws std::invalid_argument naming the problem) and carried out on the machine.
void checkMicrosoftCommand(std::string_view rest, std::string& verb, std::string& argument);
void runMicrosoftCommand(SimulatedMac& mac, Transcript& transcript, const std::string& verb, const std::string& argument);

}  // namespace platform::sim
