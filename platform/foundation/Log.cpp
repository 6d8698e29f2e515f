/*
 * Renders os_log-style formats with private arguments hidden and hands the finished records to the
 * installed captures or, when there are none, to standard error. Logger::write drives it: it
 * builds a record, and renderLogFormat fills in the text by parsing each conversion with
 * readConversion and formatting its argument with renderValue. Captures enter themselves in a
 * shared registry for as long as they live. The registry's mutex is held during the whole of a
 * write, so nothing called from there may log or create or destroy a capture.
 */
#include "platform/foundation/Log.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace platform {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "Debug";
        case LogLevel::info: return "Info";
        case LogLevel::notice: return "Default";
        case LogLevel::error: return "Error";
    }
    // Reached only by a value outside the enumeration.
    return "Default";
}

namespace {

struct Conversion {
    bool isPublic = false, isPrivate = false, asBool = false, asObjCBool = false;
    // None means the format gave no precision and renderValue uses 6; a bare "." as in "%.f" means
    // 0.
    std::optional<int> precision;
    char type = 0;
    bool supported = true;  // false: render "<invalid>" and treat what follows as suspect
    int stars = 0;          // "*" widths and precisions, each taking an argument
};

bool isLengthChar(char c) { return c == 'h' || c == 'l' || c == 'q' || c == 'z' || c == 'j' || c == 't' || c == 'L'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads one conversion after '%' and returns the index just past it. A conversion that is not
// supported, or not well formed, comes back with `supported` false; a malformed one ends before
// the character that broke it (that character is shown as text).
std::size_t readConversion(std::string_view f, std::size_t i, Conversion& conv) {
    if (i < f.size() && f[i] == '{') {
        auto close = f.find('}', i);
        if (close == std::string_view::npos) {
            // Without a closing brace the end of the modifiers is unknown, so the rest of the
            // format is swallowed instead of being shown as text.
            conv.supported = false;
            return f.size();
        }
        std::string_view modifiers = f.substr(i + 1, close - i - 1);
        while (!modifiers.empty()) {
            auto comma = modifiers.find(',');
            std::string_view token = modifiers.substr(0, comma);
            while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
            while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
            // Unknown modifiers are ignored. Public and private may both end up set;
            // renderLogFormat then lets private win.
            if (token == "public") conv.isPublic = true;
            else if (token == "private" || token == "sensitive") conv.isPrivate = true;
            else if (token == "bool") conv.asBool = true;
            else if (token == "BOOL") conv.asObjCBool = true;
            modifiers = comma == std::string_view::npos ? std::string_view() : modifiers.substr(comma + 1);
        }
        i = close + 1;
    }
    while (i < f.size() && (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '#' || f[i] == '0')) ++i;
    if (i < f.size() && f[i] == '*') ++conv.stars, ++i;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;  // width: ignored
    if (i < f.size() && f[i] == '.') {
        ++i;
        if (i < f.size() && f[i] == '*') ++conv.stars, ++i;
        // Capped at 30 after each digit, so a long run of digits cannot overflow: "%.99f" goes 9,
        // then 99 cut to 30. The buffer in renderValue relies on this cap.
        int precision = 0;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') precision = std::min(precision * 10 + (f[i++] - '0'), 30);
        conv.precision = precision;
    }
    while (i < f.size() && isLengthChar(f[i])) ++i;
    // Decided only here so that parsing still reaches the type letter: "%.*s" is consumed whole
    // with one star counted, and the caller can skip both of its arguments.
    if (conv.stars > 0) conv.supported = false;
    if (i >= f.size() || !(isLetter(f[i]) || f[i] == '@')) {
        conv.supported = false;
        return i;
    }
    switch (f[i]) {
        case 's': case '@': case 'd': case 'i': case 'u': case 'x': case 'X': case 'f': case 'F': case 'e': case 'g':
            conv.type = f[i];
            break;
        default:
            // An unsupported letter such as the "p" of "%p" is still consumed, so it does not
            // appear as text.
            conv.supported = false;
            break;
    }
    return i + 1;
}

// Gives none when the argument's type does not fit the conversion. Nothing is converted between
// text, integers and doubles, so "%f" with an integer is a mismatch; only a bool passes as an
// integer.
std::optional<std::string> renderValue(const Conversion& conv, const LogArgument::Value& value) {
    // The same 64 bits as signed and as unsigned. "%x" uses the second, so -1 prints as sixteen
    // f's, even if the caller passed an int, since LogArgument widens it.
    auto integer = [&]() -> std::optional<std::pair<std::int64_t, std::uint64_t>> {
        if (auto* s = std::get_if<std::int64_t>(&value)) return std::pair{*s, static_cast<std::uint64_t>(*s)};
        if (auto* u = std::get_if<std::uint64_t>(&value)) return std::pair{static_cast<std::int64_t>(*u), *u};
        if (auto* b = std::get_if<bool>(&value)) return std::pair{std::int64_t(*b), std::uint64_t(*b)};
        return std::nullopt;
    };
    switch (conv.type) {
        case 's':
        case '@':
            if (auto* s = std::get_if<std::string>(&value)) return *s;
            return std::nullopt;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            auto n = integer();
            if (!n) return std::nullopt;
            if (conv.asBool) return std::string(n->second ? "true" : "false");
            if (conv.asObjCBool) return std::string(n->second ? "YES" : "NO");
            char buffer[32];
            std::to_chars_result r;
            if (conv.type == 'x' || conv.type == 'X') {
                r = std::to_chars(buffer, buffer + sizeof buffer, n->second, 16);
                if (conv.type == 'X') std::transform(buffer, r.ptr, buffer, [](char c) { return c >= 'a' ? char(c - 32) : c; });
            } else if (conv.type == 'u' || std::holds_alternative<std::uint64_t>(value)) {
                // An unsigned argument prints unsigned even under "%d", so values above the signed
                // maximum do not turn negative.
                r = std::to_chars(buffer, buffer + sizeof buffer, n->second);
            } else {
                r = std::to_chars(buffer, buffer + sizeof buffer, n->first);
            }
            return std::string(buffer, r.ptr);
        }
        default: {  // f F e g
            auto* d = std::get_if<double>(&value);
            if (!d) return std::nullopt;
            // Large enough for the longest fixed output: a sign, 309 digits, the point and 30
            // decimals make 341 characters.
            char buffer[400];
            int precision = conv.precision.value_or(6);
            auto format = conv.type == 'e' ? std::chars_format::scientific
                          : conv.type == 'g' ? std::chars_format::general
                                             : std::chars_format::fixed;
            auto r = std::to_chars(buffer, buffer + sizeof buffer, *d, format, precision);
            if (r.ec != std::errc()) return std::string("<invalid>");
            return std::string(buffer, r.ptr);
        }
    }
}

// Levels written to standard error: info and above unless the environment says otherwise.
std::optional<LogLevel> standardErrorThreshold() {
    // Evaluated once, on first use; later changes to the environment have no effect. None means
    // nothing goes to standard error, while an unset or unrecognized value means info.
    static const std::optional<LogLevel> threshold = []() -> std::optional<LogLevel> {
        const char* v = std::getenv("VANTELLE_LOG_LEVEL");
        std::string_view s = v ? v : "";
        if (s == "debug") return LogLevel::debug;
        if (s == "default" || s == "notice") return LogLevel::notice;
        if (s == "error") return LogLevel::error;
        if (s == "off") return std::nullopt;
        return LogLevel::info;
    }();
    return threshold;
}

// The pointers are not owned. They stay valid because a capture removes itself under this mutex
// before it goes away.
struct Registry {
    std::mutex mutex;
    std::vector<LogCapture*> captures;
};

// Never destroyed, so loggers used by other static objects' destructors stay safe.
Registry& registry() {
    static Registry& r = *new Registry;
    return r;
}

// One line per record: control characters are escaped so a logged value cannot forge lines.
void writeToStandardError(const LogRecord& record) {
    std::string line = record.subsystem + " [" + record.category + "] " + std::string(logLevelName(record.level)) + ": ";
    // Unsigned, so that the bytes of UTF-8 text compare above 0x20 and pass through; as negative
    // chars they would be escaped.
    for (unsigned char c : record.text) {
        if (c == '\n') line += "\\n";
        else if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            line += buffer;
        } else {
            line += static_cast<char>(c);
        }
    }
    line += '\n';
    // The line is handed over in a single call so its parts are not written separately.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

// Walks the format with `next` pointing at the first unused argument. Once `suspect` is set it
// stays set: "%p %d" with 1 and 2 gives "<invalid> <private>", and both arguments are recorded as
// private. Arguments left over at the end are neither shown nor recorded.
std::string renderLogFormat(std::string_view format, const std::vector<LogArgument>& arguments,
                            std::vector<LoggedArgument>* used) {
    std::string out;
    std::size_t next = 0;
    bool suspect = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Conversion conv;
        std::size_t end = readConversion(format, i + 1, conv);
        // The loop's own increment then lands on the first character after the conversion.
        i = end - 1;
        if (!conv.supported) {
            // It still takes its arguments, so the later ones stay where the format put them;
            // and since the caller's intent is unclear from here on, nothing later is shown.
            for (int k = 0; k <= conv.stars && next < arguments.size(); ++k)
                if (used) used->push_back({arguments[next++].value(), true});
                else ++next;
            out += "<invalid>";
            suspect = true;
            continue;
        }
        if (next >= arguments.size()) {
            // Nothing is added to `used` here, so it can hold fewer entries than the format has
            // conversions.
            out += "<missing>";
            continue;
        }
        const auto& value = arguments[next++].value();
        bool isText = conv.type == 's' || conv.type == '@';
        bool isPrivate = suspect || conv.isPrivate || (isText && !conv.isPublic);
        if (used) used->push_back({value, isPrivate});
        // Rendered before privacy is considered, so a type mismatch reads "<invalid>" for private
        // arguments too; that marker does not contain the value.
        auto rendered = renderValue(conv, value);
        if (!rendered) out += "<invalid>";
        else if (isPrivate) out += "<private>";
        else out += *rendered;
    }
    return out;
}

