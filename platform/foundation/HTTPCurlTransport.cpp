// The libcurl transport: one worker thread runs a multi handle for every transfer of the
// process. Other threads only queue work and wake it (curl_multi_wakeup); the easy handles are
// touched by the worker alone once submitted.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/HTTPTransport.h"

namespace platform {

namespace {

// Does the process-wide libcurl setup, which has to be finished before any other thread uses the
// library. call_once also makes a second caller wait until the first has completed it.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Rounds up and keeps at least 1, because libcurl reads a timeout of 0 as "not set" rather than
// "at once". So 0.4 ms left becomes 1, and 1.2 ms becomes 2.
long clampedMillis(Duration d) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return static_cast<long>(std::clamp<decltype(ms)>(ms, 1, LONG_MAX));
}

// Fields libcurl writes itself from the transfer; a caller's copy would contradict them.
bool managedByCurl(std::string_view name) {
    return HTTPHeaders::namesEqual(name, "Host") || HTTPHeaders::namesEqual(name, "Content-Length") ||
           HTTPHeaders::namesEqual(name, "Transfer-Encoding") || HTTPHeaders::namesEqual(name, "Connection");
}

// The state of one request across its redirects. The easy handle keeps raw pointers into this
// object (error buffer, callback data, request body, lists), so it must neither move nor die
// before the handle does; shared_ptr ownership sees to that.
struct CurlTransfer {
    HTTPTransferRequest request;
    HTTPTransport::Completion completion;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_slist* connectTo = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Set by the cancelling thread and read by the worker without the mutex, hence atomic.
    std::atomic<bool> cancelRequested{false};

    // Redirects are followed here rather than by libcurl, so that every hop is checked.
    std::string hopURL;
    std::string hopMethod;
    bool hopSendsBody = true;  // false once a redirect turned the request into a GET
    // Shrinks when a redirect leaves the origin. Dropped fields stay dropped, even if a later hop
    // comes back to the first host.
    HTTPHeaders hopHeaders;
    int redirects = 0;
    std::size_t earlierBodyBytes = 0;  // the bodies of the redirects followed so far
    // Set once and not renewed per hop, so the total timeout spans the whole redirect chain.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    // Worker only from here on.
    bool reported = false;
    HTTPResponseHeadReader head{0};  // capped at the request's maximumHeaderBytes when it starts
    std::vector<std::uint8_t> body;
    bool bodyTooLarge = false;
    bool headersTooLarge = false;
    // The idle limit, kept here rather than with libcurl's low-speed check, which averages over
    // several seconds and so trips late after a burst.
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t lastSent = 0;
    curl_off_t lastReceived = 0;
    bool idleTimedOut = false;

    // The easy handle goes first because it still refers to both lists. It must already be out of
    // the multi handle, which the worker sees to before it lets go of a transfer.
    ~CurlTransfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
        if (connectTo) curl_slist_free_all(connectTo);
    }

    // Hands over the result at most once. The flag is set and the completion moved out before the
    // call, so a nested report does nothing and whatever the completion captured is released
    // afterwards. It takes no lock: it runs either in start, for a transfer that was not queued,
    // or on the worker.
    void report(HTTPResult result) {
        if (reported) return;
        reported = true;
        auto done = std::move(completion);
        completion = nullptr;
        if (done) done(std::move(result));
    }
};

// Receives one header line per call, the status line included. The flag tells outcome why the
// transfer was aborted, since libcurl itself reports just a general write error.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CurlTransfer*>(user);
    const size_t length = size * count;
    t->lastActivity = std::chrono::steady_clock::now();
    if (!t->head.addLine(std::string_view(data, length))) {
        t->headersTooLarge = true;
        return 0;  // aborts the transfer
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CurlTransfer*>(user);
    const size_t length = size * count;
    // Bodies of earlier hops count too, so a chain of redirects cannot multiply the cap.
    const std::size_t received = t->earlierBodyBytes + t->body.size();
    // Compares with the room left instead of adding, which could overflow; min keeps the
    // subtraction from wrapping below zero. With a cap of 100, 60 bytes from earlier hops and 30
    // in this one, 10 more bytes pass and 11 abort.
    if (length > t->request.maximumBodyBytes - std::min(received, t->request.maximumBodyBytes)) {
        t->bodyTooLarge = true;
        return 0;  // any count other than `length` aborts the transfer
    }
    t->lastActivity = std::chrono::steady_clock::now();
    t->body.insert(t->body.end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + length);
    return length;
}

