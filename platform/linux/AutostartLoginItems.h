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

    // A desktop entry that runs `executable` with `arguments`, quoted as the entry format asks.
    static std::string desktopEntry(const std::string& name, const std::filesystem::path& executable,
                                    const std::vector<std::string>& arguments);

private:
    std::filesystem::path autostart_;
    std::filesystem::path mainBundle_;
};

}  // namespace platform
