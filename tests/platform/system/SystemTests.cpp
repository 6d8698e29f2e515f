// The interface types every implementation shares: dynamic values, rectangle dictionaries,
// element references, script descriptors, notification centers and domain errors.
#include <gtest/gtest.h>

#include <thread>

#include "platform/async/VirtualRuntime.h"
#include "platform/system/Accessibility.h"
#include "platform/system/AppleScript.h"
#include "platform/system/Notifications.h"
#include "platform/system/SystemError.h"
#include "platform/system/WindowServer.h"

namespace platform {
namespace {

// The two number kinds convert into each other, but a boolean or text never turns into a number.
// The fraction is dropped, not rounded: 2.75 reads as 2, not 3.
TEST(Values, NumberReadersAcceptBothNumberKindsButNeitherBooleansNorText) {
    EXPECT_EQ(Value(3).number(), 3.0);
    EXPECT_EQ(Value(2.75).int64(), 2);
    EXPECT_FALSE(Value(true).number());
    EXPECT_FALSE(Value("3").number());
    // The separation holds in both directions. A 1 converted to bool would be true, so this passes
    // only if the reader reports absence.
    EXPECT_FALSE(Value(1).boolean());
    // Window numbers are unsigned 32-bit: out of range reads absent, not wrapped.
    EXPECT_EQ(Value(4294967295LL).uint32(), 4294967295u);
    EXPECT_FALSE(Value(4294967296LL).uint32());
    EXPECT_FALSE(Value(-1).uint32());
    // 1e300 is far beyond the 64-bit limit of about 9.2e18, and casting it is undefined in C++, so
    // the range must be checked before the conversion.
    EXPECT_FALSE(Value(1e300).int64());
    EXPECT_EQ(Value(-1).uint64(), std::uint64_t(-1));  // as an unsigned read of a signed number
}

TEST(Values, RectangleDictionariesNeedAllFourNumbers) {
    // The negative origin must survive the round trip through the dictionary.
    EXPECT_EQ(rectFromDictionary(Value(dictionaryFromRect({1, -2, 3, 4}))), Rect(1, -2, 3, 4));
    Dictionary missing = dictionaryFromRect({1, 2, 3, 4});
    missing.erase(kCGRectHeight);
    Dictionary text = dictionaryFromRect({1, 2, 3, 4});
    text[kCGRectX] = Value("1");
    // In turn: a key gone, a number given as text, the wrong container and an empty value. One bad
    // field makes the whole rectangle absent instead of leaving a zero in it.
    for (const Value& bad : {Value(missing), Value(text), Value(Array{}), Value()}) EXPECT_FALSE(rectFromDictionary(bad));
}

TEST(AXElements, CopiesShareTheTimeOutAndEqualityFollowsTheObject) {
    AXElement a(AXElement::Kind::object, 7, 100, 55);
    AXElement copy = a;
    copy.setMessagingTimeoutOverride(0.25f);
    EXPECT_EQ(a.messagingTimeout(), 0.25f);
    AXElement sameObject(AXElement::Kind::object, 7, 100, 55);
    // One side carries a time-out of 0.25 and the other has none, yet they are equal: the time-out
    // takes no part in the comparison.
    EXPECT_EQ(a, sameObject);
    EXPECT_FALSE(sameObject.messagingTimeout());  // another reference keeps the default
    EXPECT_NE(a, AXElement(AXElement::Kind::object, 8, 100, 55));
    EXPECT_NE(a, AXElement());
    EXPECT_EQ(AXElement(), AXElement());
    EXPECT_EQ(axValueType(AXValue(Point{1, 2})), AXValueType::cgPoint);
    EXPECT_EQ(axValueType(AXValue(std::string("x"))), AXValueType::illegal);
}

TEST(Descriptors, CoercionsFollowTheEventManager) {
    using D = AppleEventDescriptor;
    struct Case {
        const char* name;
        D d;
        std::optional<std::string> text;
        std::int32_t int32;
        double real;
    };
    // A real rounds to the nearest integer here, 2.6 to 3, unlike Value, which drops the fraction.
    // Text that is no number reads as 0, and a missing value has no text at all, which differs
    // from empty text.
    const Case cases[] = {
        {"integer", D::int32(42), "42", 42, 42.0},
        {"real", D::real(2.6), "2.6", 3, 2.6},
        {"numeric text", D::text("17.25"), "17.25", 17, 17.25},
        {"other text", D::text("playing"), "playing", 0, 0},
        {"boolean", D::boolean(true), "true", 1, 1},
        {"missing value", D::missingValue(), std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.d.stringValue(), c.text) << c.name;
        EXPECT_EQ(c.d.int32Value(), c.int32) << c.name;
        EXPECT_DOUBLE_EQ(c.d.doubleValue(), c.real) << c.name;
        EXPECT_EQ(c.d.numberOfItems(), 0) << c.name;
    }
    EXPECT_TRUE(D::missingValue().dataValue().empty());
    D list = D::list({D::text("a"), D::int32(2)});
    EXPECT_EQ(list.numberOfItems(), 2);
    // Indices start at 1, so in a list of two both 0 and 3 lie outside and give nothing.
    EXPECT_EQ(list.descriptorAtIndex(1)->stringValue(), "a");
    EXPECT_FALSE(list.descriptorAtIndex(0));
    EXPECT_FALSE(list.descriptorAtIndex(3));
}

TEST(Notifications, RemovalIsTolerantAndAnObserverRemovedDuringAPostIsNotCalled) {
    NotificationCenter one, other;
    int first = 0, second = 0;
    // Declared before the first observer so that its callback can hold a reference; the token is
    // filled in below, before the first post runs the callback.
    NotificationToken secondToken;
    auto firstToken = one.addObserver("N", nullptr, [&](const Notification&) {
        ++first;
        one.removeObserver(secondToken);
    });
    secondToken = one.addObserver("N", nullptr, [&](const Notification&) { ++second; });
    other.removeObserver(firstToken);  // not its token: nothing happens
    one.post("N");
    EXPECT_EQ(first, 1);
    // The second observer was still registered when the post began, so the centre has to notice
    // removals while it is delivering.
    EXPECT_EQ(second, 0);
    one.removeObserver(firstToken);
    one.removeObserver(firstToken);
    one.post("N");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(one.observerCount(), 0u);
}

TEST(Notifications, SendersFilterAndOffMainPostsArriveOnTheMainQueue) {
    VirtualRuntime runtime;
    NotificationCenter center;
    int a = 0, any = 0;
    // Only the addresses of these two serve, as sender identities; their values are never read.
    int senderA = 0, senderB = 0;
    center.addObserver("N", &senderA, [&](const Notification&) { ++a; });
    center.addObserver("N", nullptr, [&](const Notification&) { ++any; });
    center.post("N", &senderB);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(any, 1);
    // Joining first makes sure the post has returned. The zero below then shows that delivery
    // waits for the main queue, and no other thread touches the counters.
    std::thread([&] { center.post("N", &senderA); }).join();
    EXPECT_EQ(a, 0);  // not on the poster's thread
    runtime.runUntilIdle();
    EXPECT_EQ(a, 1);
    // One direct delivery from senderB plus one queued delivery from senderA.
    EXPECT_EQ(any, 2);
}

TEST(Errors, DomainErrorsDescribeThemselvesAsFoundationDoes) {
    DomainError cocoa(NSCocoaErrorDomain, NSFeatureUnsupportedError);
    // The code of the error, 3328, ends up in the sentence; a fourth constructor argument, as
    // below, replaces the whole sentence.
    EXPECT_EQ(cocoa.description(), "The operation couldn\u2019t be completed. (Cocoa error 3328.)");
    EXPECT_TRUE(cocoa.userInfo().empty());
    EXPECT_EQ(DomainError("D", 1, {}, "Custom").description(), "Custom");
}

}  // namespace
}  // namespace platform