// Called on every turn of the worker, so also while no byte moves.
int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* t = static_cast<CurlTransfer*>(user);
    auto now = std::chrono::steady_clock::now();
    // Counts what libcurl reads without handing it over too.
    if (sent != t->lastSent || received != t->lastReceived) {
        t->lastSent = sent;
        t->lastReceived = received;
        t->lastActivity = now;
    }
    // An idle timeout of zero or less turns this check off. The abort reaches outcome as a
    // callback error, and idleTimedOut is what turns it into a timeout there.
    if (t->request.idleTimeout > Duration::zero() && now - t->lastActivity > t->request.idleTimeout) {
        t->idleTimedOut = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

// Configures the easy handle for the whole transfer; false with the error when libcurl refuses
// an option.
bool configure(CurlTransfer& t, URLError& failure) {
    const HTTPTransferRequest& r = t.request;
    CURL* e = t.easy;
    CURLcode rc = CURLE_OK;
    // Keeps the first error and skips the options after it, so one check at the end covers them
    // all.
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(e, option, value);
    };
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);  // see nextHop
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ACCEPT_ENCODING, "");  // decoded bodies, still capped by onBody
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // The bundle takes precedence: a folder given along with it is ignored.
    if (!r.caBundlePath.empty()) {
        // The bundle pins: libcurl's default folder of system roots would be trusted as well.
        set(CURLOPT_CAINFO, r.caBundlePath.c_str());
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    } else if (!r.caFolderPath.empty()) {
        set(CURLOPT_CAPATH, r.caFolderPath.c_str());
    }
    for (const auto& entry : r.connectTo)
        if (curl_slist* next = curl_slist_append(t.connectTo, entry.c_str())) t.connectTo = next;
    // libcurl does not copy the list, so the transfer owns it until the easy handle is gone.
    if (t.connectTo) set(CURLOPT_CONNECT_TO, t.connectTo);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&t));
    set(CURLOPT_HEADERFUNCTION, &onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
    set(CURLOPT_WRITEFUNCTION, &onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
    set(CURLOPT_ERRORBUFFER, t.errorBuffer);
    set(CURLOPT_PRIVATE, static_cast<void*>(&t));
    if (rc != CURLE_OK) {
        failure = URLError(URLError::Code::transport, curl_easy_strerror(rc));
        return false;
    }
    // The hop fields start as copies, so redirects can change them while the request keeps what
    // the caller asked for. configureHop reads them, so it has to run after this.
    t.hopURL = r.url;
    t.hopMethod = r.method;
    t.hopHeaders = r.headers;
    return true;
}

// Configures the request of the current hop: URL, method, body, fields and what is left of the
// time and body allowances.
bool configureHop(CurlTransfer& t, URLError& failure) {
    // Runs again on the same easy handle for each redirect, so it must also undo what the hop
    // before had set.
    const HTTPTransferRequest& r = t.request;
    CURL* e = t.easy;
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(e, option, value);
    };
    set(CURLOPT_URL, t.hopURL.c_str());
    if (r.totalTimeout && *r.totalTimeout > Duration::zero()) {
        // With 10 s allowed and 4 s spent on earlier hops, this hop gets 6000 ms. Nothing left has
        // to fail here, as the clamp would otherwise grant one more millisecond.
        const auto left = *r.totalTimeout - (std::chrono::steady_clock::now() - t.started);
        if (left <= Duration::zero()) {
            failure = URLError(URLError::Code::timedOut, "the time allowed ran out during redirects");
            return false;
        }
        set(CURLOPT_TIMEOUT_MS, clampedMillis(std::chrono::duration_cast<Duration>(left)));
    }
    if (r.idleTimeout > Duration::zero()) set(CURLOPT_CONNECTTIMEOUT_MS, clampedMillis(r.idleTimeout));
    // Refuses a declared length over what is left of the cap before any of the body is read.
    constexpr auto largestFile = static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max());
    // When nothing is left this is 0, which libcurl takes as no limit; onBody then still refuses
    // the first byte.
    const std::size_t left = r.maximumBodyBytes - std::min(t.earlierBodyBytes, r.maximumBodyBytes);
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min(left, largestFile)));

    // The body stays in the request after a redirect to GET, so the flag decides as well. The two
    // resets that follow clear the previous hop: without them a PUT answered with 303 would go out
    // as PUT again, and a HEAD setting could linger.
    const bool hasBody = t.hopSendsBody && !r.body.empty();
    set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    set(CURLOPT_NOBODY, 0L);
    // A GET that has a body falls through to the last branch, where it is set up like a POST and
    // then renamed.
    if (t.hopMethod == "GET" && !hasBody) {
        set(CURLOPT_HTTPGET, 1L);
    } else if (t.hopMethod == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else {
        // POSTFIELDS makes libcurl send a body, HTTPGET makes it send none, and the custom name
        // below replaces just the word in the request line. So PUT with data is a renamed POST,
        // DELETE without data a renamed GET, and a POST without data sends a body of length 0. The
        // body is not copied; it lives in t.request.
        if (t.hopMethod == "POST" || hasBody) {
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hasBody ? r.body.size() : 0));
            set(CURLOPT_POSTFIELDS, hasBody ? reinterpret_cast<const char*>(r.body.data()) : "");
        } else {
            set(CURLOPT_HTTPGET, 1L);
        }
        if (t.hopMethod != "POST") set(CURLOPT_CUSTOMREQUEST, t.hopMethod.c_str());
    }

    set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    // The handle was detached from the old list just above, so it holds no pointer to freed
    // memory.
    if (t.headerList) curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
    for (const auto& [name, value] : t.hopHeaders) {
        if (managedByCurl(name)) continue;
        // "Name;" is libcurl's way to send a field with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        // The append copies the text, so the temporary line may go. On failure it returns null and
        // leaves the old list intact, still owned by the transfer.
        curl_slist* next = curl_slist_append(t.headerList, line.c_str());
        if (!next) {
            failure = URLError(URLError::Code::transport, "out of memory");
            return false;
        }
        t.headerList = next;
    }
    if (hasBody || t.hopMethod == "POST") {
        // A name with nothing after the colon removes a field libcurl would add by itself. If the
        // append fails, the request still works, at worst with the extra round trip.
        curl_slist* next = curl_slist_append(t.headerList, "Expect:");  // no 100-continue round trip
        if (next) t.headerList = next;
    }
    if (t.headerList) set(CURLOPT_HTTPHEADER, t.headerList);

    if (rc != CURLE_OK) {
        failure = URLError(URLError::Code::transport, curl_easy_strerror(rc));
        return false;
    }
    return true;
}

