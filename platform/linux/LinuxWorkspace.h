#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "Linux implementations are for executables and tests: a logic library may not include them"
#endif
// The workspace's opening calls over real processes: a bundle's identifier comes from its
// Info.plist, and opening an application bundle starts Contents/MacOS/<CFBundleExecutable>
// detached from the caller. Linux has no Dock, activation, recent items, screens or pointer for
// this program to reach, so the other calls answer as a machine with nothing to report.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/system/Workspace.h"

namespace platform {

class LinuxWorkspace final : public Workspace {
public:
    LinuxWorkspace() = default;
    // Waits for the open requests still completing.
    ~LinuxWorkspace() override;
    LinuxWorkspace(const LinuxWorkspace&) = delete;
    LinuxWorkspace& operator=(const LinuxWorkspace&) = delete;

    std::vector<RunningApplication> runningApplications() override { return {}; }
    std::optional<RunningApplication> runningApplication(std::int32_t) override { return std::nullopt; }
    std::vector<RunningApplication> runningApplications(std::string_view) override { return {}; }
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    RunningApplication currentApplication() override;

    bool activate(std::int32_t, std::optional<std::int32_t>, std::uint32_t) override { return false; }
    bool hide(std::int32_t) override { return false; }
    bool unhide(std::int32_t) override { return false; }

    void activateIgnoringOtherApps(bool) override {}
    void yieldActivation(std::int32_t) override {}
    bool isActive() override { return false; }
    bool setActivationPolicy(ActivationPolicy policy) override;
    ActivationPolicy activationPolicy() override { return policy_; }

    bool openURL(std::string_view) override { return false; }
    // `bundleURL` is a file URL. The executable runs with exactly the configured arguments, in
    // its own session, with the standard streams on /dev/null, no other descriptor inherited and
    // this process's environment. When that executable already runs for this user, the running
    // one is the result and nothing starts. Activation and recent items do not exist here, so
    // nothing is raised or recorded. The completion comes on another thread with the program,
    // or "The application can’t be found." for a missing bundle or executable, or an error
    // naming why it cannot run.
    void openApplication(std::string_view bundleURL, const OpenConfiguration& configuration,
                         std::function<void(std::optional<RunningApplication>, std::exception_ptr)> completion) override;

    Image iconForFile(std::string_view) override { return {}; }
    // The identifier in the bundle's Info.plist; none for a plain folder, a missing or
    // unreadable Info.plist, or an identifier that is not text.
    std::optional<std::string> bundleIdentifier(std::string_view bundleURL) override;

    std::vector<Screen> screens() override { return {}; }
    std::optional<Screen> mainScreen() override { return std::nullopt; }

    Point mouseLocation() override { return {}; }
    std::uint32_t pressedMouseButtons() override { return 0; }
    std::uint64_t modifierFlags() override { return 0; }

    EventMonitorToken addGlobalMonitor(EventMask, std::function<void(const Event&)>) override { return {}; }
    EventMonitorToken addLocalMonitor(EventMask, std::function<std::optional<Event>(const Event&)>) override {
        return {};
    }
    void removeMonitor(EventMonitorToken) override {}

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex mutex_;
    std::vector<Worker> workers_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
};

// The running program's bundle when its executable, by its real path, lies in
// X/Contents/MacOS; none for a program outside a bundle.
std::optional<Bundle> runningApplicationBundle();

}  // namespace platform
