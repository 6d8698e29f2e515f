/*
 * Carries one failure as a kind to branch on, a payload and a readable description. The private
 * constructor leaves the static functions as the way to build one, which keeps the three parts
 * matched.
 */
#pragma once
// The failures of the special previews that are not a script's own.
#include <string>

#include "platform/async/Error.h"

namespace vantelle {

class SpecialPreviewError final : public platform::Error {
public:
    enum class Kind { applicationNotRunning, incompatible, permissionUnavailable, actionUnavailable };

    static SpecialPreviewError applicationNotRunning(const std::string& name) {
        // For "Music" the payload is "Music" and the description "Music is not running."
        return {Kind::applicationNotRunning, name, name + " is not running."};
    }
    // The message is complete already, so it serves as both payload and description.
    static SpecialPreviewError incompatible(const std::string& message) { return {Kind::incompatible, message, message}; }
    static SpecialPreviewError permissionUnavailable(const std::string& name) {
        return {Kind::permissionUnavailable, name, name + " permission is not available."};
    }
    static SpecialPreviewError actionUnavailable(const std::string& name) {
        return {Kind::actionUnavailable, name, name + " is not available for the current media."};
    }

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }

private:
    SpecialPreviewError(Kind kind, std::string payload, std::string description)
        : Error(std::move(description)), kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

}  // namespace vantelle
