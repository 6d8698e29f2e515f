// Which login-item service the program uses: a start by an autostart entry keeps to autostart.
#include <gtest/gtest.h>

#include "Vantelle/AppMain.h"
#include "platform/linux/AutostartLoginItems.h"
#include "tests/support/EnvGuard.h"

namespace vantelle {
namespace {

using platform::AutostartLoginItems;

// The cast is made on the address, so a service of another concrete type gives null instead of
// throwing.
bool usesAutostart() { return dynamic_cast<AutostartLoginItems*>(&platform::loginItemServices()) != nullptr; }

TEST(LoginStart, TheAutostartMarkOrTheOptionInstallsAutostartLoginItems) {
    EnvGuard env{{AutostartLoginItems::startMarkVariable}};
    const struct {
        const char* mark;  // none: unset
        bool option;
        bool autostart;
    } cases[] = {
        {nullptr, false, false},
        {"autostart", false, true},
        {"something else", false, false},
        {"", false, false},
        {nullptr, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mark ? c.mark : "<unset>") + (c.option ? " with --real-login-items" : ""));
        // Each row starts with no installed service. Otherwise the AutostartLoginItems of the
        // second row could still be there in the third, which expects it gone.
        platform::setLoginItemServices(nullptr);
        // The environment outlives a row, so a null mark has to remove the variable: the last row
        // would otherwise run with the empty mark of the row before it.
        if (c.mark)
            ::setenv(AutostartLoginItems::startMarkVariable, c.mark, 1);
        else
            ::unsetenv(AutostartLoginItems::startMarkVariable);
        AppOptions options;
        options.realLoginItems = c.option;
        installLoginItems(options);
        EXPECT_EQ(usesAutostart(), c.autostart);
    }
    // The last row installs AutostartLoginItems, and that choice is process-wide.
    platform::setLoginItemServices(nullptr);
}

}  // namespace
}  // namespace vantelle
