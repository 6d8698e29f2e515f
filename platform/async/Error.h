#pragma once
// One base for every error the system raises; description() is the user-facing text.
#include <exception>
#include <string>

namespace platform {

class Error : public std::exception {
public:
    Error() = default;
    explicit Error(std::string description) : description_(std::move(description)) {}
    virtual std::string description() const { return description_; }
    const char* what() const noexcept override {
        if (what_.empty()) what_ = description();
        return what_.c_str();
    }

private:
    std::string description_;
    mutable std::string what_;
};

// The platform's cancellation error: its own type, never shown to the user.
class CancellationError final : public Error {
public:
    CancellationError() : Error("The operation was cancelled.") {}
};

}  // namespace platform
