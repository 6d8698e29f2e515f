#include "platform/system/LoginItemService.h"

#include <mutex>

#include "platform/async/Error.h"

namespace platform {

namespace {

// Until a machine installs its own, every service reports "not found" and refuses to change.
class AbsentService final : public LoginItemService {
public:
    LoginItemStatus status() const override { return LoginItemStatus::notFound; }
    void registerService() override { throw Error("The login item service is not available."); }
    void unregisterService() override { throw Error("The login item service is not available."); }
};

class AbsentServices final : public LoginItemServices {
public:
    std::shared_ptr<LoginItemService> loginItem(const std::string&) override { return std::make_shared<AbsentService>(); }
    std::shared_ptr<LoginItemService> mainApp() override { return std::make_shared<AbsentService>(); }
};

std::mutex mutex;
// Call with the mutex held. The function-local static is built on first use, so a caller running
// during static initialization still finds the default.
std::shared_ptr<LoginItemServices>& installed() {
    static std::shared_ptr<LoginItemServices> services = std::make_shared<AbsentServices>();
    return services;
}

}  // namespace

LoginItemServices& loginItemServices() {
    std::lock_guard lock(mutex);
    return *installed();
}

void setLoginItemServices(std::shared_ptr<LoginItemServices> services) {
    std::lock_guard lock(mutex);
    // Passing null puts the absent services back, so the pointer is never null and
    // loginItemServices can dereference it without a check.
    installed() = services ? std::move(services) : std::make_shared<AbsentServices>();
}

}  // namespace platform
