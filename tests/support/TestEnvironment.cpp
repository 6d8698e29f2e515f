// Linked into every test binary: the environment the tests expect, also when a binary is run by
// hand. Values already set by the caller win.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Qt wants a private runtime folder; a headless session may not have one. As scripts/run does,
// the tests use one in the build folder (the folder above the binary that holds CMakeCache.txt).
void ensureRuntimeFolder() {
    if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set && *set) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder;
    for (fs::path at = fs::read_symlink("/proc/self/exe", ec).parent_path(); !ec && at.has_relative_path();
         at = at.parent_path()) {
        if (fs::exists(at / "CMakeCache.txt", ec)) {
            folder = at / "runtime";
            break;
        }
    }
    if (folder.empty()) folder = fs::temp_directory_path(ec) / ("vantelle-runtime-" + std::to_string(getuid()));
    ::mkdir(folder.c_str(), 0700);
    // Only a real folder of ours, private to us, will do.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return;
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
}

struct TestEnvironment {
    TestEnvironment() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("VANTELLE_SOURCE_DIR", VANTELLE_SOURCE_DIR_VALUE, 0);
        ensureRuntimeFolder();
    }
};

const TestEnvironment environment;

}  // namespace

// fontconfig keeps the configuration it parsed for the life of the process (Qt never frees it);
// that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
