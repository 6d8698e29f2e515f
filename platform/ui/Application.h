#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The application object (NSApplication's life cycle): the program's single delegate hears that
// launching finished, that the program was opened again while it runs, and that it is about to
// end. The composition root says how a run ends (the event loop quits, the script stops).
// Main thread only; terminate() from another thread hops to the main queue first.
#include <functional>

namespace platform {

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    // The program was opened again while it runs; true: the delegate handled it.
    virtual bool applicationShouldHandleReopen(bool /*hasVisibleWindows*/) { return true; }
    virtual void applicationWillTerminate() {}
};

class Application {
public:
    static Application& shared();

    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    ApplicationDelegate* delegate() const { return delegate_; }

    // Tells the delegate once; later calls do nothing.
    void finishLaunching();
    bool isRunning() const { return launched_ && !terminated_; }
    // Opening the running program again: the delegate's reopen with whether a titled window of
    // the program is visible.
    void reopen();
    // Tells the delegate it will terminate, then runs the termination handler; once.
    void terminate();
    bool isTerminated() const { return terminated_; }
    // What ends the run after the delegate was told (quitting the event loop, stopping a script).
    void setTerminationHandler(std::function<void()> handler) { terminationHandler_ = std::move(handler); }

    // A new run (tests, a second run in one process): no delegate, not launched.
    void reset();

private:
    ApplicationDelegate* delegate_ = nullptr;
    std::function<void()> terminationHandler_;
    bool launched_ = false;
    bool terminated_ = false;
};

}  // namespace platform
