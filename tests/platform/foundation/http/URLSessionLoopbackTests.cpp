// The libcurl transport against a real server on 127.0.0.1. These are the only tests that take
// real time: the time-outs are libcurl's own. The main queue stays virtual; waitFor pumps it
// while the server thread and the transfer worker do their part.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/URLSession.h"

using namespace platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A listening socket of our own, for replies no HTTP server would give.
class RawListener {
public:
    // The zeroed address leaves the port at 0, which asks the kernel for a free one; getsockname
    // then reads back the port it chose. The socket listens before a thread runs, so an early
    // connection waits in the backlog until accept takes it.
    RawListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 4);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    // The thread polls and accepts on fd_, so it has to finish before the descriptor is closed.
    // Destroying a std::thread that is still joinable would also end the process.
    ~RawListener() {
        if (thread_.joinable()) thread_.join();
        close();
    }
    int port() const { return port_; }
    // May be called twice: fd_ becomes -1, so the destructor does nothing more after a test has
    // closed the socket itself. port() keeps its number.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Answers the first connection with `reply` and hangs up.
    void answerOnce(std::string reply) {
        // The thread captures `this`, so the listener must stay where it is until the destructor
        // has joined.
        thread_ = std::thread([this, reply = std::move(reply)] {
            pollfd p{fd_, POLLIN, 0};
            // The wait is bounded so that the join in the destructor cannot hang when no client
            // connects.
            if (poll(&p, 1, 3000) != 1) return;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            pollfd q{c, POLLIN, 0};
            // The request is read before the reply goes out, because closing a socket that still
            // holds unread data can reset the connection and cost the client the reply.
            if (poll(&q, 1, 3000) == 1) (void)recv(c, buf, sizeof buf, 0);
            (void)send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        });
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Handlers run on the server's threads while the test body runs on the main one. The strings and
// `released` are therefore guarded by `mutex`, and the counters are atomic.
class URLSessionLoopbackTest : public ::testing::Test {
protected:
    VirtualRuntime runtime;
    httplib::Server server;
    std::thread serverThread;
    // A plain int is enough: SetUp writes it before the server thread starts, and it does not
    // change afterwards.
    int port = 0;

    std::mutex mutex;
    std::condition_variable releaseCv;
    // Goes from false to true once per test and never back, so after release() every wait returns
    // at once.
    bool released = false;
    std::string lastQuery;
    std::string lastAuthorization;
    std::string lastCookie;
    std::string lastMethodAndBody;
    std::string lastApiKey;
    std::string lastAccept;
    std::atomic<int> echoHits{0};

    std::atomic<int> helloHits{0}, loopHits{0}, redirectHits{0}, stallHits{0};
    std::atomic<std::size_t> streamed{0};
    std::atomic<bool> streamEnded{false};

    // Registers the routes first, then binds, then starts the server thread, so no request can
    // arrive before its handler exists.
    void SetUp() override {
        server.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            ++helloHits;
            {
                std::lock_guard lock(mutex);
                // Overwritten on every hit, so after a redirect these hold what the last hop
                // carried. A header that was not sent reads as an empty string, which is how the
                // tests check for absence.
                lastAuthorization = req.get_header_value("Authorization");
                lastCookie = req.get_header_value("Cookie");
                lastApiKey = req.get_header_value("X-Api-Key");
                lastAccept = req.get_header_value("Accept");
            }
            // Not the usual 200, so a test that was redirected can tell from the status that it
            // ended here.
            res.status = 201;
            res.set_header("X-Custom-Header", "Value");
            // The header container is a multimap, so this sends two separate X-Dup fields for the
            // client to join.
            res.headers.emplace("X-Dup", "a");
            res.headers.emplace("X-Dup", "b");
            res.set_content("hello", "text/plain");
        });
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            ++echoHits;
            std::lock_guard lock(mutex);
            // With an empty body the text keeps its trailing space, as in "GET ".
            lastMethodAndBody = req.method + " " + req.body;
            res.set_content(req.body, "application/octet-stream");
        };
        server.Post("/echo", echo);
        server.Put("/echo", echo);
        server.Get("/echo", echo);
        // Answers that send a body-carrying request on elsewhere.
        for (int status : {301, 302, 303, 307, 308}) {
            const std::string path = "/moved-" + std::to_string(status);
            // `status` is captured by value because the handler outlives the loop iteration.
            auto moved = [status](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", status); };
            server.Post(path, moved);
            server.Put(path, moved);
            server.Get(path, moved);
        }
        // A redirect whose own body never ends.
        server.Get("/redirect-endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello", 302);
            res.set_chunked_content_provider(
                "application/octet-stream",
                [this](std::size_t, httplib::DataSink& sink) {
                    static const std::string chunk(64 * 1024, 'x');
                    // Once the client has dropped the connection the write fails; returning false
                    // ends the stream, and the callback below then sets streamEnded.
                    if (!sink.write(chunk.data(), chunk.size())) return false;
                    streamed += chunk.size();
                    return true;
                },
                [this](bool) { streamEnded = true; });
        });
        server.Get("/redirect-sized", [](const httplib::Request&, httplib::Response& res) {
            // The redirect and its target each carry 600 bytes, 1200 in all.
            res.set_redirect("/sized/600", 302);
            res.set_content(std::string(600, 'r'), "text/plain");
        });
        server.Get("/query", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // Taken from the raw request target and not from the parsed parameters, so the
            // percent-encoding can be compared exactly as it was sent.
            auto q = req.target.find('?');
            lastQuery = q == std::string::npos ? "" : req.target.substr(q + 1);
            res.set_content("ok", "text/plain");
        });
        server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the wait, so a test can tell that the request has arrived while the
            // answer is still held back.
            ++stallHits;
            waitForRelease(3s);
            res.set_content("late", "text/plain");
        });
        server.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
        });
        server.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            std::size_t total = std::stoul(req.matches[1]);
            // `offset` is the number of bytes already sent. A total of 1001 goes out as 300, 300,
            // 300 and 101; the last piece reaches the total and calls done(). Without a declared
            // length, the client learns the size only as it reads.
            res.set_chunked_content_provider("application/octet-stream", [total](std::size_t offset, httplib::DataSink& sink) {
                std::string piece(std::min<std::size_t>(300, total - offset), 'x');
                if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
                if (offset + piece.size() >= total) sink.done();
                return true;
            });
        });
        // A body that never ends, as fast as the socket takes it.
        server.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream",
                [this](std::size_t, httplib::DataSink& sink) {
                    static const std::string chunk(64 * 1024, 'x');
                    if (!sink.write(chunk.data(), chunk.size())) return false;
                    streamed += chunk.size();
                    return true;
                },
                [this](bool) { streamEnded = true; });
        });
        // The same, slowly, so a test can act while it is under way.
        server.Get("/slow-endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream",
                [this](std::size_t, httplib::DataSink& sink) {
                    static const std::string chunk(4 * 1024, 'x');
                    if (!sink.write(chunk.data(), chunk.size())) return false;
                    streamed += chunk.size();
                    // The wait is both the pace and the stop signal: running out after 5 ms gives
                    // false and the stream goes on, while a release gives true and ends it.
                    return !waitForRelease(5ms);
                },
                [this](bool) { streamEnded = true; });
        });
        // One byte every 50 ms: never idle, never done.
        server.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
                // Offsets 0 to 60 are written, so the handler gives up by itself after 61 bytes,
                // about three seconds, if no one hangs up first.
                if (offset > 60 || !sink.write("x", 1)) return false;
                return !waitForRelease(50ms);
            });
        });
        // Some body at once, then silence.
        server.Get("/burst-then-stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
                // The first call has offset 0 and sends 2000 bytes. The next one has offset 2000,
                // stays silent for up to 3 s and then aborts the body.
                if (offset == 0) return sink.write(std::string(2000, 'x').data(), 2000);
                waitForRelease(3s);
                return false;
            });
        });
        server.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=abc; Path=/");
            res.set_redirect("/hello");
        });
        server.Get("/to-other-host", [this](const httplib::Request&, httplib::Response& res) {
            // The same server under another host name, which makes it a different host to the
            // client. `port` is read when the request comes in; it is still 0 while the routes are
            // being registered.
            res.set_redirect("http://localhost:" + std::to_string(port) + "/hello");
        });
        server.Get("/many-headers", [](const httplib::Request&, httplib::Response& res) {
            // A hundred fields of more than 100 bytes each come to over 10,000 bytes of headers.
            for (int i = 0; i < 100; ++i) res.set_header("X-Filler-" + std::to_string(i), std::string(100, 'y'));
            res.set_content("ok", "text/plain");
        });
        server.Get("/loop", [this](const httplib::Request&, httplib::Response& res) {
            ++loopHits;
            res.set_redirect("/loop");
        });
        server.Get("/redirect-once", [this](const httplib::Request&, httplib::Response& res) {
            ++redirectHits;
            res.set_redirect("/hello", 302);
        });
        server.Get("/to-ftp", [this](const httplib::Request&, httplib::Response& res) {
            ++redirectHits;
            res.set_redirect("ftp://127.0.0.1:" + std::to_string(port) + "/file");
        });
        server.Get("/to-file", [this](const httplib::Request&, httplib::Response& res) {
            ++redirectHits;
            res.set_redirect("file:///etc/passwd");
        });

        // One request per connection: a kept-alive connection would hold stop() for seconds.
        server.set_keep_alive_max_count(1);
        // Bound on the test thread, so the port is known before a test builds its first URL.
        port = server.bind_to_any_port("127.0.0.1");
        // A failure leaves SetUp before the thread exists; TearDown still runs, which is why it
        // checks joinable().
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
    }

    void TearDown() override {
        // Comes first so that handlers blocked in waitForRelease wake up; otherwise stopping the
        // server could wait out their full 3 s.
        release();
        server.stop();
        if (serverThread.joinable()) serverThread.join();
    }

    void release() {
        {
            // The flag changes under the mutex, so a waiter that has just checked it and is about
            // to sleep cannot miss the notification.
            std::lock_guard lock(mutex);
            released = true;
        }
        releaseCv.notify_all();
    }
    // Server side: true once the test has released the server.
    bool waitForRelease(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        // Returns the value of the flag, not the reason for waking: spurious wake-ups go back to
        // waiting, and a flag that is already set returns immediately.
        return releaseCv.wait_for(lock, limit, [this] { return released; });
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Sends through the callback form and pumps the main queue until the result is in.
    HTTPResult fetch(URLSession& session, URLRequest request) {
        // Shared with the callback, which may still run after fetch has given up; a reference to a
        // local would then point into a dead stack frame.
        auto result = std::make_shared<std::optional<HTTPResult>>();
        const auto mainThread = std::this_thread::get_id();
        session.dataTask(std::move(request), [result, mainThread](HTTPResult r) {
            // The completion must arrive on the thread that pumps the main queue, not on the
            // transfer worker.
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            result->emplace(std::move(r));
        });
        // A transfer that never completes turns into an ordinary failed result with its own detail
        // text, so the test reports it instead of hanging.
        if (!runtime.waitFor([&] { return result->has_value(); }, 5000ms))
            return URLError(URLError::Code::transport, "no result within 5 s");
        return std::move(**result);
    }
    HTTPResult fetch(URLSession& session, const std::string& path) { return fetch(session, URLRequest(url(path))); }

    // Pumps the main queue until a condition set on another thread holds.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
        // The limit is real time on the steady clock. The queue is pumped in 10 ms slices, with
        // the condition tested before each one, so a condition that already holds returns true
        // without pumping.
        auto end = Clock::now() + limit;
        while (!condition()) {
            if (Clock::now() > end) return false;
            runtime.waitFor(condition, 10ms);
        }
        return true;
    }

    static std::string describe(const HTTPResult& r) {
        if (r.ok()) return "status " + std::to_string(r.response().statusCode);
        return std::string(URLError::name(r.error().code())) + ": " + r.error().detail();
    }
};

