/*
 * Checks the back-off that CompatibilityCenter keeps for each feature key: a failure blocks
 * attempts for a wait that grows with repetition, and a success or a reset lifts it. The center
 * reads its time from a callback that returns the fixture's date, so tests move the clock by hand
 * and can test exact boundaries. Log capture covers what is reported and what stays private.
 */
#include <gtest/gtest.h>

#include "Vantelle/core/CompatibilityCenter.h"
#include "platform/foundation/Log.h"
#include "platform/async/Error.h"

using namespace vantelle;

namespace {

class CompatibilityCenterTest : public ::testing::Test {
protected:
    platform::Date now{1738332309.0};  // 2025-01-31 14:05:09 UTC
    // The callback reads the member at call time, so a later advance is seen without rebuilding
    // the center.
    CompatibilityCenter center{[this] { return now; }};
    platform::LogCapture log;
    void advance(double s) { now = now.addingTimeInterval(s); }
};

TEST_F(CompatibilityCenterTest, FirstFailureBacksOffFiveSecondsExactly) {
    center.recordFailure("media:com.apple.Music", platform::Error("Music did not answer."));
    EXPECT_FALSE(center.canAttempt("media:com.apple.Music"));
    advance(4.999);
    EXPECT_FALSE(center.canAttempt("media:com.apple.Music"));
    advance(0.001);
    EXPECT_TRUE(center.canAttempt("media:com.apple.Music"));
    EXPECT_TRUE(center.canAttempt("media-volume:com.apple.Music")) << "keys back off independently";
}

TEST_F(CompatibilityCenterTest, WaitsGrowAndTheCountStopsAtEight) {
    // Indexed by failures so far. The eighth failure reaches 900 seconds; the ninth keeps both the
    // count of 8 and that wait.
    const double waits[] = {5, 15, 30, 60, 120, 300, 600, 900, 900};
    for (int i = 0; i < 9; ++i) {
        center.recordFailure("k", "reason");
        auto s = center.state("k");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->failureCount, std::min(i + 1, 8));
        EXPECT_DOUBLE_EQ(s->retryAfter.timeIntervalSince(now), waits[i]) << "failure " << i + 1;
        advance(waits[i]);
    }
}

TEST_F(CompatibilityCenterTest, SuccessClearsTheRecordAndLogsOneRecovery) {
    for (int i = 0; i < 3; ++i) center.recordFailure("k", "reason");
    // Drops the three failure records so that the count below covers recoveries alone.
    log.clear();
    center.recordSuccess("k");
    // The record is already gone, so a second success has nothing to recover from and logs
    // nothing.
    center.recordSuccess("k");
    auto records = log.records("Compatibility");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "Recovered optional feature: k");
    EXPECT_EQ(records[0].level, platform::LogLevel::info);
    center.recordFailure("k", "reason");
    // Back to the first wait. Had the three earlier failures still counted, this would be 60.
    EXPECT_DOUBLE_EQ(center.state("k")->retryAfter.timeIntervalSince(now), 5);
}

TEST_F(CompatibilityCenterTest, FailureLogKeepsTheReasonPrivate) {
    platform::Logger::setProgramSubsystem("com.quenmora.Vantelle");  // as the program names itself from its bundle
    center.recordFailure("media:com.spotify.client", platform::Error("secret path /Users/me"));
    auto records = log.records("Compatibility");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, platform::LogLevel::error);
    EXPECT_EQ(records[0].subsystem, "com.quenmora.Vantelle");
    // The time is 14:05:09 plus the first wait of five seconds. The reason is masked in the log,
    // while the state keeps it in full.
    EXPECT_EQ(records[0].text,
              "Optional feature media:com.spotify.client failed; retry after 2025-01-31 14:05:14 +0000. <private>");
    EXPECT_EQ(center.state("media:com.spotify.client")->lastReason, "secret path /Users/me");
}

TEST_F(CompatibilityCenterTest, ResetAllowsEverythingSilently) {
    center.recordFailure("a", "x");
    center.recordFailure("b", "y");
    log.clear();
    // Unlike a success, a reset logs no recovery.
    center.reset();
    EXPECT_TRUE(center.canAttempt("a"));
    EXPECT_TRUE(center.canAttempt("b"));
    EXPECT_FALSE(center.state("a"));
    EXPECT_TRUE(log.records().empty());
}

}  // namespace
