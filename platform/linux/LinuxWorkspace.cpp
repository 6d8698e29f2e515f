#include "platform/linux/LinuxWorkspace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/foundation/URL.h"
#include "platform/system/SystemError.h"

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
constexpr long NSFileNoSuchFileError = 4;

std::exception_ptr applicationNotFound() {
    return std::make_exception_ptr(
        DomainError(NSCocoaErrorDomain, NSFileNoSuchFileError, {}, "The application can\u2019t be found."));
}

std::optional<fs::path> pathOfFileURL(std::string_view text) {
    auto url = URL::parse(text);
    if (!url || !url->isFileURL()) return std::nullopt;
    if (auto host = url->host(); host && *host != "localhost") return std::nullopt;
    std::string path = url->path();
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return fs::path(path);
}

std::string displayName(const Bundle& bundle) {
    if (auto name = bundle.string("CFBundleName"); name && !name->empty()) return *name;
    return bundle.bundlePath().stem().string();
}

RunningApplication describe(std::int32_t pid, const Bundle& bundle) {
    RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = bundle.bundleIdentifier();
    app.localizedName = displayName(bundle);
    app.bundleURL = URL::fileURL(bundle.bundlePath().string(), true).absoluteString();
    if (bundle.boolean("LSBackgroundOnly").value_or(false))
        app.activationPolicy = ActivationPolicy::prohibited;
    else if (bundle.boolean("LSUIElement").value_or(false))
        app.activationPolicy = ActivationPolicy::accessory;
    return app;
}

// A process of this user whose program is `executable`; zombies have no program and never match.
std::optional<std::int32_t> runningInstance(const fs::path& executable) {
    std::error_code ec;
    const fs::path wanted = fs::canonical(executable, ec);
    if (ec) return std::nullopt;
    const uid_t me = ::geteuid();
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != me) continue;
        std::error_code linkError;
        const fs::path program = fs::read_symlink(entry.path() / "exe", linkError);
        if (!linkError && program == wanted) return static_cast<std::int32_t>(std::stol(name));
    }
    return std::nullopt;
}

// What the forked processes report through the pipe; each record is one atomic write.
struct Report {
    int kind;
    int value;
};
enum : int { reportStarted = 1, reportFailed = 2 };

void tell(int fd, int kind, int value) {
    const Report r{kind, value};
    while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

// Runs in the forked child of a threaded process: only async-signal-safe calls from here on.
[[noreturn]] void detachAndExec(int report, const char* executable, char* const* argv, long maxDescriptor) {
    if (::setsid() < 0) {
        tell(report, reportFailed, errno);
        ::_exit(1);
    }
    // The second fork leaves the program to the system (or the nearest subreaper), not to us.
    const pid_t program = ::fork();
    if (program < 0) {
        tell(report, reportFailed, errno);
        ::_exit(1);
    }
    if (program > 0) {
        tell(report, reportStarted, program);
        ::_exit(0);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, &standard, nullptr);

    // Keep the report pipe clear of the standard streams (a caller may have started with one closed).
    if (report < 3) {
        const int moved = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
        if (moved < 0) ::_exit(127);
        report = moved;
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) {
        tell(report, reportFailed, errno);
        ::_exit(127);
    }
    for (int fd = 0; fd < 3; ++fd)
        if (fd != null && ::dup2(null, fd) < 0) {
            tell(report, reportFailed, errno);
            ::_exit(127);
        }
    if (null > 2) ::close(null);
    // Nothing else crosses the exec; the report pipe is close-on-exec already.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (long fd = 3; fd < maxDescriptor; ++fd)
            if (fd != report) ::close(static_cast<int>(fd));
    ::execve(executable, argv, environ);
    tell(report, reportFailed, errno);
    ::_exit(127);
}

// Starts `executable` with `arguments` detached; the started program's pid, or the errno of the
// step that failed.
std::int32_t startDetached(const fs::path& executable, const std::vector<std::string>& arguments, int& failure) {
    std::vector<std::string> words;
    words.push_back(executable.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const long maxDescriptor = std::min(::sysconf(_SC_OPEN_MAX) > 0 ? ::sysconf(_SC_OPEN_MAX) : 1024L, 65536L);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        failure = errno;
        return 0;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        failure = errno;
        ::close(pipe[0]);
        ::close(pipe[1]);
        return 0;
    }
    if (child == 0) {
        ::close(pipe[0]);
        detachAndExec(pipe[1], words.front().c_str(), argv.data(), maxDescriptor);
    }
    ::close(pipe[1]);
    // The pipe ends when the intermediate child has gone and the program has exec'd or failed.
    std::int32_t started = 0;
    failure = 0;
    for (;;) {
        Report r{};
        const ssize_t n = ::read(pipe[0], &r, sizeof r);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof r)) break;
        if (r.kind == reportStarted) started = r.value;
        if (r.kind == reportFailed) failure = r.value;
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!failure && started <= 0) failure = ECHILD;
    return failure ? 0 : started;
}