namespace {

std::mutex programSubsystemMutex;
std::optional<std::string>& programSubsystem() {
    static std::optional<std::string> name;
    return name;
}

std::string executableName() {
    std::error_code ec;
    // With the error code overload a failure does not throw; the name then falls back to
    // "process".
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec || exe.filename().empty() ? std::string("process") : exe.filename().string();
}

}  // namespace

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

Logger::Logger(std::string category) : category_(std::move(category)) {}

void Logger::setProgramSubsystem(std::string subsystem) {
    std::lock_guard lock(programSubsystemMutex);
    programSubsystem() = std::move(subsystem);
}

std::string Logger::subsystem() const {
    if (subsystem_) return *subsystem_;
    std::lock_guard lock(programSubsystemMutex);
    // The fallback is stored, so the link is read once. A later setProgramSubsystem replaces it,
    // also for existing loggers that have no subsystem of their own.
    if (!programSubsystem()) programSubsystem() = executableName();
    return *programSubsystem();
}

void Logger::write(LogLevel level, std::string_view format, std::vector<LogArgument> arguments) const {
    auto threshold = standardErrorThreshold();
    std::lock_guard lock(registry().mutex);
    // Relies on the enumerators being ordered from debug to error. The threshold matters only
    // without captures; a capture receives every level.
    bool toStandardError = registry().captures.empty() && threshold && level >= *threshold;
    // Leaves before any rendering, so a suppressed message costs little.
    if (registry().captures.empty() && !toStandardError) return;

    // subsystem() may take its own mutex while the registry's is held. Code holding that one must
    // therefore never log, or the two could deadlock.
    LogRecord record{subsystem(), category_, level, std::string(format), {}, {}};
    // The text hides private arguments, but record.arguments keeps their real values with the flag
    // set, and captures see them.
    record.text = renderLogFormat(format, arguments, &record.arguments);
    for (LogCapture* capture : registry().captures) capture->receive(record);
    if (toStandardError) writeToStandardError(record);
}

