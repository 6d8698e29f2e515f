#pragma once
// The values of an HTTP exchange: header fields, the request, the response and the typed error.
// URLSession sends them; HTTPTransport carries them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/async/Clocks.h"
#include "platform/async/Error.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URL.h"

namespace platform {

// Header fields in the order they were set or received. Names compare case-insensitively (ASCII).
class HTTPHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<Field> fields);

    // Replaces every field of that name with one field.
    void set(std::string_view name, std::string_view value);
    // Appends a field, keeping earlier ones of the same name.
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    bool contains(std::string_view name) const;
    // The value of the field; several fields of one name are joined with ", ", as
    // HTTPURLResponse reports them.
    std::optional<std::string> value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;

    const std::vector<Field>& fields() const { return fields_; }
    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

    static bool namesEqual(std::string_view a, std::string_view b);

private:
    std::vector<Field> fields_;
};

// The head of one response as its lines arrive: the status line starts a new head (after a 1xx
// or a followed redirect, the new one replaces the last), then fields, obsolete folded lines that
// continue the previous field, and the blank end line. The head may hold at most `maximumBytes`.
class HTTPResponseHeadReader {
public:
    explicit HTTPResponseHeadReader(std::size_t maximumBytes) : maximumBytes_(maximumBytes) {}

    // One line as received, its CR LF included or not. False once the head is over its cap; the
    // transfer then ends.
    bool addLine(std::string_view line);
    void reset();

    const std::vector<HTTPHeaders::Field>& fields() const { return fields_; }
    bool tooLarge() const { return tooLarge_; }

private:
    std::size_t maximumBytes_;
    std::size_t bytes_ = 0;
    bool tooLarge_ = false;
    std::vector<HTTPHeaders::Field> fields_;
};

// Cache policies are accepted for fidelity; no session keeps a cache, so both reload.
enum class URLRequestCachePolicy { useProtocolCachePolicy, reloadIgnoringLocalCacheData };

struct URLRequest {
    std::string url;  // absolute http or https URL
    // Appended to the URL's query, encoded by encodeQueryItems: a space is %20, and & = + # are
    // escaped inside names and values so that a value can never split or end the query.
    std::vector<URLQueryItem> queryItems;
    std::string httpMethod = "GET";
    HTTPHeaders headers;
    std::vector<std::uint8_t> httpBody;
    // Bounds the whole wait for the response, from submission to the last body byte. None (or
    // zero) leaves only the session's time-outs.
    std::optional<Duration> timeoutInterval;
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;
    // A body longer than this ends the transfer with URLError::tooLarge; none uses the
    // session's cap.
    std::optional<std::size_t> maximumBodyBytes;

    URLRequest() = default;
    explicit URLRequest(std::string u) : url(std::move(u)) {}
    explicit URLRequest(const URL& u) : url(u.absoluteString()) {}
    void setValue(std::string_view value, std::string_view field) { headers.set(field, value); }
};

struct HTTPResponse {
    int statusCode = 0;
    HTTPHeaders headers;
    std::vector<std::uint8_t> body;
    std::string url;  // the final URL, after any redirects

    std::optional<std::string> value(std::string_view field) const { return headers.value(field); }
    std::string_view bodyText() const {
        return {reinterpret_cast<const char*>(body.data()), body.size()};
    }
};

// Every failure of a request. Distinct from CancellationError: a cancelled request is
// URLError::cancelled, a transport outcome the caller may pass on.
class URLError final : public Error {
public:
    enum class Code {
        badURL,            // not an absolute URL with a host
        unsupportedURL,    // a scheme other than http or https, also as a redirect target
        badRequest,        // a method or header field that cannot be sent
        timedOut,
        cancelled,
        tooLarge,          // the body or the header block passed its cap
        tooManyRedirects,
        nonHTTPResponse,   // the server's reply is not HTTP
        transport,         // connection, TLS or protocol failure; detail() has libcurl's message
    };

    explicit URLError(Code code, std::string detail = {}, int statusCode = 0);

    Code code() const { return code_; }
    // What the transport said (libcurl's message), for diagnostics. Never holds header values.
    const std::string& detail() const { return detail_; }
    // The status of the response whose reading failed (tooLarge after the head arrived, say);
    // 0 when no head had arrived.
    int statusCode() const { return statusCode_; }
    std::string description() const override;

    static std::string_view name(Code code);

private:
    Code code_;
    std::string detail_;
    int statusCode_;
};

// What a transfer ends with: a response or an error.
class HTTPResult {
public:
    HTTPResult(HTTPResponse response) : value_(std::move(response)) {}
    HTTPResult(URLError error) : value_(std::move(error)) {}

    bool ok() const { return value_.index() == 0; }
    const HTTPResponse& response() const { return std::get<0>(value_); }
    HTTPResponse& response() { return std::get<0>(value_); }
    const URLError& error() const { return std::get<1>(value_); }
    // The response, or the error thrown.
    HTTPResponse take() &&;

private:
    std::variant<HTTPResponse, URLError> value_;
};

}  // namespace platform