struct Origin {
    std::string scheme, host, port;
    friend bool operator==(const Origin&, const Origin&) = default;
};

// Changes ASCII letters alone, so the result does not depend on the locale.
std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Scheme, host and port as libcurl reads them; the scheme alone when there is no host.
std::optional<Origin> originOf(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Origin> out;
    // Accepts schemes libcurl cannot transfer, so that nextHop can see the scheme of such a target
    // and refuse it.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        auto part = [&](CURLUPart which, unsigned flags) {
            char* text = nullptr;
            std::string value;
            if (curl_url_get(u, which, &text, flags) == CURLUE_OK && text) value = text;
            curl_free(text);
            return value;
        };
        out = Origin{lowered(part(CURLUPART_SCHEME, 0)), lowered(part(CURLUPART_HOST, 0)), part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
    }
    curl_url_cleanup(u);
    return out;
}

// Fields that say what the caller accepts or sends, and never who the caller is.
bool carriesNoCredential(std::string_view name) {
    // A list of what may pass rather than of what may not: Authorization, Cookie and any field
    // with an unknown name are dropped when the origin changes.
    for (std::string_view harmless : {"Accept", "Accept-Language", "Content-Language", "Content-Type", "User-Agent", "Prefer",
                                      "Cache-Control", "Pragma"})
        if (HTTPHeaders::namesEqual(name, harmless)) return true;
    return false;
}

// final delivers the response as it stands, follow means the transfer is ready for configureHop,
// and failed means the error has been filled in.
enum class Hop { final, follow, failed };

