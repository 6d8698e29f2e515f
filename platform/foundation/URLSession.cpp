/*
 * Checks and sends HTTP requests through a pluggable transport, then hands the outcome to a
 * coroutine or to a main-queue callback. Both routes build the request with Core::prepare and
 * start it with Core::submit, which records the transfer by id until its result has been
 * delivered. The record lets cancelAll reach transfers in flight and lets the destructor wait for
 * them. Results may arrive on another thread, or before the transport's start() has returned, so
 * the id is recorded before starting and the awaiter settles under a mutex whether it must
 * suspend.
 */
#include "platform/foundation/URLSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "platform/async/MainQueue.h"
#include "platform/async/SerialExecutor.h"

namespace platform {

namespace {

bool isTokenChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
        case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

// An empty string fails, as does a byte outside ASCII: "X-Id" passes, "X Id" stops at the space.
// prepare() uses this for the method and for header names.
bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

// A value may not end the field early or smuggle another one in.
bool isFieldValue(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

struct CurlURL {
    CURLU* handle = curl_url();
    ~CurlURL() { curl_url_cleanup(handle); }
    std::optional<std::string> get(CURLUPart part) const {
        char* out = nullptr;
        if (curl_url_get(handle, part, &out, 0) != CURLUE_OK || !out) return std::nullopt;
        std::string s(out);
        // libcurl allocates the string for the caller, so it is copied first and then released
        // with curl_free.
        curl_free(out);
        return s;
    }
};

// The URL as it will be sent: parsed by libcurl, http or https with a host, the items appended
// to whatever query it already has.
std::variant<std::string, URLError> resolveURL(const std::string& text, const std::vector<URLQueryItem>& items) {
    CurlURL url;
    if (!url.handle) return URLError(URLError::Code::transport, "out of memory");
    // With flags 0 libcurl guesses no scheme, so text without one is an error here.
    CURLUcode rc = curl_url_set(url.handle, CURLUPART_URL, text.c_str(), 0);
    if (rc == CURLUE_UNSUPPORTED_SCHEME) return URLError(URLError::Code::unsupportedURL);
    if (rc != CURLUE_OK) return URLError(URLError::Code::badURL, curl_url_strerror(rc));
    auto scheme = url.get(CURLUPART_SCHEME);
    // libcurl can know schemes such as ftp that this session does not send, so a successful parse
    // is not enough.
    if (!scheme || (*scheme != "http" && *scheme != "https")) return URLError(URLError::Code::unsupportedURL);
    auto host = url.get(CURLUPART_HOST);
    if (!host || host->empty()) return URLError(URLError::Code::badURL);
    // Appended to the text as given: libcurl would re-serialise escapes in lowercase hex.
    std::string full = text.substr(0, text.find('#'));
    std::string added = encodeQueryItems(items);
    if (!added.empty()) {
        auto query = full.find('?');
        if (query == std::string::npos) {
            full += '?';
        } else if (query + 1 < full.size() && full.back() != '&') {
            full += '&';
        }
        full += added;
        // The extended text is parsed again because the first check covered only the URL without
        // the items.
        rc = curl_url_set(url.handle, CURLUPART_URL, full.c_str(), 0);
        if (rc != CURLUE_OK) return URLError(URLError::Code::badURL, curl_url_strerror(rc));
    }
    return full;
}

URLError cancelledError() { return URLError(URLError::Code::cancelled); }

// Whether `queue` is still the installed main queue; a result for a runtime that is gone is
// dropped rather than posted into freed memory.
bool stillInstalled(MainQueue* queue) { return MainQueue::isInstalled() && &MainQueue::shared() == queue; }

}  // namespace

// Held by shared_ptr so that a request coroutine can outlive the URLSession object. The mutex
// guards closed, nextId and running; configuration and transport are set in the session's
// constructor and then read without it.
struct URLSession::Core : std::enable_shared_from_this<Core> {
    URLSessionConfiguration configuration;
    std::shared_ptr<HTTPTransport> transport;

    std::mutex mutex;
    std::condition_variable drained;
    bool closed = false;
    std::uint64_t nextId = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<HTTPTransfer>> running;  // null while starting

