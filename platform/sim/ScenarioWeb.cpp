// The "web" key of a scenario: resources by URL with their answers, checked as strictly as the
// rest of the file.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/foundation/URL.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimWeb.h"

namespace platform::sim {

namespace {

using nlohmann::json;

constexpr std::size_t maxResources = 10000;
constexpr std::uintmax_t maxBodyFileBytes = 32 * 1024 * 1024;
constexpr double maxLatency = 7 * 24 * 3600.0;

class WebLoader {
public:
    explicit WebLoader(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void fail(const std::string& pointer, const std::string& problem) const {
        throw ScenarioError(file_, pointer, problem);
    }

    WebWorld load(const json& j, const std::string& pointer) {
        object(j, pointer, {"online", "resources"});
        WebWorld web;
        if (j.contains("online")) {
            if (!j["online"].is_boolean()) fail(pointer + "/online", "expected a boolean");
            web.online = j["online"].get<bool>();
        }
        if (!j.contains("resources")) return web;
        const json& list = j["resources"];
        if (!list.is_array()) fail(pointer + "/resources", "expected an array of resources");
        if (list.size() > maxResources) fail(pointer + "/resources", "bad value: more than 10000 resources");
        for (std::size_t i = 0; i < list.size(); ++i)
            web.resources.push_back(resource(list[i], pointer + "/resources/" + std::to_string(i)));
        return web;
    }

private:
    void object(const json& j, const std::string& pointer, std::initializer_list<const char*> allowed) const {
        if (!j.is_object()) fail(pointer, "expected an object");
        for (auto& item : j.items()) {
            const std::string& key = item.key();
            bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; });
            if (!known) fail(pointer + "/" + key, "unknown key \"" + key + "\"");
        }
    }

    std::string string(const json& j, const std::string& pointer) const {
        if (!j.is_string()) fail(pointer, "expected a string");
        return j.get<std::string>();
    }

    WebResource resource(const json& j, const std::string& pointer) const {
        object(j, pointer, {"url", "status", "headers", "file", "json", "text", "failure", "latency"});
        WebResource r;
        if (!j.contains("url")) fail(pointer, "missing required key \"url\"");
        r.url = string(j["url"], pointer + "/url");
        auto url = URL::parse(r.url);
        const std::string scheme = url && url->scheme() ? *url->scheme() : "";
        if (!url || !url->host() || (scheme != "http" && scheme != "https"))
            fail(pointer + "/url", "bad value: \"" + r.url + "\" is not an http or https URL with a host");
        if (j.contains("latency")) {
            const json& l = j["latency"];
            if (!l.is_number()) fail(pointer + "/latency", "expected a number");
            const double v = l.get<double>();
            if (!std::isfinite(v) || v < 0 || v > maxLatency)
                fail(pointer + "/latency", "bad value: seconds from 0 to one week (604800)");
            r.answer.latency = v;
        }
        const int bodies = int(j.contains("file")) + int(j.contains("json")) + int(j.contains("text"));
        if (j.contains("failure")) {
            if (j.contains("status") || j.contains("headers") || bodies)
                fail(pointer + "/failure", "bad value: a failure has no status, headers or body");
            const std::string f = string(j["failure"], pointer + "/failure");
            if (f == "timeout") r.answer.failure = WebFailure::timeout;
            else if (f == "unreachable") r.answer.failure = WebFailure::unreachable;
            else if (f == "reset") r.answer.failure = WebFailure::reset;
            else if (f == "truncated") r.answer.failure = WebFailure::truncated;
            else fail(pointer + "/failure", "bad value: \"" + f + "\" is not one of timeout, unreachable, reset, truncated");
            return r;
        }
        if (bodies > 1) fail(pointer, "bad value: give at most one body (\"file\", \"json\" or \"text\")");
        if (j.contains("status")) {
            const json& s = j["status"];
            if (!s.is_number_integer()) fail(pointer + "/status", "expected an integer");
            const auto v = s.get<std::int64_t>();
            if (v < 100 || v > 999) fail(pointer + "/status", "bad value: a status from 100 to 999");
            r.answer.status = int(v);
        }
        if (j.contains("headers")) {
            const json& h = j["headers"];
            if (!h.is_object()) fail(pointer + "/headers", "expected an object of header fields");
            for (auto& [name, value] : h.items()) {
                const std::string where = pointer + "/headers/" + name;
                const std::string v = string(value, where);
                auto bad = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos || s.find('\0') != std::string::npos; };
                if (name.empty() || bad(name) || name.find(':') != std::string::npos || bad(v))
                    fail(where, "bad value: a header field name and value on one line");
                r.answer.headers.add(name, v);
            }
        }
        if (j.contains("text")) {
            const std::string t = string(j["text"], pointer + "/text");
            r.answer.body.assign(t.begin(), t.end());
        } else if (j.contains("json")) {
            const std::string t = j["json"].dump();
            r.answer.body.assign(t.begin(), t.end());
            if (!r.answer.headers.contains("Content-Type")) r.answer.headers.set("Content-Type", "application/json");
        } else if (j.contains("file")) {
            r.answer.body = fileBytes(j["file"], pointer + "/file");
        }
        return r;
    }

    std::vector<std::uint8_t> fileBytes(const json& j, const std::string& pointer) const {
        std::filesystem::path path = string(j, pointer);
        if (path.is_relative()) path = std::filesystem::path(file_).parent_path() / path;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) fail(pointer, "no such file: " + path.string());
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || size > maxBodyFileBytes) fail(pointer, "bad value: the file must be readable and at most 32 MiB");
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
        if (std::size_t(in.gcount()) != size) fail(pointer, "cannot read the file: " + path.string());
        return bytes;
    }

    std::string file_;
};

}  // namespace

WebWorld parseWebWorld(const nlohmann::json& value, const std::string& pointer, const std::string& file) {
    return WebLoader(file).load(value, pointer);
}

}  // namespace platform::sim
