#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// Strict reading of the simulated Mac's JSON input (world files, their web section, event
// objects): a value with its JSON pointer, typed reads whose errors name the place, and objects
// that refuse unknown keys.
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace platform::sim {

// A key as a JSON pointer token: "~" as "~0", "/" as "~1".
std::string escapePointerToken(const std::string& key);
// What a value is, as "expected …, found …" says it: "null", "an integer", "a string", …
const char* jsonKindName(const nlohmann::json& value);

// A place in the document: the value and its JSON pointer.
struct JsonNode {
    const nlohmann::json& j;
    std::string pointer;
    bool escapeKeys = true;  // off: keys go into pointers as written

    // Both throw nlohmann's out_of_range when there is no such member.
    JsonNode child(const std::string& key) const { return {j.at(key), keyPointer(key), escapeKeys}; }
    JsonNode item(std::size_t i) const { return {j.at(i), pointer + "/" + std::to_string(i), escapeKeys}; }
    bool has(const char* key) const { return j.contains(key); }
    std::string keyPointer(const std::string& key) const { return pointer + "/" + (escapeKeys ? escapePointerToken(key) : key); }
};

// How a reader words its pointers and type errors; the web section words both its own way.
struct StrictJsonStyle {
    bool escapeKeys = true;  // keys as pointer tokens
    bool sayFound = true;    // "expected a string, found an integer" rather than "expected a string"
};

// The typed reads. Every problem is thrown as the error the reader makes of it: each reader has its
// own type, which its callers catch.
class StrictJsonReader {
public:
    // The document, or the part of one at `pointer`, to read from.
    JsonNode root(const nlohmann::json& document, std::string pointer) const {
        return {document, std::move(pointer), style_.escapeKeys};
    }

    [[noreturn]] void fail(const std::string& pointer, const std::string& problem) const {
        std::rethrow_exception(error(pointer, problem));
    }
    [[noreturn]] void fail(const JsonNode& n, const std::string& problem) const { fail(n.pointer, problem); }

    // Fails with "expected <wanted>…" unless `ok`.
    void expect(const JsonNode& n, bool ok, const char* wanted) const;
    // An object whose keys are all among `allowed`.
    void object(const JsonNode& n, std::initializer_list<const char*> allowed) const;
    JsonNode required(const JsonNode& n, const char* key) const;

    bool boolean(const JsonNode& n) const;
    std::string string(const JsonNode& n) const;
    double number(const JsonNode& n) const;  // finite
    // Any integer. One past the int64 range comes back wrapped (nlohmann's conversion), so a caller's
    // own range check refuses it under that caller's message.
    std::int64_t integer(const JsonNode& n) const;
    // Within [min, max], and refusing unsigned values past the int64 range.
    std::int64_t integer(const JsonNode& n, std::int64_t min, std::int64_t max) const;
    std::uint64_t unsignedInteger(const JsonNode& n, std::uint64_t min, std::uint64_t max) const;

    // One of the named strings, as its value.
    template <class E>
    E choice(const JsonNode& n, std::initializer_list<std::pair<const char*, E>> options) const {
        const std::string s = string(n);
        std::string names;
        for (auto& [name, value] : options) {
            if (s == name) return value;
            names += names.empty() ? "" : ", ";
            names += name;
        }
        fail(n, "bad value: \"" + s + "\" is not one of " + names);
    }

protected:
    explicit StrictJsonReader(StrictJsonStyle style = {}) : style_(style) {}
    ~StrictJsonReader() = default;

    // The reader's error for a problem at a place.
    virtual std::exception_ptr error(const std::string& pointer, const std::string& problem) const = 0;

private:
    StrictJsonStyle style_;
};

}  // namespace platform::sim
