#include "Vantelle/AppMain.h"

#include <QCoreApplication>
#include <cstdio>
#include <string_view>

#include "platform/async/VirtualRuntime.h"

namespace vantelle {

int appMain(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::puts("usage: Vantelle [--login-item]");
            return 0;
        }
    }
    QCoreApplication app(argc, argv);
    platform::RealRuntime runtime;
    platform::MainQueue::shared().post([] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}

}  // namespace vantelle
