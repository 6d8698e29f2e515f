// microsoft.script on the demo world, run by the program headless: the sign-in library's calls
// and the Graph requests in its transcript, and no token anywhere the run wrote.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Single-quotes a path for the shell that std::system starts. A quote inside closes the string,
// adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The program runs once per test process and leaves its exit status and parsed transcript in the
// static fields. The tests only read them: at() finds the instant of a scripted step, between()
// cuts out the entries around it.
class MicrosoftScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // ctest runs each case in a process of its own, side by side: each run has its folder.
        out_ = fs::current_path() / "microsoft-script-output" / ("run-" + std::to_string(::getpid()));
        // Process ids come round again, so a folder of the same name may be left from an earlier
        // run; its files would mix with this run's.
        fs::remove_all(out_);
        fs::create_directories(out_);
        const fs::path source = VANTELLE_SOURCE_DIR_VALUE;
        const std::string command = "QT_QPA_PLATFORM=offscreen " + quoted(VANTELLE_EXECUTABLE) + " --headless --script " +
                                    quoted((source / "scenarios/microsoft.script").string()) + " --world " +
                                    quoted((source / "scenarios/demo.json").string()) + " --defaults " +
                                    quoted((out_ / "defaults.plist").string()) + " --out " + quoted(out_.string()) + " >" +
                                    quoted((out_ / "log.txt").string()) + " 2>&1";
        // std::system returns a wait status, not an exit code. A run ended by a signal has no exit
        // code and counts as -1, which fails the check against 0.
        const int raw = std::system(command.c_str());
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // Without a transcript the loop reads nothing and lines_ stays empty, so the tests fail on
        // their own checks. A line that isn't JSON throws out of the set-up.
        std::ifstream in(out_ / "transcript.jsonl");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines_.push_back(json::parse(line));
    }

    // The last passing run stays as microsoft-script-output/last for a person to look at.
    static void TearDownTestSuite() {
        std::error_code ignored;
        // A failed run keeps its own folder, named by process id, so its transcript and log can
        // still be read.
        if (::testing::UnitTest::GetInstance()->failed_test_count() > 0) return;
        const fs::path last = out_.parent_path() / "last";
        fs::remove_all(last, ignored);
        // A rename can't replace a folder with files in it, hence the removal before it. If
        // another process has put its own "last" there meanwhile, the rename fails quietly and the
        // next line drops this run's folder.
        fs::rename(out_, last, ignored);
        fs::remove_all(out_, ignored);
    }

    // Entries of these events between two instants (inclusive).
    static std::vector<json> between(double from, double to, std::initializer_list<const char*> events = {"sign-in", "http-request"}) {
        // Matches keep the transcript's order, which the tests rely on when they index them. The
        // 1e-9 margin keeps entries whose time differs from a bound by rounding alone.
        std::vector<json> found;
        for (const auto& l : lines_) {
            const double t = l["t"];
            if (t < from - 1e-9 || t > to + 1e-9) continue;
            for (const char* e : events)
                if (l["event"] == e) found.push_back(l);
        }
        return found;
    }
    // When the script's command with this action (a "microsoft" entry) or snapshot ran.
    static double at(const std::string& event, const std::string& field, const std::string& value, int nth = 0) {
        // nth goes down only on a match, because && stops at the first false condition: nth = 1
        // passes over the first match and returns the second.
        for (const auto& l : lines_)
            if (l["event"] == event && l.value(field, std::string()) == value && nth-- == 0) return l["t"];
        // ADD_FAILURE marks the test failed but doesn't end it, so the caller goes on with instant
        // 0.
        ADD_FAILURE() << "no " << event << " " << value;
        return 0;
    }
    static std::vector<int> statuses(const std::vector<json>& entries) {
        std::vector<int> s;
        for (const auto& e : entries)
            if (e["event"] == "http-request") s.push_back(e.value("status", 0));
        return s;
    }

    static inline fs::path out_;
    static inline int status_ = -1;
    static inline std::vector<json> lines_;
};

