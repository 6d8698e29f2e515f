/*
 * Loads a folder's Info.plist once, at construction, and answers lookups and path questions from
 * that copy. A missing file leaves the dictionary empty in silence, while one that cannot be read
 * or parsed is logged and also leaves it empty, so callers see absent keys rather than an
 * exception. The process-wide bundle comes from an override held under a mutex or, without one,
 * from a search done once from the executable's path. Path methods look on disk at call time for a
 * Contents folder, which decides between the application layout and the flat one.
 */
#include "platform/foundation/Bundle.h"

#include <mutex>
#include <system_error>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Each "{}" takes the next text; texts naming the home folder are private in the log.
void logError(std::string_view pattern, const std::vector<std::string>& texts) {
    // Never destroyed: the standard store may still save (and report) while the process exits.
    static const Logger& log = *new Logger("Bundle");
    log.writeNamingFiles(LogLevel::error, pattern, texts);
}

// Folds ASCII letters alone, so the result does not depend on the process locale: 'Y' (89) becomes
// 'y' (121). The size test comes first because the loop indexes both texts by the length of a.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// Keeps a name to a single path component, so that joining it to a folder cannot climb out or
// descend. A NUL is refused because system calls would end the path there. Empty text passes;
// callers that need a name test for it themselves.
bool safeComponent(std::string_view s) {
    return s != "." && s != ".." && s.find('/') == std::string_view::npos && s.find('\0') == std::string_view::npos;
}

std::mutex mainMutex;
std::optional<Bundle> mainOverride;

}  // namespace

fs::path Bundle::bundlePathForExecutable(const fs::path& executable) {
    fs::path folder = executable.parent_path();
    // Compares names without touching the disk. For /a/X.app/Contents/MacOS/prog the folder is
    // /a/X.app/Contents/MacOS, and two levels up is /a/X.app.
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents")
        return folder.parent_path().parent_path();
    return folder;
}

Bundle Bundle::main() {
    {
        // The lock covers just the copy of the override; it is released before the one-time search
        // below.
        std::lock_guard lock(mainMutex);
        if (mainOverride) return *mainOverride;
    }
    static const Bundle found = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        // The last component is dropped by bundlePathForExecutable, so without the link the
        // working folder stands in for the executable's folder.
        if (ec) exe = fs::current_path(ec) / "Vantelle";
        return Bundle(bundlePathForExecutable(exe));
    }();
    return found;
}

void Bundle::setMain(std::optional<Bundle> bundle) {
    std::lock_guard lock(mainMutex);
    mainOverride = std::move(bundle);
}

Bundle::Bundle(fs::path path) : path_(std::move(path)) {
    fs::path plist = contentsPath() / "Info.plist";
    std::error_code ec;
    // The link itself is examined, not its target: a dangling Info.plist link counts as present
    // and is logged by the failed read, while a plain absence returns quietly.
    if (!fs::exists(fs::symlink_status(plist, ec))) return;
    // info_ is assigned after reading and parsing have both succeeded, so a failure leaves it
    // empty rather than half filled.
    try {
        PlistValue root = parsePropertyList(files::readFile(plist, maxInfoPlistBytes), {maxInfoPlistBytes, 64});
        if (const auto* dict = root.ifDictionary())
            info_ = *dict;
        else
            logError("{} is not a dictionary (its top level is {}); the bundle has no information.",
                     {plist.string(), toString(root.kind())});
    } catch (const Error& e) {
        logError("{} is unreadable ({}); the bundle has no information.", {plist.string(), e.description()});
    } catch (const std::exception& e) {
        logError("{} is unreadable ({}); the bundle has no information.", {plist.string(), e.what()});
    }
}

std::optional<Bundle> Bundle::atPath(const fs::path& path) {
    if (!files::isDirectory(path)) return std::nullopt;
    return Bundle(path);
}

fs::path Bundle::contentsPath() const {
    fs::path contents = path_ / "Contents";
    return files::isDirectory(contents) ? contents : path_;
}

std::optional<PlistValue> Bundle::object(std::string_view key) const {
    auto it = info_.find(std::string(key));
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Bundle::string(std::string_view key) const {
    auto it = info_.find(std::string(key));
    if (it == info_.end() || !it->second.isString()) return std::nullopt;
    return *it->second.ifString();
}

std::optional<bool> Bundle::boolean(std::string_view key) const {
    auto it = info_.find(std::string(key));
    if (it == info_.end()) return std::nullopt;
    const PlistValue& v = it->second;
    if (auto* b = v.ifBool()) return *b;
    // Other integers are not taken as true: 2 falls through to the end and gives none.
    if (auto* i = v.ifInteger(); i && (*i == 0 || *i == 1)) return *i == 1;
    if (auto* s = v.ifString()) {
        if (equalsIgnoringCase(*s, "yes") || equalsIgnoringCase(*s, "true") || *s == "1") return true;
        if (equalsIgnoringCase(*s, "no") || equalsIgnoringCase(*s, "false") || *s == "0") return false;
    }
    return std::nullopt;
}

fs::path Bundle::resourcePath() const {
    fs::path contents = path_ / "Contents";
    return files::isDirectory(contents) ? contents / "Resources" : path_;
}

std::optional<fs::path> Bundle::urlForResource(std::string_view name, std::string_view extension) const {
    if (extension.starts_with('.')) extension.remove_prefix(1);
    if (name.empty() || !safeComponent(name) || !safeComponent(extension)) return std::nullopt;
    std::string file(name);
    // "icon" with "png" or ".png" gives "icon.png"; with an empty extension it stays "icon".
    if (!extension.empty()) file += "." + std::string(extension);
    fs::path candidate = resourcePath() / file;
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) return std::nullopt;
    return candidate;
}

std::optional<fs::path> Bundle::executablePath() const {
    auto name = string("CFBundleExecutable");
    // The name comes from the bundle's own file, so it is held to one component like a resource
    // name. The result is not checked for existence.
    if (!name || name->empty() || !safeComponent(*name)) return std::nullopt;
    fs::path contents = path_ / "Contents";
    return (files::isDirectory(contents) ? contents / "MacOS" : path_) / *name;
}

}  // namespace platform
