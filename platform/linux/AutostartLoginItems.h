#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "Linux implementations are for executables and tests: a logic library may not include them"
#endif
// Login items as XDG autostart entries: registering a service writes
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop, which the desktop session starts at login.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/LoginItemService.h"

namespace platform {

class AutostartLoginItems final : public LoginItemServices {
public:
    // `mainBundle` is the Vantelle.app folder; its launchers live in Contents/Library/LoginItems.
    AutostartLoginItems(std::filesystem::path autostartFolder, std::filesystem::path mainBundle);
    // The user's autostart folder and the running bundle.
    static std::shared_ptr<AutostartLoginItems> forCurrentUser();

    std::shared_ptr<LoginItemService> loginItem(const std::string& identifier) override;
    std::shared_ptr<LoginItemService> mainApp() override;

    // Every entry marks the start it makes with this variable, which the launcher passes on, so
    // that a program started at login keeps to the service that registered it.
    static constexpr const char* startMarkVariable = "VANTELLE_LOGIN_ITEM_SERVICE";
    static constexpr const char* startMarkValue = "autostart";
    // Whether this process was started by one of the entries.
    static bool isStartedByAutostart();

    // A desktop entry that runs `executable` with `arguments` and the start mark, quoted as the
    // entry format asks.
    static std::string desktopEntry(const std::string& name, const std::filesystem::path& executable,
                                    const std::vector<std::string>& arguments);

private:
    std::string displayName() const;
    std::filesystem::path autostart_;
    std::filesystem::path mainBundle_;
};

}  // namespace platform
