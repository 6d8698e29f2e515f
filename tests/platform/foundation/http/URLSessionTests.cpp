// The session's own rules, over the fake transport: how requests are prepared, where results are
// delivered, and how cancellation reaches a transfer.
#include <gtest/gtest.h>

#include <thread>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/URLSession.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The tests run a session over a fake transport that answers through a responder or, without one,
// holds each transfer until the test responds or cancels. Request preparation is checked directly
// on the variant that prepare returns, which holds either a transfer request or an error. The
// coroutine and callback forms are started first and then driven by running the runtime until it
// is idle, and the fake's counters show what reached the transport. Where a cancel stands relative
// to those runs decides which stage of a request it meets.
URLError::Code errorCode(const std::variant<HTTPTransferRequest, URLError>& prepared) {
    return std::get<URLError>(prepared).code();
}

class URLSessionTest : public ::testing::Test {
protected:
    // Declared before the session, so it is built first and still exists while the session is torn
    // down.
    VirtualRuntime runtime;
    // The test holds its own reference, so the counters can still be read after the session is
    // gone.
    std::shared_ptr<HTTPFakeTransport> fake = std::make_shared<HTTPFakeTransport>();
    // Optional so that a test can destroy the session midway; the reset in TearDown then does
    // nothing.
    std::optional<URLSession> session;

    void SetUp() override { session.emplace(URLSessionConfiguration::defaultConfiguration(), fake); }
    void TearDown() override { session.reset(); }

    // For requests that must be accepted: std::get throws if prepare returned an error, which
    // fails the test.
    HTTPTransferRequest prepared(const URLRequest& r) { return std::get<HTTPTransferRequest>(session->prepare(r)); }
};

TEST_F(URLSessionTest, PreparesOnlyHttpAndHttpsURLsWithAHost) {
    struct Case {
        const char* url;
        std::optional<URLError::Code> error;
    };
    const Case cases[] = {
        {"https://example.com/search", std::nullopt},
        {"http://127.0.0.1:8080/a", std::nullopt},
        {"HTTPS://example.com/a", std::nullopt},  // the scheme is not case-sensitive
        {"ftp://example.com/file", URLError::Code::unsupportedURL},
        {"file:///etc/passwd", URLError::Code::unsupportedURL},
        {"mailto:someone@example.com", URLError::Code::unsupportedURL},
        {"example.com/path", URLError::Code::badURL},
        {"", URLError::Code::badURL},
        {"http://exa mple.com/", URLError::Code::badURL},
        {"https://", URLError::Code::badURL},
    };
    for (const auto& c : cases) {
        auto p = session->prepare(URLRequest(c.url));
        if (c.error) {
            // This has to be fatal, because errorCode would throw on a variant that holds a
            // request.
            ASSERT_TRUE(std::holds_alternative<URLError>(p)) << c.url;
            EXPECT_EQ(errorCode(p), *c.error) << c.url;
        } else {
            ASSERT_TRUE(std::holds_alternative<HTTPTransferRequest>(p)) << c.url;
            // An accepted URL passes through unchanged, so even the upper-case "HTTPS" keeps its
            // spelling.
            EXPECT_EQ(std::get<HTTPTransferRequest>(p).url, c.url);
        }
    }
}