// The result is bound to a reference, so an argument such as fetch(...) is evaluated once and its
// temporary lives to the end of the block. `expected` is a bare enumerator name, completed to
// URLError::Code::. When the result is a success, ASSERT_FALSE returns from the test, so error()
// is not read.
#define EXPECT_URL_ERROR(result, expected)                                   \
    do {                                                                     \
        const HTTPResult& r_ = (result);                                     \
        ASSERT_FALSE(r_.ok()) << describe(r_);                               \
        EXPECT_EQ(r_.error().code(), URLError::Code::expected) << describe(r_); \
    } while (0)

TEST_F(URLSessionLoopbackTest, StatusHeadersAndBodyComeThrough) {
    URLSession session;
    URLRequest request(url("/hello"));
    request.setValue("Bearer secret-token", "Authorization");
    HTTPResult r = fetch(session, request);
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.response().statusCode, 201);
    EXPECT_EQ(r.response().bodyText(), "hello");
    EXPECT_EQ(r.response().value("x-custom-header"), "Value");
    EXPECT_EQ(r.response().value("X-CUSTOM-HEADER"), "Value");
    EXPECT_EQ(r.response().value("content-type"), "text/plain");
    EXPECT_EQ(r.response().value("x-dup"), "a, b");
    EXPECT_EQ(r.response().url, url("/hello"));
    {
        // The handler wrote this string on a server thread, so reading it takes the same lock.
        std::lock_guard lock(mutex);
        EXPECT_EQ(lastAuthorization, "Bearer secret-token");
    }

    // The shared session is put through the same route as one a test builds itself.
    HTTPResult shared = fetch(URLSession::shared(), "/hello");
    ASSERT_TRUE(shared.ok()) << describe(shared);
    EXPECT_EQ(shared.response().statusCode, 201);
}

