#pragma once
// The unified log's stand-in. A Logger has a subsystem and a category; messages use the
// os_log format specifiers with a typed argument list (no C varargs):
//
//     Logger log("Activation");  // the program's own subsystem
//     log.info("activate pid=%{public}d result=%{bool,public}d", pid, ok);
//
// Supported conversions: %s (text), %d %i %ld %lld %u %lu %llu %zu (integers), %f %.Nf (doubles),
// %% ; modifiers {public}, {private}, {sensitive}, {bool}, {BOOL}, combined with commas. As in
// os_log, text is private unless marked public and scalars are public unless marked private.
// Private arguments render as "<private>": they never reach standard error in clear. A
// conversion without a matching argument renders "<missing>", one with an argument of another
// type "<invalid>". Every conversion consumes its argument (and one more for each "*"), so the
// arguments never shift: an unsupported or malformed one (%p, %c, %.*s, …) renders "<invalid>",
// and every conversion after it renders "<private>".
//
// Records go to standard error (info and above unless VANTELLE_LOG_LEVEL says debug, default,
// error or off) and to every installed LogCapture, which tests read.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

// os_log's levels; `notice` is the default level.
enum class LogLevel { debug, info, notice, error };
std::string_view logLevelName(LogLevel level);

// One argument as the caller passed it.
class LogArgument {
public:
    using Value = std::variant<std::string, std::int64_t, std::uint64_t, double, bool>;

    LogArgument(std::string_view s) : value_(std::string(s)) {}
    LogArgument(const std::string& s) : value_(s) {}
    LogArgument(const char* s) : value_(std::string(s ? s : "(null)")) {}
    LogArgument(bool b) : value_(b) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    LogArgument(T v) : value_(static_cast<std::int64_t>(v)) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    LogArgument(T v) : value_(static_cast<std::uint64_t>(v)) {}
    template <class T>
        requires std::is_floating_point_v<T>
    LogArgument(T v) : value_(static_cast<double>(v)) {}

    const Value& value() const { return value_; }

private:
    Value value_;
};

// An argument as the format used it.
struct LoggedArgument {
    LogArgument::Value value;
    bool isPrivate = false;
    friend bool operator==(const LoggedArgument&, const LoggedArgument&) = default;
};

struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::notice;
    std::string format;
    std::vector<LoggedArgument> arguments;
    std::string text;  // rendered, private arguments as "<private>"
};

// Renders a format the way the log shows it; also fills `used` with the arguments in the order
// the conversions consumed them.
std::string renderLogFormat(std::string_view format, const std::vector<LogArgument>& arguments,
                            std::vector<LoggedArgument>* used = nullptr);

class Logger {
public:
    Logger(std::string subsystem, std::string category);
    // A logger of the program's own subsystem: the main bundle's identifier, which the program
    // names once at start (setProgramSubsystem); until then the executable's name.
    explicit Logger(std::string category);

    // Main thread, before other threads log; later loggers of the program's subsystem use it.
    static void setProgramSubsystem(std::string subsystem);

    std::string subsystem() const;
    const std::string& category() const { return category_; }

    template <class... A>
    void debug(std::string_view format, const A&... args) const {
        write(LogLevel::debug, format, {LogArgument(args)...});
    }
    template <class... A>
    void info(std::string_view format, const A&... args) const {
        write(LogLevel::info, format, {LogArgument(args)...});
    }
    // The default level.
    template <class... A>
    void notice(std::string_view format, const A&... args) const {
        write(LogLevel::notice, format, {LogArgument(args)...});
    }
    template <class... A>
    void log(std::string_view format, const A&... args) const {
        write(LogLevel::notice, format, {LogArgument(args)...});
    }
    template <class... A>
    void error(std::string_view format, const A&... args) const {
        write(LogLevel::error, format, {LogArgument(args)...});
    }

    void write(LogLevel level, std::string_view format, std::vector<LogArgument> arguments) const;

    // A message about files: each "{}" in `pattern` takes the next text. A text that names
    // anything under the user's home folder is private (the path names the user), others are
    // public. The pattern is plain text, not a format.
    void writeNamingFiles(LogLevel level, std::string_view pattern, const std::vector<std::string>& texts) const;

private:
    std::optional<std::string> subsystem_;  // none: the program's
    std::string category_;
};

// Collects every record written while it exists (from any thread). While at least one capture
// exists, nothing is written to standard error, so tests stay quiet.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // Records of one category.
    std::vector<LogRecord> records(std::string_view category) const;
    void clear();

    void receive(const LogRecord& record);

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

}  // namespace platform
