#pragma once
// What carries a request over the wire. URLSession folds its configuration into an
// HTTPTransferRequest and hands it to a transport; libcurl is the real one, and tests of code
// above the session inject a fake.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/HTTPTypes.h"

namespace platform {

// A request ready to send: the URL is absolute, checked and carries its encoded query.
struct HTTPTransferRequest {
    std::string url;
    std::string method = "GET";
    HTTPHeaders headers;
    std::vector<std::uint8_t> body;
    std::optional<Duration> totalTimeout;  // the whole transfer
    Duration idleTimeout{};                // connecting, and no byte arriving for this long
    // Redirects go to http and https only, and from https to https only. On a move to another
    // scheme, host or port, the caller's fields are dropped except a few that carry no
    // credential (Accept, Accept-Language, Content-Language, Content-Type, User-Agent, Prefer,
    // Cache-Control, Pragma). Only GET and HEAD follow, unless followRedirectsForAnyMethod: a
    // 3xx answer to any other method is delivered as the response.
    bool followRedirects = true;
    int maximumRedirects = 5;
    bool followRedirectsForAnyMethod = false;  // 303 (and 301/302 after POST) then become GET
    // Every body byte received, redirect bodies included, counts against this.
    std::size_t maximumBodyBytes = 0;
    std::size_t maximumHeaderBytes = 0;    // the header block of one response
    // A bundle replaces the system's trust store: only its roots are trusted.
    std::string caBundlePath;              // empty: the system's trust store
    std::string caFolderPath;              // empty: the system's certificate folder (tests name another)
    // Tests only: "HOST:PORT:CONNECT-HOST:CONNECT-PORT" entries that reach a loopback server
    // while the URL, its certificate check and the Host field keep the real host.
    std::vector<std::string> connectTo;
};

// A started transfer. cancel() may be called from any thread, any number of times; a transfer
// that has not reported yet then reports URLError::cancelled.
class HTTPTransfer {
public:
    virtual ~HTTPTransfer() = default;
    virtual void cancel() = 0;
};

class HTTPTransport {
public:
    using Completion = std::function<void(HTTPResult)>;
    virtual ~HTTPTransport() = default;
    // Starts the transfer. `completion` runs exactly once, on any thread (possibly inside
    // start() or cancel()); it must not block.
    virtual std::shared_ptr<HTTPTransfer> start(HTTPTransferRequest request, Completion completion) = 0;
};

// The process-wide libcurl transport: one worker thread drives every transfer.
std::shared_ptr<HTTPTransport> curlHTTPTransport();

// A transport for unit tests: records every request and answers from a responder, or holds the
// request until the test answers it.
class HTTPFakeTransport final : public HTTPTransport {
public:
    // Returns the answer, or none to hold the request until respond().
    using Responder = std::function<std::optional<HTTPResult>(const HTTPTransferRequest&)>;

    explicit HTTPFakeTransport(Responder responder = {});
    void setResponder(Responder responder);

    std::shared_ptr<HTTPTransfer> start(HTTPTransferRequest request, Completion completion) override;

    // Every request started, in order.
    std::vector<HTTPTransferRequest> requests() const;
    std::size_t requestCount() const;
    // Requests held and not yet answered or cancelled.
    std::size_t heldCount() const;
    std::size_t cancelledCount() const;
    // Answers the oldest held request; false when none is held.
    bool respond(HTTPResult result);

    static HTTPResponse response(int status, std::string body = {}, HTTPHeaders headers = {});

    struct Held;

private:
    mutable std::mutex mutex_;
    Responder responder_;
    std::vector<HTTPTransferRequest> requests_;
    std::vector<std::shared_ptr<Held>> held_;
    std::shared_ptr<std::atomic<std::size_t>> cancelledCounter_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace platform