TEST_F(URLSessionLoopbackTest, PostsTheBody) {
    URLSession session;
    URLRequest request(url("/echo"));
    request.httpMethod = "POST";
    request.httpBody = {'a', '=', '1'};
    HTTPResult r = fetch(session, request);
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.response().bodyText(), "a=1");
    std::lock_guard lock(mutex);
    EXPECT_EQ(lastMethodAndBody, "POST a=1");
}

TEST_F(URLSessionLoopbackTest, TheServerSeesTheRawEncodedQuery) {
    URLSession session;
    URLRequest request(url("/query?x=1"));
    // The items are appended to the query already in the URL, after "x=1&". Separators inside a
    // value are escaped, "ü" becomes its two UTF-8 bytes %C3%BC, and an item without a value
    // leaves its name alone.
    request.queryItems = {{"term", "Song Artist A"}, {"media", "music"}, {"q", "a&b=c+d#e"}, {"ü", "ö%"}, {"flag", std::nullopt}};
    HTTPResult r = fetch(session, request);
    ASSERT_TRUE(r.ok()) << describe(r);
    std::lock_guard lock(mutex);
    EXPECT_EQ(lastQuery, "x=1&term=Song%20Artist%20A&media=music&q=a%26b%3Dc%2Bd%23e&%C3%BC=%C3%B6%25&flag");
}