    std::variant<HTTPTransferRequest, URLError> prepare(const URLRequest& request) const {
        auto url = resolveURL(request.url, request.queryItems);
        if (auto* error = std::get_if<URLError>(&url)) return *error;
        if (!isToken(request.httpMethod)) return URLError(URLError::Code::badRequest, "invalid method");
        HTTPTransferRequest out;
        out.url = std::get<std::string>(std::move(url));
        out.method = request.httpMethod;
        out.headers = request.headers;
        for (const auto& [name, value] : configuration.httpAdditionalHeaders)
            if (!request.headers.contains(name)) out.headers.add(name, value);
        // Checked after merging, so the configured headers meet the same rules as the request's
        // own.
        for (const auto& [name, value] : out.headers) {
            if (!isToken(name)) return URLError(URLError::Code::badRequest, "invalid header field name");
            if (!isFieldValue(value)) return URLError(URLError::Code::badRequest, "invalid header field value");
        }
        out.body = request.httpBody;
        // The shorter positive limit wins: a request's 30 seconds against a resource limit of 7
        // days gives 30 seconds. A zero or negative value counts as unset, and with neither set
        // there is no total limit.
        std::optional<Duration> total;
        if (request.timeoutInterval && *request.timeoutInterval > Duration::zero()) total = *request.timeoutInterval;
        if (configuration.timeoutIntervalForResource > Duration::zero())
            total = total ? std::min(*total, configuration.timeoutIntervalForResource)
                          : configuration.timeoutIntervalForResource;
        out.totalTimeout = total;
        out.idleTimeout = configuration.timeoutIntervalForRequest;
        out.followRedirects = configuration.followsRedirects;
        out.followRedirectsForAnyMethod = configuration.followsRedirectsForAnyMethod;
        out.maximumRedirects = URLSession::maximumRedirects;
        // The request's own cap replaces the configured one, even when it is larger.
        out.maximumBodyBytes = request.maximumBodyBytes.value_or(configuration.maximumBodyBytes);
        out.maximumHeaderBytes = configuration.maximumHeaderBytes;
        out.caBundlePath = configuration.caBundlePath;
        out.connectTo = configuration.connectTo;
        return out;
    }

    // Starts the transfer; `done` runs exactly once, on any thread.
    std::shared_ptr<HTTPTransfer> submit(HTTPTransferRequest request, std::function<void(HTTPResult)> done) {
        std::uint64_t id;
        {
            std::lock_guard lock(mutex);
            if (!closed) {
                id = ++nextId;
                // Recorded before the transport starts, since the completion may run inside
                // start(). The null entry also makes close() wait for a transfer that has no
                // handle yet. Ids begin at 1, leaving 0 to mean that the session is closed.
                running.emplace(id, nullptr);
            } else {
                id = 0;
            }
        }
        if (id == 0) {
            done(cancelledError());
            return nullptr;
        }
        // Read now because the request is moved into the transport below.
        const std::size_t cap = request.maximumBodyBytes;
        std::weak_ptr<Core> weak = weak_from_this();
        auto reported = std::make_shared<std::atomic<bool>>(false);
        auto completion = [weak, id, cap, done, reported](HTTPResult r) {
            // The first report wins. The flag is shared by the copies of the completion, so a
            // transport that reports and then throws still delivers one result.
            if (reported->exchange(true)) return;
            // The cap again, so that every transport (a fake too) keeps it.
            if (r.ok() && r.response().body.size() > cap) r = URLError(URLError::Code::tooLarge, {}, r.response().statusCode);
            // The result is delivered before the id is removed, so close() cannot return while
            // done is still running.
            done(std::move(r));
            if (auto core = weak.lock()) core->finished(id);
        };
        std::shared_ptr<HTTPTransfer> handle;
        try {
            handle = transport->start(std::move(request), completion);
        } catch (const std::exception& e) {
            completion(URLError(URLError::Code::transport, e.what()));  // unless it had reported already
        }
        bool cancelNow = false;
        {
            std::lock_guard lock(mutex);
            // The entry is already gone if the transfer reported during start(); its handle must
            // not be put back, or close() would wait for it forever.
            auto it = running.find(id);
            if (it != running.end()) {
                it->second = handle;
                cancelNow = closed;
            }
        }
        // close() may have collected the handles while this entry was still null, so the cancel
        // falls to this call. It is made outside the lock because a transport that reports from
        // within cancel() would enter finished(), which takes the same mutex.
        if (cancelNow && handle) handle->cancel();
        return handle;
    }

    void finished(std::uint64_t id) {
        std::lock_guard lock(mutex);
        running.erase(id);
        if (running.empty()) drained.notify_all();
    }

