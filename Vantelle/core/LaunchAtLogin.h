#pragma once
// Launch at login: the login-item launcher registered with the system's service under the main
// bundle identifier followed by ".LoginItem", the user's wish kept under "launchAtLoginDesired",
// and the state the settings publish resolved from both.
#include <functional>
#include <memory>
#include <string>

#include "Vantelle/core/SettingEnumerations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/LoginItemService.h"

namespace vantelle {

class LaunchAtLogin {
public:
    // `publish` receives each resolved state on a later main-queue turn; `changed` runs on a later
    // turn after the legacy migration stored the wish. Neither runs once this object is gone.
    LaunchAtLogin(std::shared_ptr<platform::UserDefaults> defaults, std::function<void(LoginItemState)> publish,
                  std::function<void()> changed);
    ~LaunchAtLogin();
    LaunchAtLogin(const LaunchAtLogin&) = delete;
    LaunchAtLogin& operator=(const LaunchAtLogin&) = delete;

    static std::string loginItemIdentifier();
    static LoginItemState resolveState(bool desired, platform::LoginItemStatus status);

    // The state the stored wish gives before the service has been asked.
    LoginItemState storedState() const;
    void refresh();
    void set(bool enabled);  // throws the service's error
    void migrateLegacyLoginItemIfNeeded();
    void reconcileIfNeeded();

private:
    void post(std::function<void()> work);

    std::shared_ptr<platform::UserDefaults> defaults_;
    std::function<void(LoginItemState)> publish_;
    std::function<void()> changed_;
    // Lets deferred main-queue work find out whether the object is still alive.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantelle
