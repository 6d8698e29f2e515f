/*
 * Checks how a song's metadata becomes a catalogue search and how the answer becomes a cover URL.
 * The first tests call the steps separately, in roughly the order a lookup needs them: text
 * normalisation, credit splitting, the search URL, the matching rule, the cover rewrite and the
 * decoding of a whole body. The fixture tests then run the complete fetch on a virtual runtime
 * over a fake transport, checking both the request sent and the replies accepted. Locale is
 * process-wide state, so tests that depend on it hold a scope object for their whole body.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Vantelle/media/MusicCatalogArtworkLoader.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/HTTPTransport.h"
#include "platform/foundation/Locale.h"

namespace vantelle {
namespace {

using Loader = MusicCatalogArtworkLoader;
using Metadata = Loader::Metadata;
using platform::HTTPFakeTransport;
using platform::HTTPResult;
using platform::HTTPTransferRequest;
using platform::URL;

// Sets the current locale for as long as the object lives. The reset sits in the destructor so
// that a failing ASSERT, which returns from the test early, still leaves no locale behind for the
// next test.
class LocaleScope {
public:
    explicit LocaleScope(const char* identifier) { platform::Locale::setCurrent(platform::Locale(identifier)); }
    ~LocaleScope() { platform::Locale::resetCurrent(); }
};

// The session is null because the tests using this service build URLs and send nothing. The
// fixture further down makes its own service with a real session pointer.
const Loader::Service catalog{"itunes.apple.com", "mzstatic.com", nullptr};

TEST(CatalogArtworkLookup, NormalFormTrimsAndFoldsOnly) {
    LocaleScope locale("en_US");
    // Each row compares two spellings with each other, so the table fixes which texts count as the
    // same without fixing what the normal form looks like. Case, accents and outer white space are
    // ignored; punctuation, brackets and inner white space still tell two titles apart.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Café", "CAFE", true},
        {"  song \n", "Song", true},
        {"Cafe\u0301", "café", true},              // combining accent
        {"Beyonc\u00e9", "BEYONCE", true},
        {"Ångström", "angstrom", true},
        {"Song (Remastered 2011)", "Song", false},  // brackets stay
        {"Song  Two", "Song Two", false},           // inner white space stays
        {"Song!", "Song", false},
        {"\u3000Song\u3000", "song", true},         // Unicode white space at the ends
    };
    for (const auto& c : cases)
        EXPECT_EQ(Loader::normalForm(c.a) == Loader::normalForm(c.b), c.equal) << c.a << " / " << c.b;
    // Text of nothing but white space normalises to the empty string, so a blank field and an
    // empty one look the same after this step.
    EXPECT_EQ(Loader::normalForm(" \t\n "), "");
}

TEST(CatalogArtworkLookup, SeparatedCredits) {
    using Credits = std::vector<std::string>;
    // Commas, the ideographic comma and ampersands split anywhere, while feat, feat. and featuring
    // split in any case but need white space on both sides. That is why "A feat.B" and "(feat. B)"
    // stay whole. Pieces are trimmed and empty ones dropped, so " , A ,, & " leaves just "A".
    const struct {
        const char* artist;
        Credits credits;
    } cases[] = {
        {"A feat. B & C", {"A", "B", "C"}},
        {"A Feat B", {"A", "B"}},
        {"A FEATURING B", {"A", "B"}},
        {"A featuring\tB", {"A", "B"}},
        {"A (feat. B)", {"A (feat. B)"}},
        {"A ft. B", {"A ft. B"}},
        {"A feat.B", {"A feat.B"}},
        {"A and B", {"A and B"}},
        {"A x B", {"A x B"}},
        {"A/B", {"A/B"}},
        {"A;B", {"A;B"}},
        {"A, B\u3001C", {"A", "B", "C"}},
        {" , A ,, & ", {"A"}},
        {"Featuring", {"Featuring"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Loader::separatedCredits(c.artist), c.credits) << c.artist;
    // The credits are normalised before they enter the set, so "Ärtist A" and "artist a" collapse
    // into one element and three written names give two credits.
    EXPECT_EQ(Loader::artistCredits("Ärtist A & artist a & B"), (std::set<std::string>{"artist a", "b"}));
}

TEST(CatalogArtworkLookup, SearchURL) {
    // Two credits, of which the search term takes the first: the expected term is "Song Artist A".
    // The empty album adds nothing, not even a trailing space.
    const Metadata song("Song", "Artist A & Artist B", "");
    const struct {
        // A two-letter region adds the country parameter. A numeric region, an empty one and none
        // at all leave the parameter out, but the search URL is still built.
        std::optional<std::string> region;
        const char* url;
    } cases[] = {
        {"GB", "https://itunes.apple.com/search?term=Song%20Artist%20A&media=music&entity=song&limit=25&country=GB"},
        {"419", "https://itunes.apple.com/search?term=Song%20Artist%20A&media=music&entity=song&limit=25"},
        {std::nullopt, "https://itunes.apple.com/search?term=Song%20Artist%20A&media=music&entity=song&limit=25"},
        {"", "https://itunes.apple.com/search?term=Song%20Artist%20A&media=music&entity=song&limit=25"},
    };
    for (const auto& c : cases) {
        auto url = Loader::searchURL(song, catalog, c.region);
        // ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.url) << c.region.value_or("(none)");
    }
    // Title and album go in unchanged; characters that would split the query are escaped.
    auto url = Loader::searchURL(Metadata(" Rock & Roll ", "Band", "Hits #1 = 100%"), catalog, "US");
    ASSERT_TRUE(url);
    // The title's own outer spaces survive, so its trailing space and the joining space give two
    // %20 in a row before "Band". Unescaped, the & would start a new parameter and the # would end
    // the query.
    EXPECT_EQ(url->absoluteString(),
              "https://itunes.apple.com/search?term=%20Rock%20%26%20Roll%20%20Band%20Hits%20%231%20%3D%20100%25"
              "&media=music&entity=song&limit=25&country=US");
    // An artist without credits (only separators) is used whole.
    url = Loader::searchURL(Metadata("T", ",", ""), catalog, std::nullopt);
    ASSERT_TRUE(url);
    // Splitting "," yields no credits, so the artist text itself becomes the second word of the
    // term. The comma is legal in a query and stays unescaped.
    EXPECT_EQ(url->query(), "term=T%20,&media=music&entity=song&limit=25");
    // A host setting that is not a bare host gives no URL.
    EXPECT_FALSE(Loader::searchURL(song, {"evil.test/path?x=", "mzstatic.com", nullptr}, "GB"));
    // A port still counts as part of a bare host, unlike the path and question mark in the refused
    // setting above.
    EXPECT_TRUE(Loader::searchURL(song, {"catalog.localhost:8443", "localhost", nullptr}, "GB"));
}

TEST(CatalogArtworkLookup, MatchingRule) {
    LocaleScope locale("en_US");
    // The first three fields are what a catalogue entry says, and expected is the song being
    // looked for. Titles must have equal normal forms, and one shared credit is enough: "B"
    // matches "A feat. B". Albums are compared when both sides have one, so an empty album on
    // either side does not prevent a match. "ft." does not split, so "A ft. B" is a single credit
    // and differs from "B".
    const struct {
        const char* title;
        const char* artist;
        const char* album;
        Metadata expected;
        bool matches;
    } cases[] = {
        {"song ", "ARTIST A", "", {"Song", "Artist A & Artist B", ""}, true},
        {"Song", "Artist A", "", {"Song (Remastered 2011)", "Artist A", ""}, false},
        {"Song", "Artist", "", {"Song", "Artist", "Any Album"}, true},
        {"Song", "Artist", "Some Album", {"Song", "Artist", ""}, true},
        {"Song", "Artist", "Album One", {"Song", "Artist", "Album Two"}, false},
        {"Song", "Artist", "ALBUM ONE", {"Song", "Artist", "album one"}, true},
        {"Song", "B", "", {"Song", "A feat. B", ""}, true},
        {"Song", "A ft. B", "", {"Song", "B", ""}, false},
        {"Song", "A ft. B", "", {"Song", "a ft. b", ""}, true},
        {"Song", "Other", "", {"Song", "Artist", ""}, false},
        {"Cafe", "Beyonce", "", {"Café", "Beyoncé", ""}, true},
        {"", "Artist", "", {"Song", "Artist", ""}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Loader::metadataMatches(c.title, c.artist, c.album, c.expected), c.matches)
            << c.title << " | " << c.artist << " | " << c.album;
}

TEST(CatalogArtworkLookup, CoverRewrite) {
    // An empty out means the cover URL is refused. Accepted URLs need https and a host below the
    // suffix, both compared without regard to case. The size is replaced wherever it occurs in the
    // path, also in a directory name, and a path without it comes back unchanged.
    const struct {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"https://is1-ssl.mzstatic.com/image/thumb/a/100x100bb.jpg", "https://is1-ssl.mzstatic.com/image/thumb/a/600x600bb.jpg"},
        {"https://is1.mzstatic.com/a/100x100-75.jpg", "https://is1.mzstatic.com/a/600x600-75.jpg"},
        {"HTTPS://IS1.MZSTATIC.COM/a/100x100bb.png", "HTTPS://IS1.MZSTATIC.COM/a/600x600bb.png"},
        {"https://is1.mzstatic.com/a/cover.jpg", "https://is1.mzstatic.com/a/cover.jpg"},  // unchanged
        {"https://is1.mzstatic.com/100x100bb./100x100bb.x", "https://is1.mzstatic.com/600x600bb./600x600bb.x"},
        {"https://is1.mzstatic.com/a/100X100bb.jpg", "https://is1.mzstatic.com/a/100X100bb.jpg"},  // case-sensitive
        {"http://is1.mzstatic.com/a/100x100bb.jpg", std::nullopt},
        {"https://mzstatic.com/a/100x100bb.jpg", std::nullopt},  // the suffix starts with a full stop
        {"https://evilmzstatic.com/a/100x100bb.jpg", std::nullopt},
        {"https://is1.mzstatic.com.evil.test/a/100x100bb.jpg", std::nullopt},
        {"https://x.mzstatic.com@other.test/a/100x100bb.jpg", std::nullopt},
        {"file:///is1.mzstatic.com/100x100bb.jpg", std::nullopt},
        {"https:/a/100x100bb.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        auto in = URL::parse(c.in);
        // Some rows may already fail to parse as a URL. That counts as a refusal too, so such a
        // row must expect no output.
        if (!in) {
            EXPECT_FALSE(c.out) << c.in;
            continue;
        }
        // The suffix is passed without its leading full stop, yet "mzstatic.com" itself and
        // "evilmzstatic.com" are refused: the host must end in the suffix as separate labels with
        // something before it.
        auto out = Loader::highResolutionArtworkURL(*in, "mzstatic.com");
        // Presence is compared first and ends the test on a mismatch, so the expected string below
        // is dereferenced only when it exists.
        ASSERT_EQ(out.has_value(), c.out.has_value()) << c.in;
        if (out) {
            EXPECT_EQ(out->absoluteString(), *c.out) << c.in;
        }
    }
}

TEST(CatalogArtworkLookup, StrictAnswerDecoding) {
    LocaleScope locale("en_US");
    const Metadata song("Song", "Artist", "");
    const std::string cover = R"("artworkUrl100":"https://is1.mzstatic.com/a/100x100bb.jpg")";
    // A complete entry that matches the song. Many of the failing bodies contain it, so their
    // failure comes from what surrounds it and not from the lack of a match.
    const std::string good = R"({"trackName":"Song","artistName":"Artist",)" + cover + "}";
    // Differs from the good entry in its title alone, so it is skipped by the matching rule and
    // not by decoding.
    const std::string other = R"({"trackName":"Other","artistName":"Artist",)" + cover + "}";
    // The whole body must decode before a match counts: a null, a string or a wrongly typed field
    // in a later entry spoils a good one before it. Unknown keys are skipped but still have to be
    // valid and not nested too deeply. Of duplicate keys the last one decides. The first matching
    // entry is final, so if it has no cover, a later match with one is not used.
    const struct {
        const char* name;
        std::string body;
        bool found;
    } cases[] = {
        {"valid", R"({"resultCount":1,"results":[)" + good + "]}", true},
        {"nulls and unknown keys", R"({"results":[{"trackName":"Song","artistName":"Artist","collectionName":null,"x":[1],)" + cover + "}]}", true},
        {"later match", R"({"results":[)" + other + "," + good + "]}", true},
        {"empty results", R"({"results":[]})", false},
        {"results missing", R"({"resultCount":0})", false},
        {"results null", R"({"results":null})", false},
        {"results not an array", R"({"results":{"0":)" + good + "}}", false},
        {"entry not an object", R"({"results":[)" + good + R"(,"x"]})", false},
        {"entry null", R"({"results":[)" + good + ",null]}", false},
        {"wrong type in another entry", R"({"results":[)" + good + R"(,{"trackName":5}]})", false},
        {"collection wrong type", R"({"results":[{"trackName":"Song","artistName":"Artist","collectionName":true,)" + cover + "}]}", false},
        {"empty cover URL", R"({"results":[{"trackName":"Song","artistName":"Artist","artworkUrl100":""}]})", false},
        {"unparsable cover URL", R"({"results":[{"trackName":"Song","artistName":"Artist","artworkUrl100":"https://bad host/a"}]})", false},
        {"cover not a string", R"({"results":[{"trackName":"Song","artistName":"Artist","artworkUrl100":7}]})", false},
        {"first match without a cover", R"({"results":[{"trackName":"Song","artistName":"Artist"},)" + good + "]}", false},
        {"cover over http", R"({"results":[{"trackName":"Song","artistName":"Artist","artworkUrl100":"http://is1.mzstatic.com/a/100x100bb.jpg"}]})", false},
        {"cover on another host", R"({"results":[{"trackName":"Song","artistName":"Artist","artworkUrl100":"https://x.mzstatic.com@other.test/100x100bb.jpg"}]})", false},
        {"no match", R"({"results":[)" + other + "]}", false},
        {"not JSON", "<html>busy</html>", false},
        {"truncated", R"({"results":[)" + good, false},
        {"top level array", "[" + good + "]", false},
        {"invalid UTF-8", "{\"results\":[{\"trackName\":\"Song\xff\",\"artistName\":\"Artist\"}]}", false},
        {"empty", "", false},
        {"skipped values nest", R"({"results":[{"trackName":"Song","artistName":"Artist","x":{"a":[1,{"b":null}],"c":[]},)" + cover + R"(}],"y":[[{}]]})", true},
        {"the last of duplicate results counts", R"({"results":5,"results":[)" + good + "]}", true},
        {"the last duplicate results is invalid", R"({"results":[)" + good + R"(],"results":5})", false},
        {"the last duplicate field has the wrong type", R"({"results":[{"trackName":"Song","artistName":"Artist","trackName":5,)" + cover + "}]}", false},
        {"the last duplicate field is right", R"({"results":[{"trackName":5,"trackName":"Song","artistName":"Artist",)" + cover + "}]}", true},
        {"nests too deeply", R"({"results":[)" + good + R"(],"x":)" + std::string(600, '[') + std::string(600, ']') + "}", false},
        {"trailing data", R"({"results":[)" + good + "]} x", false},
        {"two documents", R"({"results":[)" + good + R"(]}{"results":[]})", false},
    };
    for (const auto& c : cases) {
        // One call decodes the body, picks the entry and rewrites the cover, so a found result
        // already has the 600x600 size although the body says 100x100.
        auto url = Loader::artworkURL(c.body, song, "mzstatic.com");
        EXPECT_EQ(url.has_value(), c.found) << c.name;
        // Guards the dereference, and avoids a second failure message when a URL turns up in a row
        // that expects none.
        if (url && c.found) {
            EXPECT_EQ(url->absoluteString(), "https://is1.mzstatic.com/a/600x600bb.jpg") << c.name;
        }
    }
}

// fetch over a fake transport: what is sent and which replies count.
class CatalogFetchTest : public ::testing::Test {
protected:
    // Declared first, so it exists before the transport and session are built and is destroyed
    // after them.
    platform::VirtualRuntime runtime;
    // The region of this locale is where the expected country=GB of the sent request comes from.
    LocaleScope locale{"en_GB"};
    std::shared_ptr<HTTPFakeTransport> transport = std::make_shared<HTTPFakeTransport>();
    platform::URLSession session{platform::URLSessionConfiguration::defaultConfiguration(), transport};
    Loader::Service service{"itunes.apple.com", "mzstatic.com", &session};

    // Starts a lookup, runs the queued work to its end and returns the result. It suits replies
    // that are given at once; a held reply would leave the task unfinished.
    std::optional<URL> fetch(const Metadata& metadata) {
        auto task = Loader::fetch(metadata, service);
        runtime.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task.result();
    }
    // Gives the same reply to each request until it is called again. The responder keeps its own
    // copy of the result, and an empty one leaves the request open until the test responds by
    // hand.
    void answer(std::optional<HTTPResult> result) {
        transport->setResponder([result](const HTTPTransferRequest&) { return result; });
    }
};

// The first entry shares the artist but not the title, so a lookup has to go past it. The second
// matches "Song" by "Artist A" only through the normal form.
const char* answerBody =
    R"({"resultCount":2,"results":[{"trackName":"Other","artistName":"Artist A"},)"
    R"({"trackName":"song ","artistName":"ARTIST A","collectionName":"Album",)"
    R"("artworkUrl100":"https://is3-ssl.mzstatic.com/image/thumb/x/100x100bb.jpg"}]})";

TEST_F(CatalogFetchTest, FindsTheFirstMatchAndSendsOneUncachedRequest) {
    answer(HTTPFakeTransport::response(200, answerBody));
    // The entry names one of the two wanted credits, and its album "Album" is ignored because the
    // wanted album is empty.
    auto url = fetch(Metadata("Song", "Artist A & Artist B", ""));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://is3-ssl.mzstatic.com/image/thumb/x/600x600bb.jpg");
    // The count is asserted before the list is indexed, and it also shows that one lookup sends a
    // single request.
    ASSERT_EQ(transport->requestCount(), 1u);
    const auto request = transport->requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url,
              "https://itunes.apple.com/search?term=Song%20Artist%20A&media=music&entity=song&limit=25&country=GB");
    // Both limits travel with the request: 2.5 seconds in total and a body of at most one million
    // bytes.
    EXPECT_EQ(request.totalTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(request.maximumBodyBytes, 1'000'000u);
    EXPECT_TRUE(request.headers.empty());
}

TEST_F(CatalogFetchTest, EmptyTitleOrArtistSendsNothing) {
    // A usable answer is in place, so an empty result has to come from the check before sending
    // and not from a missing reply.
    answer(HTTPFakeTransport::response(200, answerBody));
    EXPECT_FALSE(fetch(Metadata("   ", "Artist A", "")));
    EXPECT_FALSE(fetch(Metadata("Song", "", "")));
    // A filled album does not make up for an artist that is blank after trimming.
    EXPECT_FALSE(fetch(Metadata("Song", " \n", "Album")));
    EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(CatalogFetchTest, RepliesThatGiveNone) {
    const Metadata song("Song", "Artist A", "");
    std::string padded = answerBody;
    // White space after the JSON value is still valid JSON, so the padded body decodes as before
    // and its length is the one thing that changes.
    padded.resize(1'000'000, ' ');
    answer(HTTPFakeTransport::response(200, padded));
    EXPECT_TRUE(fetch(song)) << "exactly the cap passes";
    // One byte more makes 1,000,001, and the same content now gives no cover.
    padded.push_back(' ');
    answer(HTTPFakeTransport::response(200, padded));
    EXPECT_FALSE(fetch(song));
    // The body would match each time, so the status alone decides. Even 201 and 204 do not count
    // as 200 does.
    for (int status : {201, 204, 304, 404, 500}) {
        answer(HTTPFakeTransport::response(status, answerBody));
        EXPECT_FALSE(fetch(song)) << status;
    }
    for (auto code : {platform::URLError::Code::timedOut, platform::URLError::Code::transport,
                      platform::URLError::Code::tooManyRedirects, platform::URLError::Code::nonHTTPResponse}) {
        // A transport error ends as an empty result and is not thrown to the caller, so the helper
        // can read it like any other.
        answer(platform::URLError(code));
        EXPECT_FALSE(fetch(song)) << platform::URLError::name(code);
    }
}

TEST_F(CatalogFetchTest, CancelledCallerStillGetsAnAnswer) {
    // The lookup itself never checks; its caller does when it returns.
    answer(std::nullopt);  // held
    // The caller is a task of its own, so that it can be cancelled while the lookup it awaits is
    // in flight.
    auto caller = platform::spawn([this]() -> platform::Task<bool> {
        auto url = co_await Loader::fetch(Metadata("Song", "Artist A", ""), service);
        co_return url.has_value();
    });
    // Lets the request go out first. Cancelling before this would test a task that had not started
    // its lookup.
    runtime.runUntilIdle();
    caller.cancel();
    runtime.runUntilIdle();
    // The reply arrives after the cancellation, and the lookup still has to turn it into a cover
    // URL.
    ASSERT_TRUE(transport->respond(HTTPFakeTransport::response(200, answerBody)));
    runtime.runUntilIdle();
    ASSERT_TRUE(caller.isFinished());
    EXPECT_TRUE(caller.result());
}

}  // namespace
}  // namespace vantelle
