// The workspace's opening calls over real processes: identifiers from Info.plist, and bundles
// started detached, once per user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/foundation/URL.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/system/SystemError.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The body goes in as it stands, with no escaping, so callers pass ready-made key and value
// elements.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Reads the /proc format in which a NUL ends each entry: "Waiter\0300\0" gives two parts and no
// empty third one. A file that is empty or can't be opened gives an empty vector, which
// awaitArguments takes as "not there yet".
std::vector<std::string> nulSeparated(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> parts;
    for (std::string part; std::getline(in, part, '\0');) parts.push_back(part);
    return parts;
}

// The kernel closes the exec'd program's close-on-exec descriptors (which ends the start) a
// moment before it lays out the program's arguments and environment; waits for those.
void awaitArguments(pid_t pid) {
    const auto file = "/proc/" + std::to_string(pid) + "/cmdline";
    // The deadline only stops the loop from hanging. Nothing is reported when it passes; the
    // caller's own comparison of the arguments then fails.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (nulSeparated(file).empty() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

// What the completion handler was given, carried back to the test's thread. An empty error means
// that no exception was passed.
struct Opened {
    std::optional<RunningApplication> app;
    std::string error;
    bool onOtherThread = false;
};

// Gives each test its own directory and a list of the processes it started. Those processes are
// detached, so no parent cleans them up and TearDown has to kill them by number.
class LinuxWorkspaceTest : public ::testing::Test {
protected:
    // Clears what an earlier process with the same number may have left. The directory itself is
    // not created here: makeBundle or the test does that.
    void SetUp() override { fs::remove_all(root); }
    void TearDown() override {
        // Without this a started "sleep 300" would outlive the test by up to five minutes.
        for (pid_t pid : started) ::kill(pid, SIGKILL);
        fs::remove_all(root);
    }

    // An application bundle whose Info.plist is `info` (none when empty) and whose
    // Contents/MacOS holds `program` copied as `name`.
    fs::path makeBundle(const std::string& folder, const std::string& info, const std::string& name = {},
                        const fs::path& program = {}) {
        // Use a folder name once per test: copy_file throws when the target already exists.
        const fs::path bundle = root / folder;
        fs::create_directories(bundle / "Contents/MacOS");
        if (!info.empty()) std::ofstream(bundle / "Contents/Info.plist") << info;
        // copy_file takes the permission bits along, so a copied program stays executable without
        // a further step.
        if (!name.empty() && !program.empty()) fs::copy_file(program, bundle / "Contents/MacOS" / name);
        return bundle;
    }
    static std::string url(const fs::path& path) { return URL::fileURL(path.string(), true).absoluteString(); }

    // Turns the asynchronous call into a blocking one: the handler fills an Opened, the promise
    // hands it over, and the test goes on with plain values.
    Opened open(const std::string& bundleURL, std::vector<std::string> arguments) {
        OpenConfiguration configuration;
        configuration.arguments = std::move(arguments);
        configuration.activates = false;
        configuration.addsToRecentItems = false;
        // A promise can't be copied, so the handler captures a shared pointer to it. That keeps
        // the handler copyable and the promise alive as long as the handler is.
        auto promise = std::make_shared<std::promise<Opened>>();
        auto result = promise->get_future();
        const auto caller = std::this_thread::get_id();
        workspace.openApplication(bundleURL, configuration,
                                  [promise, caller](std::optional<RunningApplication> app, std::exception_ptr error) {
                                      Opened o;
                                      o.app = app;
                                      o.onOtherThread = std::this_thread::get_id() != caller;
                                      // An exception_ptr can only be looked into by rethrowing it.
                                      try {
                                          if (error) std::rethrow_exception(error);
                                      } catch (const Error& e) {
                                          o.error = e.description();
                                      }
                                      // Comes last, because the waiting thread may read the result
                                      // as soon as the value is set.
                                      promise->set_value(o);
                                  });
        EXPECT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        Opened o = result.get();
        // Noted before the test checks anything, so that a failed assertion still leaves TearDown
        // the process to kill.
        if (o.app) started.push_back(o.app->processIdentifier);
        return o;
    }

    // The process number keeps parallel runs apart and the test name keeps tests within one run
    // apart. The current test is already known while the fixture's members are being initialized.
    fs::path root = fs::temp_directory_path() / ("linux-workspace-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    LinuxWorkspace workspace;
    std::vector<pid_t> started;
};

TEST_F(LinuxWorkspaceTest, TheIdentifierComesFromInfoPlistWhenItIsText) {
    // All cases but the first must give no identifier. The oversized one is well formed and has a
    // good identifier; its padding alone is as long as the limit, so the XML around it takes the
    // file over.
    const struct {
        const char* name;
        std::string info;
        std::optional<std::string> identifier;
    } cases[] = {
        {"text", plist("<key>CFBundleIdentifier</key><string>com.example.App</string>"), "com.example.App"},
        {"no Info.plist", "", std::nullopt},
        {"not a property list", "garbage \x01\x02", std::nullopt},
        {"not a dictionary", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><string>x</string></plist>\n", std::nullopt},
        {"not text", plist("<key>CFBundleIdentifier</key><integer>7</integer>"), std::nullopt},
        {"oversized",
         plist("<key>CFBundleIdentifier</key><string>com.example.Big</string><key>Padding</key><string>" +
               std::string(Bundle::maxInfoPlistBytes, 'x') + "</string>"),
         std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, b1.app, b2.app and so on, so that no case finds the
        // Info.plist of the one before.
        const fs::path bundle = makeBundle("b" + std::to_string(++n) + ".app", c.info);
        EXPECT_EQ(workspace.bundleIdentifier(url(bundle)), c.identifier);
    }
    EXPECT_EQ(workspace.bundleIdentifier(url(root / "missing.app")), std::nullopt);
    // A URL that doesn't name a file gives no identifier, and no exception either.
    EXPECT_EQ(workspace.bundleIdentifier("https://example.com/b1.app/"), std::nullopt);
}

TEST_F(LinuxWorkspaceTest, AMissingBundleOrExecutableIsNotFoundAndNothingOutsideMacOSRuns) {
    // A program beside the bundles that a crafted name would reach.
    fs::create_directories(root);
    // The script's one effect is to create "ran", which shows afterwards whether it was executed.
    // From b3.app/Contents/MacOS, "../../../outside" climbs through Contents and b3.app to the
    // root and lands on this script.
    std::ofstream(root / "outside") << "#!/bin/sh\ntouch " << (root / "ran").string() << "\n";
    const struct {
        const char* name;
        std::string info;
    } cases[] = {
        {"no executable key", plist("<key>CFBundleIdentifier</key><string>com.example.A</string>")},
        {"empty", plist("<key>CFBundleExecutable</key><string></string>")},
        {"a path separator", plist("<key>CFBundleExecutable</key><string>../../../outside</string>")},
        {"dot-dot", plist("<key>CFBundleExecutable</key><string>..</string>")},
        {"not there", plist("<key>CFBundleExecutable</key><string>Missing</string>")},
    };
    // The script has to be runnable, or the absence of "ran" at the end would prove nothing.
    fs::permissions(root / "outside", fs::perms::owner_all);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened o = open(url(makeBundle("b" + std::to_string(++n) + ".app", c.info)), {"--login-item"});
        EXPECT_FALSE(o.app);
        EXPECT_EQ(o.error, "The application can\u2019t be found.");
        // Failures reach the handler on another thread too, not from inside the call.
        EXPECT_TRUE(o.onOtherThread);
    }
    EXPECT_EQ(open(url(root / "missing.app"), {}).error, "The application can\u2019t be found.");
    EXPECT_FALSE(fs::exists(root / "ran"));
}

// The executable exists here, so the message must carry the system's reason instead of saying that
// nothing was found.
TEST_F(LinuxWorkspaceTest, AProgramThatCannotRunIsAClearError) {
    const fs::path bundle =
        makeBundle("Stuck.app", plist("<key>CFBundleName</key><string>Stuck</string><key>CFBundleExecutable</key><string>Stuck</string>"));
    std::ofstream(bundle / "Contents/MacOS/Stuck") << "#!/bin/sh\n";
    // Replaces all permission bits and leaves no execute bit, so the start is refused even when
    // the tests run as root.
    fs::permissions(bundle / "Contents/MacOS/Stuck", fs::perms::owner_read | fs::perms::owner_write);
    const Opened o = open(url(bundle), {});
    EXPECT_FALSE(o.app);
    // Folder, bundle name and executable are all "Stuck", so this doesn't show which of them the
    // message uses.
    EXPECT_EQ(o.error, "The application \u201cStuck\u201d can\u2019t be opened (Permission denied).");
}

TEST_F(LinuxWorkspaceTest, StartsTheProgramDetachedWithExactlyItsArgumentsOncePerUser) {
    const fs::path bundle = makeBundle(
        "Waiter.app",
        plist("<key>CFBundleIdentifier</key><string>com.example.Waiter</string><key>CFBundleExecutable</key>"
              "<string>Waiter</string>"),
        "Waiter", "/usr/bin/sleep");
    const fs::path program = bundle / "Contents/MacOS/Waiter";
    ::setenv("LINUX_WORKSPACE_TEST_MARK", "passed on", 1);
    // Not close-on-exec: it would reach the program if descriptors were inherited.
    const int inherited = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(inherited, 0);
    // The mark and the open descriptor must both be in place during the start. They can go right
    // afterwards, since open returns only once the handler has run.
    const Opened first = open(url(bundle), {"300"});
    ::close(inherited);
    ::unsetenv("LINUX_WORKSPACE_TEST_MARK");

    ASSERT_TRUE(first.app) << first.error;
    EXPECT_TRUE(first.onOtherThread);
    const pid_t pid = first.app->processIdentifier;
    EXPECT_EQ(first.app->bundleIdentifier, "com.example.Waiter");
    EXPECT_EQ(first.app->bundleURL, url(bundle));
    const std::string proc = "/proc/" + std::to_string(pid);
    awaitArguments(pid);
    // The kernel reports the resolved path, while the temporary directory may lie behind a
    // symbolic link, hence canonical on the other side. It also shows that the bundle's copy runs
    // and not /usr/bin/sleep itself.
    EXPECT_EQ(fs::read_symlink(proc + "/exe"), fs::canonical(program));
    // The first argument is the path as built from the bundle, not resolved; after it come the
    // caller's arguments and nothing else.
    EXPECT_EQ(nulSeparated(proc + "/cmdline"), (std::vector<std::string>{program.string(), "300"}));
    const auto environment = nulSeparated(proc + "/environ");
    EXPECT_NE(std::find(environment.begin(), environment.end(), "LINUX_WORKSPACE_TEST_MARK=passed on"), environment.end());
    for (const auto& fd : fs::directory_iterator(proc + "/fd")) {
        // With an error code, a descriptor that vanishes during the walk gives an empty path,
        // which passes, instead of an exception.
        std::error_code ec;
        EXPECT_NE(fs::read_symlink(fd.path(), ec), "/dev/zero") << "descriptor " << fd.path().filename();
    }
    for (const char* fd : {"0", "1", "2"}) EXPECT_EQ(fs::read_symlink(proc + "/fd/" + fd), "/dev/null");
    // Not a child of the caller: nothing here has to wait for it.
    std::ifstream stat(proc + "/stat");
    const std::string fields((std::istreambuf_iterator<char>(stat)), {});
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses, so parsing starts after the last one. From "123 (Waiter) S 1 ..." this reads
    // state S and parent 1.
    std::istringstream rest(fields.substr(fields.rfind(')') + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    EXPECT_NE(parent, ::getpid());
    // With its own group and session, the program gets no signals meant for the caller's group or
    // terminal, such as an interrupt from the keyboard.
    EXPECT_NE(::getpgid(pid), ::getpgrp());
    EXPECT_NE(::getsid(pid), ::getsid(0));

    // While it runs, opening it again gives the running one and starts nothing.
    const Opened again = open(url(bundle), {"300"});
    ASSERT_TRUE(again.app) << again.error;
    // The same process number means that no second copy was started.
    EXPECT_EQ(again.app->processIdentifier, pid);
}

}  // namespace