TEST_F(URLSessionLoopbackTest, ARequestTimeOutBoundsTheWholeWait) {
    URLSession session;
    URLRequest request(url("/stall"));
    request.timeoutInterval = 300ms;
    auto start = Clock::now();
    HTTPResult r = fetch(session, request);
    auto elapsed = Clock::now() - start;
    EXPECT_URL_ERROR(r, timedOut);
    // The lower bound leaves 50 ms of slack for timer rounding. The upper bound matches the 3 s
    // after which /stall would answer by itself, so staying under it shows that the client ended
    // the wait.
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 3s);
}

TEST_F(URLSessionLoopbackTest, TheResourceTimeOutEndsATransferThatNeverGoesIdle) {
    auto config = URLSessionConfiguration::ephemeral();
    // A byte arrives every 50 ms, so an idle limit has nothing to act on; the limit on the whole
    // transfer has to end it.
    config.timeoutIntervalForResource = 300ms;
    URLSession session(config);
    HTTPResult r = fetch(session, "/trickle");
    EXPECT_URL_ERROR(r, timedOut);
}

TEST_F(URLSessionLoopbackTest, TheIdleTimeOutEndsATransferThatFallsSilent) {
    auto config = URLSessionConfiguration::ephemeral();
    config.timeoutIntervalForRequest = 1s;
    URLSession session(config);
    // Silent from the start, and silent after a burst of body: both end about a second after
    // the last byte (an averaged rate would keep the burst alive for seconds).
    for (const char* path : {"/stall", "/burst-then-stall"}) {
        auto start = Clock::now();
        HTTPResult r = fetch(session, path);
        auto elapsed = Clock::now() - start;
        EXPECT_URL_ERROR(r, timedOut);
        EXPECT_GE(elapsed, 900ms) << path;
        // Both handlers stop by themselves after 3 s, so an end before that comes from the
        // client's idle limit.
        EXPECT_LT(elapsed, 3s) << path;
    }
}

