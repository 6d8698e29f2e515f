/*
 * Collects the header lines of a response under a byte cap, stores header fields as an ordered
 * list, and turns transfer failures into text or exceptions. The head reader and the header list
 * each keep plain name and value pairs in arrival order, so duplicates survive until a caller
 * joins, replaces or removes them. Header list lookups go through one ASCII case-folding
 * comparison. The reader carries state from line to line, so lines must be fed in the order
 * received, starting with the status line.
 */
#include "platform/foundation/HTTPTypes.h"

#include <algorithm>

namespace platform {

namespace {

// Folds A to Z only and ignores the process locale, so a header name matches the same way
// everywhere; bytes above 127 pass unchanged.
char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trimmedField(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool HTTPResponseHeadReader::addLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        // A new status line discards the previous head and restarts the count, so the cap applies
        // to one response and not to a whole redirect chain.
        fields_.clear();
        bytes_ = line.size();
        tooLarge_ = bytes_ > maximumBytes_;
        return !tooLarge_;
    }
    // The raw line is counted before trimming, line ending included, so padding and ignored lines
    // use up the cap too. The count only grows until the next status line or reset(), so once over
    // the cap, further field lines also return false.
    bytes_ += line.size();
    if (bytes_ > maximumBytes_) {
        tooLarge_ = true;
        return false;
    }
    if (line.empty() || line.front() == ' ' || line.front() == '\t') {
        std::string_view more = trimmedField(line);
        // A folded line joins the last field with one space: "X: a" followed by a tab and "b"
        // gives "a b". With no field before it there is nothing to continue, and the line is
        // dropped.
        if (!more.empty() && !fields_.empty()) {
            fields_.back().second += ' ';
            fields_.back().second += more;
        }
        return true;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return true;  // the blank end line, or junk
    const std::string_view name = trimmedField(line.substr(0, colon));
    if (name.empty()) return true;
    fields_.emplace_back(std::string(name), std::string(trimmedField(line.substr(colon + 1))));
    return true;
}

void HTTPResponseHeadReader::reset() {
    fields_.clear();
    bytes_ = 0;
    tooLarge_ = false;
}

bool HTTPHeaders::namesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) {
    for (const auto& [name, value] : fields) add(name, value);
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return namesEqual(f.first, name); });
    if (it == fields_.end()) {
        fields_.emplace_back(std::string(name), std::string(value));
        return;
    }
    // The first match keeps its position and its original spelling of the name; only its value
    // changes. Erasing starts at the next element so that this field survives while later
    // duplicates go.
    it->second = std::string(value);
    fields_.erase(std::remove_if(std::next(it), fields_.end(), [&](const Field& f) { return namesEqual(f.first, name); }),
                  fields_.end());
}

void HTTPHeaders::add(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& f) { return namesEqual(f.first, name); });
}

bool HTTPHeaders::contains(std::string_view name) const {
    return std::any_of(fields_.begin(), fields_.end(), [&](const Field& f) { return namesEqual(f.first, name); });
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    std::optional<std::string> joined;
    for (const auto& [n, v] : fields_) {
        if (!namesEqual(n, name)) continue;
        // Tests whether a value was found, not whether it has text: an empty first value followed
        // by "b" gives ", b". A result of none therefore means the field is absent, while an empty
        // string means it is present without a value.
        if (joined) {
            *joined += ", ";
            *joined += v;
        } else {
            joined = v;
        }
    }
    return joined;
}

// Keeps each field apart, for values that hold commas themselves, such as the date in Set-Cookie,
// which value() would blur together.
std::vector<std::string> HTTPHeaders::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : fields_)
        if (namesEqual(n, name)) out.push_back(v);
    return out;
}

URLError::URLError(Code code, std::string detail, int statusCode)
    : code_(code), detail_(std::move(detail)), statusCode_(statusCode) {}

std::string URLError::description() const {
    switch (code_) {
        case Code::badURL: return "The address is not a valid URL.";
        case Code::unsupportedURL: return "The address uses an unsupported scheme.";
        case Code::badRequest: return "The request could not be sent.";
        case Code::timedOut: return "The request timed out.";
        case Code::cancelled: return "The request was cancelled.";
        case Code::tooLarge: return "The server's response is too large.";
        case Code::tooManyRedirects: return "The server redirected the request too many times.";
        case Code::nonHTTPResponse: return "The server's reply is not an HTTP response.";
        case Code::transport:
            // Only this case shows detail_; the other codes have fixed sentences and leave the
            // detail to diagnostics.
            return detail_.empty() ? std::string("A network error occurred.") : "A network error occurred: " + detail_;
    }
    return "A network error occurred.";
}

std::string_view URLError::name(Code code) {
    switch (code) {
        case Code::badURL: return "badURL";
        case Code::unsupportedURL: return "unsupportedURL";
        case Code::badRequest: return "badRequest";
        case Code::timedOut: return "timedOut";
        case Code::cancelled: return "cancelled";
        case Code::tooLarge: return "tooLarge";
        case Code::tooManyRedirects: return "tooManyRedirects";
        case Code::nonHTTPResponse: return "nonHTTPResponse";
        case Code::transport: return "transport";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "unknown";
}

HTTPResponse HTTPResult::take() && {
    // The error is thrown as a URLError, so callers can catch that type and read its code. On
    // success the response is moved out, which is why take() needs an expiring result: its body
    // and headers should not be read afterwards.
    if (!ok()) throw std::get<1>(value_);
    return std::move(std::get<0>(value_));
}

}  // namespace platform
