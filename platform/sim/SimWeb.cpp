/*
 * Answers HTTP requests from a list of resources and from per-host responders, all in memory.
 * WebTransport::start works out a request's whole outcome at once, redirects included, and posts
 * its report to the main queue after the outcome's delay. WebTransfer passes on that report or a
 * cancel, whichever comes first, and records the exchange. The shared state sits in a Core behind
 * one mutex; transports and transfers hold it weakly, so they can outlive the SimWeb without
 * keeping its state alive.
 */
#include "platform/sim/SimWeb.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>

#include "platform/async/MainQueue.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URL.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"

namespace platform::sim {

namespace {

// Changes only A to Z, so the result doesn't depend on the C locale as std::tolower would.
std::string lowerASCII(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The same clock that start() schedules on, so startedAt and endedAt of an exchange can be
// compared with the delay.
double nowSeconds() { return toSeconds(SuspendingClock::now().sinceOrigin); }

// A URL as the web compares it.
struct Place {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;
    std::vector<std::pair<std::string, std::string>> items;

    // Fills in defaults so that equal addresses get equal parts: a missing port becomes 80 or 443
    // by scheme, an empty path becomes "/", and scheme and host are lower-cased while the path
    // keeps its case. Gives none for text that doesn't parse, lacks a scheme or host, or is
    // neither http nor https.
    static std::optional<Place> of(std::string_view text) {
        auto url = URL::parse(text);
        if (!url || !url->scheme() || !url->host()) return std::nullopt;
        Place p;
        p.scheme = lowerASCII(*url->scheme());
        if (p.scheme != "http" && p.scheme != "https") return std::nullopt;
        p.host = lowerASCII(*url->host());
        p.port = url->port().value_or(p.scheme == "https" ? 443 : 80);
        p.path = url->percentEncodedPath().empty() ? "/" : url->percentEncodedPath();
        if (const auto& query = url->query()) {
            std::size_t start = 0;
            // Empty pieces are skipped: "a=1&&b" gives ("a", "1") and ("b", "").
            while (start <= query->size()) {
                std::size_t end = query->find('&', start);
                if (end == std::string::npos) end = query->size();
                std::string item = query->substr(start, end - start);
                if (!item.empty()) {
                    auto eq = item.find('=');
                    // Only the first "=" splits, so "a=b=c" is the name "a" with the value "b=c".
                    std::string name = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
                    // Text that can't be percent-decoded is compared as written.
                    p.items.emplace_back(percentDecode(name).value_or(name), percentDecode(value).value_or(value));
                }
                start = end + 1;
            }
        }
        return p;
    }

    // Whether a request for `request` is for this resource.
    bool serves(const Place& request) const {
        if (scheme != request.scheme || host != request.host || port != request.port || path != request.path) return false;
        // The query match goes one way: each item of the resource must be in the request, in
        // whatever order, and further items of the request don't matter. A resource with "?a=1"
        // serves "?b=2&a=1" but not "?b=2"; one without a query serves its path with any query.
        return std::all_of(items.begin(), items.end(), [&](const auto& item) {
            return std::find(request.items.begin(), request.items.end(), item) != request.items.end();
        });
    }
};

// Where a redirect's Location leads from `from`; none when it leads nowhere usable.
std::optional<std::string> resolveLocation(const std::string& from, const std::string& location) {
    if (location.empty()) return std::nullopt;
    const auto schemeEnd = from.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    const auto authorityEnd = from.find_first_of("/?#", schemeEnd + 3);
    const std::string origin = from.substr(0, authorityEnd);
    // A location that starts with "//" brings its own host and takes over only the scheme, with
    // its colon.
    if (location.rfind("//", 0) == 0) return from.substr(0, schemeEnd + 1) + location;
    if (location[0] == '/') return origin + location;
    const auto colon = location.find(':');
    // A colon counts only ahead of the first slash, question mark or hash: "mailto:x" is returned
    // as it stands, for Place::of to refuse, while "a/b:c" goes on as a relative path.
    if (colon != std::string::npos && location.find_first_of("/?#") > colon) return location;  // has a scheme
    std::string path = authorityEnd == std::string::npos ? "/" : from.substr(authorityEnd);
    // The query is cut first, since a slash inside it would mislead the rfind below. From
    // "/a/b?q=/z" and the location "c" the path becomes "/a/b", then "/a/", then "/a/c".
    path = path.substr(0, path.find_first_of("?#"));
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

const char* failureName(WebFailure f) {
    switch (f) {
        case WebFailure::none: return "";
        case WebFailure::timeout: return "timeout";
        case WebFailure::unreachable: return "unreachable";
        case WebFailure::reset: return "reset";
        case WebFailure::truncated: return "truncated";
    }
    return "";
}

// The status travels inside the error so that report() can record it; 0 means that no status was
// received.
URLError failureError(WebFailure f, int status = 0) {
    switch (f) {
        case WebFailure::timeout: return URLError(URLError::Code::timedOut, "Operation timed out", status);
        case WebFailure::reset: return URLError(URLError::Code::transport, "Connection reset by peer", status);
        case WebFailure::truncated:
            return URLError(URLError::Code::transport, "transfer closed with outstanding read data remaining", status);
        case WebFailure::unreachable:
        case WebFailure::none: break;
    }
    return URLError(URLError::Code::transport, "Couldn't connect to server", status);
}

}  // namespace

// The mutex guards all the members and isn't recursive. The methods here therefore hold it just
// long enough to copy or append, and release it before they call one another, a responder or the
// transcript.
struct SimWeb::Core : std::enable_shared_from_this<Core> {
    mutable std::mutex mutex;
    WebWorld world;
    std::map<std::string, Responder> responders;  // by lower-case host
    std::vector<WebExchange> exchanges;
    std::size_t started = 0;
    Transcript* transcript = nullptr;

    // What one request ends with, and when.
    struct Outcome {
        std::optional<HTTPResult> result;  // none: nothing ever arrives
        std::string error;                 // the name of a failure
        double delay = 0;
    };

    std::optional<WebAnswer> answerFor(const HTTPTransferRequest& request, const std::string& url) {
        auto place = Place::of(url);
        if (!place) return std::nullopt;
        // Copied under the lock and called after it, so a responder may call back into the web,
        // for example addResource(), without a deadlock.
        Responder responder;
        {
            std::lock_guard lock(mutex);
            if (auto it = responders.find(place->host); it != responders.end()) responder = it->second;
        }
        if (responder) {
            // The responder is given the address of the current hop, which differs from the
            // original one after a redirect.
            HTTPTransferRequest hop = request;
            hop.url = url;
            if (auto answer = responder(hop)) return answer;
        }
        std::lock_guard lock(mutex);
        // The first match wins, so a resource added later doesn't replace an earlier one that
        // serves the same request. A resource whose URL Place::of refuses is passed over.
        for (const auto& resource : world.resources) {
            auto served = Place::of(resource.url);
            if (served && served->serves(*place)) return resource.answer;
        }
        return std::nullopt;
    }

    bool online() const {
        std::lock_guard lock(mutex);
        return world.online;
    }

    // Nothing waits here: the latencies of the hops are summed in `elapsed`, and the sum becomes
    // the delay before the report.
    Outcome resolve(const HTTPTransferRequest& request) {
        double bound = std::numeric_limits<double>::infinity();
        // The shorter limit counts, and a missing or zero one is ignored: 30 s in total and 10 s
        // idle give a bound of 10. With neither set the bound stays infinite.
        if (request.totalTimeout && *request.totalTimeout > Duration::zero()) bound = toSeconds(*request.totalTimeout);
        if (request.idleTimeout > Duration::zero()) bound = std::min(bound, toSeconds(request.idleTimeout));
        auto timedOut = [&]() -> Outcome {
            // Without a bound a time-out has no moment to happen, so there is no result and
            // start() leaves the transfer pending.
            if (!std::isfinite(bound)) return {std::nullopt, "timeout", 0};
            return {HTTPResult(failureError(WebFailure::timeout)), "timeout", bound};
        };

        double elapsed = 0;
        std::string url = request.url;
        for (int redirects = 0;;) {
            if (!online()) return {HTTPResult(failureError(WebFailure::unreachable)), "unreachable", elapsed};
            const auto answer = answerFor(request, url);
            if (!answer) return {HTTPResult(failureError(WebFailure::unreachable)), "unreachable", elapsed};
            elapsed += std::max(answer->latency, 0.0);
            // The bound covers the whole chain: with a bound of 10, hops of 4 s each add up to 12
            // at the third, and the request times out at 10, not at 12. This comes before the
            // other failures, so a reset that would arrive after the bound is a time-out as well.
            if (answer->failure == WebFailure::timeout || elapsed >= bound) return timedOut();
            // Only a truncated answer keeps its status, because its head arrived before the body
            // broke off.
            if (answer->failure != WebFailure::none)
                return {HTTPResult(failureError(answer->failure, answer->failure == WebFailure::truncated ? answer->status : 0)),
                        failureName(answer->failure), elapsed};

            const bool redirect = answer->status == 301 || answer->status == 302 || answer->status == 303 ||
                                  answer->status == 307 || answer->status == 308;
            const auto location = answer->headers.value("Location");
            // A redirect status without a Location, or on a request that doesn't follow redirects,
            // falls through and is delivered as an ordinary answer.
            if (redirect && request.followRedirects && location) {
                // Counted before the comparison: a maximum of 2 allows two hops and fails on the
                // third, and a maximum of 0 fails on the first. This also ends a redirect loop.
                if (++redirects > request.maximumRedirects)
                    return {HTTPResult(URLError(URLError::Code::tooManyRedirects, "too many redirects", answer->status)),
                            "tooManyRedirects", elapsed};
                auto next = resolveLocation(url, *location);
                auto to = next ? Place::of(*next) : std::nullopt;
                // Checked hop by hop against the current URL, so a chain that has moved up to
                // https can't go back to http later.
                const bool downgrade = to && lowerASCII(url.substr(0, 6)) == "https:" && to->scheme == "http";
                if (!to || downgrade)
                    return {HTTPResult(URLError(URLError::Code::unsupportedURL, "a redirect to an unsupported URL", answer->status)),
                            "unsupportedURL", elapsed};
                url = *next;
                continue;
            }
            // A cap of 0 means no cap, and a body of exactly the cap's size passes.
            if (request.maximumBodyBytes > 0 && answer->body.size() > request.maximumBodyBytes)
                return {HTTPResult(URLError(URLError::Code::tooLarge, {}, answer->status)), "tooLarge", elapsed};
            HTTPResponse response;
            response.statusCode = answer->status;
            response.headers = answer->headers;
            response.body = answer->body;
            // The address that finally answered; the exchange keeps the one first requested.
            response.url = url;
            return {HTTPResult(std::move(response)), "", elapsed};
        }
    }

    void record(WebExchange exchange) {
        Transcript* sink;
        {
            std::lock_guard lock(mutex);
            exchanges.push_back(exchange);
            sink = transcript;
        }
        if (!sink) return;
        // An ordered object keeps the order of insertion, so entries read url, then status or
        // error, then bytes.
        nlohmann::ordered_json fields = {{"url", exchange.url}};
        if (exchange.error.empty()) {
            fields["status"] = exchange.status.value_or(0);
        } else {
            fields["error"] = exchange.error;
        }
        fields["bytes"] = exchange.bytes;
        // The transcript belongs to the main thread.
        if (MainQueue::shared().isMainThread()) {
            sink->record("http-request", std::move(fields));
        } else {
            // By the time the posted task runs, the web may be gone or the transcript replaced or
            // removed. The task therefore holds the Core weakly and reads the pointer again
            // instead of using `sink`.
            std::weak_ptr<Core> weak = weak_from_this();
            MainQueue::shared().post([weak, fields = std::move(fields)]() mutable {
                auto core = weak.lock();
                if (!core) return;
                Transcript* t;
                {
                    std::lock_guard lock(core->mutex);
                    t = core->transcript;
                }
                if (t) t->record("http-request", std::move(fields));
            });
        }
    }
};

namespace {

// One request on its way; reports exactly once.
class WebTransfer final : public HTTPTransfer, public std::enable_shared_from_this<WebTransfer> {
public:
    WebTransfer(std::weak_ptr<SimWeb::Core> core, const HTTPTransferRequest& request, HTTPTransport::Completion completion)
        : core_(std::move(core)), completion_(std::move(completion)) {
        exchange_.url = request.url;
        exchange_.method = request.method;
        exchange_.headers = request.headers;
        exchange_.startedAt = nowSeconds();
    }

    // Separate from the constructor because the work item needs a weak pointer to the finished
    // transfer. It is kept so that report() can cancel it.
    void schedule(WorkItem item) {
        std::lock_guard lock(mutex_);
        item_ = std::move(item);
    }

    void report(HTTPResult result, std::string error) {
        HTTPTransport::Completion done;
        WebExchange exchange;
        {
            std::lock_guard lock(mutex_);
            // A set completion means "not reported yet". The first caller takes it under the lock,
            // so when a cancel races with the answer the loser returns here.
            if (!completion_) return;
            done = std::move(completion_);
            // A moved-from function object isn't sure to be empty, and the test above relies on it
            // being so.
            completion_ = nullptr;
            item_.cancel();
            exchange = exchange_;
        }
        exchange.endedAt = nowSeconds();
        exchange.error = std::move(error);
        if (result.ok()) {
            exchange.status = result.response().statusCode;
            exchange.bytes = result.response().body.size();
        } else if (result.error().statusCode() != 0) {
            // A truncated transfer thus has both a status and an error in its exchange.
            exchange.status = result.error().statusCode();
        }
        // Recorded before the completion runs, so a completion that reads exchanges() finds its
        // own request there. Both calls come after the lock is released, so the completion may
        // call cancel() on this transfer.
        if (auto core = core_.lock()) core->record(std::move(exchange));
        done(std::move(result));
    }

    void cancel() override { report(URLError(URLError::Code::cancelled), "cancelled"); }

private:
    std::weak_ptr<SimWeb::Core> core_;
    std::mutex mutex_;
    HTTPTransport::Completion completion_;
    WorkItem item_;
    WebExchange exchange_;
};

class WebTransport final : public HTTPTransport {
public:
    explicit WebTransport(std::weak_ptr<SimWeb::Core> core) : core_(std::move(core)) {}

    std::shared_ptr<HTTPTransfer> start(HTTPTransferRequest request, Completion completion) override {
        auto transfer = std::make_shared<WebTransfer>(core_, request, std::move(completion));
        auto core = core_.lock();
        if (!core) {
            // On this path the completion runs before start() returns; otherwise the answer comes
            // from the main queue.
            transfer->report(failureError(WebFailure::unreachable), "unreachable");
            return transfer;
        }
        {
            std::lock_guard lock(core->mutex);
            ++core->started;
        }
        // The answer is fixed now, so resources or responders changed during the delay don't
        // affect it; only the network state is asked again on delivery. The outcome is shared so
        // that the queued closure stays copyable.
        auto outcome = std::make_shared<SimWeb::Core::Outcome>(core->resolve(request));
        if (!outcome->result) return transfer;  // stalled for good: only a cancel ends it
        // The queued task doesn't keep the transfer alive: if its last owner lets go, the task
        // finds nothing and no completion is called.
        std::weak_ptr<WebTransfer> weakTransfer = transfer;
        std::weak_ptr<SimWeb::Core> weakCore = core_;
        transfer->schedule(MainQueue::shared().postAfter(
            seconds(outcome->delay),
            [weakTransfer, weakCore, outcome] {
                auto t = weakTransfer.lock();
                if (!t) return;
                // The network went away while the answer was on its way.
                auto c = weakCore.lock();
                if (!c || !c->online()) {
                    t->report(failureError(WebFailure::unreachable), "unreachable");
                    return;
                }
                t->report(std::move(*outcome->result), outcome->error);
            },
            ClockKind::suspending));
        return transfer;
    }

private:
    std::weak_ptr<SimWeb::Core> core_;
};

}  // namespace

SimWeb::SimWeb(WebWorld world) : core_(std::make_shared<Core>()) { core_->world = std::move(world); }

SimWeb::~SimWeb() = default;

std::shared_ptr<HTTPTransport> SimWeb::transport() { return std::make_shared<WebTransport>(core_); }

void SimWeb::setOnline(bool online) {
    std::lock_guard lock(core_->mutex);
    core_->world.online = online;
}

bool SimWeb::isOnline() const { return core_->online(); }

void SimWeb::addResource(WebResource resource) {
    std::lock_guard lock(core_->mutex);
    core_->world.resources.push_back(std::move(resource));
}

void SimWeb::setResponder(const std::string& host, Responder responder) {
    std::lock_guard lock(core_->mutex);
    if (responder) {
        core_->responders[lowerASCII(host)] = std::move(responder);
    } else {
        core_->responders.erase(lowerASCII(host));
    }
}

// Returns a copy, so the caller can walk it while further requests end.
std::vector<WebExchange> SimWeb::exchanges() const {
    std::lock_guard lock(core_->mutex);
    return core_->exchanges;
}

std::size_t SimWeb::startedCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->started;
}

void SimWeb::setTranscript(Transcript* transcript) {
    std::lock_guard lock(core_->mutex);
    core_->transcript = transcript;
}

}  // namespace platform::sim

namespace platform::sim {

// Builds the web on the first call, and only once even when several threads ask together.
SimWeb& SimulatedMac::web() {
    std::call_once(webOnce_, [this] {
        WebWorld world;
        {
            auto l = lock();
            // Copied under the machine's lock and built after its release. From then on the web
            // has its own world, so later changes to world_.web don't reach it.
            world = world_.web;
        }
        web_ = std::make_shared<SimWeb>(std::move(world));
    });
    return *web_;
}

}  // namespace platform::sim
