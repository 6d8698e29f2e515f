// A scenario may start from another world: "base" names a scenario file beside it (a plain file
// name, no folders), whose top-level keys this scenario's keys replace. Bases may have bases, a
// few levels deep.
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/Scenario.h"

namespace platform::sim {

namespace {
// Counts the hops allowed below the scenario first opened: four bases in a chain load, a fifth is
// refused. The same limit ends a cycle, such as a file that names itself as its base.
constexpr int maxBaseDepth = 4;
}

// Works from the top of the chain down by calling itself with `depth + 1`, then merges on the way
// back up. A document that is no object, or has no "base", comes back unchanged.
nlohmann::json resolveScenarioBase(nlohmann::json document, const std::string& fileName, int depth = 0) {
    if (!document.is_object() || !document.contains("base")) return document;
    const nlohmann::json& base = document["base"];
    if (!base.is_string()) throw ScenarioError(fileName, "/base", "wrong type: expected the file name of a scenario");
    const std::string name = base.get<std::string>();
    const std::filesystem::path relative(name);
    // "." and ".." have no parent path, so they need tests of their own.
    if (name.empty() || relative.has_parent_path() || name == "." || name == "..")
        throw ScenarioError(fileName, "/base", "bad value: a scenario file beside this one, named without folders");
    if (depth >= maxBaseDepth) throw ScenarioError(fileName, "/base", "bad value: bases nest deeper than 4");
    // The base is looked up in the folder of the file that names it: "worlds/day.json" with base
    // "common.json" reads "worlds/common.json".
    const std::filesystem::path file = std::filesystem::path(fileName).parent_path() / relative;
    const std::string baseName = file.string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw ScenarioError(fileName, "/base", "cannot read " + baseName + ": no such file");
    const auto size = std::filesystem::file_size(file, ec);
    // From here on errors name the base file itself; the earlier ones point at "/base" in the file
    // that refers to it.
    if (ec || size > maxScenarioFileSize) throw ScenarioError(baseName, "", "cannot read the file, or larger than 8 MiB");
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::json merged;
    try {
        merged = nlohmann::json::parse(text, nullptr, true, false);
    } catch (const nlohmann::json::parse_error&) {
        throw ScenarioError(baseName, "", "not valid JSON");
    }
    if (!merged.is_object()) throw ScenarioError(baseName, "", "wrong type: expected an object");
    // The base's own bases are folded in first, so the file nearest the scenario wins.
    merged = resolveScenarioBase(std::move(merged), baseName, depth + 1);
    // Replacement is by whole value, without a deep merge: "apps" here drops the base's entire
    // "apps", while a "web" found just in the base stays. Skipping "base" keeps that key out of
    // the result.
    for (auto& [key, value] : document.items())
        if (key != "base") merged[key] = value;
    return merged;
}

}  // namespace platform::sim