TEST_F(URLSessionLoopbackTest, BodiesAreCappedAtTheirLimitWhetherLengthIsDeclaredOrNot) {
    struct Case {
        const char* path;
        bool fits;
    };
    const Case cases[] = {
        {"/sized/1000", true},
        {"/sized/1001", false},  // refused from its Content-Length
        {"/chunked/1000", true},
        {"/chunked/1001", false},  // stopped while it streams
    };
    URLSession session;
    for (const auto& c : cases) {
        URLRequest request(url(c.path));
        // The limit is inclusive: 1000 bytes pass and 1001 fail, with or without a Content-Length.
        request.maximumBodyBytes = 1000;
        HTTPResult r = fetch(session, request);
        if (c.fits) {
            ASSERT_TRUE(r.ok()) << c.path << " " << describe(r);
            EXPECT_EQ(r.response().body.size(), 1000u) << c.path;
        } else {
            ASSERT_FALSE(r.ok()) << c.path;
            EXPECT_EQ(r.error().code(), URLError::Code::tooLarge) << c.path << " " << describe(r);
            // The error keeps the status that had already arrived, although the body was refused.
            EXPECT_EQ(r.error().statusCode(), 200) << c.path;
        }
    }
}

TEST_F(URLSessionLoopbackTest, AnEndlessBodyStopsAtTheCap) {
    URLSession session;
    URLRequest request(url("/endless"));
    // One MiB is sixteen of the server's 64 KiB chunks.
    request.maximumBodyBytes = 1024 * 1024;
    HTTPResult r = fetch(session, request);
    EXPECT_URL_ERROR(r, tooLarge);
    // The connection is dropped, so the server's writes fail and its stream ends.
    EXPECT_TRUE(pumpUntil([&] { return streamEnded.load(); }));
}

TEST_F(URLSessionLoopbackTest, TheHeaderBlockIsCapped) {
    auto config = URLSessionConfiguration::defaultConfiguration();
    // Well below the 10,000 and more bytes of headers that /many-headers sends.
    config.maximumHeaderBytes = 4096;
    URLSession session(config);
    EXPECT_URL_ERROR(fetch(session, "/many-headers"), tooLarge);
    // The same session still works after the failure, and the header bytes of the failed transfer
    // do not count against this one.
    EXPECT_TRUE(fetch(session, "/hello").ok());
}

