#pragma once
// Notification centers (the default, workspace and distributed centers). Observers are called on
// the main thread: a post made on the main thread delivers at once, a post from another thread is
// delivered on a later main-queue turn. Removing a token that belongs to another center, or one
// already removed, does nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/Values.h"

namespace platform {

struct RunningApplication;

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, compared by identity
    Dictionary userInfo;
    // userInfo[NSWorkspaceApplicationKey] when the notification carries an application.
    std::shared_ptr<const RunningApplication> application;
};

class NotificationToken {
public:
    NotificationToken() = default;
    explicit operator bool() const { return id_ != 0; }
    friend bool operator==(const NotificationToken&, const NotificationToken&) = default;

private:
    friend class NotificationCenter;
    NotificationToken(const void* center, std::uint64_t id) : center_(center), id_(id) {}
    const void* center_ = nullptr;
    std::uint64_t id_ = 0;
};

class NotificationCenter {
public:
    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every notification; a null object every sender.
    NotificationToken addObserver(std::string name, const void* object, std::function<void(const Notification&)> handler);
    void removeObserver(const NotificationToken& token);
    void post(Notification notification);
    void post(std::string name, const void* object = nullptr, Dictionary userInfo = {});
    // Delivered on the next main-queue turn even when posted on the main thread.
    void postLater(Notification notification);

    std::size_t observerCount() const;

private:
    struct Observer {
        std::uint64_t id;
        std::string name;
        const void* object;
        std::shared_ptr<std::function<void(const Notification&)>> handler;
    };
    void deliver(const Notification& notification);

    mutable std::mutex mutex_;
    std::vector<Observer> observers_;
    std::uint64_t nextID_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Notification names and keys as they stand.
namespace notification {
inline constexpr const char* applicationDidBecomeActive = "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* applicationDidResignActive = "NSApplicationDidResignActiveNotification";
inline constexpr const char* workspaceDidActivateApplication = "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* workspaceDidDeactivateApplication = "NSWorkspaceDidDeactivateApplicationNotification";
inline constexpr const char* workspaceDidLaunchApplication = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* workspaceDidTerminateApplication = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* workspaceDidHideApplication = "NSWorkspaceDidHideApplicationNotification";
inline constexpr const char* workspaceDidUnhideApplication = "NSWorkspaceDidUnhideApplicationNotification";
inline constexpr const char* workspaceActiveSpaceDidChange = "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* workspaceWillSleep = "NSWorkspaceWillSleepNotification";
inline constexpr const char* workspaceDidWake = "NSWorkspaceDidWakeNotification";
inline constexpr const char* workspaceScreensDidSleep = "NSWorkspaceScreensDidSleepNotification";
inline constexpr const char* workspaceScreensDidWake = "NSWorkspaceScreensDidWakeNotification";
inline constexpr const char* workspaceSessionDidResignActive = "NSWorkspaceSessionDidResignActiveNotification";
inline constexpr const char* workspaceSessionDidBecomeActive = "NSWorkspaceSessionDidBecomeActiveNotification";
inline constexpr const char* workspaceAccessibilityDisplayOptionsDidChange =
    "NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification";
inline constexpr const char* applicationDidChangeScreenParameters = "NSApplicationDidChangeScreenParametersNotification";
inline constexpr const char* currentLocaleDidChange = "NSCurrentLocaleDidChangeNotification";
inline constexpr const char* systemTimeZoneDidChange = "NSSystemTimeZoneDidChangeNotification";
inline constexpr const char* eventStoreChanged = "EKEventStoreChangedNotification";
// Distributed center.
inline constexpr const char* screenIsLocked = "com.apple.screenIsLocked";
inline constexpr const char* screenIsUnlocked = "com.apple.screenIsUnlocked";
inline constexpr const char* interfaceThemeChanged = "AppleInterfaceThemeChangedNotification";
// userInfo key of the application.
inline constexpr const char* workspaceApplicationKey = "NSWorkspaceApplicationKey";
}  // namespace notification

}  // namespace platform
