// The now-playing snapshot's normalisation and arithmetic, and the volume step of the Dock scroll.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Vantelle/media/MediaPreviewState.h"
#include "platform/foundation/Text.h"

namespace vantelle {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// NaN is not equal even to itself, so the tables below use it as an input and not as a wanted
// value.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Builds a state from the fields these tests vary and fixes the rest. A URL that does not parse
// leaves the artwork empty, the same as giving none.
MediaPreviewState make(std::string appName, std::string title, double position, double duration, double volume,
                       std::optional<std::string> url = std::nullopt, std::string artist = "") {
    std::optional<platform::URL> artworkURL;
    if (url) artworkURL = platform::URL::parse(*url);
    return MediaPreviewState("com.example.player", std::move(appName), std::move(title), std::move(artist), "", position,
                             duration, volume, MediaPreviewState::PlaybackState::paused, std::nullopt, artworkURL, std::nullopt);
}

TEST(MediaPreviewState, TitlesAndNames) {
    struct Case {
        const char* what;
        std::string appName, title;
        std::string wantApp, wantTitle;
    };
    const std::string long150(150, 'a'), long600(600, 'b');
    // Trimming only decides whether a title is blank. A title with any visible text keeps its
    // leading space, while spaces, tabs and line breaks alone give the placeholder.
    const Case cases[] = {
        {"empty app name", "", "Song", "Media", "Song"},
        {"long app name cut to 100", long150, "Song", std::string(100, 'a'), "Song"},
        {"blank title", "Music", "   ", "Music", "Nothing Playing"},
        {"empty title", "Music", "", "Music", "Nothing Playing"},
        {"line breaks only", "Music", "\n\t\r\n", "Music", "Nothing Playing"},
        {"leading space kept", "Music", " Intro", "Music", " Intro"},
        {"long title cut to 500", "Music", long600, "Music", std::string(500, 'b')},
    };
    for (const auto& c : cases) {
        auto s = make(c.appName, c.title, 0, 0, 0);
        EXPECT_EQ(s.appName, c.wantApp) << c.what;
        EXPECT_EQ(s.title, c.wantTitle) << c.what;
    }
}

TEST(MediaPreviewState, CutsCountUserPerceivedCharactersAndRepairBadBytes) {
    // 150 family emoji (one character of several code points each) cut to 100 whole ones.
    std::string family;
    // Each family is three emoji of 4 bytes and two joiners of 3 bytes, 18 bytes in all, but one
    // character to the reader.
    for (int i = 0; i < 150; ++i) family += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    auto s = make(family, "x", 0, 0, 0);
    EXPECT_EQ(platform::characterCount(s.appName), 100u);
    // The 2700 bytes shrink to 1800, which is 100 whole families. A cut by bytes or code points
    // would give another size or split one.
    EXPECT_EQ(s.appName.size(), family.size() / 150 * 100);

    // Invalid UTF-8 becomes U+FFFD first, so the cut never keeps or splits broken bytes.
    std::string bad = "ab\xC3";
    // The lone lead byte before these two and each of the two become one U+FFFD. With "ab" and 600
    // letters that makes 605 characters, enough to need the cut to 500.
    bad += "\xFF\xFE" + std::string(600, 'c');
    auto t = make("Music", bad, 0, 0, 0, std::nullopt, "\xE2\x82");
    // Two letters, three replacements of 3 bytes and one c make the 12 bytes compared. The literal
    // is split before "c" because the hex escape would otherwise take it in as another digit.
    EXPECT_EQ(t.title.substr(0, 12), "ab\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "c");
    EXPECT_EQ(platform::characterCount(t.title), 500u);
    EXPECT_EQ(t.artist, "\xEF\xBF\xBD");
    // A title of nothing but broken bytes is not blank.
    EXPECT_EQ(make("Music", "\xFF", 0, 0, 0).title, "\xEF\xBF\xBD");
}

TEST(MediaPreviewState, Numbers) {
    struct Case {
        double position, duration, volume;
        double wantPosition, wantDuration, wantVolume;
    };
    // A duration that is negative or not finite becomes 0, and so does such a position. A position
    // past the end is kept, as in 400 of 300. The volume is limited to 0 to 1, with NaN counted as
    // 0.
    const Case cases[] = {
        {10, -5, 0.5, 10, 0, 0.5},   {10, 0, 0.5, 10, 0, 0.5},      {10, inf, 0.5, 10, 0, 0.5},
        {10, nan, 0.5, 10, 0, 0.5},  {-3, 300, 0.5, 0, 300, 0.5},   {400, 300, 0.5, 400, 300, 0.5},
        {inf, 300, 0.5, 0, 300, 0.5}, {nan, 300, 0.5, 0, 300, 0.5}, {1, 300, 1.7, 1, 300, 1},
        {1, 300, -0.2, 1, 300, 0},   {1, 300, nan, 1, 300, 0},      {1, 300, -inf, 1, 300, 0},
    };
    for (const auto& c : cases) {
        auto s = make("Music", "Song", c.position, c.duration, c.volume);
        EXPECT_EQ(s.position, c.wantPosition) << c.position << " " << c.duration;
        EXPECT_EQ(s.duration, c.wantDuration) << c.position << " " << c.duration;
        EXPECT_EQ(s.volume, c.wantVolume) << c.volume;
    }
}

TEST(MediaPreviewState, OnlyWebArtworkURLsRemain) {
    EXPECT_TRUE(make("M", "S", 0, 0, 0, "https://example.com/a.jpg").artworkURL);
    // The scheme is compared without regard to case, so upper-case HTTPS remains a web URL.
    EXPECT_TRUE(make("M", "S", 0, 0, 0, "HTTPS://example.com/a.jpg").artworkURL);
    EXPECT_TRUE(make("M", "S", 0, 0, 0, "http://example.com/a.jpg").artworkURL);
    EXPECT_FALSE(make("M", "S", 0, 0, 0, "file:///tmp/a.jpg").artworkURL);
    EXPECT_FALSE(make("M", "S", 0, 0, 0, "ftp://example.com/a.jpg").artworkURL);
    EXPECT_FALSE(make("M", "S", 0, 0, 0).artworkURL);
}

TEST(MediaPreviewState, ProgressAndSeekClamp) {
    // Without a duration there is nothing to divide by, so progress is 0 whatever the position.
    EXPECT_EQ(make("M", "S", 100, 0, 0).progress(), 0);
    // The state keeps a position of 400 in a track of 300, so progress has to limit the ratio
    // itself.
    EXPECT_EQ(make("M", "S", 400, 300, 0).progress(), 1);
    EXPECT_DOUBLE_EQ(make("M", "S", 75, 300, 0).progress(), 0.25);

    struct Case {
        double position, duration, want;
    };
    // Finite targets are limited to the track, so 500 of 300 gives 300. An infinite target gives 0
    // and not the end, and an unusable duration gives 0 for any target.
    const Case cases[] = {{500, 300, 300}, {-10, 300, 0}, {120, 300, 120}, {120, 0, 0},  {120, -1, 0},
                          {nan, 300, 0},   {inf, 300, 0}, {120, inf, 0},   {120, nan, 0}, {300, 300, 300}};
    for (const auto& c : cases)
        EXPECT_EQ(MediaPreviewState::clampedSeekPosition(c.position, c.duration), c.want) << c.position << " " << c.duration;
}

TEST(MediaPreviewState, PlaybackStateRawValues) {
    using P = MediaPreviewState::PlaybackState;
    EXPECT_EQ(fromRawValue<P>("playing"), P::playing);
    EXPECT_EQ(fromRawValue<P>("paused"), P::paused);
    EXPECT_EQ(fromRawValue<P>("stopped"), P::stopped);
    // Raw values must match exactly, including case; anything else gives no state instead of a
    // default one.
    EXPECT_EQ(fromRawValue<P>("Playing"), std::nullopt);
    EXPECT_EQ(fromRawValue<P>(""), std::nullopt);
    EXPECT_EQ(rawValue(P::paused), "paused");
}

TEST(MediaVolume, AdjustedPercentage) {
    struct Case {
        double current, delta;
        int want;
    };
    // The current volume is a percentage and the step a fraction of the full range: 42 plus 0.05
    // gives 47. Halves round up, so 50.5 gives 51 and 49.5 gives 50. A current value or step that
    // is not finite counts as 0. Huge values must be limited while still floating point, because
    // converting a double beyond the range of int is undefined.
    const Case cases[] = {
        {42, 0.05, 47}, {98, 0.05, 100}, {3, -0.05, 0},  {nan, 0.05, 5},   {50, 0.005, 51}, {50, -0.005, 50},
        {50, nan, 50},  {inf, 0.05, 5},  {-inf, 0.05, 5}, {1e300, 0.05, 100}, {-1e300, 0, 0}, {60, 0.05, 65},
        {0, 0, 0},      {100, 1e20, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaVolume::adjustedPercentage(c.current, c.delta), c.want) << c.current << " " << c.delta;
}

}  // namespace
}  // namespace vantelle
