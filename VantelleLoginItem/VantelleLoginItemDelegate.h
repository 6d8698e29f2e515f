#pragma once
// The launcher's one job: open the main application bundle it lives in with "--login-item",
// without bringing it forward or adding it to the recent items, then quit. The same code runs
// in the launcher program and in-process on the simulated Mac.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/system/Workspace.h"

namespace vantelle {

class VantelleLoginItemDelegate {
public:
    // Exit statuses handed to the terminate action.
    static constexpr int opened = 0;
    static constexpr int refused = 1;  // not inside its main bundle, or the open request failed

    static constexpr const char* loginItemArgument = "--login-item";
    static constexpr const char* loginItemSuffix = ".LoginItem";
    static constexpr const char* defaultMainIdentifier = "com.quenmora.Vantelle";

    // `terminate` ends the process with the status; it runs on the main queue.
    VantelleLoginItemDelegate(platform::Workspace& workspace, platform::Bundle ownBundle,
                              std::function<void(int status)> terminate);

    // Call on the main thread once the event loop runs.
    void applicationDidFinishLaunching();

    // The bundle four path components above `launcherBundle` (…/X.app for
    // …/X.app/Contents/Library/LoginItems/L.app); none when the path has no such ancestor.
    static std::optional<std::filesystem::path> mainBundlePath(const std::filesystem::path& launcherBundle);
    // The identifier the main bundle must have: the launcher's own without ".LoginItem", the
    // default when the launcher has none; none when the launcher's identifier lacks the suffix.
    static std::optional<std::string> expectedMainIdentifier(const platform::Bundle& launcher);
    // The request sent to the workspace: exactly one argument, no activation, no recent item.
    static platform::OpenConfiguration openConfiguration();

private:
    platform::Workspace& workspace_;
    platform::Bundle ownBundle_;
    std::function<void(int)> terminate_;
};

}  // namespace vantelle
