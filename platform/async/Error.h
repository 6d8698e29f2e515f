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

// Whether a captured failure is a cancellation.
inline bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The text a captured failure shows the user: an Error's description, else what the exception
// says, else a general sentence.
inline std::string errorDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The operation couldn\u2019t be completed.";
    }
}

}  // namespace platform
