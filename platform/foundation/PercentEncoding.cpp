/*
 * Encodes bytes as "%XX" and decodes them again. One template does the encoding, and each public
 * encoder passes it a predicate that says which bytes stay as they are, so the encoders differ in
 * nothing but that set. The predicates are built from two character classes, and query strings are
 * put together from the component encoder. Decoding is strict and gives up on the first malformed
 * escape.
 */
#include "platform/foundation/PercentEncoding.h"

namespace platform {

bool isURLUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isURLSubDelimiter(unsigned char c) {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}

namespace {

template <class Keep>
std::string encode(std::string_view text, Keep keep) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: a byte above 0x7F would be negative as a plain char, and the
    // shifts below would index outside the hex table. "é" is the bytes C3 A9 and becomes "%C3%A9".
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// Accepts both letter cases, although the encoder writes upper case; -1 marks a character that is
// no hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isPathCharacter(unsigned char c) {
    return isURLUnreserved(c) || isURLSubDelimiter(c) || c == ':' || c == '@' || c == '/';
}

}  // namespace

std::string percentEncodePathSegment(std::string_view text) { return encode(text, isURLUnreserved); }

std::string percentEncodePath(std::string_view text) { return encode(text, isPathCharacter); }

std::string percentEncodeQueryComponent(std::string_view text) {
    return encode(text, [](unsigned char c) {
        // These three are sub-delimiters, so they must be turned away before the class test below
        // would keep them.
        if (c == '&' || c == '=' || c == '+') return false;
        return isURLUnreserved(c) || isURLSubDelimiter(c) || c == ':' || c == '@' || c == '/' || c == '?';
    });
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it, while
        // "%41" passes.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "%41" this is 4 << 4 | 1 = 0x41. The result is raw bytes and is not checked to be
        // UTF-8.
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return out;
}

std::string encodeQueryItems(const std::vector<URLQueryItem>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += '&';
        out += percentEncodeQueryComponent(items[i].name);
        // An empty value still writes the equals sign, so "a=" and "a" stay distinct.
        if (items[i].value) {
            out += '=';
            out += percentEncodeQueryComponent(*items[i].value);
        }
    }
    return out;
}

}  // namespace platform
