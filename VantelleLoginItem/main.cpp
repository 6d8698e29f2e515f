// The login-item launcher: starts the main application of the enclosing bundle, then quits.
// Exit status 0 when it was opened (or already ran), 1 otherwise; nothing is shown.
#include <QCoreApplication>

#include "VantelleLoginItem/VantelleLoginItemDelegate.h"
#include "platform/async/RealRuntime.h"
#include "platform/foundation/Log.h"
#include "platform/linux/LinuxWorkspace.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::RealRuntime runtime;
    // Found from the executable's real path: a symbolic link to the launcher does not move it.
    const auto ownBundle = platform::runningApplicationBundle();
    if (!ownBundle) return vantelle::VantelleLoginItemDelegate::refused;
    if (const auto identifier = ownBundle->bundleIdentifier()) platform::Logger::setProgramSubsystem(*identifier);
    platform::LinuxWorkspace workspace;
    vantelle::VantelleLoginItemDelegate delegate(workspace, *ownBundle,
                                                 [](int status) { QCoreApplication::exit(status); });
    runtime.queue().post([&delegate] { delegate.applicationDidFinishLaunching(); });
    return QCoreApplication::exec();
}
