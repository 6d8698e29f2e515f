// Linked into every test binary: the environment the tests expect, also when a binary is run by
// hand. Values already set by the caller win, except the configuration folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The build folder holding the binary (the folder above it that holds CMakeCache.txt), or empty.
fs::path buildFolder() {
    std::error_code ec;
    for (fs::path at = fs::read_symlink("/proc/self/exe", ec).parent_path(); !ec && at.has_relative_path();
         at = at.parent_path())
        if (fs::exists(at / "CMakeCache.txt", ec)) return at;
    return {};
}

// Qt wants a private runtime folder; a headless session may not have one. As scripts/run does,
// the tests use one in the build folder.
void ensureRuntimeFolder(const fs::path& build) {
    if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set && *set) return;
    std::error_code ec;
    const fs::path folder =
        build.empty() ? fs::temp_directory_path(ec) / ("vantelle-runtime-" + std::to_string(getuid())) : build / "runtime";
    ::mkdir(folder.c_str(), 0700);
    // Only a real folder of ours, private to us, will do.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return;
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
}

// Tests run as the program and keep its settings: never in the user's own configuration folder,
// whatever the caller's environment says.
void useTestConfigFolder(const fs::path& build) {
    std::error_code ec;
    const fs::path folder = (build.empty() ? fs::temp_directory_path(ec) / ("vantelle-test-config-" + std::to_string(getuid()))
                                           : build / "test-config");
    fs::create_directories(folder, ec);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

struct TestEnvironment {
    TestEnvironment() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("VANTELLE_SOURCE_DIR", VANTELLE_SOURCE_DIR_VALUE, 0);
        const fs::path build = buildFolder();
        ensureRuntimeFolder(build);
        useTestConfigFolder(build);
    }
};

const TestEnvironment environment;

}  // namespace

// fontconfig keeps the configuration it parsed for the life of the process (Qt never frees it);
// that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
