/*
 * Turns two JSON objects of a scenario into maps and later applies those maps to a run. The
 * parsing half checks keys, values and source files and reports a problem through EntryReader,
 * with a pointer to its place. The applying half takes the maps from a World and writes files
 * below a folder or values into a UserDefaults store. Parsing keeps only the source paths, so the
 * contents are read at copy time, under the same size limit once more.
 */
#include "platform/sim/SimUserData.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/StrictJson.h"

namespace platform::sim {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxEntries = 1000;
constexpr std::uintmax_t maxFileBytes = 64ull * 1024 * 1024;

// A relative path whose every part names something inside the folder.
bool staysInside(const std::string& text) {
    // An embedded NUL would end the path early in a C system call, so the name opened would differ
    // from the name checked.
    if (text.empty() || text.size() > 1024 || text.find('\0') != std::string::npos) return false;
    const fs::path p(text);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    // The test is on whole parts, not on the text: "a/../b" is refused, "a..b" is accepted.
    for (const auto& part : p) {
        const std::string s = part.string();
        if (s.empty() || s == "." || s == "..") return false;
    }
    return text.back() != '/';
}

// Keys go into pointers as written (they are paths and defaults keys, not pointer tokens), and a
// value of the wrong type is reported by what was expected alone.
class EntryReader final : public StrictJsonReader {
public:
    explicit EntryReader(std::string file) : StrictJsonReader({.escapeKeys = false, .sayFound = false}), file_(std::move(file)) {}

private:
    std::exception_ptr error(const std::string& pointer, const std::string& problem) const override {
        return std::make_exception_ptr(ScenarioError(file_, pointer, problem));
    }

    std::string file_;
};

}  // namespace

std::map<std::string, std::string> parseUserData(const nlohmann::json& value, const std::string& pointer, const std::string& file) {
    const EntryReader reader(file);
    const JsonNode n = reader.root(value, pointer);
    reader.expect(n, n.j.is_object(), "an object from a data-folder path to a file");
    if (n.j.size() > maxEntries) reader.fail(n, "bad value: more than 1000 files");
    // Sources are resolved from the scenario's folder; a bare file name has an empty parent, so
    // then the working directory serves.
    const fs::path base = fs::path(file).parent_path();
    std::map<std::string, std::string> out;
    for (const auto& item : n.j.items()) {
        const std::string& key = item.key();
        const JsonNode at = n.child(key);
        if (!staysInside(key)) reader.fail(at, "bad key: a relative path inside the data folder");
        const std::string source = reader.string(at);
        if (!staysInside(source)) reader.fail(at, "bad value: a relative path beside the scenario file");
        const fs::path path = base / source;
        std::error_code ec;
        // Looks at the entry itself and not at what it links to, so a source that is a symbolic
        // link is refused as not regular.
        const auto status = fs::symlink_status(path, ec);
        if (ec || !fs::is_regular_file(status)) reader.fail(at, "no such file: " + path.string());
        // On an error file_size returns the largest possible value and sets ec, so an unknown size
        // is refused too. Exactly 64 MiB passes.
        if (fs::file_size(path, ec) > maxFileBytes || ec) reader.fail(at, "bad value: larger than 64 MiB");
        out[key] = path.string();
    }
    return out;
}

std::map<std::string, std::variant<bool, std::int64_t, double, std::string>> parseWorldDefaults(const nlohmann::json& value,
                                                                                                 const std::string& pointer,
                                                                                                 const std::string& file) {
    const EntryReader reader(file);
    const JsonNode n = reader.root(value, pointer);
    reader.expect(n, n.j.is_object(), "an object from a defaults key to a value");
    if (n.j.size() > maxEntries) reader.fail(n, "bad value: more than 1000 keys");
    std::map<std::string, std::variant<bool, std::int64_t, double, std::string>> out;
    for (const auto& item : n.j.items()) {
        const std::string& key = item.key();
        const JsonNode at = n.child(key);
        if (key.empty() || key.find('\0') != std::string::npos) reader.fail(at, "bad key");
        reader.expect(at, at.j.is_boolean() || at.j.is_number() || at.j.is_string(), "a boolean, number or string");
        // Integers must be tested before numbers, because is_number() is true for both: 3 is
        // stored as an int64, 3.0 as a double.
        if (at.j.is_boolean())
            out[key] = at.j.get<bool>();
        else if (at.j.is_number_integer())
            out[key] = at.j.get<std::int64_t>();
        else if (at.j.is_number())
            out[key] = at.j.get<double>();
        else
            out[key] = at.j.get<std::string>();
    }
    return out;
}

void copyUserData(const World& world, const fs::path& folder) {
    files::createDirectory(folder, true);
    for (const auto& [path, source] : world.userData) {
        const fs::path target = folder / path;
        // A key such as "a/b.json" names a subfolder, which must exist before the file is written.
        files::createDirectory(target.parent_path(), true);
        files::writeAtomically(target, files::readFile(source, maxFileBytes));
    }
}

void applyWorldDefaults(const World& world, UserDefaults& defaults) {
    // The visit builds the PlistValue from the alternative held, so a boolean isn't turned into a
    // number on the way.
    for (const auto& [key, value] : world.defaults)
        std::visit([&, &key = key](const auto& v) { defaults.set(key, PlistValue(v)); }, value);
}

}  // namespace platform::sim