TEST_F(URLSessionTest, AppendsEncodedQueryItemsToTheURLsQuery) {
    URLRequest r("https://example.com/search");
    // The second value is full of characters with a meaning in URLs. Encoded as a%26b%3Dc%2Bd%23e
    // it stays one value; left raw, & would start another item and # would cut off the rest as a
    // fragment.
    r.queryItems = {{"term", "Song Artist A"}, {"q", "a&b=c+d#e"}};
    EXPECT_EQ(prepared(r).url, "https://example.com/search?term=Song%20Artist%20A&q=a%26b%3Dc%2Bd%23e");

    // The URL already has a query, so the items join it with & and not with a second question
    // mark.
    r.url = "https://example.com/search?x=1";
    EXPECT_EQ(prepared(r).url, "https://example.com/search?x=1&term=Song%20Artist%20A&q=a%26b%3Dc%2Bd%23e");

    // With no items the URL stays as it is, with no stray ? or & at the end.
    r.queryItems.clear();
    EXPECT_EQ(prepared(r).url, "https://example.com/search?x=1");

    // From a URL value; a fragment is never sent.
    URLRequest fromURL(*URL::parse("https://example.com/a%20b#top"));
    // The path is already encoded and must not be encoded again: %20 stays %20 and does not become
    // %2520.
    fromURL.queryItems = {{"country", "GB"}};
    EXPECT_EQ(prepared(fromURL).url, "https://example.com/a%20b?country=GB");
}

TEST_F(URLSessionTest, RefusesMethodsAndFieldsThatCannotBeSent) {
    struct Case {
        const char* method;
        const char* name;
        const char* value;
        bool ok;
    };
    // The first three rows are unusual but legal: quotes in a value, an empty value and a method
    // other than GET all pass. The others hold a space or nothing as method, a space or colon in
    // the field name, or a line break in the value, which would let one field turn into two on the
    // wire.
    const Case cases[] = {
        {"GET", "Authorization", "Bearer abc", true},
        {"PATCH", "Prefer", "outlook.timezone=\"UTC\"", true},
        {"GET", "X-Empty", "", true},
        {"GE T", "Accept", "x", false},
        {"", "Accept", "x", false},
        {"GET", "Bad Name", "x", false},
        {"GET", "Bad:Name", "x", false},
        {"GET", "X-Split", "a\r\nInjected: yes", false},
        {"GET", "X-Split", "a\nb", false},
    };
    for (const auto& c : cases) {
        URLRequest r("https://example.com/");
        r.httpMethod = c.method;
        // The value comes first and the name second, the reverse of the order in the table.
        r.setValue(c.value, c.name);
        auto p = session->prepare(r);
        EXPECT_EQ(std::holds_alternative<HTTPTransferRequest>(p), c.ok) << c.method << " " << c.name;
        if (!c.ok) {
            EXPECT_EQ(errorCode(p), URLError::Code::badRequest);
        }
    }
    URLRequest nul("https://example.com/");
    // The explicit length keeps the zero byte inside the string; built from the bare literal it
    // would end after "a".
    nul.setValue(std::string("a\0b", 3), "X-Nul");
    EXPECT_EQ(errorCode(session->prepare(nul)), URLError::Code::badRequest);
}

