// Microsoft Graph answers as the calendar client reads them: the input is a series of replies
// (status line, then a body) that a fake transport hands out request after request. The snapshot
// either comes out with events whose texts keep their limits, or fails with the integration's own
// error; nothing else escapes, and the client never asks more than its page limit. Retry-After
// values and event times from the same bytes are read too.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Vantelle/calendar/MicrosoftGraphCalendarClient.h"
#include "fuzz/FuzzCheck.h"
#include "platform/async/Task.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Text.h"

using namespace platform;
using namespace vantelle;

namespace {

// "STATUS\n[Retry-After: VALUE\n]BODY" parts separated by "\n--\n".
class Replies final : public MicrosoftGraphTransport {
public:
    explicit Replies(std::string_view input) {
        while (!input.empty()) {
            const std::size_t cut = input.find("\n--\n");
            parts_.emplace_back(input.substr(0, cut));
            input.remove_prefix(cut == std::string_view::npos ? input.size() : cut + 4);
        }
    }
    Task<HTTPResponse> data(URLRequest) override {
        ++requests;
        HTTPResponse response;
        response.statusCode = 200;
        std::string_view part = next_ < parts_.size() ? std::string_view(parts_[next_++]) : std::string_view(R"({"value":[]})");
        const std::size_t line = part.find('\n');
        if (line != std::string_view::npos && line <= 3) {
            int status = 0;
            for (char c : part.substr(0, line)) status = c >= '0' && c <= '9' ? status * 10 + (c - '0') : status;
            if (status >= 100) response.statusCode = status;
            part.remove_prefix(line + 1);
            if (part.starts_with("Retry-After: ")) {
                const std::size_t end = part.find('\n');
                response.headers.add("Retry-After", part.substr(13, end == std::string_view::npos ? part.size() - 13 : end - 13));
                part.remove_prefix(end == std::string_view::npos ? part.size() : end + 1);
            }
        }
        response.body.assign(part.begin(), part.end());
        co_return response;
    }
    std::size_t requests = 0;

private:
    std::vector<std::string> parts_;
    std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Date now{1767603600};

    const double delay = MicrosoftGraphCalendarClient::retryDelay(std::string(input.substr(0, 64)), now);
    FUZZ_CHECK(std::isfinite(delay) && delay >= 1);
    try {
        const Date d = MicrosoftGraphCalendarClient::eventDate(input.substr(0, 40), input.size() > 40 ? input.substr(40, 40) : "UTC");
        FUZZ_CHECK(std::isfinite(d.timeIntervalSince1970));
    } catch (const MicrosoftCalendarError&) {
    }

    VirtualRuntime runtime;
    auto replies = std::make_shared<Replies>(input);
    MicrosoftGraphCalendarClient client(replies);
    Task<AgendaSnapshot> task = client.snapshot("token", "account", "me@example.com", now);
    runtime.runUntilIdle();
    FUZZ_CHECK(task.isFinished());
    FUZZ_CHECK(replies->requests <= 2 * MicrosoftGraphCalendarClient::maximumPages + 2);
    try {
        const AgendaSnapshot snapshot = task.result();
        for (const AgendaEvent& e : snapshot.events) {
            FUZZ_CHECK(!e.title.empty());
            FUZZ_CHECK(characterCount(e.title) <= 500 && characterCount(e.location) <= 300);
            FUZZ_CHECK(std::isfinite(e.start.timeIntervalSince1970) && std::isfinite(e.end.timeIntervalSince1970));
        }
    } catch (const MicrosoftCalendarError&) {
    }
    return 0;
}
