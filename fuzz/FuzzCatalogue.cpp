// Catalogue search answers as the Music artwork lookup reads them: any body gives a cover URL or
// none, never an exception, and a cover given is an https URL on the image domain. The metadata texts come from the same bytes, as a player would report them.
#include <cstdint>
#include <string>
#include <string_view>

#include "Vantelle/media/MusicCatalogArtworkLoader.h"
#include "fuzz/FuzzCheck.h"
#include "platform/foundation/Text.h"

using namespace vantelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // "title\nartist\nalbum\n" then the body; missing lines fall back to a fixed track.
    MusicCatalogArtworkLoader::Metadata metadata("Song", "Band feat. Friend", "Album");
    std::string* fields[] = {&metadata.title, &metadata.artist, &metadata.album};
    if (input.starts_with("#")) {
        input.remove_prefix(1);
        for (std::string* field : fields) {
            const std::size_t end = input.find('\n');
            if (end == std::string_view::npos) break;
            *field = std::string(input.substr(0, end));
            input.remove_prefix(end + 1);
        }
    }
    constexpr std::string_view domain = "mzstatic.example";
    const auto url = MusicCatalogArtworkLoader::artworkURL(input, metadata, domain);
    if (url) {
        FUZZ_CHECK(url->scheme() && platform::lowercased(*url->scheme()) == "https");
        const auto host = url->host();
        FUZZ_CHECK(host && platform::lowercased(*host).ends_with("." + std::string(domain)));
    }
    (void)MusicCatalogArtworkLoader::separatedCredits(metadata.artist);
    (void)MusicCatalogArtworkLoader::normalForm(metadata.title);
    return 0;
}
