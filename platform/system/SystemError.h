#pragma once
// An error of the system with a domain and a code (NSError), e.g. ScreenCaptureKit's errors or the
// Cocoa "feature unsupported" error (NSCocoaErrorDomain 3328).
#include <string>

#include "platform/async/Error.h"
#include "platform/system/Values.h"

namespace platform {

inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* SCStreamErrorDomain = "com.apple.ScreenCaptureKit.SCStreamErrorDomain";
inline constexpr long NSFeatureUnsupportedError = 3328;

class DomainError : public Error {
public:
    // Without a description the text follows Foundation's default form.
    DomainError(std::string domain, long code, Dictionary userInfo = {}, std::string description = {});
    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    const Dictionary& userInfo() const { return userInfo_; }

private:
    std::string domain_;
    long code_;
    Dictionary userInfo_;
};

}  // namespace platform
