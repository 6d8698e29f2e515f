/*
 * Hands out small handles that hold a key and look up the shared record on each call, so a test's
 * change to a record shows at once.
 */
#include "platform/sim/SimulatedLoginItems.h"

#include "platform/async/Error.h"

namespace platform::sim {

class SimulatedLoginItems::Handle final : public LoginItemService {
public:
    Handle(std::shared_ptr<SimulatedLoginItems> owner, std::string key) : owner_(std::move(owner)), key_(std::move(key)) {}

    // Looking up an unknown key creates its record with found set, so it reads as notRegistered;
    // notFound needs a test to clear found.
    LoginItemStatus status() const override {
        const Service& s = owner_->service(key_);
        return s.found ? s.status : LoginItemStatus::notFound;
    }
    // Calls are counted before the checks, so failed ones count too. The status changes only when
    // nothing throws.
    void registerService() override {
        Service& s = owner_->service(key_);
        ++s.registerCalls;
        if (!s.found) throw Error("The operation couldn’t be completed. No such login item.");
        if (s.registerError) throw Error(*s.registerError);
        s.status = s.requiresApproval ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
    }
    void unregisterService() override {
        Service& s = owner_->service(key_);
        ++s.unregisterCalls;
        if (!s.found) throw Error("The operation couldn’t be completed. No such login item.");
        if (s.unregisterError) throw Error(*s.unregisterError);
        s.status = LoginItemStatus::notRegistered;
    }

private:
    std::shared_ptr<SimulatedLoginItems> owner_;
    std::string key_;
};

// shared_from_this needs this object to be held by a shared_ptr, as SimulatedMac holds it.
std::shared_ptr<LoginItemService> SimulatedLoginItems::loginItem(const std::string& identifier) {
    return std::make_shared<Handle>(shared_from_this(), identifier);
}

std::shared_ptr<LoginItemService> SimulatedLoginItems::mainApp() {
    return std::make_shared<Handle>(shared_from_this(), mainAppKey);
}

}  // namespace platform::sim