    void cancelRunning() {
        // Handles are copied out so that cancel() runs without the mutex, which finished() needs.
        // The copies also keep the handles alive if their entries are erased meanwhile.
        std::vector<std::shared_ptr<HTTPTransfer>> handles;
        {
            std::lock_guard lock(mutex);
            for (auto& [id, h] : running)
                if (h) handles.push_back(h);
        }
        for (auto& h : handles) h->cancel();
    }

    void close() {
        {
            std::lock_guard lock(mutex);
            // Set before cancelling, so that no new transfer can be recorded while the wait below
            // is emptying the map.
            closed = true;
        }
        cancelRunning();
        std::unique_lock lock(mutex);
        // Blocks the calling thread until each recorded transfer has reported; cancelling alone
        // does not remove an entry.
        drained.wait(lock, [&] { return running.empty(); });
    }
};

struct URLSessionDataTask::State {
    // Null when the request failed preparation or the session was closed; cancel() then does
    // nothing, though the task still tests true.
    std::shared_ptr<HTTPTransfer> transfer;
};

void URLSessionDataTask::cancel() const {
    if (state_ && state_->transfer) state_->transfer->cancel();
}

namespace {

std::mutex defaultTransportMutex;
std::shared_ptr<HTTPTransport> installedDefaultTransport;

}  // namespace

void URLSession::setDefaultTransport(std::shared_ptr<HTTPTransport> transport) {
    std::lock_guard lock(defaultTransportMutex);
    installedDefaultTransport = std::move(transport);
}

std::shared_ptr<HTTPTransport> URLSession::defaultTransport() {
    {
        std::lock_guard lock(defaultTransportMutex);
        // The caller gets its own reference, so replacing the default does not destroy a transport
        // that is being used to start a request.
        if (installedDefaultTransport) return installedDefaultTransport;
    }
    return curlHTTPTransport();
}

namespace {

// What a session made without a transport sends through: the default installed when each
// request starts, so that the shared session follows an installation made after its creation.
class DefaultTransport final : public HTTPTransport {
public:
    std::shared_ptr<HTTPTransfer> start(HTTPTransferRequest request, Completion completion) override {
        return URLSession::defaultTransport()->start(std::move(request), std::move(completion));
    }
};

}  // namespace

URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<HTTPTransport> transport)
    : core_(std::make_shared<Core>()) {
    core_->configuration = std::move(configuration);
    core_->transport = transport ? std::move(transport) : std::make_shared<DefaultTransport>();
}

URLSession::~URLSession() { core_->close(); }

URLSession& URLSession::shared() {
    // Built on first use, with initialisation that is thread-safe in C++, and destroyed at normal
    // process exit, when the destructor closes it like any other session.
    static URLSession session;
    return session;
}

const URLSessionConfiguration& URLSession::configuration() const { return core_->configuration; }

std::variant<HTTPTransferRequest, URLError> URLSession::prepare(const URLRequest& request) const {
    return core_->prepare(request);
}

void URLSession::cancelAll() { core_->cancelRunning(); }

URLSessionDataTask URLSession::dataTask(URLRequest request, std::function<void(HTTPResult)> completion) {
    MainQueue* queue = &MainQueue::shared();
    // With an empty completion the request still runs and its result is dropped. The queue is
    // taken when the request is made and compared again when the result arrives.
    auto deliver = [queue, completion = std::move(completion)](HTTPResult r) {
        if (!completion || !stillInstalled(queue)) return;
        // The posted lambda is not mutable, so a result captured by value would be const; through
        // the pointer it can be moved out.
        auto result = std::make_shared<HTTPResult>(std::move(r));
        queue->post([completion, result] { completion(std::move(*result)); });
    };
    auto state = std::make_shared<URLSessionDataTask::State>();
    auto prepared = core_->prepare(request);
    if (auto* error = std::get_if<URLError>(&prepared)) {
        // A preparation error takes the same route through the main queue as a transfer's result.
        deliver(*error);
    } else {
        state->transfer = core_->submit(std::get<HTTPTransferRequest>(std::move(prepared)), std::move(deliver));
    }
    return URLSessionDataTask(state);
}

namespace {

// One transfer awaited by a coroutine. The transport may report before start() has returned (a
// fake does), so the awaiter only suspends when no result is in yet.
struct CancelLink {
    std::weak_ptr<detail::TaskStateBase> task;
    std::uint64_t id = 0;
};

// Meeting point of the coroutine and the completion. The mutex covers result and suspended:
// whichever side comes second sees the other's mark, so the coroutine continues exactly once.
struct TransferWait {
    HTTPTransferRequest request;
    std::vector<std::weak_ptr<detail::TaskStateBase>> cancellers;  // whose cancellation aborts it
    std::vector<CancelLink> links;

