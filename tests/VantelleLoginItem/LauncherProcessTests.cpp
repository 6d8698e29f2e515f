// The built launcher as the system runs it: a copy of the bundle in a temporary folder, started
// as a process. The test is the subreaper of what it starts, so the detached agent becomes its
// child and can be seen, checked and ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/linux/AutostartLoginItems.h"
#include "tests/support/EnvGuard.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The exit status of child `pid` once it ends, within `limit`; -1 for a signal, none when it is
// still running.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) >= 0) break;
            if (errno != EINTR) break;
        }
        ::close(fd);
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t spawn(const std::vector<std::string>& words, bool searchPath = false) {
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (auto& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = searchPath ? ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                                 : ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    EXPECT_EQ(error, 0) << words[0];
    return error ? -1 : pid;
}

// Runs `words` to its end; its exit status.
std::optional<int> run(const std::vector<std::string>& words, bool searchPath = false) {
    const pid_t pid = spawn(words, searchPath);
    if (pid <= 0) return std::nullopt;
    auto status = waitForExit(pid, 60s);
    if (!status) {
        ::kill(pid, SIGKILL);
        waitForExit(pid, 10s);
    }
    return status;
}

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
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (nulSeparated(file).empty() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

// The processes whose program is `executable`.
std::vector<pid_t> processesOf(const fs::path& executable) {
    std::vector<pid_t> found;
    std::error_code missing;
    const fs::path wanted = fs::canonical(executable, missing);
    if (missing) return found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        if (fs::read_symlink(entry.path() / "exe", ec) == wanted && !ec) found.push_back(std::stoi(name));
    }
    return found;
}

pid_t parentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream rest(stat.substr(stat.rfind(')') + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

bool hasNoChildren() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Every child of this process, by every thread.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t pid; in >> pid;) found.push_back(pid);
    }
    return found;
}

void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    if (!waitForExit(pid, 20s)) {
        ::kill(pid, SIGKILL);
        waitForExit(pid, 20s);
    }
}

// The Exec value of a desktop entry split as a desktop session does: the string escapes, then
// the quoting rules of the key, "%%" for a literal "%".
std::vector<std::string> execArguments(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            text += value[i];
        }
    }
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false, quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '%') << "a field code in " << value;
            current += '%';
            ++i;
            inArgument = true;
        } else if (quoted) {
            if (c == '\\' && i + 1 < text.size() && std::string("\"`$\\").find(text[i + 1]) != std::string::npos)
                current += text[++i];
            else if (c == '"')
                quoted = false;
            else
                current += c;
        } else if (c == ' ') {
            if (inArgument) args.push_back(current);
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            quoted = inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    EXPECT_FALSE(quoted) << value;
    if (inArgument) args.push_back(current);
    return args;
}

class LauncherProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        fs::create_directories(mainBundle.parent_path());
        fs::copy(VANTELLE_APP_DIR, mainBundle, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // The agent's settings and files stay in the test's folder; the start mark comes only
        // from an autostart entry.
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv(platform::AutostartLoginItems::startMarkVariable);
        ASSERT_TRUE(hasNoChildren());
    }
    void TearDown() override {
        // Whatever a failed check left running, and what that leaves to the subreaper in turn.
        for (int round = 0; round < 5 && !children().empty(); ++round)
            for (pid_t pid : children()) end(pid);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        fs::remove_all(root);
    }

    // The one agent started, checked to run detached with exactly the login argument.
    pid_t startedAgent() {
        const auto agents = processesOf(agent);
        EXPECT_EQ(agents.size(), 1u);
        if (agents.size() != 1) return -1;
        const pid_t pid = agents.front();
        awaitArguments(pid);
        EXPECT_EQ(nulSeparated("/proc/" + std::to_string(pid) + "/cmdline"),
                  (std::vector<std::string>{agent.string(), "--login-item"}));
        EXPECT_EQ(parentOf(pid), ::getpid()) << "not detached to the subreaper";
        EXPECT_NE(::getpgid(pid), ::getpgrp());
        EXPECT_NE(::getsid(pid), ::getsid(0));
        for (int fd = 0; fd < 3; ++fd)
            EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)), "/dev/null");
        return pid;
    }

    fs::path root = fs::temp_directory_path() / ("launcher-process-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path mainBundle = root / "My Apps" / "Vantelle.app";
    fs::path agent = mainBundle / "Contents/MacOS/Vantelle";
    fs::path launcherBundle = mainBundle / "Contents/Library/LoginItems/VantelleLoginItem.app";
    fs::path launcher = launcherBundle / "Contents/MacOS/VantelleLoginItem";
    EnvGuard env{{"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM",
                  platform::AutostartLoginItems::startMarkVariable}};
};