TEST_F(URLSessionTest, FoldsTheConfigurationIntoTheTransferRequest) {
    auto config = URLSessionConfiguration::ephemeral();
    config.timeoutIntervalForRequest = 20s;
    config.timeoutIntervalForResource = 60s;
    config.followsRedirects = false;
    config.followsRedirectsForAnyMethod = true;
    config.maximumBodyBytes = 1000;
    config.caBundlePath = "/tmp/ca.pem";
    config.httpAdditionalHeaders = {{"User-Agent", "Test"}, {"Accept", "*/*"}};
    // A second session over the same fake, because the fixture's own session has the default
    // configuration.
    URLSession refusing(config, fake);

    URLRequest r("https://example.com/");
    r.setValue("application/json", "accept");
    HTTPTransferRequest t = std::get<HTTPTransferRequest>(refusing.prepare(r));
    EXPECT_EQ(t.headers.value("Accept"), "application/json");  // the request's field wins
    // Field names match without regard to case, so "accept" replaces the configured "Accept" and
    // only one field is sent.
    EXPECT_EQ(t.headers.values("accept").size(), 1u);
    EXPECT_EQ(t.headers.value("user-agent"), "Test");
    // The resource time-out limits the whole transfer, while the request time-out limits the idle
    // time.
    EXPECT_EQ(t.totalTimeout, Duration(60s));
    EXPECT_EQ(t.idleTimeout, Duration(20s));
    EXPECT_FALSE(t.followRedirects);
    EXPECT_TRUE(t.followRedirectsForAnyMethod);
    // Not set above, so this is the default limit.
    EXPECT_EQ(t.maximumRedirects, 5);
    EXPECT_EQ(t.maximumBodyBytes, 1000u);
    EXPECT_EQ(t.caBundlePath, "/tmp/ca.pem");

    // A request's own time-out bounds the wait when it is the shorter one.
    r.timeoutInterval = 2500ms;
    // Unlike the time-out, the request's body cap simply replaces the session's, even when larger:
    // 1,000,000 wins over 1000.
    r.maximumBodyBytes = 1'000'000;
    t = std::get<HTTPTransferRequest>(refusing.prepare(r));
    EXPECT_EQ(t.totalTimeout, Duration(2500ms));
    EXPECT_EQ(t.maximumBodyBytes, 1'000'000u);
    // The shorter limit wins: 2.5 s beat the configured 60 s above, but 90 s is cut back to 60 s.
    r.timeoutInterval = 90s;
    EXPECT_EQ(std::get<HTTPTransferRequest>(refusing.prepare(r)).totalTimeout, Duration(60s));

    HTTPTransferRequest d = prepared(URLRequest("https://example.com/"));
    EXPECT_TRUE(d.followRedirects);
    EXPECT_FALSE(d.followRedirectsForAnyMethod);
    EXPECT_EQ(d.maximumBodyBytes, URLSessionConfiguration{}.maximumBodyBytes);
}

TEST_F(URLSessionTest, CoroutineFormResumesOnTheMainThreadWithTheResponse) {
    // The responder returns the URL as the body, so the test can read back exactly what the
    // transport was asked for.
    fake->setResponder([](const HTTPTransferRequest& r) -> std::optional<HTTPResult> {
        return HTTPFakeTransport::response(200, r.url, {{"Content-Type", "text/plain"}});
    });
    std::optional<HTTPResponse> got;
    bool onMain = false;
    spawn([&]() -> Task<void> {
        URLRequest r("https://example.com/a");
        r.queryItems = {{"q", "x y"}};
        got = co_await session->data(r);
        // Read after the co_await, so it records the thread on which the coroutine resumed.
        onMain = MainQueue::shared().isMainThread();
    });
    runtime.runUntilIdle();
    ASSERT_TRUE(got);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got->statusCode, 200);
    EXPECT_EQ(got->bodyText(), "https://example.com/a?q=x%20y");
    EXPECT_EQ(got->value("content-type"), "text/plain");
}

TEST_F(URLSessionTest, CoroutineFormThrowsTheRequestsError) {
    std::vector<URLError::Code> codes;
    spawn([&]() -> Task<void> {
        // Both URLs are refused while the request is being prepared. The error is thrown at the
        // co_await, and the loop goes on to the second URL.
        for (const char* url : {"ftp://example.com/", "not a url"}) {
            try {
                co_await session->data(URLRequest(url));
            } catch (const URLError& e) {
                codes.push_back(e.code());
            }
        }
    });
    runtime.runUntilIdle();
    EXPECT_EQ(codes, (std::vector{URLError::Code::unsupportedURL, URLError::Code::badURL}));
    // Neither refused request got as far as the transport.
    EXPECT_EQ(fake->requestCount(), 0u);
}

// The three ways a request's caller can be cancelled, and what reaches the transfer.
TEST_F(URLSessionTest, CancellingTheAwaitingTaskCancelsTheTransfer) {
    std::optional<URLError::Code> code;
    Task<void> caller = spawn([&]() -> Task<void> {
        try {
            co_await session->data(URLRequest("https://example.com/slow"));
        } catch (const URLError& e) {
            code = e.code();
        }
    });
    // No responder is set, so this run leaves the caller suspended and the transfer held in the
    // fake.
    runtime.runUntilIdle();
    ASSERT_EQ(fake->heldCount(), 1u);
    // Only the outer task is cancelled; the cancellation has to pass through the awaited request
    // to the transfer.
    caller.cancel();
    // A second run is needed for the error to travel back to the caller and be caught.
    runtime.runUntilIdle();
    EXPECT_EQ(code, URLError::Code::cancelled);
    EXPECT_EQ(fake->cancelledCount(), 1u);
    EXPECT_EQ(fake->heldCount(), 0u);
}