    std::mutex mutex;
    std::optional<HTTPResult> result;
    bool suspended = false;
    detail::Resumer resumer;
    MainQueue* queue = nullptr;

    void complete(HTTPResult r) {
        bool resume;
        {
            std::lock_guard lock(mutex);
            if (result) return;
            result.emplace(std::move(r));
            // False means await_suspend has not finished; it will find the result itself and carry
            // on without a resume.
            resume = suspended;
        }
        if (resume && stillInstalled(queue)) resumer.resume();
    }

    // The handlers hold the transfer, so they are removed once it ends; otherwise a long-lived
    // awaiting task would gather one for each request.
    void unlink() {
        for (auto& link : links)
            if (auto task = link.task.lock(); task && link.id) task->removeCancelHandler(link.id);
        links.clear();
    }
};

// The state lives in TransferWait, shared with the completion, not in the awaiter.
struct TransferAwaiter {
    URLSession::Core* core;
    std::shared_ptr<TransferWait> wait;

    bool await_ready() { return false; }
    bool await_suspend(std::coroutine_handle<> h) {
        // The resumer and queue must be in place before submit(), because the completion may read
        // them from another thread at once.
        wait->resumer = detail::Resumer::capture(h);
        wait->queue = &MainQueue::shared();
        auto transfer = core->submit(std::move(wait->request), [w = wait](HTTPResult r) { w->complete(std::move(r)); });
        // Null when the session refused the request, in which case the cancelled result is already
        // stored. Handlers are added before suspended is set, so unlink() cannot run while links
        // is still growing.
        if (transfer) {
            for (auto& weak : wait->cancellers) {
                if (auto task = weak.lock())
                    wait->links.push_back({weak, task->onCancel([transfer] { transfer->cancel(); })});
            }
        }
        std::lock_guard lock(wait->mutex);
        // Returning false resumes the coroutine immediately, which covers a transport that
        // reported during start().
        if (wait->result) return false;
        wait->suspended = true;
        return true;
    }
    void await_resume() {}
};

Task<HTTPResponse> perform(std::shared_ptr<URLSession::Core> core, std::shared_ptr<TransferWait> wait,
                           bool followsTask) {
    // Done inside the coroutine body, where the current task is the request's own; data() has
    // already added the caller's.
    if (followsTask) wait->cancellers.push_back(detail::currentTask()->weak_from_this());  // this request's own task
    // A task cancelled beforehand throws here, before anything reaches the transport.
    for (auto& weak : wait->cancellers)
        if (auto task = weak.lock(); task && task->isCancelled()) throw cancelledError();
    // The raw pointer stays valid because this coroutine's frame holds the shared core.
    TransferAwaiter awaiter{core.get(), wait};
    co_await awaiter;
    wait->unlink();
    // Read without the mutex: the coroutine gets here only after the result is stored, and
    // complete() never replaces it.
    co_return std::move(*wait->result).take();
}

Task<HTTPResponse> failed(URLError error) {
    throw error;
    // Never reached, but co_return makes this function a coroutine, so the error surfaces when the
    // task is awaited instead of being thrown out of data().
    co_return HTTPResponse{};
}

}  // namespace

Task<HTTPResponse> URLSession::data(URLRequest request, Cancellation cancellation) {
    // Preparation happens during the call itself, so later changes to the caller's request have no
    // effect.
    auto prepared = core_->prepare(request);
    if (auto* error = std::get_if<URLError>(&prepared)) return failed(*error);
    auto wait = std::make_shared<TransferWait>();
    wait->request = std::get<HTTPTransferRequest>(std::move(prepared));
    // With independent the list of cancellers stays empty, so perform() neither checks for
    // cancellation nor registers a handler.
    const bool followsTask = cancellation == Cancellation::followsTask;
    // The awaiting task is the one current now, before the request's own task begins.
    if (auto* task = detail::currentTask(); task && followsTask) wait->cancellers.push_back(task->weak_from_this());
    return perform(core_, std::move(wait), followsTask);
}

}  // namespace platform
