// The "web" key of a scenario: resources by URL with their answers, checked as strictly as the
// rest of the file.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/foundation/URL.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimWeb.h"
#include "platform/sim/StrictJson.h"

namespace platform::sim {

namespace {

using nlohmann::json;

constexpr std::size_t maxResources = 10000;
constexpr std::uintmax_t maxBodyFileBytes = 32 * 1024 * 1024;
constexpr double maxLatency = 7 * 24 * 3600.0;

using Node = JsonNode;

// The web section keeps its own wording: keys go into pointers as written, and a value of the
// wrong type is reported by what was expected alone.
constexpr StrictJsonStyle webStyle{.escapeKeys = false, .sayFound = false};

// The inherited reader does the type and key checks; this class adds the rules for web resources
// and decides which exception a failed check becomes.
class WebLoader final : public StrictJsonReader {
public:
    // `file_` has two uses: it names the scenario in errors, and its folder is where relative body
    // files are looked up.
    explicit WebLoader(std::string file) : StrictJsonReader(webStyle), file_(std::move(file)) {}

    // Absent keys leave the defaults of `WebWorld` in place, so an empty object is a valid
    // section. `pointer` is where the section sits in the whole document, so errors give the full
    // place.
    WebWorld load(const json& j, const std::string& pointer) {
        const Node n = root(j, pointer);
        object(n, {"online", "resources"});
        WebWorld web;
        if (n.has("online")) web.online = boolean(n.child("online"));
        if (!n.has("resources")) return web;
        const Node list = n.child("resources");
        expect(list, list.j.is_array(), "an array of resources");
        if (list.j.size() > maxResources) fail(list, "bad value: more than 10000 resources");
        for (std::size_t i = 0; i < list.j.size(); ++i) web.resources.push_back(resource(list.item(i)));
        return web;
    }

private:
    // Gives the reader's failures the type that the rest of scenario loading throws. The steps
    // after each check rely on a failure not returning.
    std::exception_ptr error(const std::string& pointer, const std::string& problem) const override {
        return std::make_exception_ptr(ScenarioError(file_, pointer, problem));
    }

    // Latency is read first because it applies to failures and answers alike. A failure then
    // returns early, and the rest builds status, headers and body in that order.
    WebResource resource(const Node& n) const {
        object(n, {"url", "status", "headers", "file", "json", "text", "failure", "latency"});
        WebResource r;
        const Node u = required(n, "url");
        r.url = string(u);
        auto url = URL::parse(r.url);
        // A URL that did not parse or has no scheme yields "" here, which the test below refuses
        // along with other schemes.
        const std::string scheme = url && url->scheme() ? *url->scheme() : "";
        if (!url || !url->host() || (scheme != "http" && scheme != "https"))
            fail(u, "bad value: \"" + r.url + "\" is not an http or https URL with a host");
        if (n.has("latency")) {
            const Node l = n.child("latency");
            expect(l, l.j.is_number(), "a number");
            const double v = l.j.get<double>();
            // Both comparisons are false for NaN, so the finite test is what refuses it. 0 and
            // 604800 themselves pass.
            if (!std::isfinite(v) || v < 0 || v > maxLatency) fail(l, "bad value: seconds from 0 to one week (604800)");
            r.answer.latency = v;
        }
        // Counts the body keys present, 0 to 3. A failure allows none of them, an answer at most
        // one.
        const int bodies = int(n.has("file")) + int(n.has("json")) + int(n.has("text"));
        if (n.has("failure")) {
            const Node f = n.child("failure");
            if (n.has("status") || n.has("headers") || bodies) fail(f, "bad value: a failure has no status, headers or body");
            r.answer.failure = choice<WebFailure>(f, {{"timeout", WebFailure::timeout},
                                                      {"unreachable", WebFailure::unreachable},
                                                      {"reset", WebFailure::reset},
                                                      {"truncated", WebFailure::truncated}});
            return r;
        }
        if (bodies > 1) fail(n, "bad value: give at most one body (\"file\", \"json\" or \"text\")");
        if (n.has("status")) {
            const Node s = n.child("status");
            const auto v = integer(s);
            // Checking the range before the conversion means the narrowing to `int` cannot lose
            // anything.
            if (v < 100 || v > 999) fail(s, "bad value: a status from 100 to 999");
            r.answer.status = int(v);
        }
        if (n.has("headers")) {
            const Node h = n.child("headers");
            expect(h, h.j.is_object(), "an object of header fields");
            for (auto& [name, value] : h.j.items()) {
                // Taking the field as a child gives it its own pointer, so an error names the
                // header and not just "headers".
                const Node field = h.child(name);
                const std::string v = string(field);
                // NUL needs its own search, because the set given to `find_first_of` is a C string
                // and would end at it.
                auto bad = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos || s.find('\0') != std::string::npos; };
                // A colon would end the name early, so it is refused there but allowed in values,
                // which may hold a URL.
                if (name.empty() || bad(name) || name.find(':') != std::string::npos || bad(v))
                    fail(field, "bad value: a header field name and value on one line");
                r.answer.headers.add(name, v);
            }
        }
        if (n.has("text")) {
            const std::string t = string(n.child("text"));
            r.answer.body.assign(t.begin(), t.end());
        } else if (n.has("json")) {
            // The body is the value written out again in compact form, not the bytes of the
            // scenario: {"b": 1, "a": 2} is sent as {"a":2,"b":1}, with keys sorted. A JSON string
            // keeps its quotes.
            const std::string t = n.j.at("json").dump();
            r.answer.body.assign(t.begin(), t.end());
            // The headers have been read by now, so a Content-Type given in the scenario wins over
            // this default. The "text" and "file" bodies get no default.
            if (!r.answer.headers.contains("Content-Type")) r.answer.headers.set("Content-Type", "application/json");
        } else if (n.has("file")) {
            r.answer.body = fileBytes(n.child("file"));
        }
        return r;
    }

    std::vector<std::uint8_t> fileBytes(const Node& n) const {
        std::filesystem::path path = string(n);
        // Relative paths start at the scenario's folder, not the working directory; absolute ones
        // are used as they are.
        if (path.is_relative()) path = std::filesystem::path(file_).parent_path() / path;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) fail(n, "no such file: " + path.string());
        const auto size = std::filesystem::file_size(path, ec);
        // The limit is checked before the buffer is allocated, so an oversized file costs no
        // memory.
        if (ec || size > maxBodyFileBytes) fail(n, "bad value: the file must be readable and at most 32 MiB");
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
        // A file that could not be opened, or that shrank after its size was taken, gives fewer
        // bytes than expected and is refused instead of being padded with zeros.
        if (std::size_t(in.gcount()) != size) fail(n, "cannot read the file: " + path.string());
        return bytes;
    }

    std::string file_;
};

}  // namespace

// The entry point for the rest of the loader: `pointer` is the place of the "web" value in the
// document, and `file` is the scenario's path.
WebWorld parseWebWorld(const nlohmann::json& value, const std::string& pointer, const std::string& file) {
    return WebLoader(file).load(value, pointer);
}

}  // namespace platform::sim
