#pragma once
// One failure record per optional integration, so a failing feature is retried after a growing
// back-off instead of on every hover.
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/async/Clocks.h"
#include "platform/foundation/Log.h"

namespace vantelle {

class CompatibilityCenter {
public:
    struct State {
        int failureCount = 0;
        platform::Date retryAfter;
        std::string lastReason;
        friend bool operator==(const State&, const State&) = default;
    };
    using Clock = std::function<platform::Date()>;

    explicit CompatibilityCenter(Clock now = [] { return platform::Date::now(); });

    bool canAttempt(const std::string& key) const;
    void recordSuccess(const std::string& key);
    // `reason` is the error's user-facing description.
    void recordFailure(const std::string& key, const std::string& reason);
    void recordFailure(const std::string& key, const std::exception& error);
    void reset();
    std::optional<State> state(const std::string& key) const;

    // Seconds to wait after the n-th consecutive failure (n from 1, capped at 8).
    static double backoffDelay(int failureCount);

private:
    std::map<std::string, State> failures_;
    Clock now_;
    platform::Logger logger_{"Compatibility"};
};

}  // namespace vantelle
