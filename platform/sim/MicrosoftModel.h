#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The simulated Microsoft world as a scenario's "microsoft" key writes it: the sign-in library's
// accounts with their calendars and events, how its interactive sign-in answers, and the faults
// the Graph service answers with. SimMicrosoft.cpp serves it.
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/World.h"

namespace platform::sim {

struct MicrosoftCalendarModel {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> hexColor;
    std::vector<SimEvent> events;  // their calendarID is this calendar's id
};

struct MicrosoftAccountModel {
    // What a silent renewal answers once the token is expired or a renewal is forced.
    enum class Renewal { ok, interactionRequired, network, none };

    std::optional<std::string> id;  // the library's identifier; none: listed without one
    std::optional<std::string> username;
    bool signedIn = true;
    double tokenLifetime = 3600;  // seconds on the virtual clock
    Renewal renewal = Renewal::ok;
    std::vector<MicrosoftCalendarModel> calendars;
};

// One fault of the Graph service: it answers the next `count` requests whose path starts with
// `path` (any request without one) in its own way.
struct MicrosoftFaultModel {
    std::string path;
    std::optional<int> status;
    std::optional<std::string> retryAfter;
    enum class Body { normal, malformed, huge } body = Body::normal;
    std::optional<std::string> next;  // the page's next link, as written
    int count = 1;
};

struct MicrosoftWorld {
    // The bundle's MicrosoftCalendarClientID in a simulated run; none: the bundle's own.
    std::optional<std::string> clientID;
    std::vector<MicrosoftAccountModel> accounts;
    struct Interactive {
        // ok: the account signs in with calendar access; noScope: without it; cancel: the user
        // cancels; error: another error of the library; none: neither result nor error.
        enum class Answer { ok, noScope, cancel, error, none } answer = Answer::ok;
        double delay = 1;  // seconds until the completion
        // The account that signs in: the first not signed in, else the first.
        std::optional<std::string> account;
    } interactive;
    // The library calls every completion twice, from a thread of its own.
    bool answersTwiceOffMain = false;
    int pageSize = 100;    // items per Graph page (at most the request's $top)
    double latency = 0.1;  // seconds before each Graph answer
    std::vector<MicrosoftFaultModel> faults;
};

}  // namespace platform::sim