namespace {

// Whether the text names the home folder or anything in it.
bool namesHomeFolder(std::string_view text) {
    const char* env = std::getenv("HOME");
    std::string_view home = env ? env : "";
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    // A home of "/" would match every absolute path, so it counts as none, as do an unset and a
    // relative one.
    if (home.size() < 2 || home.front() != '/') return false;
    // Goes on after a rejected match, since "/home/alice /home/al/x" names the home "/home/al"
    // only the second time.
    for (std::size_t at = text.find(home); at != std::string_view::npos; at = text.find(home, at + 1)) {
        // "/home/al" must not match "/home/alice"; a path ending in punctuation still counts.
        const std::size_t after = at + home.size();
        if (after == text.size()) return true;
        const char c = text[after];
        // A dot is not in this list, so "/home/al." at the end of a sentence matches, and so does
        // "/home/al.bak". Bytes from 0x80 up belong to non-ASCII letters and continue the name.
        const bool continuesName = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                   c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
        if (!continuesName) return true;
    }
    return false;
}

}  // namespace

// Translates the pattern into a format and passes it to write. With the home "/home/al", "open {}
// 50%" and the text "/home/al/x" become "open %{private}s 50%%". The texts travel as arguments, so
// a "%" or "{}" inside one is not interpreted.
void Logger::writeNamingFiles(LogLevel level, std::string_view pattern, const std::vector<std::string>& texts) const {
    std::string format;
    std::vector<LogArgument> arguments;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Once the texts run out, a further "{}" stays in the message as it is.
        if (pattern.substr(i, 2) == "{}" && next < texts.size()) {
            format += namesHomeFolder(texts[next]) ? "%{private}s" : "%{public}s";
            arguments.emplace_back(texts[next++]);
            ++i;
        } else if (pattern[i] == '%') {
            format += "%%";
        } else {
            format += pattern[i];
        }
    }
    write(level, format, std::move(arguments));
}

LogCapture::LogCapture() {
    std::lock_guard lock(registry().mutex);
    registry().captures.push_back(this);
}

LogCapture::~LogCapture() {
    // Waits for a write in progress on another thread; after the erase no writer can reach this
    // object.
    std::lock_guard lock(registry().mutex);
    std::erase(registry().captures, this);
}

// Returns a copy, so the caller can go through it while other threads keep logging.
std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<LogRecord> LogCapture::records(std::string_view category) const {
    std::lock_guard lock(mutex_);
    std::vector<LogRecord> out;
    for (const auto& r : records_)
        if (r.category == category) out.push_back(r);
    return out;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

// Called by write with the registry's mutex held, so this mutex is always the second one taken; it
// guards against threads reading or clearing the records meanwhile.
void LogCapture::receive(const LogRecord& record) {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

}  // namespace platform
