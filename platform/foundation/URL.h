#pragma once
// A URL value (RFC 3986). Components are kept as written: the scheme and host keep their case,
// the path keeps its dot segments. Nothing is resolved against a base.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PercentEncoding.h"

namespace platform {

class URL {
public:
    // URL(string:). Empty or structurally invalid text (a bad scheme, host or port, a relative
    // reference whose first segment holds ":") gives none. Characters a URL may not hold (a
    // space, non-ASCII, a stray "%") are percent-encoded where they stand, in user
    // information, path, query and fragment; a host must be valid as it is.
    static std::optional<URL> parse(std::string_view text);

    // For URLs that decide trust: an absolute URL exactly as written, nothing encoded on the
    // way (any character a URL may not hold, a bad escape, "%" in the host or a second "@"
    // fails), an http or https URL has an authority with a host, and, when it has an
    // authority, libcurl must read the same host, port, user, password and path from it, so
    // that what is checked is what gets fetched.
    static std::optional<URL> parseStrict(std::string_view text);

    // file:// URL of a path; a relative path is taken from the working directory. The path is
    // percent-encoded; isDirectory ends it with "/".
    static URL fileURL(std::string_view path, bool isDirectory = false);

    const std::string& absoluteString() const { return absolute_; }
    const std::optional<std::string>& scheme() const { return scheme_; }
    // Percent-decoded, IPv6 literals without brackets; none when there is no host or it is empty.
    std::optional<std::string> host() const;
    std::optional<int> port() const { return port_; }
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    // Percent-decoded path as written ("" when empty); percentEncodedPath() is the raw form.
    std::string path() const;
    const std::string& percentEncodedPath() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    bool hasAuthority() const { return hasAuthority_; }

    bool isFileURL() const;
    // Last segment of the decoded path, trailing "/" ignored; "/" for the root, "" for none.
    std::string lastPathComponent() const;
    // Path up to and including the "/" before the last segment; query and fragment kept.
    URL deletingLastPathComponent() const;
    // The component percent-encoded as path text ("/" inside it separates segments).
    URL appendingPathComponent(std::string_view component, bool isDirectory = false) const;

    friend bool operator==(const URL& a, const URL& b) { return a.absolute_ == b.absolute_; }

private:
    URL() = default;
    static std::optional<URL> parse(std::string_view text, bool strict);
    void rebuild();

    std::string absolute_;
    std::optional<std::string> scheme_;
    bool hasAuthority_ = false;
    std::optional<std::string> user_;      // encoded
    std::optional<std::string> password_;  // encoded
    std::string host_;                     // encoded, brackets kept
    std::optional<std::string> portText_;  // as written ("" for "host:")
    std::optional<int> port_;
    std::string path_;  // encoded
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Builds a URL from parts, as URLComponents does.
struct URLComponents {
    std::string scheme;
    std::optional<std::string> host;
    std::optional<int> port;
    std::string percentEncodedPath;  // must start with "/" when there is a host
    std::optional<std::vector<URLQueryItem>> queryItems;

    // Sets the path from decoded text.
    void setPath(std::string_view path) { percentEncodedPath = percentEncodePath(path); }
    // None when the parts do not form a valid URL.
    std::optional<URL> url() const;
};

}  // namespace platform