TEST_F(URLSessionTest, CancellingTheRequestsOwnTaskCancelsTheTransfer) {
    // Nobody awaits this task, so the test cancels it directly and reads the outcome from the task
    // itself.
    Task<HTTPResponse> request = session->data(URLRequest("https://example.com/slow"));
    runtime.runUntilIdle();
    ASSERT_EQ(fake->heldCount(), 1u);
    request.cancel();
    runtime.runUntilIdle();
    ASSERT_TRUE(request.isFinished());
    try {
        // Asking a failed task for its result throws its error, so reaching the next line means
        // the cancellation was lost.
        request.result();
        FAIL() << "no error";
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::Code::cancelled);
    }
}

TEST_F(URLSessionTest, AnAlreadyCancelledCallerSendsNothing) {
    std::optional<URLError::Code> code;
    Task<void> cancelled = spawn([&]() -> Task<void> {
        try {
            // Gives way before the request is made, so the cancel below comes first even if the
            // body starts running inside spawn.
            co_await yield();
            co_await session->data(URLRequest("https://example.com/"));
        } catch (const URLError& e) {
            code = e.code();
        }
    });
    cancelled.cancel();
    runtime.runUntilIdle();
    EXPECT_EQ(code, URLError::Code::cancelled);
    EXPECT_EQ(fake->requestCount(), 0u);
}

TEST_F(URLSessionTest, AnIndependentRequestOutlivesItsCallersCancellation) {
    std::optional<int> status;
    bool sawCancellation = false;
    Task<void> caller = spawn([&]() -> Task<void> {
        // An independent request is cut off from its caller's cancellation, but the caller still
        // waits for its result.
        auto r = co_await session->data(URLRequest("https://example.com/download"), URLSession::Cancellation::independent);
        status = r.statusCode;
        // Read after the response has arrived: the caller is marked as cancelled although the
        // await returned normally.
        sawCancellation = isCancelled();
    });
    runtime.runUntilIdle();
    caller.cancel();
    runtime.runUntilIdle();
    // The cancel has been processed by now, yet the transfer is still waiting for its answer.
    EXPECT_EQ(fake->heldCount(), 1u);
    EXPECT_EQ(fake->cancelledCount(), 0u);
    fake->respond(HTTPFakeTransport::response(200));
    runtime.runUntilIdle();
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(sawCancellation);  // the caller checks for itself afterwards
}

TEST_F(URLSessionTest, CallbackFormDeliversOnALaterMainQueueTurnExactlyOnce) {
    fake->setResponder([](const HTTPTransferRequest&) -> std::optional<HTTPResult> {
        return HTTPFakeTransport::response(204);
    });
    int calls = 0;
    std::optional<int> status;
    URLSessionDataTask task = session->dataTask(URLRequest("https://example.com/"), [&](HTTPResult r) {
        // Counts deliveries, so a second call caused by the late cancel below would show up as 2.
        ++calls;
        EXPECT_TRUE(MainQueue::shared().isMainThread());
        status = r.response().statusCode;
    });
    EXPECT_EQ(calls, 0);  // never inside dataTask, even when the transport answers at once
    runtime.runUntilIdle();
    task.cancel();  // too late: the result is in
    runtime.runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status, 204);
}

