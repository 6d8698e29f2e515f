#include "Vantelle/core/CompatibilityCenter.h"

#include <algorithm>
#include <array>

#include "platform/async/Error.h"
#include "platform/foundation/DateFormatting.h"

namespace vantelle {

namespace {
constexpr std::array<double, 8> kBackoff{5, 15, 30, 60, 120, 300, 600, 900};
constexpr int kMaxCount = 8;
}  // namespace

CompatibilityCenter::CompatibilityCenter(Clock now) : now_(std::move(now)) {}

double CompatibilityCenter::backoffDelay(int failureCount) {
    return kBackoff[static_cast<std::size_t>(std::clamp(failureCount, 1, kMaxCount) - 1)];
}

bool CompatibilityCenter::canAttempt(const std::string& key) const {
    auto it = failures_.find(key);
    return it == failures_.end() || now_() >= it->second.retryAfter;
}

void CompatibilityCenter::recordSuccess(const std::string& key) {
    if (failures_.erase(key) == 0) return;
    logger_.info("Recovered optional feature: %{public}s", key);
}

void CompatibilityCenter::recordFailure(const std::string& key, const std::string& reason) {
    auto it = failures_.find(key);
    int count = std::min((it == failures_.end() ? 0 : it->second.failureCount) + 1, kMaxCount);
    State state{count, now_().addingTimeInterval(backoffDelay(count)), reason};
    failures_[key] = state;
    logger_.error("Optional feature %{public}s failed; retry after %{public}s. %{private}s",
                  key, platform::dateDescription(state.retryAfter), state.lastReason);
}

void CompatibilityCenter::recordFailure(const std::string& key, const std::exception& error) {
    if (auto* e = dynamic_cast<const platform::Error*>(&error)) {
        recordFailure(key, e->description());
    } else {
        recordFailure(key, std::string(error.what()));
    }
}

void CompatibilityCenter::reset() { failures_.clear(); }

std::optional<CompatibilityCenter::State> CompatibilityCenter::state(const std::string& key) const {
    auto it = failures_.find(key);
    if (it == failures_.end()) return std::nullopt;
    return it->second;
}

}  // namespace vantelle