TEST_F(MicrosoftScript, RestoresTheAccountAndReadsTheCalendarsAndTheirViewPages) {
    ASSERT_EQ(status_, 0) << "see " << (out_ / "log.txt");
    for (const auto& l : lines_) EXPECT_NE(l["event"], "script-failed") << l.dump();
    // The first second holds the whole first refresh: two sign-in entries, the calendar list, two
    // pages of the first calendar and one of the second.
    const auto start = between(0, 1);
    ASSERT_EQ(start.size(), 6u);
    EXPECT_EQ(start[0]["call"], "accounts");
    EXPECT_EQ(start[0]["accounts"], 1);
    EXPECT_EQ(start[1]["call"], "silent");
    EXPECT_EQ(start[1]["account"], "dana-contoso");
    EXPECT_EQ(start[1]["forced"], false);
    const std::string graph = "https://graph.microsoft.com/v1.0/me/calendars";
    EXPECT_EQ(start[2]["url"], graph + "?$select=id,name,hexColor&$top=100");
    // The calendar's id is one path segment, so its slash, plus and equals sign are sent as %2F,
    // %2B and %3D. A bare slash would split the segment.
    const std::string view = graph + "/AAMkADdana%2Fwork%2Bcal%3D/calendarView?startDateTime=2026-01-05T09:00:00Z&endDateTime=2026-01-12T09:05:00Z"
                                     "&$select=id,subject,start,end,isAllDay,isCancelled,responseStatus,location&$top=100";
    EXPECT_EQ(start[3]["url"], view);
    EXPECT_EQ(start[4]["url"], view + "&$skip=4") << "the second page of four";
    // rfind with position 0 can match only at the start, so this is a prefix test. Unescaped, the
    // id's ? and # would begin a query and a fragment.
    EXPECT_EQ(start[5]["url"].get<std::string>().rfind(graph + "/AAMkADdana%3Ftravel%232/calendarView?", 0), 0u);
    EXPECT_EQ(statuses(start), (std::vector<int>{200, 200, 200, 200}));

    const double snapshot = at("snapshot", "name", "microsoft-01-outlook");
    EXPECT_TRUE(between(1, snapshot).empty()) << "the hover finds the data fresh";
}

TEST_F(MicrosoftScript, ARefusedTokenIsRenewedOnceAndTheReadRepeated) {
    const double expired = at("microsoft", "action", "expire-tokens");
    const double throttled = at("microsoft", "action", "throttle");
    // Seven entries: the cached token, the 401, the forced renewal, then the whole read again in
    // four requests.
    const auto calls = between(expired, throttled);
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0]["result"], "cached") << "the library still hands the old token out";
    EXPECT_EQ(calls[1]["status"], 401);
    EXPECT_EQ(calls[2]["call"], "silent");
    EXPECT_EQ(calls[2]["forced"], true);
    EXPECT_EQ(calls[2]["result"], "renewed");
    EXPECT_EQ(statuses(calls), (std::vector<int>{401, 200, 200, 200, 200}));
    EXPECT_EQ(calls[1]["t"], 90.1) << "60 s after the last refresh ended, on the 30 s poll";
}

TEST_F(MicrosoftScript, A429HoldsRequestsBackForItsDelay) {
    const double throttled = at("microsoft", "action", "throttle");
    const double revoked = at("microsoft", "action", "revoke");
    std::vector<json> requests;
    // Sign-in entries are left out, so requests[0] and requests[1] are neighbouring requests and
    // their distance is the pause itself.
    for (const auto& r : between(throttled, revoked, {"http-request"})) requests.push_back(r);
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0]["status"], 429);
    EXPECT_GE(requests[1]["t"].get<double>() - requests[0]["t"].get<double>(), 120.0) << "nothing for 120 s";
    EXPECT_EQ(requests[1]["status"], 200) << "and then refreshing resumes";
}

TEST_F(MicrosoftScript, ARevokedAccountStopsTheRequests) {
    const double revoked = at("microsoft", "action", "revoke");
    // 1e9 stands for the end of the run. The three entries are the token handed out, its 401 and
    // the forced renewal that is refused.
    const auto calls = between(revoked, 1e9);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1]["status"], 401);
    EXPECT_EQ(calls[2]["forced"], true);
    EXPECT_EQ(calls[2]["result"], "interactionRequired");
    // The last transcript entry of any kind shows how long the run went on. Without those 120 s,
    // the count of three could just mean that the script ended early.
    EXPECT_GE(lines_.back()["t"].get<double>() - calls[2]["t"].get<double>(), 120.0) << "no request for the rest of the run";
}

TEST_F(MicrosoftScript, NoTokenReachesTheTranscriptTheLogOrAnyFile) {
    // The library's tokens are 40 lower-case hex digits; the Authorization header starts "Bearer".
    const std::regex token("[0-9a-f]{40}");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out_)) {
        // Pictures hold compressed bytes, in which a text search would prove nothing.
        if (!entry.is_regular_file() || entry.path().extension() == ".png") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find("Bearer"), std::string::npos) << entry.path();
        EXPECT_FALSE(std::regex_search(text.str(), token)) << entry.path();
        ++files;
    }
    // Guards against passing on an empty folder, where the loop would have nothing to search.
    EXPECT_GE(files, 3) << "the transcript, the log and the defaults at least";
}

}  // namespace
