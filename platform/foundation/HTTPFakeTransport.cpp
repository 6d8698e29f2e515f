/*
 * Answers requests from memory, without a network. start records the request and asks the
 * responder; an answer completes the request before start returns, and without one it is held
 * until respond or the handle's cancel reports it. Held makes sure that just one of these reaches
 * the completion. Responder and completions run with no lock held, so they may call back into the
 * transport.
 */
#include <atomic>

#include "platform/foundation/HTTPTransport.h"

namespace platform {

struct HTTPFakeTransport::Held {
    std::mutex mutex;
    Completion completion;  // empty once reported

    // Reports once; later calls do nothing.
    bool report(HTTPResult result) {
        Completion done;
        {
            // Taking the completion under the lock decides a race between respond and cancel: the
            // loser finds it empty and gets false.
            std::lock_guard lock(mutex);
            done = std::move(completion);
            completion = nullptr;
        }
        if (!done) return false;
        done(std::move(result));
        return true;
    }
    bool pending() {
        std::lock_guard lock(mutex);
        return static_cast<bool>(completion);
    }
};

namespace {

class FakeHandle final : public HTTPTransfer {
public:
    FakeHandle(std::weak_ptr<HTTPFakeTransport::Held> held, std::shared_ptr<std::atomic<std::size_t>> cancelled)
        : held_(std::move(held)), cancelled_(std::move(cancelled)) {}
    void cancel() override;

private:
    std::weak_ptr<HTTPFakeTransport::Held> held_;
    std::shared_ptr<std::atomic<std::size_t>> cancelled_;
};

}  // namespace

HTTPFakeTransport::HTTPFakeTransport(Responder responder) : responder_(std::move(responder)) {}

void HTTPFakeTransport::setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::shared_ptr<HTTPTransfer> HTTPFakeTransport::start(HTTPTransferRequest request, Completion completion) {
    auto held = std::make_shared<Held>();
    held->completion = std::move(completion);
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        responder = responder_;
    }
    std::optional<HTTPResult> answer;
    if (responder) answer = responder(request);
    if (answer) {
        held->report(std::move(*answer));
    } else {
        std::lock_guard lock(mutex_);
        held_.push_back(held);
    }
    // The handle refers weakly to the held request, so cancelling one that was already answered
    // does nothing.
    return std::make_shared<FakeHandle>(held, cancelledCounter_);
}

void FakeHandle::cancel() {
    auto held = held_.lock();
    // Counts a cancel that actually reached the completion; a late or repeated one is left out.
    if (held && held->report(URLError(URLError::Code::cancelled))) ++*cancelled_;
}

std::vector<HTTPTransferRequest> HTTPFakeTransport::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HTTPFakeTransport::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t HTTPFakeTransport::heldCount() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (auto& h : held_)
        if (h->pending()) ++n;
    return n;
}

std::size_t HTTPFakeTransport::cancelledCount() const { return *cancelledCounter_; }

bool HTTPFakeTransport::respond(HTTPResult result) {
    std::shared_ptr<Held> target;
    {
        std::lock_guard lock(mutex_);
        // Cancelled requests stay in the list until here. Dropping them first lets the answer go
        // to the oldest request still waiting.
        std::erase_if(held_, [](const std::shared_ptr<Held>& h) { return !h->pending(); });
        if (held_.empty()) return false;
        target = held_.front();
        held_.erase(held_.begin());
    }
    // Still false if a cancel gets in after the lock was released.
    return target->report(std::move(result));
}

HTTPResponse HTTPFakeTransport::response(int status, std::string body, HTTPHeaders headers) {
    HTTPResponse r;
    r.statusCode = status;
    r.headers = std::move(headers);
    r.body.assign(body.begin(), body.end());
    return r;
}

}  // namespace platform
