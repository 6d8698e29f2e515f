#pragma once
// The machine the program runs on, as one aggregate of the system interfaces. The program reaches
// the machine only through platform::system(); the simulated Mac installs itself there.
#include "platform/system/Accessibility.h"
#include "platform/system/AppleScript.h"
#include "platform/system/DisplayOptions.h"
#include "platform/system/EventKit.h"
#include "platform/system/LoginItemService.h"
#include "platform/system/Notifications.h"
#include "platform/system/OwnWindows.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/ScreenCapture.h"
#include "platform/system/SignIn.h"
#include "platform/system/SpaceFunctions.h"
#include "platform/system/WindowServer.h"
#include "platform/system/Workspace.h"

namespace platform {

class System {
public:
    virtual ~System() = default;

    virtual Accessibility& accessibility() = 0;
    virtual WindowServer& windowServer() = 0;
    virtual SpaceFunctions& spaceFunctions() = 0;
    virtual ScreenCapture& screenCapture() = 0;
    virtual Workspace& workspace() = 0;
    virtual DisplayOptions& displayOptions() = 0;
    virtual SystemInfo& systemInfo() = 0;
    virtual AppleScriptHost& appleScript() = 0;
    virtual EventKit& eventKit() = 0;
    virtual SignIn& signIn() = 0;
    virtual Pasteboard& pasteboard() = 0;
    virtual LoginItemServices& loginItems() = 0;
    virtual OwnWindowHost& ownWindows() = 0;

    // NSNotificationCenter.default, NSWorkspace's center and the distributed center.
    virtual NotificationCenter& defaultCenter() = 0;
    virtual NotificationCenter& workspaceCenter() = 0;
    virtual NotificationCenter& distributedCenter() = 0;
};

// The installed machine; calling it with none installed is a programming error (it aborts).
System& system();
bool hasSystem();
// Installs `machine` (null uninstalls). The machine must outlive its installation.
void installSystem(System* machine);

}  // namespace platform
