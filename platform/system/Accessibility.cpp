/*
 * Keeps an accessibility element's identity and time-out in one heap state that its accessors
 * read, and sorts attribute values into geometry structures and everything else. An element
 * without state is valid: it reads as zeros and ignores a time-out set on it.
 */
#include "platform/system/Accessibility.h"

#include <atomic>

namespace platform {

struct AXElement::State {
    Kind kind;
    std::int32_t pid;
    std::uint64_t objectID;
    std::uint64_t hash;
    std::atomic<float> timeout{0};  // 0: none set
};

AXElement::AXElement(Kind kind, std::int32_t pid, std::uint64_t objectID, std::uint64_t hash)
    : state_(std::make_shared<State>()) {
    state_->kind = kind;
    state_->pid = pid;
    state_->objectID = objectID;
    state_->hash = hash;
}

// Kind::object is also the answer without state, so it does not prove that an element is there.
AXElement::Kind AXElement::kind() const { return state_ ? state_->kind : Kind::object; }
std::int32_t AXElement::pid() const { return state_ ? state_->pid : 0; }
std::uint64_t AXElement::objectID() const { return state_ ? state_->objectID : 0; }
std::uint64_t AXElement::hash() const { return state_ ? state_->hash : 0; }

std::optional<float> AXElement::messagingTimeout() const {
    if (!state_) return std::nullopt;
    float t = state_->timeout.load();
    if (t <= 0) return std::nullopt;
    return t;
}

// Zero, negative and NaN all store 0, which messagingTimeout() reports as nullopt.
void AXElement::setMessagingTimeoutOverride(float seconds) const {
    if (state_) state_->timeout.store(seconds > 0 ? seconds : 0);
}

// The hash is left out: the same kind, pid and objectID with hashes 7 and 9 compare equal. Two
// stateless elements are equal too.
bool operator==(const AXElement& a, const AXElement& b) {
    if (!a.state_ || !b.state_) return !a.state_ && !b.state_;
    return a.state_->kind == b.state_->kind && a.state_->pid == b.state_->pid &&
           a.state_->objectID == b.state_->objectID;
}

AXValueType axValueType(const AXValue& value) {
    if (std::holds_alternative<Point>(value)) return AXValueType::cgPoint;
    if (std::holds_alternative<Size>(value)) return AXValueType::cgSize;
    if (std::holds_alternative<Rect>(value)) return AXValueType::cgRect;
    return AXValueType::illegal;
}

bool isAXValueStructure(const AXValue& value) { return axValueType(value) != AXValueType::illegal; }

}  // namespace platform