TEST_F(URLSessionTest, CallbackFormReportsErrorsAndCancellation) {
    std::vector<URLError::Code> codes;
    auto record = [&](HTTPResult r) { codes.push_back(r.error().code()); };
    // The returned handle is dropped, and the callback still gets its error.
    session->dataTask(URLRequest("file:///etc/hosts"), record);
    URLSessionDataTask held = session->dataTask(URLRequest("https://example.com/"), record);
    runtime.runUntilIdle();
    held.cancel();
    // The second cancel must have no effect; otherwise the list below would hold a third code.
    held.cancel();
    runtime.runUntilIdle();
    EXPECT_EQ(codes, (std::vector{URLError::Code::unsupportedURL, URLError::Code::cancelled}));
    // Only the https request was sent; the file URL was refused beforehand.
    EXPECT_EQ(fake->requestCount(), 1u);
}

TEST_F(URLSessionTest, TheSessionKeepsTheBodyCapWhateverTheTransport) {
    fake->setResponder([](const HTTPTransferRequest& r) -> std::optional<HTTPResult> {
        // The fake ignores the cap and returns 1001 bytes for "over" and 1000 for "exact", so it
        // is the session that must enforce the limit.
        return HTTPFakeTransport::response(200, std::string(r.url.ends_with("over") ? 1001 : 1000, 'x'));
    });
    std::vector<std::string> outcomes;
    for (const char* url : {"https://example.com/exact", "https://example.com/over"}) {
        URLRequest r(url);
        r.maximumBodyBytes = 1000;
        session->dataTask(r, [&](HTTPResult res) {
            // A success is recorded as its body size and a failure as the error's name and status.
            outcomes.push_back(res.ok() ? std::to_string(res.response().body.size())
                                        : std::string(URLError::name(res.error().code())) + " " +
                                              std::to_string(res.error().statusCode()));
        });
    }
    runtime.runUntilIdle();
    // The cap is inclusive: exactly 1000 bytes pass and 1001 fail. The error keeps the status 200
    // of the response that was too long.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"1000", "tooLarge 200"}));
}

TEST_F(URLSessionTest, DestroyingTheSessionCancelsWhatIsStillRunning) {
    std::vector<URLError::Code> codes;
    session->dataTask(URLRequest("https://example.com/1"), [&](HTTPResult r) { codes.push_back(r.error().code()); });
    std::optional<URLError::Code> awaited;
    spawn([&]() -> Task<void> {
        try {
            // Independence shields a request from its caller's cancellation, but not from the end
            // of the session.
            co_await session->data(URLRequest("https://example.com/2"), URLSession::Cancellation::independent);
        } catch (const URLError& e) {
            awaited = e.code();
        }
    });
    runtime.runUntilIdle();
    ASSERT_EQ(fake->heldCount(), 2u);
    session.reset();
    // Checked before the runtime runs again, so the destructor itself must cancel both transfers
    // and not leave that to a later turn.
    EXPECT_EQ(fake->cancelledCount(), 2u);
    // The callback and the awaiting coroutine get their errors in this run, after the session is
    // gone, so delivery must not depend on it.
    runtime.runUntilIdle();
    EXPECT_EQ(codes, (std::vector{URLError::Code::cancelled}));
    EXPECT_EQ(awaited, URLError::Code::cancelled);
}

TEST_F(URLSessionTest, CancelAllLeavesTheSessionUsable) {
    std::vector<std::string> outcomes;
    auto record = [&](HTTPResult r) {
        outcomes.push_back(r.ok() ? std::to_string(r.response().statusCode) : std::string(URLError::name(r.error().code())));
    };
    session->dataTask(URLRequest("https://example.com/1"), record);
    session->dataTask(URLRequest("https://example.com/2"), record);
    // Comes straight after the two requests, with no run in between, so they are cancelled before
    // either has delivered a result.
    session->cancelAll();
    session->dataTask(URLRequest("https://example.com/3"), record);
    // The answer must go to the third request, as the first two have been cancelled.
    fake->respond(HTTPFakeTransport::response(200));
    runtime.runUntilIdle();
    // The 200 comes last, which shows that cancelAll ended the earlier requests without closing
    // the session to new ones.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"cancelled", "cancelled", "200"}));
}

}  // namespace
