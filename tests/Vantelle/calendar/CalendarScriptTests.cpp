// calendar.script on the demo world, run by the program headless: what its transcript says about
// the system calendar reads.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Makes one shell word of any path. Within single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that cannot be opened gives an empty list, which the caller has to check; a line that is
// not JSON makes parse() throw.
std::vector<json> transcriptOf(const fs::path& file) {
    std::vector<json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(json::parse(line));
    return lines;
}

TEST(CalendarScript, ReadsAtStartOnThePollOnStoreChangesAndOnlyWithAccess) {
    const fs::path out = fs::current_path() / "calendar-script-output";
    // Removes an earlier run's output, so old pictures cannot satisfy the checks at the end and
    // old defaults cannot change the settings.
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path source = VANTELLE_SOURCE_DIR_VALUE;
    std::string command = "QT_QPA_PLATFORM=offscreen " + quoted(VANTELLE_EXECUTABLE) + " --headless --script " +
                          quoted((source / "scenarios/calendar.script").string()) + " --world " +
                          quoted((source / "scenarios/demo.json").string()) + " --defaults " +
                          quoted((out / "defaults.plist").string()) + " --out " + quoted(out.string()) + " >" +
                          quoted((out / "log.txt").string()) + " 2>&1";
    const int raw = std::system(command.c_str());
    // std::system() returns a wait status, so the exit code may be read only once WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(raw)) << "the program did not exit (see " << (out / "log.txt") << ")";
    EXPECT_EQ(WEXITSTATUS(raw), 0);

    const auto lines = transcriptOf(out / "transcript.jsonl");
    ASSERT_FALSE(lines.empty());
    std::vector<json> reads;
    // -1 means not seen. The checks below require each time to be later than the one before it, so
    // an event that never came fails there.
    double storeChanged = -1, denied = -1, granted = -1, hovered = -1, firstSnapshot = -1, secondSnapshot = -1;
    for (const auto& l : lines) {
        const std::string event = l["event"];
        const double t = l["t"];
        if (event == "calendar-read") reads.push_back(l);
        if (event == "calendar-store-changed") storeChanged = t;
        if (event == "calendar-access-changed") (l["status"] == "denied" ? denied : granted) = t;
        // Only the first hover over the dock item is kept; the pointer may move over it many
        // times.
        if (event == "pointer-moved" && hovered < 0 && l["over"]["kind"] == "dock-item" && l["over"]["title"] == "Calendar") hovered = t;
        // The first snapshot fills the first variable, any later one the second.
        if (event == "snapshot") (firstSnapshot < 0 ? firstSnapshot : secondSnapshot) = t;
        EXPECT_NE(event, "script-failed") << l.dump();
    }
    ASSERT_EQ(reads.size(), 4u) << "at start, the poll, the store change, and after access came back";
    // Both ends are excluded, so a caller that wants reads at the very instant of an end widens
    // the span, as the hover check does by 0.001 s.
    auto count = [&](double from, double to) {
        int n = 0;
        for (const auto& r : reads) n += r["t"].get<double>() > from && r["t"].get<double>() < to;
        return n;
    };

    // At start, from local midnight (Berlin, CET) to 7 days and 5 minutes after now.
    EXPECT_EQ(reads[0]["t"], 0.0);
    // Midnight on 5 January in Berlin is 23:00 UTC the day before.
    EXPECT_EQ(reads[0]["start"], "2026-01-04T23:00:00Z");
    EXPECT_EQ(reads[0]["end"], "2026-01-12T09:05:00Z");
    EXPECT_EQ(reads[0]["calendars"], 4);
    EXPECT_GE(reads[0]["events"].get<int>(), 5 + 1) << "the stand-up's five weekdays and more";

    ASSERT_GT(hovered, 0);
    ASSERT_GT(firstSnapshot, hovered);
    EXPECT_EQ(count(hovered - 0.001, firstSnapshot + 0.001), 0) << "the hover finds the data fresh";
    EXPECT_EQ(reads[1]["t"], 30.0) << "one read by the 30 s poll";

    ASSERT_GT(storeChanged, 0);
    EXPECT_EQ(reads[2]["t"], storeChanged) << "the notification reads at that instant";
    EXPECT_EQ(reads[2]["events"].get<int>(), reads[1]["events"].get<int>() + 1) << "with the added event";
    EXPECT_GT(secondSnapshot, storeChanged);

    ASSERT_GT(denied, storeChanged);
    ASSERT_GT(granted, denied);
    EXPECT_EQ(count(denied, granted), 0) << "no read without access";
    const double after = reads[3]["t"].get<double>() - granted;
    // Access coming back triggers no read at that instant; the read follows later, within one poll
    // period.
    EXPECT_GT(after, 0);
    EXPECT_LE(after, 30) << "a read within 30 s of access coming back";
    EXPECT_TRUE(fs::exists(out / "calendar-01-agenda.png"));
    EXPECT_TRUE(fs::exists(out / "calendar-02-store.png"));
}

}  // namespace
