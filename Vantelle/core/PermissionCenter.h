#pragma once
// Follows the Accessibility and Screen Recording permissions and lets the user grant them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Vantelle/core/RawEnum.h"
#include "platform/async/Clocks.h"
#include "platform/async/Lifetime.h"
#include "platform/async/MainQueue.h"
#include "platform/async/Task.h"
#include "platform/observe/Published.h"
#include "platform/system/Notifications.h"

namespace vantelle {

enum class PrivacyPane { accessibility, screenRecording };

template <>
struct RawEnumTraits<PrivacyPane> {
    static constexpr std::array<RawEnumCase<PrivacyPane>, 2> cases{{
        {PrivacyPane::accessibility, "Privacy_Accessibility", "Accessibility"},
        {PrivacyPane::screenRecording, "Privacy_ScreenCapture", "Screen Recording"},
    }};
};

namespace PermissionRequestPolicy {
inline constexpr double systemSettingsGrace = 60;
bool offersSystemSettings(std::optional<platform::Date> promptedAt, platform::Date now,
                          double grace = systemSettingsGrace);
bool shouldBegin(bool isGranted, bool isRequesting);
}  // namespace PermissionRequestPolicy

class PermissionCenter : public platform::ObservableObject {
public:
    using Clock = std::function<platform::Date()>;
    explicit PermissionCenter(Clock now = [] { return platform::Date::now(); });
    ~PermissionCenter();
    PermissionCenter(const PermissionCenter&) = delete;
    PermissionCenter& operator=(const PermissionCenter&) = delete;

    platform::Published<bool> accessibilityGranted{this, false};
    platform::Published<bool> screenRecordingGranted{this, false};
    platform::Published<bool> isRequestingAccessibility{this, false};
    platform::Published<bool> isRequestingScreenRecording{this, false};
    platform::Published<bool> accessibilityPromptWasUsed{this, false};
    platform::Published<bool> screenRecordingPromptWasUsed{this, false};

    std::function<void()> onPermissionsChanged;

    void startMonitoring();
    void stopMonitoring();
    void refresh();
    void requestAccessibility();
    void requestScreenRecording();
    void openPrivacyPane(PrivacyPane pane);
    static std::optional<std::string> privacyPaneURL(std::string_view anchor);

private:
    enum class Permission { accessibility, screenRecording };
    void refreshAfterActivation();
    platform::Task<void> startRequestPolling(Permission permission);

    std::optional<platform::Date> accessibilityPromptedAt_;
    std::optional<platform::Date> screenRecordingPromptedAt_;
    Clock now_;
    platform::Timer monitor_;
    std::optional<platform::NotificationToken> activationObserver_;
    platform::Task<void> activationRefreshTask_;
    platform::Task<void> accessibilityRequestResetTask_;
    platform::Task<void> screenRecordingRequestResetTask_;
    platform::Lifetime<PermissionCenter> lifetime_{this};
};

}  // namespace vantelle