void openBundle(const std::string& bundleURL, const OpenConfiguration& configuration,
          const std::function<void(std::optional<RunningApplication>, std::exception_ptr)>& completion) {
    const auto path = pathOfFileURL(bundleURL);
    const auto bundle = path ? Bundle::atPath(*path) : std::nullopt;
    // The bundle refuses executable names that would leave Contents/MacOS.
    const auto executable = bundle ? bundle->executablePath() : std::nullopt;
    std::error_code ec;
    if (!executable || !fs::is_regular_file(*executable, ec)) {
        completion(std::nullopt, applicationNotFound());
        return;
    }
    if (auto pid = runningInstance(*executable)) {
        completion(describe(*pid, *bundle), nullptr);
        return;
    }
    int failure = 0;
    const std::int32_t pid = startDetached(*executable, configuration.arguments, failure);
    if (failure) {
        completion(std::nullopt,
                   std::make_exception_ptr(DomainError(NSPOSIXErrorDomain, failure, {},
                                                       "The application \u201c" + displayName(*bundle) +
                                                           "\u201d can\u2019t be opened (" +
                                                           std::generic_category().message(failure) + ").")));
        return;
    }
    completion(describe(pid, *bundle), nullptr);
}

}  // namespace

LinuxWorkspace::~LinuxWorkspace() {
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.thread.join();
}

RunningApplication LinuxWorkspace::currentApplication() {
    RunningApplication app;
    if (auto bundle = runningApplicationBundle()) app = describe(0, *bundle);
    app.processIdentifier = static_cast<std::int32_t>(::getpid());
    app.activationPolicy = activationPolicy();
    return app;
}

bool LinuxWorkspace::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
    return true;
}

void LinuxWorkspace::openApplication(
    std::string_view bundleURL, const OpenConfiguration& configuration,
    std::function<void(std::optional<RunningApplication>, std::exception_ptr)> completion) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([url = std::string(bundleURL), configuration, completion = std::move(completion), finished] {
        openBundle(url, configuration, completion);
        *finished = true;
    });
    std::lock_guard lock(mutex_);
    // Threads of earlier requests that have completed are joined here rather than kept.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (*it->finished) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    workers_.push_back({std::move(thread), finished});
}

std::optional<std::string> LinuxWorkspace::bundleIdentifier(std::string_view bundleURL) {
    const auto path = pathOfFileURL(bundleURL);
    if (!path) return std::nullopt;
    auto bundle = Bundle::atPath(*path);
    return bundle ? bundle->bundleIdentifier() : std::nullopt;
}

std::optional<Bundle> runningApplicationBundle() {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const fs::path folder = executable.parent_path();
    if (folder.filename() != "MacOS" || folder.parent_path().filename() != "Contents") return std::nullopt;
    return Bundle(folder.parent_path().parent_path());
}

}  // namespace platform
