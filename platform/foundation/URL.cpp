/*
 * Splits URL text into parts kept in percent-encoded form, joins them again into absolute_, and
 * derives new URLs by changing the path. The lenient mode encodes stray bytes in most parts, while
 * the strict mode refuses them, requires a scheme and checks that libcurl reads an authority the
 * same way. Accessors decode on the way out, so the stored parts stay encoded. Code that changes a
 * part must call rebuild() afterwards, or absolute_ keeps the old text. URLComponents::url()
 * assembles text and sends it through the strict parser.
 */
#include "platform/foundation/URL.h"

#include <curl/curl.h>

#include <charconv>
#include <filesystem>
#include <memory>

namespace platform {

namespace {

bool isAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A scheme is a letter followed by letters, digits, "+", "-" or "."; an empty one is refused.
bool isScheme(std::string_view s) {
    if (s.empty() || !isAlpha(static_cast<unsigned char>(s[0]))) return false;
    for (unsigned char c : s)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

bool isValidEscapeAt(std::string_view s, std::size_t i) {
    // Both digits must lie inside the text: with i at 0, "%41" passes because 2 < 3, while "%4"
    // fails.
    return i + 2 < s.size() && isHex(static_cast<unsigned char>(s[i + 1])) && isHex(static_cast<unsigned char>(s[i + 2]));
}

// Checks a component against its allowed characters. Strict: any other byte, or a bad escape,
// fails. Lenient: those bytes are percent-encoded in place.
template <class Allowed>
std::optional<std::string> component(std::string_view s, bool strict, Allowed allowed) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // A valid escape is copied whole, neither decoded nor encoded again. A stray "%" goes to
        // the branches below, so "50%" fails in strict mode and becomes "50%25" in lenient mode.
        if (c == '%' && isValidEscapeAt(s, i)) {
            out.append(s.substr(i, 3));
            i += 2;
        } else if (c != '%' && allowed(c)) {
            out += static_cast<char>(c);
        } else if (strict) {
            return std::nullopt;
        } else {
            // Writes the byte as two hex digits, high half first: a space, 0x20, becomes "%20". A
            // multi-byte UTF-8 character gets one escape per byte.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

bool userInfoChar(unsigned char c) { return isURLUnreserved(c) || isURLSubDelimiter(c) || c == ':'; }
// "?" and "#" are left out, as parse() has cut the query and fragment off before it checks the
// path.
bool pathChar(unsigned char c) { return isURLUnreserved(c) || isURLSubDelimiter(c) || c == ':' || c == '@' || c == '/'; }
// Serves the fragment as well as the query.
bool queryChar(unsigned char c) { return pathChar(c) || c == '?'; }

// Unlike the other parts, a host is not repaired: a byte outside the set fails in lenient mode
// too, where only existing escapes are let through. An empty host passes, as file URLs need it.
bool validHost(std::string_view host, bool strict) {
    if (!host.empty() && host.front() == '[') {
        // The shortest bracketed address is "[::]", four bytes. Between the brackets only hex
        // digits, dots and colons may stand, with at least one colon.
        if (host.size() < 4 || host.back() != ']') return false;
        std::string_view inner = host.substr(1, host.size() - 2);
        bool colon = false;
        for (unsigned char c : inner) {
            if (c == ':') colon = true;
            else if (!isHex(c) && c != '.') return false;
        }
        return colon;
    }
    for (std::size_t i = 0; i < host.size(); ++i) {
        auto c = static_cast<unsigned char>(host[i]);
        if (c == '%') {
            if (strict || !isValidEscapeAt(host, i)) return false;
            i += 2;
        } else if (!isURLUnreserved(c) && !isURLSubDelimiter(c)) {
            return false;
        }
    }
    return true;
}

// Owns a libcurl URL handle and frees it on destruction. curl_url() returns null when it runs out
// of memory, so users must check handle first.
struct CurlURL {
    CURLU* handle = curl_url();
    ~CurlURL() { curl_url_cleanup(handle); }
    std::optional<std::string> get(CURLUPart part) const {
        char* value = nullptr;
        // With no flags libcurl returns the part undecoded and fills in no default port, so the
        // results can be compared with the stored parts. An absent part and a failed read both
        // give nullopt.
        if (curl_url_get(handle, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
        std::string out(value);
        // libcurl allocated the string, so it is copied out and released with curl_free.
        curl_free(value);
        return out;
    }
};

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) { return parse(text, false); }
std::optional<URL> URL::parseStrict(std::string_view text) { return parse(text, true); }

std::optional<URL> URL::parse(std::string_view text, bool strict) {
    if (text.empty()) return std::nullopt;
    URL url;
    std::string_view rest = text;

    // The fragment is cut off first because it may contain "?": in "a#b?c" the fragment is "b?c"
    // and there is no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        auto fragment = component(rest.substr(hash + 1), strict, queryChar);
        if (!fragment) return std::nullopt;
        url.fragment_ = *fragment;
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        auto query = component(rest.substr(question + 1), strict, queryChar);
        if (!query) return std::nullopt;
        url.query_ = *query;
        rest = rest.substr(0, question);
    }
    auto colon = rest.find(':');
    // A colon marks a scheme only before the first slash. In "a/b:c" it is at 3 and the slash at
    // 1, so it belongs to the path. Without a slash, find returns npos, the largest value, and any
    // colon qualifies.
    if (colon != std::string_view::npos && colon < rest.find('/')) {
        // Either a scheme, or a relative reference whose first segment holds ":", which is invalid.
        if (!isScheme(rest.substr(0, colon))) return std::nullopt;
        url.scheme_ = std::string(rest.substr(0, colon));
        rest = rest.substr(colon + 1);
    }
    // The strict checks further down dereference scheme_, so they rely on this test.
    if (strict && !url.scheme_) return std::nullopt;

    if (rest.substr(0, 2) == "//") {
        url.hasAuthority_ = true;
        // The authority ends before the next slash, which stays in rest. "//host/p" gives "host"
        // and "/p", so the path is empty or begins with a slash.
        auto end = rest.find('/', 2);
        std::string_view authority = rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

        // Lenient mode splits at the last "@" and encodes earlier ones: "a@b@c" has user "a%40b"
        // and host "c". Strict mode splits at the first and refuses a second.
        auto at = strict ? authority.find('@') : authority.rfind('@');
        std::string_view hostPort = authority;
        if (at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            hostPort = authority.substr(at + 1);
            if (strict && hostPort.find('@') != std::string_view::npos) return std::nullopt;
            // Only the first colon separates the two, so "u:p:q" has the password "p:q". "u:" has
            // an empty password, which is kept distinct from none.
            auto split = userInfo.find(':');
            auto user = component(userInfo.substr(0, split), strict, userInfoChar);
            if (!user) return std::nullopt;
            url.user_ = *user;
            if (split != std::string_view::npos) {
                auto password = component(userInfo.substr(split + 1), strict, userInfoChar);
                if (!password) return std::nullopt;
                url.password_ = *password;
            }
        }

        std::string_view host = hostPort, port;
        bool hasPort = false;
        // Colons inside brackets belong to the address, so a port is looked for only after "]".
        // "[::1]:80" gives the host "[::1]" and the port "80".
        if (!hostPort.empty() && hostPort.front() == '[') {
            auto close = hostPort.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = hostPort.substr(0, close + 1);
            std::string_view after = hostPort.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return std::nullopt;
                hasPort = true;
                port = after.substr(1);
            }
        } else if (auto portColon = hostPort.find(':'); portColon != std::string_view::npos) {
            host = hostPort.substr(0, portColon);
            hasPort = true;
            port = hostPort.substr(portColon + 1);
        }
        if (!validHost(host, strict)) return std::nullopt;
        url.host_ = std::string(host);
        if (hasPort) {
            // The text is kept beside the number so that rebuild() reproduces it: "h:" keeps its
            // colon with no port_ set, and "h:080" keeps "080" while port_ is 80.
            url.portText_ = std::string(port);
            if (!port.empty()) {
                int value = 0;
                auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
                // from_chars stops at the first unusable character, so the end check refuses
                // "80x". It also accepts a minus sign, and "-0" would pass the range test, hence
                // the check for a leading digit.
                if (ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535 ||
                    !isDigit(static_cast<unsigned char>(port.front())))
                    return std::nullopt;
                url.port_ = value;
            }
        }
    }

    auto path = component(rest, strict, pathChar);
    if (!path) return std::nullopt;
    url.path_ = *path;
    // Must come before the libcurl comparison, which reads absolute_.
    url.rebuild();

    // libcurl reads "https:/good.example/" as https://good.example/, so a web URL that decides
    // trust must carry its host in an authority.
    if (strict && (equalsIgnoringASCIICase(*url.scheme_, "http") || equalsIgnoringASCIICase(*url.scheme_, "https")) &&
        (!url.hasAuthority_ || url.host_.empty()))
        return std::nullopt;

    if (strict && url.hasAuthority_) {
        // The transfer layer reads URLs with libcurl: it must see the same parts.
        CurlURL curl;
        if (!curl.handle) return std::nullopt;
        // The flags admit schemes libcurl cannot transfer and keep "/a/../b" as written; otherwise
        // libcurl would refuse the former and shorten the latter, and the comparison would fail.
        if (curl_url_set(curl.handle, CURLUPART_URL, url.absolute_.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) !=
            CURLUE_OK)
            return std::nullopt;
        auto scheme = curl.get(CURLUPART_SCHEME);
        if (!scheme || !equalsIgnoringASCIICase(*scheme, *url.scheme_)) return std::nullopt;
        if (curl.get(CURLUPART_HOST).value_or("") != url.host_) return std::nullopt;
        // Comparing optionals also tells an absent user or password from an empty one.
        if (curl.get(CURLUPART_USER) != url.user_ || curl.get(CURLUPART_PASSWORD) != url.password_) return std::nullopt;
        auto curlPort = curl.get(CURLUPART_PORT);
        if (curlPort.has_value() != url.port_.has_value()) return std::nullopt;
        // Compares with the plain decimal form of port_, not with portText_.
        if (curlPort && *curlPort != std::to_string(*url.port_)) return std::nullopt;
        auto curlPath = curl.get(CURLUPART_PATH).value_or("");
        if (curlPath != url.path_ && !(url.path_.empty() && curlPath == "/")) return std::nullopt;
    }
    return url;
}

// Joins the encoded parts without checking them. A part that is present but empty still gets its
// delimiter, so a trailing "?" or "#" survives.
void URL::rebuild() {
    std::string s;
    if (scheme_) s += *scheme_ + ":";
    if (hasAuthority_) {
        s += "//";
        if (user_) {
            s += *user_;
            if (password_) s += ":" + *password_;
            s += "@";
        }
        s += host_;
        if (portText_) s += ":" + *portText_;
    }
    s += path_;
    if (query_) s += "?" + *query_;
    if (fragment_) s += "#" + *fragment_;
    absolute_ = std::move(s);
}

URL URL::fileURL(std::string_view path, bool isDirectory) {
    std::string absolute(path);
    // A relative path is joined to the current directory, or to "/" if that cannot be read. With
    // "/tmp" as current directory, "docs" becomes "/tmp/docs", and a directory gets a final slash.
    // An empty path gives the current directory itself.
    if (absolute.empty() || absolute.front() != '/') {
        std::error_code error;
        auto cwd = std::filesystem::current_path(error);
        std::string base = error ? std::string("/") : cwd.string();
        if (base.empty() || base.back() != '/') base += '/';
        absolute = base + absolute;
    }
    if (isDirectory && absolute.back() != '/') absolute += '/';
    URL url;
    url.scheme_ = "file";
    url.hasAuthority_ = true;
    url.path_ = percentEncodePath(absolute);
    url.rebuild();
    return url;
}

std::optional<std::string> URL::host() const {
    if (host_.empty()) return std::nullopt;
    // Brackets are URL syntax, not part of the address: "[::1]" is returned as "::1". parse() has
    // already made sure that the closing one is there.
    if (host_.front() == '[') return host_.substr(1, host_.size() - 2);
    return percentDecode(host_).value_or(host_);
}

std::optional<std::string> URL::user() const {
    if (!user_) return std::nullopt;
    // Falls back to the encoded text when it cannot be decoded. nullopt means no user was given,
    // which differs from an empty one.
    return percentDecode(*user_).value_or(*user_);
}

std::optional<std::string> URL::password() const {
    if (!password_) return std::nullopt;
    return percentDecode(*password_).value_or(*password_);
}

std::string URL::path() const { return percentDecode(path_).value_or(path_); }

// The scheme is stored as written, so "FILE:" has to match as well.
bool URL::isFileURL() const { return scheme_ && equalsIgnoringASCIICase(*scheme_, "file"); }

std::string URL::lastPathComponent() const {
    std::string p = path();
    if (p.empty()) return {};
    // Trailing slashes are ignored, so "/a/b/" gives "b". A path of slashes alone gives "/", and
    // an empty path gives an empty string.
    auto last = p.find_last_not_of('/');
    if (last == std::string::npos) return "/";
    p.resize(last + 1);
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

URL URL::deletingLastPathComponent() const {
    URL url = *this;
    // Works on the encoded path, so an escaped slash does not separate components and the
    // remaining escapes are left untouched.
    std::string p = path_;
    auto last = p.find_last_not_of('/');
    if (last == std::string::npos) {
        url.path_ = p.empty() ? p : "/";
    } else {
        p.resize(last + 1);
        auto slash = p.rfind('/');
        // The slash before the removed component stays: "/a/b/" becomes "/a/", "/a" becomes "/",
        // and a relative "a" becomes empty. The query and fragment carry over from the copy.
        url.path_ = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    }
    url.rebuild();
    return url;
}

URL URL::appendingPathComponent(std::string_view component, bool isDirectory) const {
    URL url = *this;
    std::string encoded = percentEncodePath(component);
    std::string p = path_;
    // After an authority the path must begin with a slash, or the new component would run into the
    // host in absolute_.
    if (p.empty() && hasAuthority_) p = "/";
    if (!p.empty() && p.back() != '/') p += '/';
    // Drops one leading slash from the component, since p already ends in one: "/a" plus "/b"
    // gives "/a/b".
    if (!encoded.empty() && encoded.front() == '/' && !p.empty()) encoded.erase(0, 1);
    p += encoded;
    if (isDirectory && (p.empty() || p.back() != '/')) p += '/';
    url.path_ = p;
    url.rebuild();
    return url;
}

std::optional<URL> URLComponents::url() const {
    if (!isScheme(scheme)) return std::nullopt;
    std::string text = scheme + ":";
    if (host) {
        // Without a leading slash the path would be read as part of the host or port once the text
        // is parsed again.
        if (!percentEncodedPath.empty() && percentEncodedPath.front() != '/') return std::nullopt;
        text += "//" + *host;
        if (port) {
            if (*port < 0 || *port > 65535) return std::nullopt;
            text += ":" + std::to_string(*port);
        }
    } else if (percentEncodedPath.substr(0, 2) == "//") {
        return std::nullopt;
    }
    text += percentEncodedPath;
    // A query list that is present but empty still writes the "?"; only an absent one leaves it
    // out.
    if (queryItems) text += "?" + encodeQueryItems(*queryItems);
    // The strict parser checks the characters of the host and path, so text it refuses gives
    // nullopt here.
    return URL::parseStrict(text);
}

}  // namespace platform
