/*
 * Moves the program through launch, reopen and termination, telling the delegate at each step. Two
 * flags make launch and termination happen once until reset() clears them.
 */
#include "platform/ui/Application.h"

#include "platform/async/MainQueue.h"
#include "platform/ui/Window.h"

namespace platform {

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::finishLaunching() {
    if (launched_) return;
    launched_ = true;
    if (delegate_) delegate_->applicationDidFinishLaunching();
}

void Application::reopen() {
    if (!launched_ || terminated_) return;
    bool visible = false;
    for (Window* w : Window::windows())
        if (w->isVisible() && w->isTitled()) visible = true;
    if (delegate_) delegate_->applicationShouldHandleReopen(visible);
}

void Application::terminate() {
    if (!MainQueue::shared().isMainThread()) {
        MainQueue::shared().post([] { Application::shared().terminate(); });
        return;
    }
    if (terminated_) return;
    // Set before the delegate is told, so a terminate() from inside its callback returns at once.
    terminated_ = true;
    if (delegate_) delegate_->applicationWillTerminate();
    // Runs last, so the delegate has finished before the run is ended.
    if (terminationHandler_) terminationHandler_();
}

void Application::reset() {
    delegate_ = nullptr;
    terminationHandler_ = nullptr;
    launched_ = false;
    terminated_ = false;
}

}  // namespace platform
