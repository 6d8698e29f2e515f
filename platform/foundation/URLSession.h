#pragma once
// URLSession: asynchronous HTTP requests over an HTTPTransport (libcurl by default).
//  - No session keeps cookies or a cache; the ephemeral configuration differs in name only.
//  - Redirects are followed up to 5 times and only to http and https, unless the configuration
//    refuses them, in which case the 3xx response is the final one.
//  - TLS certificates are always verified; a CA bundle may replace the system's trust store.
//  - A body over its cap ends the transfer while it streams (URLError::tooLarge).
//  - Nothing is logged, so no header value (Authorization above all) leaves the process.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/async/Task.h"
#include "platform/foundation/HTTPTransport.h"
#include "platform/foundation/HTTPTypes.h"

namespace platform {

struct URLSessionConfiguration {
    bool isEphemeral = false;
    // Idle limit: connecting, and then no byte moving either way for this long (checked a few
    // times a second).
    Duration timeoutIntervalForRequest = std::chrono::seconds(60);
    // The whole transfer, whatever the requests say.
    Duration timeoutIntervalForResource = std::chrono::hours(24 * 7);
    URLRequestCachePolicy requestCachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;
    // False: a redirect is not followed and its 3xx response is delivered as final. Only GET
    // and HEAD requests follow (from https to https only; credentials stay with their host),
    // unless followsRedirectsForAnyMethod.
    bool followsRedirects = true;
    bool followsRedirectsForAnyMethod = false;
    std::size_t maximumBodyBytes = 64 * 1024 * 1024;  // when the request sets none
    std::size_t maximumHeaderBytes = 256 * 1024;      // one response's header block
    std::string caBundlePath;                         // empty: the system's trust store
    std::vector<std::string> connectTo;               // tests only (HTTPTransferRequest)
    HTTPHeaders httpAdditionalHeaders;                // sent unless the request sets the field

    static URLSessionConfiguration defaultConfiguration() { return {}; }
    static URLSessionConfiguration ephemeral() {
        URLSessionConfiguration c;
        c.isEphemeral = true;
        return c;
    }
};

class URLSession;

// The handle of a callback-style request. Dropping it does not cancel the request.
class URLSessionDataTask {
public:
    URLSessionDataTask() = default;
    // Stops the transfer; the completion then reports URLError::cancelled, unless the result
    // was already on its way.
    void cancel() const;
    explicit operator bool() const { return state_ != nullptr; }

    struct State;
    explicit URLSessionDataTask(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

class URLSession {
public:
    static constexpr int maximumRedirects = 5;

    explicit URLSession(URLSessionConfiguration configuration = URLSessionConfiguration::defaultConfiguration(),
                        std::shared_ptr<HTTPTransport> transport = nullptr);  // null: libcurl
    // Cancels what is still running and waits until every transfer has reported, so no result
    // arrives after the session (and the runtime it posts to) is gone.
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // The process-wide session with the default configuration, made on first use.
    static URLSession& shared();

    // The transport of sessions made without one, looked up as each request starts: libcurl,
    // unless the composition root (or a test) installs another, such as the simulated Mac's web.
    // Null restores libcurl.
    static void setDefaultTransport(std::shared_ptr<HTTPTransport> transport);
    static std::shared_ptr<HTTPTransport> defaultTransport();

    const URLSessionConfiguration& configuration() const;

    // Whether cancelling the awaiting task (or the returned task) aborts the transfer.
    enum class Cancellation {
        followsTask,  // the transfer stops and the call throws URLError::cancelled
        independent,  // the transfer runs to its end whatever happens to the caller
    };

    // co_await session.data(request): the response (any status), or URLError thrown. The call
    // resumes on the awaiting task's executor.
    Task<HTTPResponse> data(URLRequest request, Cancellation cancellation = Cancellation::followsTask);

    // Starts the request at once; `completion` runs on the main queue, exactly once.
    URLSessionDataTask dataTask(URLRequest request, std::function<void(HTTPResult)> completion);

    // Cancels every request still running; the session stays usable.
    void cancelAll();

    // The request as the transport will see it, or the error that stops it before sending.
    std::variant<HTTPTransferRequest, URLError> prepare(const URLRequest& request) const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace platform
