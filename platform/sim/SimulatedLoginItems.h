#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The simulated Mac's login-item service. Tests and scenarios set what the system answers:
// whether a service exists, whether registering needs the user's approval, errors, and they
// read the calls made.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/system/LoginItemService.h"

namespace platform::sim {

class SimulatedLoginItems final : public LoginItemServices, public std::enable_shared_from_this<SimulatedLoginItems> {
public:
    static constexpr const char* mainAppKey = "<main app>";

    struct Service {
        bool found = true;
        LoginItemStatus status = LoginItemStatus::notRegistered;
        bool requiresApproval = false;  // a registration waits for approval in Login Items
        std::optional<std::string> registerError;
        std::optional<std::string> unregisterError;
        int registerCalls = 0;
        int unregisterCalls = 0;
    };

    std::shared_ptr<LoginItemService> loginItem(const std::string& identifier) override;
    std::shared_ptr<LoginItemService> mainApp() override;

    // The record of a service ("<main app>" for the main application's own).
    Service& service(const std::string& identifier) { return services_[identifier]; }

private:
    class Handle;
    std::map<std::string, Service> services_;
};

}  // namespace platform::sim
