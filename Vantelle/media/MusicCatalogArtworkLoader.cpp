/*
 * Turns a track's texts into one search request, and the answer into at most one cover address.
 * fetch moves the work to the concurrent executor, where lookUp turns away blank texts, builds the
 * URL, sends it and hands the body of a 200 answer to artworkURL. There the SAX reader decodes the
 * whole body first; then the entries are compared in order with one ExpectedTrack, and the cover
 * of the first match is rewritten to its larger form. A failure in sending or decoding, exceptions
 * included, ends as an empty optional.
 */
#include "Vantelle/media/MusicCatalogArtworkLoader.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "platform/async/ConcurrentExecutor.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/Text.h"
#include "platform/system/System.h"

#if !defined(VANTELLE_CATALOG_SEARCH_HOST) || !defined(VANTELLE_CATALOG_IMAGE_DOMAIN)
#error "the catalogue's hosts are build settings (Vantelle/media/CMakeLists.txt)"
#endif

namespace vantelle {

using platform::Task;
using platform::URL;
using Loader = MusicCatalogArtworkLoader;

namespace {

// Replaces each separator the pattern finds, so that separatedCredits can split on a single
// character.
constexpr char creditSeparator = '\x1f';

// The words need white space on both sides, so "Defeat" stays whole, while a comma, an ideographic
// comma or an ampersand splits wherever it stands: "Red, Blue & Green" gives three credits. The
// pattern is compiled on the first call and reused.
const platform::Regex& creditPattern() {
    static const platform::Regex pattern("(?i)\\s+(?:feat\\.?|featuring)\\s+|[,\u3001&]");
    return pattern;
}

// A key that was absent or null leaves its field empty; artworkURL then compares a missing text as
// "".
struct SearchResult {
    std::optional<std::string> trackName;
    std::optional<std::string> artistName;
    std::optional<std::string> collectionName;
    std::optional<URL> artworkUrl100;
};

struct SearchResponse {
    std::vector<SearchResult> results;
};

// Strict decoding of a search answer in one pass, without building the document: "results" is
// required and an array of objects; in each, the four keys are optional or null, a present one
// of the wrong type (or a cover that is not a URL) voids the whole answer; every other key is
// skipped. As with a decoded document, the last of duplicate keys counts.
class SearchAnswerReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Counts containers open at once, skipped ones included: with 512 open, the next one ends the
    // parse and the answer is refused.
    static constexpr std::size_t maximumDepth = 512;

    // Good for one call per reader, since the members are not reset here. resultsValid_ starts
    // false, so an object without "results" is refused like one whose "results" is not an array,
    // while an empty array gives a response with no entries.
    std::optional<SearchResponse> read(std::string_view body) {
        if (!nlohmann::json::sax_parse(body.begin(), body.end(), this)) return std::nullopt;
        if (!rootIsObject_ || !resultsValid_) return std::nullopt;
        SearchResponse response;
        response.results.reserve(entries_.size());
        for (const auto& entry : entries_) {
            SearchResult result;
            // This order, and index 3 for the cover, must follow names[] in key(), which hands out
            // the indices.
            std::optional<std::string>* texts[] = {&result.trackName, &result.artistName, &result.collectionName};
            for (int i = 0; i < 3; ++i) {
                if (entry[i].state == Field::bad) return std::nullopt;
                if (entry[i].state == Field::text) *texts[i] = entry[i].value;
            }
            if (entry[3].state == Field::bad) return std::nullopt;
            if (entry[3].state == Field::text) {
                result.artworkUrl100 = URL::parse(entry[3].value);
                if (!result.artworkUrl100) return std::nullopt;
            }
            response.results.push_back(std::move(result));
        }
        return response;
    }

