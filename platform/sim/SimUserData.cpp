#include "platform/sim/SimUserData.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sim/Scenario.h"

namespace platform::sim {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxEntries = 1000;
constexpr std::uintmax_t maxFileBytes = 64ull * 1024 * 1024;

// A relative path whose every part names something inside the folder.
bool staysInside(const std::string& text) {
    if (text.empty() || text.size() > 1024 || text.find('\0') != std::string::npos) return false;
    const fs::path p(text);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const auto& part : p) {
        const std::string s = part.string();
        if (s.empty() || s == "." || s == "..") return false;
    }
    return text.back() != '/';
}

}  // namespace

std::map<std::string, std::string> parseUserData(const nlohmann::json& value, const std::string& pointer, const std::string& file) {
    if (!value.is_object()) throw ScenarioError(file, pointer, "expected an object from a data-folder path to a file");
    if (value.size() > maxEntries) throw ScenarioError(file, pointer, "bad value: more than 1000 files");
    const fs::path base = fs::path(file).parent_path();
    std::map<std::string, std::string> out;
    for (const auto& [key, item] : value.items()) {
        const std::string at = pointer + "/" + key;
        if (!staysInside(key)) throw ScenarioError(file, at, "bad key: a relative path inside the data folder");
        if (!item.is_string()) throw ScenarioError(file, at, "expected a string");
        const std::string source = item.get<std::string>();
        if (!staysInside(source)) throw ScenarioError(file, at, "bad value: a relative path beside the scenario file");
        const fs::path path = base / source;
        std::error_code ec;
        const auto status = fs::symlink_status(path, ec);
        if (ec || !fs::is_regular_file(status)) throw ScenarioError(file, at, "no such file: " + path.string());
        if (fs::file_size(path, ec) > maxFileBytes || ec) throw ScenarioError(file, at, "bad value: larger than 64 MiB");
        out[key] = path.string();
    }
    return out;
}

std::map<std::string, std::variant<bool, std::int64_t, double, std::string>> parseWorldDefaults(const nlohmann::json& value,
                                                                                                 const std::string& pointer,
                                                                                                 const std::string& file) {
    if (!value.is_object()) throw ScenarioError(file, pointer, "expected an object from a defaults key to a value");
    if (value.size() > maxEntries) throw ScenarioError(file, pointer, "bad value: more than 1000 keys");
    std::map<std::string, std::variant<bool, std::int64_t, double, std::string>> out;
    for (const auto& [key, item] : value.items()) {
        const std::string at = pointer + "/" + key;
        if (key.empty() || key.find('\0') != std::string::npos) throw ScenarioError(file, at, "bad key");
        if (item.is_boolean())
            out[key] = item.get<bool>();
        else if (item.is_number_integer())
            out[key] = item.get<std::int64_t>();
        else if (item.is_number())
            out[key] = item.get<double>();
        else if (item.is_string())
            out[key] = item.get<std::string>();
        else
            throw ScenarioError(file, at, "expected a boolean, number or string");
    }
    return out;
}

void copyUserData(const World& world, const fs::path& folder) {
    files::createDirectory(folder, true);
    for (const auto& [path, source] : world.userData) {
        const fs::path target = folder / path;
        files::createDirectory(target.parent_path(), true);
        files::writeAtomically(target, files::readFile(source, maxFileBytes));
    }
}

void applyWorldDefaults(const World& world, UserDefaults& defaults) {
    for (const auto& [key, value] : world.defaults)
        std::visit([&, &key = key](const auto& v) { defaults.set(key, PlistValue(v)); }, value);
}

}  // namespace platform::sim