TEST_F(URLSessionLoopbackTest, RedirectsAreFollowedAtMostFiveTimes) {
    URLSession session;
    HTTPResult once = fetch(session, "/redirect-once");
    ASSERT_TRUE(once.ok()) << describe(once);
    EXPECT_EQ(once.response().statusCode, 201);
    // The response reports the address it ended at, not the one that was asked for.
    EXPECT_EQ(once.response().url, url("/hello"));

    EXPECT_URL_ERROR(fetch(session, "/loop"), tooManyRedirects);
    // The first request and five followed redirects reach the server; the sixth redirect is
    // answered with the error and not requested.
    EXPECT_EQ(loopHits.load(), 1 + 5);
}

TEST_F(URLSessionLoopbackTest, RedirectsToOtherSchemesAreRefused) {
    URLSession session;
    for (const char* path : {"/to-ftp", "/to-file"}) {
        // Both routes share this counter, so it starts afresh for each path.
        redirectHits = 0;
        HTTPResult r = fetch(session, path);
        EXPECT_URL_ERROR(r, unsupportedURL);
        // One hit means the redirect was received once and the request was not tried again.
        EXPECT_EQ(redirectHits.load(), 1) << path;
    }
}

TEST_F(URLSessionLoopbackTest, CredentialsAndCookiesAreNotCarriedOn) {
    URLSession session;
    URLRequest same(url("/redirect-once"));
    same.setValue("Bearer secret-token", "Authorization");
    ASSERT_TRUE(fetch(session, same).ok());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(lastAuthorization, "Bearer secret-token");  // same host: kept
    }
    URLRequest other(url("/to-other-host"));
    other.setValue("Bearer secret-token", "Authorization");
    HTTPResult r = fetch(session, other);
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.response().url, "http://localhost:" + std::to_string(port) + "/hello");
    {
        std::lock_guard lock(mutex);
        // The earlier request left the token in this string, so finding it empty also shows that
        // /hello was hit again, this time without the header.
        EXPECT_EQ(lastAuthorization, "");  // another host never sees the token
    }

    // No cookie engine: a cookie set on the way is neither replayed on the redirect nor later.
    ASSERT_TRUE(fetch(session, "/set-cookie").ok());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(lastCookie, "");
    }
    // A separate request on the same session, in case the cookie had been stored for later use.
    ASSERT_TRUE(fetch(session, "/hello").ok());
    std::lock_guard lock(mutex);
    EXPECT_EQ(lastCookie, "");
}

TEST_F(URLSessionLoopbackTest, RedirectBodiesCountAgainstTheCap) {
    URLSession session;
    URLRequest endless(url("/redirect-endless"));
    endless.maximumBodyBytes = 1024 * 1024;
    EXPECT_URL_ERROR(fetch(session, endless), tooLarge);
    EXPECT_TRUE(pumpUntil([&] { return streamEnded.load(); }));
    // The cap was reached while the redirect's own body was still streaming, so its target was
    // never requested.
    EXPECT_EQ(helloHits.load(), 0);

    // 600 bytes on the way and 600 at the end: over a cap of 1000 together, within 1200.
    URLRequest sized(url("/redirect-sized"));
    sized.maximumBodyBytes = 1000;
    EXPECT_URL_ERROR(fetch(session, sized), tooLarge);
    // 600 and 600 make exactly 1200, which still fits.
    sized.maximumBodyBytes = 1200;
    HTTPResult r = fetch(session, sized);
    ASSERT_TRUE(r.ok()) << describe(r);
    // The redirect's body counts towards the cap but is not delivered; the caller gets the final
    // 600 bytes.
    EXPECT_EQ(r.response().body.size(), 600u);
}