// Whether the finished response is a redirect to follow; if so, the next hop is prepared.
Hop nextHop(CurlTransfer& t, URLError& failure) {
    // Every check that can refuse the redirect comes before the first change to the transfer, so a
    // response that turns out to be final still has its body and fields.
    const HTTPTransferRequest& r = t.request;
    if (!r.followRedirects) return Hop::final;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return Hop::final;
    char* location = nullptr;
    // The target comes back as an absolute URL, already resolved against the current one. It is
    // null when the answer has no Location, and the 3xx is then delivered like any other response.
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
    if (!location) return Hop::final;
    const int code = static_cast<int>(status);
    // Another method would be sent again, body and all, to wherever the answer points.
    if (t.hopMethod != "GET" && t.hopMethod != "HEAD" && !r.followRedirectsForAnyMethod) return Hop::final;
    // The caller's limit is held between 0 and 5: asking for 20 gives 5, and 0 or less makes the
    // first redirect an error.
    if (t.redirects >= std::clamp(r.maximumRedirects, 0, 5)) {
        failure = URLError(URLError::Code::tooManyRedirects, "too many redirects", code);
        return Hop::failed;
    }
    // Copied because the text belongs to the easy handle, which is about to be set up again.
    const std::string target = location;
    const auto from = originOf(t.hopURL);
    const auto to = originOf(target);
    if (!to || (to->scheme != "http" && to->scheme != "https")) {
        failure = URLError(URLError::Code::unsupportedURL, "a redirect to a scheme other than http or https", code);
        return Hop::failed;
    }
    // Compares with the hop just made, not with the first URL. Going from http up to https is
    // allowed.
    if (!from || (from->scheme == "https" && to->scheme != "https")) {
        failure = URLError(URLError::Code::unsupportedURL, "a redirect from https to http", code);
        return Hop::failed;
    }
    if (*from != *to) {
        HTTPHeaders kept;
        for (const auto& [name, value] : t.hopHeaders)
            if (carriesNoCredential(name)) kept.add(name, value);
        t.hopHeaders = std::move(kept);
    }
    // A POST answered with 301, 302 or 303 becomes a GET without a body. With 307 or 308 the
    // method and body are kept, as they are for a PUT answered with 301. HEAD stays HEAD
    // throughout.
    if (status == 303 || ((status == 301 || status == 302) && t.hopMethod == "POST")) {
        if (t.hopMethod != "HEAD") t.hopMethod = "GET";
        t.hopSendsBody = false;
        t.hopHeaders.remove("Content-Type");
    }
    // The size must be added before the body is cleared, or this hop would drop out of the cap.
    // Resetting the head leaves the final response with its own fields alone.
    t.earlierBodyBytes += t.body.size();
    t.body.clear();
    t.head.reset();
    // libcurl counts from zero again on the next hop.
    t.lastSent = 0;
    t.lastReceived = 0;
    t.hopURL = target;
    ++t.redirects;
    return Hop::follow;
}

HTTPResult outcome(CurlTransfer& t, CURLcode rc) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    const int code = static_cast<int>(status);
    // The error buffer has the more specific text but may be empty, in which case the general text
    // for the code is used.
    std::string message = t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(rc));
    // The flags come before the result code, because an abort from a callback reaches libcurl's
    // caller as a write or callback error.
    if (t.bodyTooLarge || t.headersTooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        return URLError(URLError::Code::tooLarge, {}, code);
    if (t.idleTimedOut) return URLError(URLError::Code::timedOut, "no data received within the idle limit", code);
    switch (rc) {
        case CURLE_OK: {
            if (code < 100 || code > 999) return URLError(URLError::Code::nonHTTPResponse);
            HTTPResponse response;
            response.statusCode = code;
            for (auto& [name, value] : t.head.fields()) response.headers.add(name, value);
            // Moves the body out, so a transfer can go through here just once.
            response.body = std::move(t.body);
            char* effective = nullptr;
            // The URL of the last hop, which differs from the requested one after a redirect.
            curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
            response.url = effective ? effective : t.request.url;
            return response;
        }
        case CURLE_OPERATION_TIMEDOUT:
            return URLError(URLError::Code::timedOut, message, code);
        case CURLE_TOO_MANY_REDIRECTS:
            return URLError(URLError::Code::tooManyRedirects, message, code);
        case CURLE_UNSUPPORTED_PROTOCOL:
            // After a 3xx it is the redirect target's scheme; with no status, the reply (HTTP/0.9).
            if (code >= 300 && code < 400) return URLError(URLError::Code::unsupportedURL, message, code);
            return URLError(code == 0 ? URLError::Code::nonHTTPResponse : URLError::Code::transport, message, code);
        case CURLE_URL_MALFORMAT:
            return URLError(URLError::Code::badURL, message, code);
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING:
            return URLError(URLError::Code::nonHTTPResponse, message, code);
        default:
            return URLError(URLError::Code::transport, message, code);
    }
}

