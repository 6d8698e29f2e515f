/*
 * Builds domain-and-code errors, composing a message when the caller gives none.
 */
#include "platform/system/SystemError.h"

namespace platform {

namespace {
std::string defaultDescription(const std::string& domain, long code) {
    std::string shortDomain = domain;
    if (shortDomain == NSCocoaErrorDomain) shortDomain = "Cocoa";
    return "The operation couldn\u2019t be completed. (" + shortDomain + " error " + std::to_string(code) + ".)";
}
}  // namespace

// The base is initialized first, so the default text reads `domain` before it is moved from.
// NSCocoaErrorDomain with 3328 and no description ends in "(Cocoa error 3328.)".
DomainError::DomainError(std::string domain, long code, Dictionary userInfo, std::string description)
    : Error(description.empty() ? defaultDescription(domain, code) : std::move(description)),
      domain_(std::move(domain)),
      code_(code),
      userInfo_(std::move(userInfo)) {}

}  // namespace platform