TEST_F(URLSessionLoopbackTest, EveryCredentialStaysWithItsHost) {
    URLSession session;
    // Three headers that identify the caller, and Accept, which does not and so serves as the
    // control.
    auto withCredentials = [&](const std::string& path) {
        URLRequest request(url(path));
        request.setValue("Bearer secret-token", "Authorization");
        request.setValue("api-key-123", "X-Api-Key");
        request.setValue("session=1", "Cookie");
        request.setValue("application/json", "Accept");
        return request;
    };
    ASSERT_TRUE(fetch(session, withCredentials("/redirect-once")).ok());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(lastApiKey, "api-key-123");  // the same host sees them all
        EXPECT_EQ(lastAuthorization, "Bearer secret-token");
        EXPECT_EQ(lastCookie, "session=1");
    }
    // The same-host request above filled all three strings, so empty values here show that the
    // second hop arrived without them.
    HTTPResult r = fetch(session, withCredentials("/to-other-host"));
    ASSERT_TRUE(r.ok()) << describe(r);
    std::lock_guard lock(mutex);
    EXPECT_EQ(lastApiKey, "");
    EXPECT_EQ(lastAuthorization, "");
    EXPECT_EQ(lastCookie, "");
    EXPECT_EQ(lastAccept, "application/json");  // what says nothing of the caller goes on
}

TEST_F(URLSessionLoopbackTest, OnlyGetAndHeadFollowRedirectsUnlessTheSessionSaysSo) {
    struct Case {
        const char* method;
        int status;
    };
    URLSession session;
    // No 3xx answer to a POST or PUT is followed here, whichever of the five statuses it carries.
    for (const Case c : {Case{"PUT", 302}, Case{"POST", 307}, Case{"POST", 308}, Case{"PUT", 303}, Case{"POST", 301}}) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
        URLRequest request(url("/moved-" + std::to_string(c.status)));
        request.httpMethod = c.method;
        request.httpBody = {'t', 'o', 'k', 'e', 'n'};
        HTTPResult r = fetch(session, request);
        ASSERT_TRUE(r.ok()) << describe(r);
        EXPECT_EQ(r.response().statusCode, c.status);  // delivered as the answer
        // The Location value comes through as the server sent it, not resolved to a full address.
        EXPECT_EQ(r.response().value("location"), "/echo");
    }
    // None of the five bodies was sent on to the redirect target.
    EXPECT_EQ(echoHits.load(), 0);
    // The same session does follow a 307 for a GET, so the method made the difference above, not
    // the status.
    HTTPResult get = fetch(session, "/moved-307");
    ASSERT_TRUE(get.ok()) << describe(get);
    EXPECT_EQ(get.response().statusCode, 200);
    EXPECT_EQ(echoHits.load(), 1);

    // A session that asks for it: 307 and 308 keep the method and body, 303 becomes a GET.
    auto config = URLSessionConfiguration::defaultConfiguration();
    config.followsRedirectsForAnyMethod = true;
    URLSession following(config);
    for (const Case c : {Case{"POST", 307}, Case{"PUT", 308}, Case{"PUT", 303}, Case{"POST", 302}}) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
        URLRequest request(url("/moved-" + std::to_string(c.status)));
        request.httpMethod = c.method;
        request.httpBody = {'b', 'o', 'd', 'y'};
        HTTPResult r = fetch(following, request);
        ASSERT_TRUE(r.ok()) << describe(r);
        EXPECT_EQ(r.response().statusCode, 200);
        std::lock_guard lock(mutex);
        // With 307 and 308 the target sees the original method and body, as in "POST body". After
        // 302 and 303 it sees a GET with an empty body, recorded as "GET " with the trailing
        // space.
        EXPECT_EQ(lastMethodAndBody, c.status >= 307 ? std::string(c.method) + " body" : std::string("GET "));
    }
}

TEST_F(URLSessionLoopbackTest, ARefusingSessionDeliversTheRedirectItself) {
    auto config = URLSessionConfiguration::ephemeral();
    config.followsRedirects = false;
    URLSession session(config);
    HTTPResult r = fetch(session, "/redirect-once");
    // A redirect that is not followed is a successful result with status 302, not an error.
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.response().statusCode, 302);
    EXPECT_EQ(r.response().value("location"), "/hello");
    EXPECT_EQ(helloHits.load(), 0);
}

