#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The simulated Mac's web: resources by URL, each with its answer or failure and a latency, as a
// scenario's "web" key lists them. SimWeb.cpp serves them to the program's HTTP clients.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/HTTPTypes.h"

namespace platform::sim {

enum class WebFailure {
    none,
    timeout,      // nothing ever arrives: the request's own time-out ends it
    unreachable,  // no connection
    reset,        // the connection drops before an answer
    truncated,    // the connection drops inside the body
};

// What one resource answers.
struct WebAnswer {
    int status = 200;
    HTTPHeaders headers;
    std::vector<std::uint8_t> body;
    WebFailure failure = WebFailure::none;
    double latency = 0;  // seconds before the answer (or the failure) arrives

    static WebAnswer failing(WebFailure failure, double latency = 0) {
        WebAnswer a;
        a.failure = failure;
        a.latency = latency;
        return a;
    }
};

struct WebResource {
    // Scheme, host, port and path must match the request's (scheme and host ignoring case); the
    // query items written here must each be in the request with the same value, other items of
    // the request are ignored. A URL without a query matches any query.
    std::string url;
    WebAnswer answer;
};

struct WebWorld {
    bool online = true;
    std::vector<WebResource> resources;  // the first that matches answers
};

}  // namespace platform::sim