TEST_F(LauncherProcess, StartsTheAgentDetachedWithTheLoginArgumentThenQuitsAndAStartWhileItRunsStartsNothing) {
    // A descriptor the launcher inherits must not reach the agent.
    const int inherited = ::open((root / "inherited").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(inherited, 0);
    EXPECT_EQ(run({launcher.string()}), 0);
    ::close(inherited);

    const pid_t pid = startedAgent();
    ASSERT_GT(pid, 0);
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ec;
        EXPECT_NE(fs::read_symlink(fd.path(), ec), root / "inherited");
    }
    EXPECT_EQ(nulSeparated("/proc/" + std::to_string(pid) + "/environ").size() > 0, true);

    EXPECT_EQ(run({launcher.string()}), 0) << "the running agent counts as opened";
    EXPECT_EQ(processesOf(agent), std::vector<pid_t>{pid});
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), 0) << "a second program was started";
    end(pid);
}

TEST_F(LauncherProcess, ALauncherOutOfItsPlaceStartsNothingAndExitsWithOne) {
    // Under a foreign application, which would start if it were opened.
    const fs::path other = root / "Other.app";
    fs::create_directories(other / "Contents/MacOS");
    std::ofstream(other / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>CFBundleIdentifier</key><string>com.example.Other</string>"
        << "<key>CFBundleExecutable</key><string>Other</string></dict></plist>\n";
    std::ofstream(other / "Contents/MacOS/Other") << "#!/bin/sh\nsleep 30\n";
    fs::permissions(other / "Contents/MacOS/Other", fs::perms::owner_all);
    fs::create_directories(other / "Contents/Library/LoginItems");
    fs::copy(launcherBundle, other / "Contents/Library/LoginItems/VantelleLoginItem.app", fs::copy_options::recursive);
    // Outside any bundle.
    fs::create_directories(root / "plain");
    fs::copy_file(launcher, root / "plain/VantelleLoginItem");
    // A link inside the agent's bundle to that copy: the real path is what counts.
    const fs::path linked = mainBundle / "Contents/Library/LoginItems/Linked.app/Contents";
    fs::create_directories(linked / "MacOS");
    fs::copy_file(launcherBundle / "Contents/Info.plist", linked / "Info.plist");
    fs::create_symlink(root / "plain/VantelleLoginItem", linked / "MacOS/VantelleLoginItem");

    for (const fs::path& program : {other / "Contents/Library/LoginItems/VantelleLoginItem.app/Contents/MacOS/VantelleLoginItem",
                                    root / "plain/VantelleLoginItem", linked / "MacOS/VantelleLoginItem"}) {
        SCOPED_TRACE(program.string());
        EXPECT_EQ(run({program.string()}), 1);
        EXPECT_TRUE(hasNoChildren()) << "something was started";
        EXPECT_TRUE(processesOf(agent).empty());
    }
}

TEST_F(LauncherProcess, TheAutostartEntryStartsTheAgentMarkedSoThatItKeepsToAutostart) {
    platform::AutostartLoginItems items(root / "config/autostart", mainBundle);
    items.loginItem("com.quenmora.Vantelle.LoginItem")->registerService();
    const auto entry = platform::files::readUTF8(root / "config/autostart/com.quenmora.Vantelle.LoginItem.desktop");
    ASSERT_TRUE(entry);
    const auto at = entry->find("\nExec=");
    ASSERT_NE(at, std::string::npos) << *entry;
    const std::string value = entry->substr(at + 6, entry->find('\n', at + 6) - at - 6);

    // As the desktop does at login: the command found on the path, run with the entry's words.
    EXPECT_EQ(run(execArguments(value), true), 0) << value;
    const pid_t pid = startedAgent();
    ASSERT_GT(pid, 0);
    const auto environment = nulSeparated("/proc/" + std::to_string(pid) + "/environ");
    EXPECT_NE(std::find(environment.begin(), environment.end(), "VANTELLE_LOGIN_ITEM_SERVICE=autostart"),
              environment.end());
    end(pid);
}

}  // namespace
