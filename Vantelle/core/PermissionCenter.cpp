#include "Vantelle/core/PermissionCenter.h"

#include "platform/foundation/URL.h"
#include "platform/system/System.h"

namespace vantelle {

using namespace std::chrono_literals;
using platform::Task;

namespace {
constexpr const char* kDidBecomeActive = "NSApplicationDidBecomeActiveNotification";
constexpr const char* kPrivacyPrefix = "x-apple.systempreferences:com.apple.preference.security?";
}  // namespace

bool PermissionRequestPolicy::offersSystemSettings(std::optional<platform::Date> promptedAt, platform::Date now,
                                                   double grace) {
    return promptedAt && now.timeIntervalSince(*promptedAt) >= grace;
}

bool PermissionRequestPolicy::shouldBegin(bool isGranted, bool isRequesting) { return !isGranted && !isRequesting; }

PermissionCenter::PermissionCenter(Clock now) : now_(std::move(now)) {}

PermissionCenter::~PermissionCenter() {
    lifetime_.end();
    stopMonitoring();
}

void PermissionCenter::refresh() {
    auto& machine = platform::system();
    bool hadAccessibility = accessibilityGranted.get();
    bool hadScreenRecording = screenRecordingGranted.get();

    accessibilityGranted = machine.accessibility().isProcessTrusted();
    screenRecordingGranted = machine.windowServer().preflightScreenCaptureAccess();

    platform::Date t = now_();
    accessibilityPromptWasUsed = PermissionRequestPolicy::offersSystemSettings(accessibilityPromptedAt_, t);
    screenRecordingPromptWasUsed = PermissionRequestPolicy::offersSystemSettings(screenRecordingPromptedAt_, t);

    // The polling task may be the caller: cancelling and dropping it lets it run its ending.
    if (accessibilityGranted.get()) {
        isRequestingAccessibility = false;
        accessibilityRequestResetTask_.cancel();
        accessibilityRequestResetTask_ = {};
    }
    if (screenRecordingGranted.get()) {
        isRequestingScreenRecording = false;
        screenRecordingRequestResetTask_.cancel();
        screenRecordingRequestResetTask_ = {};
    }

    if ((hadAccessibility != accessibilityGranted.get() || hadScreenRecording != screenRecordingGranted.get()) &&
        onPermissionsChanged)
        onPermissionsChanged();
}

void PermissionCenter::startMonitoring() {
    refresh();
    auto weak = lifetime_.weak();
    if (!activationObserver_) {
        activationObserver_ = platform::system().defaultCenter().addObserver(
            kDidBecomeActive, nullptr, [weak](const platform::Notification&) {
                platform::spawn([weak]() -> Task<void> {
                    if (auto* self = weak.get()) self->refreshAfterActivation();
                    co_return;
                });
            });
    }
    if (!monitor_.isValid()) {
        monitor_ = platform::MainQueue::shared().scheduledTimer(5s, {}, true, [weak](platform::Timer&) {
            platform::spawn([weak]() -> Task<void> {
                if (auto* self = weak.get()) self->refresh();
                co_return;
            });
        });
    }
}

void PermissionCenter::stopMonitoring() {
    monitor_.invalidate();
    monitor_ = {};
    for (auto* task : {&activationRefreshTask_, &accessibilityRequestResetTask_, &screenRecordingRequestResetTask_}) {
        task->cancel();
        *task = {};
    }
    if (activationObserver_ && platform::hasSystem()) platform::system().defaultCenter().removeObserver(*activationObserver_);
    activationObserver_.reset();
}

void PermissionCenter::refreshAfterActivation() {
    refresh();
    activationRefreshTask_.cancel();
    auto weak = lifetime_.weak();
    activationRefreshTask_ = platform::spawn([weak]() -> Task<void> {
        // An interrupted sleep counts as finished; the cancellation test decides.
        try {
            co_await platform::sleep(350ms, platform::ClockKind::continuous);
        } catch (const platform::CancellationError&) {
        }
        if (platform::isCancelled()) co_return;
        if (auto* self = weak.get()) self->refresh();
        try {
            co_await platform::sleep(2s, platform::ClockKind::continuous);
        } catch (const platform::CancellationError&) {
        }
        if (platform::isCancelled()) co_return;
        if (auto* self = weak.get()) self->refresh();
    });
}

Task<void> PermissionCenter::startRequestPolling(Permission permission) {
    auto weak = lifetime_.weak();
    return platform::spawn([weak, permission]() -> Task<void> {
        auto granted = [permission](PermissionCenter* c) {
            return permission == Permission::accessibility ? c->accessibilityGranted.get() : c->screenRecordingGranted.get();
        };
        auto* self = weak.get();
        if (!self) co_return;
        platform::Date deadline = self->now_().addingTimeInterval(60);
        while (!platform::isCancelled()) {
            self = weak.get();
            if (!self) co_return;
            if (!(self->now_() < deadline)) break;
            try {
                co_await platform::sleep(400ms, platform::ClockKind::continuous);
            } catch (const platform::CancellationError&) {
            }
            if (platform::isCancelled()) break;
            self = weak.get();
            if (!self) co_return;
            self->refresh();
            if (granted(self)) break;
        }
        self = weak.get();
        if (!self) co_return;
        if (permission == Permission::accessibility) {
            self->isRequestingAccessibility = false;
        } else {
            self->isRequestingScreenRecording = false;
        }
        self->refresh();
    });
}

void PermissionCenter::requestAccessibility() {
    auto& ax = platform::system().accessibility();
    if (ax.isProcessTrusted()) {
        refresh();
        return;
    }
    if (isRequestingAccessibility.get()) return;
    isRequestingAccessibility = true;
    if (!accessibilityPromptedAt_) accessibilityPromptedAt_ = now_();
    ax.isProcessTrustedWithOptions(true);
    accessibilityRequestResetTask_.cancel();
    accessibilityRequestResetTask_ = startRequestPolling(Permission::accessibility);
}

void PermissionCenter::requestScreenRecording() {
    auto& ws = platform::system().windowServer();
    if (ws.preflightScreenCaptureAccess()) {
        refresh();
        return;
    }
    if (isRequestingScreenRecording.get()) return;
    isRequestingScreenRecording = true;
    if (!screenRecordingPromptedAt_) screenRecordingPromptedAt_ = now_();
    if (ws.requestScreenCaptureAccess()) {
        isRequestingScreenRecording = false;
        refresh();
        return;
    }
    screenRecordingRequestResetTask_.cancel();
    screenRecordingRequestResetTask_ = startRequestPolling(Permission::screenRecording);
}

std::optional<std::string> PermissionCenter::privacyPaneURL(std::string_view anchor) {
    std::string text = std::string(kPrivacyPrefix) + std::string(anchor);
    if (!platform::URL::parse(text)) return std::nullopt;
    return text;
}

void PermissionCenter::openPrivacyPane(PrivacyPane pane) {
    if (auto url = privacyPaneURL(rawValue(pane))) platform::system().workspace().openURL(*url);
}

}  // namespace vantelle
