#include "platform/linux/AutostartLoginItems.h"

#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/ProcessInfo.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Identifiers become file names: only the characters of reverse-DNS names are allowed, so an
// identifier can never name a path outside the autostart folder.
bool isSafeIdentifier(const std::string& id) {
    if (id.empty() || id.size() > 200 || id.front() == '.') return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == '_';
        if (!ok) return false;
    }
    return true;
}

// Quoting of the Exec key: every argument in double quotes, with ", `, $ and \ escaped, then
// the whole value escaped as a string value (\ doubled) and % doubled for field codes.
std::string quoteArgument(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string escapeValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    return out;
}

class AutostartService final : public LoginItemService {
public:
    AutostartService(fs::path entry, std::optional<fs::path> executable, std::vector<std::string> arguments,
                     std::string name)
        : entry_(std::move(entry)), executable_(std::move(executable)), arguments_(std::move(arguments)),
          name_(std::move(name)) {}

    LoginItemStatus status() const override {
        if (!executable_ || !files::fileExists(*executable_)) return LoginItemStatus::notFound;
        return files::fileExists(entry_) ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
    }
    void registerService() override {
        if (!executable_ || !files::fileExists(*executable_)) throw Error("The login item could not be found.");
        std::string exec = executable_->string();
        if (exec.find_first_of("\n\r") != std::string::npos) throw Error("The login item's path cannot be used.");
        // Desktops refuse to start an entry whose Exec holds a "%", even written as "%%", while
        // the entry would make the item look enabled.
        if (exec.find('%') != std::string::npos)
            throw Error("The login item's path contains “%”, which the desktop cannot start. "
                        "Move the app to a folder without it.");
        files::createDirectory(entry_.parent_path());
        files::writeAtomically(entry_, AutostartLoginItems::desktopEntry(name_, *executable_, arguments_));
    }
    void unregisterService() override {
        if (files::fileExists(entry_)) files::removeItem(entry_);
    }

private:
    fs::path entry_;
    std::optional<fs::path> executable_;
    std::vector<std::string> arguments_;
    std::string name_;
};

}  // namespace

AutostartLoginItems::AutostartLoginItems(fs::path autostartFolder, fs::path mainBundle)
    : autostart_(std::move(autostartFolder)), mainBundle_(std::move(mainBundle)) {}

std::shared_ptr<AutostartLoginItems> AutostartLoginItems::forCurrentUser() {
    return std::make_shared<AutostartLoginItems>(files::configDirectory() / "autostart", Bundle::main().bundlePath());
}

std::string AutostartLoginItems::desktopEntry(const std::string& name, const fs::path& executable,
                                              const std::vector<std::string>& arguments) {
    // The mark goes through env(1): the entry format has no key for the environment.
    std::string exec = std::string("env ") + startMarkVariable + "=" + startMarkValue + " " +
                       quoteArgument(executable.string());
    for (const auto& a : arguments) exec += " " + quoteArgument(a);
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + escapeValue(exec) +
           "\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
}

bool AutostartLoginItems::isStartedByAutostart() {
    return ProcessInfo::processInfo().environmentValue(startMarkVariable) == std::optional<std::string>(startMarkValue);
}

// The name the desktop shows for an entry: the program's own (CFBundleName, else the bundle
// folder's name without ".app").
std::string AutostartLoginItems::displayName() const {
    if (auto bundle = Bundle::atPath(mainBundle_))
        if (auto name = bundle->string("CFBundleName"); name && !name->empty()) return *name;
    return mainBundle_.stem().string();
}

std::shared_ptr<LoginItemService> AutostartLoginItems::loginItem(const std::string& identifier) {
    if (!isSafeIdentifier(identifier)) {
        return std::make_shared<AutostartService>(fs::path(), std::nullopt, std::vector<std::string>{}, identifier);
    }
    // The launcher is the bundle in the login-items folder whose identifier matches.
    std::optional<fs::path> executable;
    std::error_code ec;
    fs::path folder = mainBundle_ / "Contents" / "Library" / "LoginItems";
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        auto bundle = Bundle::atPath(entry.path());
        if (bundle && bundle->bundleIdentifier() == identifier) {
            executable = bundle->executablePath();
            break;
        }
    }
    return std::make_shared<AutostartService>(autostart_ / (identifier + ".desktop"), executable,
                                              std::vector<std::string>{}, displayName());
}

std::shared_ptr<LoginItemService> AutostartLoginItems::mainApp() {
    auto bundle = Bundle::atPath(mainBundle_);
    const std::optional<std::string> id = bundle ? bundle->bundleIdentifier() : std::nullopt;
    // Without an identifier of its own the program has no entry to write: not found, as a
    // launcher that is missing.
    if (!id || !isSafeIdentifier(*id))
        return std::make_shared<AutostartService>(fs::path(), std::nullopt, std::vector<std::string>{}, displayName());
    return std::make_shared<AutostartService>(autostart_ / (*id + ".desktop"), bundle->executablePath(),
                                              std::vector<std::string>{"--login-item"}, displayName());
}

}  // namespace platform
