#include "Vantelle/core/LaunchAtLogin.h"

#include "platform/async/MainQueue.h"
#include "platform/foundation/Bundle.h"

namespace vantelle {

using platform::LoginItemStatus;

namespace {

constexpr const char* kLaunchAtLoginDesired = "launchAtLoginDesired";

}  // namespace

LaunchAtLogin::LaunchAtLogin(std::shared_ptr<platform::UserDefaults> defaults, std::function<void(LoginItemState)> publish,
                             std::function<void()> changed)
    : defaults_(std::move(defaults)), publish_(std::move(publish)), changed_(std::move(changed)) {}

LaunchAtLogin::~LaunchAtLogin() { *alive_ = false; }

void LaunchAtLogin::post(std::function<void()> work) {
    std::weak_ptr<bool> alive = alive_;
    platform::MainQueue::shared().post([alive, work = std::move(work)] {
        if (auto a = alive.lock(); a && *a) work();
    });
}

LoginItemState LaunchAtLogin::storedState() const {
    return defaults_->boolForKey(kLaunchAtLoginDesired) ? LoginItemState::on : LoginItemState::off;
}

std::string LaunchAtLogin::loginItemIdentifier() {
    auto id = platform::Bundle::main().bundleIdentifier();
    return (id ? *id : std::string("com.quenmora.Vantelle")) + ".LoginItem";
}

LoginItemState LaunchAtLogin::resolveState(bool desired, LoginItemStatus status) {
    switch (status) {
        case LoginItemStatus::enabled: return LoginItemState::on;
        case LoginItemStatus::requiresApproval: return desired ? LoginItemState::blockedBySystem : LoginItemState::off;
        case LoginItemStatus::notRegistered:
        case LoginItemStatus::notFound: return LoginItemState::off;
    }
    return LoginItemState::off;
}

void LaunchAtLogin::refresh() {
    bool desired = defaults_->boolForKey(kLaunchAtLoginDesired);
    LoginItemStatus status = platform::loginItemServices().loginItem(loginItemIdentifier())->status();
    LoginItemState state = resolveState(desired, status);
    post([this, state] { publish_(state); });
}

void LaunchAtLogin::set(bool enabled) {
    defaults_->set(kLaunchAtLoginDesired, enabled);
    auto& services = platform::loginItemServices();
    auto launcher = services.loginItem(loginItemIdentifier());
    try {
        LoginItemStatus status = launcher->status();
        if (!enabled) {
            if (status != LoginItemStatus::notFound) launcher->unregisterService();
        } else if (status != LoginItemStatus::enabled && status != LoginItemStatus::requiresApproval) {
            launcher->registerService();
        }
        auto mainApp = services.mainApp();
        if (mainApp->status() == LoginItemStatus::enabled) mainApp->unregisterService();
    } catch (...) {
        refresh();
        throw;
    }
    refresh();
}

void LaunchAtLogin::migrateLegacyLoginItemIfNeeded() {
    auto& services = platform::loginItemServices();
    auto mainApp = services.mainApp();
    auto launcher = services.loginItem(loginItemIdentifier());
    auto rollBack = [&] {
        try {
            if (launcher->status() == LoginItemStatus::enabled) launcher->unregisterService();
        } catch (...) {
        }
    };
    try {
        if (mainApp->status() != LoginItemStatus::enabled) return;
        bool registeredNow = false;
        if (launcher->status() != LoginItemStatus::enabled) {
            try {
                launcher->registerService();
                registeredNow = true;
            } catch (...) {
                rollBack();
                return;
            }
        }
        try {
            mainApp->unregisterService();
        } catch (...) {
            if (registeredNow) rollBack();
            return;
        }
        defaults_->set(kLaunchAtLoginDesired, true);
        post([this] { changed_(); });
    } catch (...) {
        // Every failure of the migration is ignored.
    }
}

void LaunchAtLogin::reconcileIfNeeded() {
    auto launcher = platform::loginItemServices().loginItem(loginItemIdentifier());
    LoginItemStatus status = launcher->status();
    if (!defaults_->hasValue(kLaunchAtLoginDesired)) {
        defaults_->set(kLaunchAtLoginDesired,
                      status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval);
    }
    bool desired = defaults_->boolForKey(kLaunchAtLoginDesired);
    try {
        if (desired && (status == LoginItemStatus::notRegistered || status == LoginItemStatus::notFound)) {
            launcher->registerService();
        } else if (!desired && (status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval)) {
            launcher->unregisterService();
        }
    } catch (...) {
        // Start-up leaves the state as the service reports it.
    }
    refresh();
}

}  // namespace vantelle
