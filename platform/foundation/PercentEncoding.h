#pragma once
// Percent-encoding of URL parts, byte by byte of the UTF-8 form, with upper-case hex digits.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// RFC 3986 character classes.
bool isURLUnreserved(unsigned char c);  // A–Z a–z 0–9 - . _ ~
bool isURLSubDelimiter(unsigned char c);  // ! $ & ' ( ) * + , ; =

// Keeps only A–Z a–z 0–9 - . _ ~ : one path segment, with "/" encoded too.
std::string percentEncodePathSegment(std::string_view text);
// Keeps what a path may hold as it stands (segments and "/"); "%" is encoded.
std::string percentEncodePath(std::string_view text);
// A query item's name or value: what a query may hold, except & = + # (and "%"), which are
// encoded so that a value can never split, join or end the query. A space is "%20".
std::string percentEncodeQueryComponent(std::string_view text);

// "%41" → "A". A "%" not followed by two hex digits gives none. "+" stays "+".
std::optional<std::string> percentDecode(std::string_view text);

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;  // none writes the name alone
    friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

// "name=value&name2=value2" in the given order, names and values encoded.
std::string encodeQueryItems(const std::vector<URLQueryItem>& items);

}  // namespace platform