URLError cancelledError() { return URLError(URLError::Code::cancelled); }

// What the callers and the worker share. The mutex guards stopping and the two queues; callers
// fill the queues and the worker empties them.
struct CurlCore {
    std::mutex mutex;
    CURLM* multi = nullptr;  // guarded by mutex for wakeups; the worker owns it otherwise
    bool stopping = false;
    std::vector<std::shared_ptr<CurlTransfer>> toAdd;
    std::vector<std::shared_ptr<CurlTransfer>> toCancel;

    // Worker only.
    std::unordered_map<CURL*, std::shared_ptr<CurlTransfer>> active;

    // The caller must hold the mutex, so that the worker cannot clear and free the multi handle in
    // the meantime.
    void wakeLocked() {
        if (multi) curl_multi_wakeup(multi);
    }

    // The argument must be a reference held outside the map: erasing the entry may otherwise
    // destroy the transfer while it is still in use.
    void remove(const std::shared_ptr<CurlTransfer>& t) {
        curl_multi_remove_handle(multi, t->easy);
        active.erase(t->easy);
    }

    void run() {
        while (true) {
            std::vector<std::shared_ptr<CurlTransfer>> adds, cancels;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                // The queues are emptied under the lock and handled outside it, so a completion
                // may call start or cancel without a deadlock.
                adds.swap(toAdd);
                cancels.swap(toCancel);
            }
            for (auto& t : adds) {
                // Cancelled while still queued. Its entry in the cancel list is skipped later
                // because it has already reported.
                if (t->cancelRequested) {
                    t->report(cancelledError());
                    continue;
                }
                CURLMcode mc = curl_multi_add_handle(multi, t->easy);
                if (mc != CURLM_OK) {
                    t->report(URLError(URLError::Code::transport, curl_multi_strerror(mc)));
                    continue;
                }
                // Time spent in the queue does not count as idle.
                t->lastActivity = std::chrono::steady_clock::now();
                active.emplace(t->easy, t);
            }
            // Comes after the additions, so a transfer started and cancelled within one turn is
            // found in active. Transfers that have finished, or were cancelled twice, are skipped.
            for (auto& t : cancels) {
                if (t->reported || !active.contains(t->easy)) continue;
                remove(t);
                t->report(cancelledError());
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                auto it = active.find(msg->easy_handle);
                if (it == active.end()) continue;
                // A copy, not a reference into the map, so the transfer outlives its removal
                // below.
                auto t = it->second;
                CURLcode rc = msg->data.result;  // msg is invalid once the handle is removed
                if (rc == CURLE_OK) {
                    URLError failure(URLError::Code::transport);
                    const Hop hop = nextHop(*t, failure);
                    if (hop == Hop::follow) {
                        // libcurl starts a finished handle again only after it was removed and
                        // added anew. The entry in active stays, as the easy handle is the same
                        // one.
                        curl_multi_remove_handle(multi, t->easy);
                        if (configureHop(*t, failure)) {
                            const CURLMcode mc = curl_multi_add_handle(multi, t->easy);
                            if (mc == CURLM_OK) continue;
                            failure = URLError(URLError::Code::transport, curl_multi_strerror(mc));
                        }
                        // The handle has already left the multi handle, so just the map entry is
                        // left to drop.
                        active.erase(t->easy);
                        t->report(std::move(failure));
                        continue;
                    }
                    if (hop == Hop::failed) {
                        remove(t);
                        t->report(std::move(failure));
                        continue;
                    }
                }
                // The result is built and the transfer taken out of both places before the
                // completion runs, so the completion finds the worker's state settled.
                HTTPResult result = outcome(*t, rc);
                remove(t);
                t->report(std::move(result));
            }
            // libcurl shortens the wait to its own timers; the short wait while transfers run
            // keeps the idle check within a fraction of a second.
            curl_multi_poll(multi, nullptr, 0, active.empty() ? 60'000 : 200, nullptr);
        }
        // Shutting down: everything unfinished reports cancelled.
        std::vector<std::shared_ptr<CurlTransfer>> rest;
        {
            // start checks stopping under this same mutex, so nothing can join the queue after
            // this swap.
            std::lock_guard lock(mutex);
            rest.swap(toAdd);
        }
        // Queued transfers were not yet added to the multi handle; just the active ones need
        // removing.
        for (auto& [easy, t] : active) {
            curl_multi_remove_handle(multi, easy);
            rest.push_back(t);
        }
        active.clear();
        for (auto& t : rest) t->report(cancelledError());
        CURLM* m;
        {
            // The pointer is cleared under the lock before the handle is freed, so wakeLocked
            // cannot wake a freed one.
            std::lock_guard lock(mutex);
            m = multi;
            multi = nullptr;
            toCancel.clear();
        }
        curl_multi_cleanup(m);
    }
};

