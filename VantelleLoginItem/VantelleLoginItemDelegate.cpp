#include "VantelleLoginItem/VantelleLoginItemDelegate.h"

#include <utility>
#include <vector>

#include "platform/async/MainQueue.h"
#include "platform/foundation/URL.h"

namespace vantelle {

namespace fs = std::filesystem;

VantelleLoginItemDelegate::VantelleLoginItemDelegate(platform::Workspace& workspace, platform::Bundle ownBundle,
                                                     std::function<void(int status)> terminate)
    : workspace_(workspace), ownBundle_(std::move(ownBundle)), terminate_(std::move(terminate)) {}

std::optional<fs::path> VantelleLoginItemDelegate::mainBundlePath(const fs::path& launcherBundle) {
    if (!launcherBundle.is_absolute()) return std::nullopt;
    std::vector<fs::path> names;
    for (const auto& part : launcherBundle.relative_path()) {
        if (part.empty()) continue;  // a trailing separator
        // Dot segments would make the removal count the wrong folders.
        if (part == "." || part == "..") return std::nullopt;
        names.push_back(part);
    }
    // LoginItems, Library and Contents, then the main bundle itself, which must be a folder
    // below the root.
    if (names.size() < 5) return std::nullopt;
    fs::path target = launcherBundle.root_path();
    for (std::size_t i = 0; i + 4 < names.size(); ++i) target /= names[i];
    return target;
}

std::optional<std::string> VantelleLoginItemDelegate::expectedMainIdentifier(const platform::Bundle& launcher) {
    const auto own = launcher.bundleIdentifier();
    if (!own) return std::string(defaultMainIdentifier);
    const std::string suffix = loginItemSuffix;
    if (own->size() <= suffix.size() || own->compare(own->size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    return own->substr(0, own->size() - suffix.size());
}

platform::OpenConfiguration VantelleLoginItemDelegate::openConfiguration() {
    platform::OpenConfiguration configuration;
    configuration.arguments = {loginItemArgument};
    configuration.activates = false;
    configuration.addsToRecentItems = false;
    return configuration;
}

void VantelleLoginItemDelegate::applicationDidFinishLaunching() {
    platform::MainQueue& main = platform::MainQueue::shared();
    // Termination always happens on the main queue, also when the request completes elsewhere.
    auto quit = [&main, terminate = terminate_](int status) { main.post([terminate, status] { terminate(status); }); };

    // Only the bundle this launcher belongs to is opened: a launcher copied under another
    // application must not start that one.
    const auto target = mainBundlePath(ownBundle_.bundlePath());
    const auto expected = expectedMainIdentifier(ownBundle_);
    if (!target || !expected) {
        quit(refused);
        return;
    }
    const std::string url = platform::URL::fileURL(target->string(), true).absoluteString();
    if (workspace_.bundleIdentifier(url) != expected) {
        quit(refused);
        return;
    }
    workspace_.openApplication(url, openConfiguration(),
                               [quit](std::optional<platform::RunningApplication> app, std::exception_ptr error) {
                                   quit(app && !error ? opened : refused);
                               });
}

}  // namespace vantelle
