/*
 * Checks when a published value announces, delivers and stores a change, and how operators and
 * subscription tokens behave around that. A subscription delivers the current value at once, which
 * the expected counts and the dropFirst calls allow for. An assignment then fires
 * objectWillChange, next the value's own publisher, and only after both stores the value. Time and
 * deferred turns come from a virtual runtime that the tests move by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/async/VirtualRuntime.h"
#include "platform/observe/Published.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

struct Model : ObservableObject {
    Published<int> count{this, 0};
    Published<std::string> name{this, "a"};
};

class PublishedTest : public ::testing::Test {
protected:
    VirtualRuntime runtime;
    Model model;
};

TEST_F(PublishedTest, AnnouncesBeforeStoringAndDeliversTheCurrentValueOnSubscription) {
    std::vector<std::string> log;
    // Logs the delivered value beside the stored one, so the log shows which side of the store
    // each delivery falls on.
    Subscription s = model.count.publisher().sink([&](const int& v) {
        log.push_back("new " + std::to_string(v) + " stored " + std::to_string(model.count.get()));
    });
    Subscription w = model.objectWillChange.sink([&] { log.push_back("will change"); });
    model.count = 1;
    model.count = 1;  // an equal value announces too
    EXPECT_EQ(log, (std::vector<std::string>{"new 0 stored 0", "will change", "new 1 stored 0", "will change",
                                             "new 1 stored 1"}));
    EXPECT_EQ(model.count.get(), 1);
}

TEST_F(PublishedTest, RemoveDuplicatesBeforeDropFirstDropsAnEqualReassignment) {
    std::vector<int> right, reversed;
    // The publisher sends 0, 0, 2, 2. Removing duplicates first leaves 0, 2, and dropping one
    // leaves 2. In the other order the drop leaves 0, 2, 2 and then 0, 2.
    Subscription a = model.count.publisher().removeDuplicates().dropFirst().sink([&](const int& v) { right.push_back(v); });
    Subscription b = model.count.publisher().dropFirst().removeDuplicates().sink([&](const int& v) { reversed.push_back(v); });
    model.count = 0;  // equal to the initial value
    model.count = 2;
    model.count = 2;
    EXPECT_EQ(right, (std::vector<int>{2}));
    EXPECT_EQ(reversed, (std::vector<int>{0, 2})) << "dropping first, then duplicates, passes the equal value on";
}

TEST_F(PublishedTest, DebounceRestartsWithEachChange) {
    std::vector<std::pair<int, long>> got;
    double start = systemUptime();
    Subscription s = model.count.publisher().dropFirst().debounce(100ms).sink([&](const int& v) {
        got.emplace_back(v, std::lround((systemUptime() - start) * 1000));
    });
    model.count = 1;
    runtime.advance(60ms);
    model.count = 2;
    runtime.advance(99ms);
    EXPECT_TRUE(got.empty());
    runtime.advance(1ms);
    // The change at 60 ms restarts the 100 ms wait, so only 2 arrives, at 160 ms. Without the
    // restart, 1 would have come at 100 ms, within the 99 ms step.
    EXPECT_EQ(got, (std::vector<std::pair<int, long>>{{2, 160}}));
}

TEST_F(PublishedTest, TokensEndOnDestructionAndOutliveTheirSource) {
    int calls = 0;
    {
        Subscription s = model.count.publisher().sink([&](const int&) { ++calls; });
    }
    model.count = 5;
    EXPECT_EQ(calls, 1);  // only the initial delivery

    // Declared outside the block so that it outlives the model. Subscribing delivers the initial
    // name once, which takes the count from 1 to 2.
    Subscription late;
    {
        Model shortLived;
        late = shortLived.name.publisher().map([](const std::string& s) { return s.size(); }).sink([&](const size_t&) {
            ++calls;
        });
    }
    late.cancel();  // the source is gone; ending the token must be harmless
    EXPECT_EQ(calls, 2);
}

TEST_F(PublishedTest, ReceiveOnMainDefersOneTurnAndSeesTheStoredValue) {
    std::vector<int> seen;
    Subscription s = model.count.publisher().dropFirst().receiveOnMain().sink([&](const int&) {
        // Reads the model instead of the delivered value: a delivery made during the assignment
        // would still see 0 here.
        seen.push_back(model.count.get());
    });
    model.count = 3;
    EXPECT_TRUE(seen.empty());
    runtime.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<int>{3}));
}

}  // namespace
