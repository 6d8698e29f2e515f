#pragma once
// A small machine for the panel tests: a 1440 × 900 primary display with the Dock at its bottom
// and a second display above it, three applications with windows, Safari in front; the panel's
// real window and views, the Qt text measurer, and a controller on the live window operations.
#include <QImage>
#include <memory>
#include <string>

#include "Vantelle/core/AppSettings.h"
#include "Vantelle/dock/DockTarget.h"
#include "Vantelle/dock/ScreenCoordinates.h"
#include "Vantelle/dock/WindowRecord.h"
#include "Vantelle/panel/PreviewPanel.h"
#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/panel/PreviewPanelViews.h"
#include "platform/graphics/QtImage.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/sim/Renderer.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/ui/Text.h"
#include "platform/ui/testing/ViewHarness.h"
#include "tests/support/SimTest.h"

namespace paneltest {

using namespace platform;
using namespace platform::sim;
using vantelle::DockTarget;
using vantelle::PreviewPanelController;
using vantelle::WindowRecord;
using vantelle::WindowRecords;

inline constexpr std::int32_t finderPID = 301, safariPID = 302, notesPID = 303;

inline World panelWorld() {
    World w;
    w.screens = {makeScreen(1, "Built-in Display", {0, 0, 1440, 900}),
                 // directly above the primary: its bottom edge is the primary's top
                 makeScreen(2, "Studio Display", {0, 900, 1920, 1080})};
    w.apps.push_back(makeInstalledApp(finderPID, "com.apple.finder", "Finder"));
    w.apps.push_back(makeInstalledApp(safariPID, "com.apple.Safari", "Safari"));
    w.apps.push_back(makeInstalledApp(notesPID, "com.apple.Notes", "Notes"));
    w.windows.push_back(makeWindow(0, safariPID, "Start Page", {300, 80, 800, 600}));
    w.windows.push_back(makeWindow(0, finderPID, "Documents", {100, 100, 700, 500}));
    w.windows.push_back(makeWindow(0, notesPID, "Shopping", {500, 200, 500, 400}));
    w.frontmostPID = safariPID;
    w.pointer.location = {1200, 700};
    return w;
}

// A Dock icon in accessibility coordinates (top-left origin of the primary display).
inline DockTarget target(const std::string& title, std::int32_t pid, platform::Rect anchorAX,
                         DockTarget::Kind kind = DockTarget::Kind::application) {
    DockTarget t;
    t.identity = "com.example." + title;
    t.title = title;
    t.bundleIdentifier = t.identity;
    t.processIdentifier = pid;
    t.anchorFrame = anchorAX;
    t.kind = kind;
    return t;
}

// An icon of the bottom Dock: 48 points square, 4 points above the bottom of the display.
inline platform::Rect bottomIcon(double x) { return {x, 900 - 4 - 48, 48, 48}; }

inline WindowRecords records(std::int32_t pid, std::initializer_list<std::string> titles,
                             vantelle::WindowPrivacyMode mode = vantelle::WindowPrivacyMode::preview) {
    WindowRecords out;
    std::uint32_t id = 100 + std::uint32_t(pid) * 10;
    for (const auto& title : titles)
        out.push_back(WindowRecord::make({.id = id++, .ownerPID = pid, .title = title, .frame = {200, 200, 640, 400},
                                          .isOnScreen = true, .presentationMode = mode}));
    return out;
}

class PanelTest : public vantelletest::SimTest {
protected:
    vantelle::PreviewPanelViews views;
    std::shared_ptr<vantelle::AppSettings> settings;
    std::shared_ptr<PreviewPanelController> controller;
    int dismissals = 0;

    void SetUp() override {
        ViewHarness::ensureApplication();
        TextMeasurer::install(&cachedSystemTextMeasurer());
        vantelle::PreviewPanelViewFactory::install(&views);
        useWorld(panelWorld());
        settings = std::make_shared<vantelle::AppSettings>(std::make_shared<UserDefaults>());
        settings->previewsPerRow = 4;
        settings->thumbnailWidth = 320;
        settings->dockDistance = 12;
        makeController();
    }

    void TearDown() override {
        controller.reset();
        vantelle::PreviewPanelViewFactory::install(nullptr);
        SimTest::TearDown();
    }

    void makeController(std::optional<vantelle::WindowPeekActions> actions = std::nullopt) {
        controller = actions ? std::make_shared<PreviewPanelController>(*actions) : std::make_shared<PreviewPanelController>();
        controller->configure(*settings);
        controller->onDismiss = [this] { ++dismissals; };
    }

    vantelle::PreviewPanel* panel() const { return dynamic_cast<vantelle::PreviewPanel*>(controller->panel.get()); }
    bool visible() const { return controller->panel && controller->panel->isVisible(); }
    platform::Rect frame() const { return controller->panel->frame(); }

    void pointerAt(Point p) { mac->setPointer(p); }

    std::int32_t frontmostPID() {
        auto front = system().workspace().frontmostApplication();
        return front ? front->processIdentifier : -1;
    }

    // The screen as a person sees it, written for a look.
    QImage snapshot(const std::string& name) {
        runtime.runUntilIdle();
        if (controller->panel) controller->panel->displayIfNeeded();
        QImage picture = toQImage(Renderer::renderArrangement(*mac, 1, true));
        ViewHarness::writeSnapshot(picture, name);
        return picture;
    }
};

}  // namespace paneltest
