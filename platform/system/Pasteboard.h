/*
 * Reads and writes pasteboard text by type string; a write and a read that both leave the type out
 * meet under the same plain-text type.
 */
#pragma once
// The general pasteboard.
#include <optional>
#include <string>

namespace platform {

inline constexpr const char* NSPasteboardTypeString = "public.utf8-plain-text";

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual long clearContents() = 0;  // the new change count
    virtual bool setString(const std::string& text, const std::string& type = NSPasteboardTypeString) = 0;
    virtual std::optional<std::string> string(const std::string& type = NSPasteboardTypeString) = 0;
};

}  // namespace platform