    bool null() override { return scalar(Field::absent, nullptr); }
    // The state passed on matters only where one of the four fields is expected. Under any other
    // key, as in "trackId": 42, scalar drops the value and the answer stays valid.
    bool boolean(bool) override { return scalar(Field::bad, nullptr); }
    bool number_integer(number_integer_t) override { return scalar(Field::bad, nullptr); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Field::bad, nullptr); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Field::bad, nullptr); }
    bool string(string_t& value) override { return scalar(Field::text, &value); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    // Sets next_, which scalar and open read to learn what the coming value means. Keys occur only
    // in objects, so the context is root, entry or skipped, never results.
    bool key(string_t& name) override {
        if (stack_.back() == Context::skipped) return true;
        if (stack_.back() == Context::root) {
            next_ = name == "results" ? Next::results : Next::skip;
        } else {
            static const char* const names[] = {"trackName", "artistName", "collectionName", "artworkUrl100"};
            // Without this reset an unknown key after "trackName" would still count as a field and
            // overwrite the track name.
            field_ = -1;
            for (int i = 0; i < 4; ++i)
                if (name == names[i]) field_ = i;
            next_ = field_ >= 0 ? Next::field : Next::skip;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Field {
        enum State { absent, text, bad } state = absent;
        std::string value;
    };
    using Entry = std::array<Field, 4>;
    // The kind of each open container, innermost at the back of stack_. Whatever opens inside a
    // skipped one is skipped too, so a whole subtree is passed over.
    enum class Context { root, results, entry, skipped };
    // The role of the value to come: set by key for the members of an object, and by open and
    // close for the elements of "results", which have no key.
    enum class Next { root, skip, results, field, element };

    // Returning true lets the parse go on; false ends it, and read then gives none.
    bool scalar(Field::State state, std::string* text) {
        if (!stack_.empty() && stack_.back() == Context::skipped) return true;
        switch (next_) {
            case Next::root: return false;  // not an object: nothing to find
            case Next::skip: break;
            case Next::results:
                // null counts as absent, which a required key may not be.
                entries_.clear();
                resultsValid_ = false;
                break;
            case Next::field:
                // State and text are both replaced, so a later duplicate wins even over a bad one:
                // "trackName" as 5 and then as "A" leaves the text "A".
                current_[std::size_t(field_)].state = state;
                current_[std::size_t(field_)].value = text ? std::move(*text) : std::string();
                break;
            // One element that is not an object voids this array, but the parse goes on because a
            // later "results" may replace it.
            case Next::element: resultsValid_ = false; break;
        }
        return true;
    }

    // Unless it ends the parse, each call pushes exactly one context, even for unwanted
    // containers, because close pops one for every end event.
    bool open(bool isObject) {
        if (stack_.size() >= maximumDepth) return false;
        if (!stack_.empty() && stack_.back() == Context::skipped) {
            stack_.push_back(Context::skipped);
            return true;
        }
        switch (next_) {
            case Next::root:
                if (!isObject) return false;
                rootIsObject_ = true;
                stack_.push_back(Context::root);
                return true;
            case Next::skip: break;
            case Next::results:
                // A repeated "results" starts afresh: the entries of the earlier array and the
                // verdict on it are both dropped.
                entries_.clear();
                resultsValid_ = !isObject;
                if (!isObject) {
                    stack_.push_back(Context::results);
                    next_ = Next::element;
                    return true;
                }
                break;
            case Next::field: current_[std::size_t(field_)].state = Field::bad; break;
            case Next::element:
                if (isObject) {
                    // Clears what the previous entry left behind, as its fields were moved out
                    // when it closed; a key missing from this entry must read as absent.
                    current_ = Entry{};
                    stack_.push_back(Context::entry);
                    return true;
                }
                resultsValid_ = false;
                break;
        }
        stack_.push_back(Context::skipped);
        return true;
    }

    bool close() {
        const Context top = stack_.back();
        stack_.pop_back();
        if (top == Context::entry) entries_.push_back(std::move(current_));
        // The keys of the entry just closed have changed next_; without this the following element
        // would be taken for a field or skipped.
        if (!stack_.empty() && stack_.back() == Context::results) next_ = Next::element;
        return true;
    }

    std::vector<Context> stack_;
    Next next_ = Next::root;
    int field_ = -1;
    bool rootIsObject_ = false;
    bool resultsValid_ = false;  // the last "results" member is an array of objects
    std::vector<Entry> entries_;
    Entry current_;
};

platform::URLSession& sessionOf(const Loader::Service& service) {
    return service.session ? *service.session : platform::URLSession::shared();
}

// The lookup proper; runs on the concurrent executor.
Task<std::optional<URL>> lookUp(Loader::Metadata metadata, Loader::Service service) {
    // An empty expected title would equal the missing title of an entry, so a blank title or
    // artist ends the lookup before anything is sent. A blank album is allowed, as it merely
    // narrows the match.
    if (Loader::normalForm(metadata.title).empty() || Loader::normalForm(metadata.artist).empty())
        co_return std::nullopt;
    auto url = Loader::searchURL(metadata, service, Loader::currentRegion());
    if (!url) co_return std::nullopt;

    platform::URLRequest request(*url);
    request.timeoutInterval = Loader::timeout;
    request.cachePolicy = platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData;
    request.maximumBodyBytes = Loader::maximumBodyBytes;
    std::optional<platform::HTTPResponse> response;
    try {
        // Cancellation is the caller's to test when this returns.
        response = co_await sessionOf(service).data(std::move(request), platform::URLSession::Cancellation::independent);
    } catch (...) {
        co_return std::nullopt;
    }
    // Tests the body actually received, so the decoder gets at most 1,000,000 bytes however the
    // session treated the limit in the request.
    if (response->body.size() > Loader::maximumBodyBytes) co_return std::nullopt;
    if (response->statusCode != 200) co_return std::nullopt;
    co_return Loader::artworkURL(response->bodyText(), metadata, service.imageDomain);
}

}  // namespace

Loader::Service Loader::Service::standard() {
    return {VANTELLE_CATALOG_SEARCH_HOST, VANTELLE_CATALOG_IMAGE_DOMAIN, nullptr};
}

Task<std::optional<URL>> Loader::fetch(Metadata metadata) { return fetch(std::move(metadata), Service::standard()); }

// The lambda holds the arguments until the executor runs it. lookUp takes them by value, so its
// coroutine frame has copies of its own and does not depend on the lambda. service.session is a
// plain pointer and has to stay valid until the lookup has used it.
Task<std::optional<URL>> Loader::fetch(Metadata metadata, Service service) {
    return platform::spawnOn(platform::ConcurrentExecutor::shared(),
                             [metadata = std::move(metadata), service = std::move(service)]() {
                                 return lookUp(metadata, service);
                             });
}

namespace {

// The locale is a parameter so that ExpectedTrack can fold its texts and those of the entries
// under the same one.
std::string normalFormIn(std::string_view text, const platform::Locale& locale) {
    return platform::folding(platform::trimmingWhitespaceAndNewlines(text), {.caseInsensitive = true, .diacriticInsensitive = true},
                             locale);
}

}  // namespace

std::string Loader::normalForm(std::string_view text) { return normalFormIn(text, platform::Locale::current()); }

// Marks first, then splits: "X, Y featuring Z" becomes X, mark, " Y", mark, Z, and trimming gives
// X, Y and Z.
std::vector<std::string> Loader::separatedCredits(std::string_view artist) {
    const std::string marked = creditPattern().replacingMatches(artist, std::string_view(&creditSeparator, 1));
    std::vector<std::string> credits;
    std::size_t start = 0;
    // The <= admits the empty piece after a trailing mark or in an empty artist, which is then
    // dropped. At the last piece end is the size, so start becomes size + 1 and the loop stops.
    while (start <= marked.size()) {
        std::size_t end = marked.find(creditSeparator, start);
        if (end == std::string::npos) end = marked.size();
        std::string piece = platform::trimmingWhitespaceAndNewlines(std::string_view(marked).substr(start, end - start));
        if (!piece.empty()) credits.push_back(std::move(piece));
        start = end + 1;
    }
    return credits;
}

std::set<std::string> Loader::artistCredits(std::string_view artist) {
    std::set<std::string> credits;
    for (const auto& credit : separatedCredits(artist)) {
        std::string normal = normalForm(credit);
        if (!normal.empty()) credits.insert(std::move(normal));
    }
    return credits;
}

namespace {

// The expected track in normal form, made once for all the entries of an answer.
struct ExpectedTrack {
    // Must stay the first member: members are initialised in declaration order, and the
    // constructor folds the texts with it.
    platform::Locale locale = platform::Locale::current();
    std::string title, artist, album;
    std::string artistText;
    // Filled by the first entry that agrees in title and album but not in the whole artist, and
    // reused for later ones. It changes inside a const method without a lock, so an instance
    // belongs to one thread.
    mutable std::optional<std::set<std::string>> credits;

    explicit ExpectedTrack(const Loader::Metadata& m)
        : title(normalFormIn(m.title, locale)), artist(normalFormIn(m.artist, locale)), album(normalFormIn(m.album, locale)),
          artistText(m.artist) {}

    // The title has to agree. The album rules an entry out only when both sides have one. The
    // artist agrees as a whole or through one shared credit: expected "A & B" accepts "B feat. C",
    // since both contain b.
    bool matches(std::string_view entryTitle, std::string_view entryArtist, std::string_view entryAlbum) const {
        if (!platform::canonicallyEqual(normalFormIn(entryTitle, locale), title)) return false;
        const std::string normalAlbum = normalFormIn(entryAlbum, locale);
        if (!normalAlbum.empty() && !album.empty() && !platform::canonicallyEqual(normalAlbum, album)) return false;
        if (platform::canonicallyEqual(normalFormIn(entryArtist, locale), artist)) return true;
        if (!credits) credits = Loader::artistCredits(artistText);
        // Normal forms are NFC, so equal credits are equal strings.
        const auto entryCredits = Loader::artistCredits(entryArtist);
        return std::any_of(entryCredits.begin(), entryCredits.end(),
                           [&](const std::string& credit) { return credits->count(credit) > 0; });
    }
};

}  // namespace

bool Loader::metadataMatches(std::string_view title, std::string_view artist, std::string_view album,
                             const Metadata& expected) {
    return ExpectedTrack(expected).matches(title, artist, album);
}

std::optional<URL> Loader::highResolutionArtworkURL(const URL& url) {
    return highResolutionArtworkURL(url, Service::standard().imageDomain);
}

std::optional<URL> Loader::highResolutionArtworkURL(const URL& url, std::string_view imageDomain) {
    if (!url.scheme() || platform::lowercased(*url.scheme()) != "https") return std::nullopt;
    const auto host = url.host();
    if (!host || host->empty()) return std::nullopt;
    // The leading dot asks for a subdomain: with the domain "covers.test", "a.covers.test" passes,
    // but "mycovers.test" and the bare "covers.test" do not.
    const std::string suffix = "." + platform::lowercased(imageDomain);
    const std::string lowerHost = platform::lowercased(*host);
    // The length is tested first because the unsigned subtraction would wrap for a host shorter
    // than the suffix.
    if (lowerHost.size() < suffix.size() || lowerHost.compare(lowerHost.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    std::string text = url.absoluteString();
    auto replaceAll = [&](std::string_view from, std::string_view to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    // "/100x100bb.jpg" becomes "/600x600bb.jpg". A URL with neither marker is returned at the size
    // it already names, not refused.
    replaceAll("/100x100bb.", "/600x600bb.");
    replaceAll("/100x100-75.", "/600x600-75.");
    return URL::parse(text);
}

std::optional<URL> Loader::searchURL(const Metadata& metadata, const Service& service,
                                     const std::optional<std::string>& region) {
    const auto credits = separatedCredits(metadata.artist);
    // Only the leading credit is searched for: title "Song", artist "A feat. B" and no album give
    // the term "Song A". An artist made of separators alone, such as "&", has no credits and is
    // used as it stands.
    const std::string& artist = credits.empty() ? metadata.artist : credits.front();
    std::string term;
    for (const std::string* part : {&metadata.title, &artist, &metadata.album}) {
        if (part->empty()) continue;
        if (!term.empty()) term += ' ';
        term += *part;
    }
    std::vector<platform::URLQueryItem> items = {
        {"term", term}, {"media", "music"}, {"entity", "song"}, {"limit", "25"}};
    if (region && region->size() == 2) items.push_back({"country", *region});
    auto endpoint = URL::parse("https://" + service.searchHost + "/search");
    // The host text is pasted into the URL, so the parts are checked afterwards: a host carrying a
    // path, as in "host/x", yields "/x/search" and is refused, and so is one that brings a query.
    if (!endpoint || !endpoint->host() || endpoint->query() || endpoint->path() != "/search") return std::nullopt;
    return URL::parse(endpoint->absoluteString() + "?" + platform::encodeQueryItems(items));
}

// Where a platform system exists its answer is final: an empty code gives none and does not fall
// back to the locale.
std::optional<std::string> Loader::currentRegion() {
    if (platform::hasSystem()) {
        std::string region = platform::system().systemInfo().regionCode();
        if (region.empty()) return std::nullopt;
        return region;
    }
    return platform::Locale::current().regionIdentifier();
}

std::optional<URL> Loader::artworkURL(std::string_view body, const Metadata& metadata, std::string_view imageDomain) {
    std::optional<SearchResponse> response;
    try {
        // Malformed JSON comes back as an empty optional through parse_error; the catch deals with
        // what is thrown, such as a failed allocation.
        response = SearchAnswerReader().read(body);
    } catch (...) {
        return std::nullopt;
    }
    if (!response) return std::nullopt;
    const ExpectedTrack expected(metadata);
    for (const auto& entry : response->results) {
        if (!expected.matches(entry.trackName.value_or(""), entry.artistName.value_or(""), entry.collectionName.value_or("")))
            continue;
        // Only the first match counts, with or without a cover.
        if (!entry.artworkUrl100) return std::nullopt;
        return highResolutionArtworkURL(*entry.artworkUrl100, imageDomain);
    }
    return std::nullopt;
}

}  // namespace vantelle