TEST_F(URLSessionLoopbackTest, CancellingTheAwaitingTaskStopsTheTransfer) {
    URLSession session;
    std::optional<URLError::Code> code;
    std::thread::id resumedOn;
    Task<void> caller = spawn([&]() -> Task<void> {
        try {
            co_await session.data(URLRequest(url("/slow-endless")));
        } catch (const URLError& e) {
            code = e.code();
        }
        resumedOn = std::this_thread::get_id();
    });
    // Waits for eight 4 KiB chunks, so the cancellation hits a transfer that is under way and not
    // one still waiting to start.
    ASSERT_TRUE(pumpUntil([&] { return streamed.load() >= 32 * 1024; }));
    caller.cancel();
    // `code` is set only in the catch block, so a value here means that the await ended by
    // throwing a URLError.
    ASSERT_TRUE(runtime.waitFor([&] { return code.has_value(); }, 5000ms));
    EXPECT_EQ(*code, URLError::Code::cancelled);
    // The coroutine must resume on the main thread, although the transfer ran on a worker.
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    // The server notices through a failed write, which shows that the connection was really
    // dropped and not just ignored.
    EXPECT_TRUE(pumpUntil([&] { return streamEnded.load(); }));
}

TEST_F(URLSessionLoopbackTest, CancellingADataTaskStopsTheTransfer) {
    URLSession session;
    auto result = std::make_shared<std::optional<HTTPResult>>();
    URLSessionDataTask task = session.dataTask(URLRequest(url("/slow-endless")), [result](HTTPResult r) { result->emplace(std::move(r)); });
    ASSERT_TRUE(pumpUntil([&] { return streamed.load() >= 32 * 1024; }));
    // Cancelling through the handle still delivers a result to the callback, with the cancelled
    // code.
    task.cancel();
    ASSERT_TRUE(runtime.waitFor([&] { return result->has_value(); }, 5000ms));
    EXPECT_URL_ERROR(**result, cancelled);
    EXPECT_TRUE(pumpUntil([&] { return streamEnded.load(); }));
}

TEST_F(URLSessionLoopbackTest, AnIndependentRequestCompletesAfterItsCallerIsCancelled) {
    URLSession session;
    std::optional<std::string> body;
    Task<void> caller = spawn([&]() -> Task<void> {
        auto r = co_await session.data(URLRequest(url("/stall")), URLSession::Cancellation::independent);
        body = std::string(r.bodyText());
    });
    // The request must have reached the server before the cancellation, or the test would not
    // cover a transfer in flight.
    ASSERT_TRUE(pumpUntil([&] { return stallHits.load() == 1; }));
    caller.cancel();
    // Released after the cancel, so the answer is produced when the caller is already cancelled
    // and must still be delivered.
    release();
    ASSERT_TRUE(runtime.waitFor([&] { return body.has_value(); }, 5000ms));
    EXPECT_EQ(*body, "late");
}

TEST_F(URLSessionLoopbackTest, TransportFailuresAreTyped) {
    URLSession session;

    RawListener notHTTP;
    // This line does not start like an HTTP status line, so the reply must be reported as not
    // being HTTP at all.
    notHTTP.answerOnce("SSH-2.0-OpenSSH_9.2\r\n");
    EXPECT_URL_ERROR(fetch(session, URLRequest("http://127.0.0.1:" + std::to_string(notHTTP.port()) + "/")), nonHTTPResponse);

    RawListener closed;
    closed.close();  // nothing listens on the port any more
    // port() still gives the old number after close(), so the connection goes to a port that now
    // refuses it.
    HTTPResult refused = fetch(session, URLRequest("http://127.0.0.1:" + std::to_string(closed.port()) + "/"));
    EXPECT_URL_ERROR(refused, transport);
    // A transport failure carries a detail text that says what went wrong.
    EXPECT_FALSE(refused.error().detail().empty());

    // TLS against a plain server fails; it never falls back to plain HTTP.
    EXPECT_URL_ERROR(fetch(session, URLRequest("https://127.0.0.1:" + std::to_string(port) + "/hello")), transport);
    // No request reached the handler, which rules out a second attempt over plain HTTP.
    EXPECT_EQ(helloHits.load(), 0);
}

}  // namespace
