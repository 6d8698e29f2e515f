// Linked into every test binary: the environment the tests expect, also when a binary is run by
// hand. Values already set by the caller win.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("VANTELLE_SOURCE_DIR", VANTELLE_SOURCE_DIR_VALUE, 0);
    }
};

const TestEnvironment environment;

}  // namespace

// fontconfig keeps the configuration it parsed for the life of the process (Qt never frees it);
// that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
