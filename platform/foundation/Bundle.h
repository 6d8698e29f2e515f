#pragma once
// A bundle folder and its Info.plist. An application bundle is laid out as on the Mac:
// X.app/Contents/{Info.plist, MacOS/<executable>, Resources/…}. A flat folder may keep its
// Info.plist and resources at the top; a folder without Info.plist has no identifier.
// An unreadable Info.plist counts as empty (and is logged).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"

namespace platform {

class Bundle {
public:
    // The running program's bundle, found from the executable: …/X.app/Contents/MacOS/prog gives
    // …/X.app; an executable outside a bundle gives its own folder. setMain replaces it for
    // scenarios and tests; nothing restores the one found from the executable.
    static Bundle main();
    static void setMain(std::optional<Bundle> bundle);
    // The bundle folder for an executable path (the rule of main()).
    static std::filesystem::path bundlePathForExecutable(const std::filesystem::path& executable);

    // Reads the folder's Info.plist now; the folder need not exist.
    explicit Bundle(std::filesystem::path path);
    // A bundle for an existing folder, or nothing.
    static std::optional<Bundle> atPath(const std::filesystem::path& path);

    const std::filesystem::path& bundleURL() const { return path_; }
    const std::filesystem::path& bundlePath() const { return path_; }

    // CFBundleIdentifier when it is text.
    std::optional<std::string> bundleIdentifier() const { return string("CFBundleIdentifier"); }
    const PlistValue::Dictionary& infoDictionary() const { return info_; }
    std::optional<PlistValue> object(std::string_view key) const;
    // Replaces one Info.plist value in this copy (a simulated run's deployment settings).
    void setInfoValue(std::string_view key, PlistValue value) { info_[std::string(key)] = std::move(value); }
    // The value when it is text.
    std::optional<std::string> string(std::string_view key) const;
    // A boolean, the integers 0 and 1, or the texts YES/NO, true/false, 1/0 (any letter case).
    std::optional<bool> boolean(std::string_view key) const;

    // Contents/Resources in an application bundle, else the folder itself.
    std::filesystem::path resourcePath() const;
    // "<name>.<ext>" in the resource folder when it is a regular file there. Names with a path
    // separator, or "." and "..", are never found.
    std::optional<std::filesystem::path> urlForResource(std::string_view name, std::string_view extension) const;
    // Contents/MacOS/<CFBundleExecutable>, when the key is present.
    std::optional<std::filesystem::path> executablePath() const;

    static constexpr std::size_t maxInfoPlistBytes = 4 * 1024 * 1024;

private:
    std::filesystem::path contentsPath() const;
    std::filesystem::path path_;
    PlistValue::Dictionary info_;
};

}  // namespace platform
