#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The simulated Mac's web: an HTTP transport that answers from the world's resources (and from
// responders that stand for whole hosts), on the main queue's clock, so a virtual run is offline
// by construction. Requests keep the rules of the real transport: the answer (or failure)
// arrives after its latency unless the request's time-out comes first; a body over the request's
// cap fails as too large; redirects are followed up to the request's limit and only to http and
// https (never from https down to http). Any URL nothing answers is unreachable, and while the
// network is off nothing answers at all.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/HTTPTransport.h"
#include "platform/sim/WebModel.h"

namespace platform::sim {

class Transcript;

// One request as the web saw it, once it has ended.
struct WebExchange {
    std::string url;  // as requested (redirects not included)
    std::string method;
    HTTPHeaders headers;
    double startedAt = 0;  // seconds on the suspending clock
    double endedAt = 0;
    std::optional<int> status;  // the final answer's status, when one arrived
    // When it failed: "timeout", "unreachable", "reset", "truncated", "cancelled", "tooLarge",
    // "tooManyRedirects", "unsupportedURL".
    std::string error;
    std::size_t bytes = 0;  // body bytes delivered
};

class SimWeb final {
public:
    explicit SimWeb(WebWorld world = {});
    ~SimWeb();
    SimWeb(const SimWeb&) = delete;
    SimWeb& operator=(const SimWeb&) = delete;

    // The transport of the program's HTTP clients. It may outlive the web; requests made after
    // the web is gone are unreachable.
    std::shared_ptr<HTTPTransport> transport();

    // Off: nothing answers (requests fail as unreachable, also those on their way).
    void setOnline(bool online);
    bool isOnline() const;

    // After the world's own resources.
    void addResource(WebResource resource);
    // A stand-in for a whole host (compared ignoring case): asked before the resources; an
    // answer of none passes the request on to them. Replaces an earlier responder of the host;
    // an empty function removes it. Called on the requesting thread, outside the web's lock.
    using Responder = std::function<std::optional<WebAnswer>(const HTTPTransferRequest&)>;
    void setResponder(const std::string& host, Responder responder);

    // Every request that has ended, in the order they ended.
    std::vector<WebExchange> exchanges() const;
    std::size_t startedCount() const;

    // Writes one "http-request" entry (url, status or error, bytes) per ended request; null stops.
    // The transcript must outlive its installation.
    void setTranscript(Transcript* transcript);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

// A scenario's "web" value (schema in scenarios/README.md); `pointer` is its place in the
// document and `file` names the scenario, whose folder relative body files are read from.
// Throws ScenarioError.
WebWorld parseWebWorld(const nlohmann::json& value, const std::string& pointer, const std::string& file);

}  // namespace platform::sim