// Holds weak references, so keeping a handle does not keep the transfer alive, and dropping one
// does not cancel it.
class CurlHandle final : public HTTPTransfer {
public:
    CurlHandle(std::weak_ptr<CurlCore> core, std::weak_ptr<CurlTransfer> transfer)
        : core_(std::move(core)), transfer_(std::move(transfer)) {}
    // Asks for the cancellation and returns; the worker reports it later. A result that the worker
    // reports first stands.
    void cancel() override {
        auto core = core_.lock();
        auto t = transfer_.lock();
        if (!core || !t) return;  // already reported, or the transport is gone
        t->cancelRequested = true;
        std::lock_guard lock(core->mutex);
        if (core->stopping) return;
        core->toCancel.push_back(std::move(t));
        core->wakeLocked();
    }

private:
    std::weak_ptr<CurlCore> core_;
    std::weak_ptr<CurlTransfer> transfer_;
};

class CurlTransport final : public HTTPTransport {
public:
    CurlTransport() : core_(std::make_shared<CurlCore>()) {
        // The order matters: the global setup precedes the multi handle, and that must exist
        // before the worker starts to use it. The thread can take a raw pointer because the
        // destructor joins it before the core is released.
        initialiseCurlOnce();
        core_->multi = curl_multi_init();
        worker_ = std::thread([core = core_.get()] { core->run(); });
    }
    // Unfinished transfers report cancelled on the worker while join waits. This must not run on
    // the worker itself, which cannot join itself.
    ~CurlTransport() override {
        {
            std::lock_guard lock(core_->mutex);
            core_->stopping = true;
            core_->wakeLocked();
        }
        worker_.join();
    }

    // When the setup fails or the transport is stopping, the completion runs on the calling thread
    // before start returns. Otherwise it runs on the worker, possibly also before the caller has
    // the handle.
    std::shared_ptr<HTTPTransfer> start(HTTPTransferRequest request, Completion completion) override {
        auto t = std::make_shared<CurlTransfer>();
        t->request = std::move(request);
        t->head = HTTPResponseHeadReader(t->request.maximumHeaderBytes);
        t->completion = std::move(completion);
        auto handle = std::make_shared<CurlHandle>(core_, t);
        t->easy = curl_easy_init();
        URLError failure(URLError::Code::transport, "could not create a transfer");
        if (!t->easy || !configure(*t, failure) || !configureHop(*t, failure)) {
            t->report(std::move(failure));
            return handle;
        }
        {
            std::lock_guard lock(core_->mutex);
            // Checked under the same lock as the push, so the transfer is either seen by the
            // worker or reported cancelled below.
            if (!core_->stopping) {
                core_->toAdd.push_back(t);
                core_->wakeLocked();
                return handle;
            }
        }
        t->report(cancelledError());
        return handle;
    }

private:
    std::shared_ptr<CurlCore> core_;
    std::thread worker_;
};

}  // namespace

std::shared_ptr<HTTPTransport> curlHTTPTransport() {
    // Created on the first call, safely even when threads race for it, and then shared by all
    // callers.
    static std::shared_ptr<HTTPTransport> transport = std::make_shared<CurlTransport>();
    return transport;
}

}  // namespace platform
