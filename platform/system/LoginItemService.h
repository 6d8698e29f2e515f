#pragma once
// The system's login-item service: a launcher bundle registered to start at login, and the main
// application's own (legacy) registration. Register and unregister throw platform::Error with
// the service's description when they fail.
#include <memory>
#include <string>

namespace platform {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    virtual void registerService() = 0;
    virtual void unregisterService() = 0;
};

class LoginItemServices {
public:
    virtual ~LoginItemServices() = default;
    // The launcher inside the main bundle with this bundle identifier.
    virtual std::shared_ptr<LoginItemService> loginItem(const std::string& identifier) = 0;
    // The main application registered as its own login item.
    virtual std::shared_ptr<LoginItemService> mainApp() = 0;
};

// The installed implementation (the simulated Mac's by default; XDG autostart on request).
LoginItemServices& loginItemServices();
void setLoginItemServices(std::shared_ptr<LoginItemServices> services);

}  // namespace platform
