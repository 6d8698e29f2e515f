#pragma once
// Small machines for the window catalog: a primary display with two Spaces and the Dock at its
// bottom, a second display above and to the right of it, and helpers to add applications and
// windows, to hand-craft window-server entries, and to run a listing on virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vantelle/dock/WindowCatalog.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Locale.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/support/QueryOptionPresets.h"
#include "tests/support/SimTest.h"

namespace catalogtest {

using namespace platform;
using namespace platform::sim;
using vantelle::DockTarget;
using vantelle::WindowCatalog;
using vantelle::WindowPrivacyMode;
using vantelle::WindowQueryOptions;
using vantelle::WindowRecord;
using vantelle::WindowRecords;
using vantelle::WindowSortOrder;

inline constexpr std::int32_t editorPID = 600;
inline constexpr std::int32_t browserPID = 601;

inline SimApp app(std::int32_t pid, const std::string& bundle, const std::string& name) {
    return makeInstalledApp(pid, bundle, name);
}

inline SimWindow window(std::int32_t pid, std::uint32_t number, const std::string& title, Rect frame) {
    return makeWindow(number, pid, title, frame);
}

// Primary 1440 × 900 with Spaces 1 (current) and 2; an upper display 1920 × 1080 whose bottom-left
// corner is the primary's top-right one (accessibility frame (1440, −1080, 1920, 1080)).
inline World emptyWorld() {
    World w;
    w.screens = {makeScreen(1, "Built-in Display", {0, 0, 1440, 900}, 2, {1, 2}),
                 makeScreen(2, "Studio Display", {1440, 900, 1920, 1080}, 2, {3})};
    w.apps.push_back(app(editorPID, "com.example.Editor", "Editor"));
    w.apps.push_back(app(browserPID, "com.apple.Safari", "Safari"));
    return w;
}

// A window-server entry as the window list reports it.
inline Value serverEntry(std::uint32_t number, std::int32_t pid, Rect bounds, std::optional<std::string> name,
                         bool onScreen) {
    Dictionary d;
    d[kCGWindowNumber] = Value(number);
    d[kCGWindowLayer] = Value(0);
    d[kCGWindowOwnerPID] = Value(pid);
    d[kCGWindowBounds] = Value(dictionaryFromRect(bounds));
    if (name) d[kCGWindowName] = Value(*name);
    if (onScreen) d[kCGWindowIsOnscreen] = Value(true);
    return Value(d);
}

// The baseline options: everything shown as a preview, this display and this Space only.
inline WindowQueryOptions options(bool includeMinimized = true) { return vantelletest::previewEverythingHere(includeMinimized); }

class CatalogTest : public vantelletest::SimTest {
protected:
    WindowCatalog catalog;

    void SetUp() override { Locale::setCurrent(Locale("en_US")); }
    void TearDown() override {
        SimTest::TearDown();
        Locale::resetCurrent();
    }

    // The Dock target of a running application, anchored on its Dock icon.
    DockTarget target(std::int32_t pid) {
        const SimApp* a = mac->world().app(pid);
        DockTarget t;
        t.identity = a && a->bundleIdentifier ? *a->bundleIdentifier : "pid-" + std::to_string(pid);
        t.title = a && a->name ? *a->name : "";
        t.bundleIdentifier = a ? a->bundleIdentifier : std::nullopt;
        t.processIdentifier = pid;
        t.kind = DockTarget::Kind::application;
        for (auto& item : mac->world().dock.items)
            if (a && item.bundleIdentifier == a->bundleIdentifier) t.anchorFrame = item.frame;
        return t;
    }

    WindowRecords list(const DockTarget& t, const WindowQueryOptions& o) {
        auto task = catalog.windows(t, o);
        runtime.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task.result();
    }
    WindowRecords list(std::int32_t pid, const WindowQueryOptions& o = options()) { return list(target(pid), o); }

    static std::vector<std::uint32_t> ids(const WindowRecords& records) {
        std::vector<std::uint32_t> out;
        for (auto& r : records) out.push_back(r->id());
        return out;
    }
    static std::vector<std::string> titles(const WindowRecords& records) {
        std::vector<std::string> out;
        for (auto& r : records) out.push_back(r->title());
        return out;
    }
    static const WindowRecord* byID(const WindowRecords& records, std::uint32_t id) {
        for (auto& r : records)
            if (r->id() == id) return r.get();
        return nullptr;
    }
    std::size_t axReads(const std::string& attribute) const {
        return mac->recorder().axCalls(AXCallRecord::Call::copyAttribute, attribute).size();
    }
};

}  // namespace catalogtest
