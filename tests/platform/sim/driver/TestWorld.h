#pragma once
// A small world for the driver and renderer tests. (GuiEnvironment.cpp makes the Qt application
// that text drawing needs.)
#include <QImage>
#include <QString>
#include <cmath>
#include <filesystem>
#include <string>

#include "platform/sim/World.h"

namespace platform::sim::testing {

inline constexpr std::int32_t notesPID = 600;
inline constexpr std::int32_t mailPID = 601;
inline constexpr std::uint32_t notesWindow = 10;   // back, partly under the mail window
inline constexpr std::uint32_t mailWindow = 11;    // front
inline constexpr std::uint32_t minimizedWindow = 12;
inline constexpr std::uint32_t otherSpaceWindow = 13;

inline const Rgba notesColor{0.90, 0.30, 0.25, 1};
inline const Rgba mailColor{0.20, 0.45, 0.85, 1};
inline const Rgba minimizedColor{0.10, 0.70, 0.30, 1};
inline const Rgba otherSpaceColor{0.95, 0.80, 0.10, 1};

// The primary display 1440 × 900 and a second one of 1280 × 720 above it. Window frames are
// top-left coordinates: y grows downwards from the primary's top edge.
inline World smallWorld() {
    World w;
    w.screens = {makeScreen(1, "Built-in Display", {0, 0, 1440, 900}, 2, {1, 2}),
                 makeScreen(2, "Studio Display", {0, 900, 1280, 720}, 1, {3})};
    w.apps = {makeApp(notesPID, "com.example.Notes", "Notes"), makeApp(mailPID, "com.example.Mail", "Mail")};

    auto window = [](std::uint32_t number, std::int32_t pid, std::string title, Rect frame, Rgba color) {
        SimWindow win = makeWindow(number, pid, std::move(title), frame);
        win.contentColor = color;
        return win;
    };
    // Front to back.
    w.windows.push_back(window(mailWindow, mailPID, "Inbox", {400, 250, 600, 400}, mailColor));
    w.windows.push_back(window(notesWindow, notesPID, "Shopping", {100, 100, 600, 400}, notesColor));
    auto minimized = window(minimizedWindow, notesPID, "Recipes", {200, 150, 500, 300}, minimizedColor);
    minimized.minimized = true;
    w.windows.push_back(minimized);
    auto elsewhere = window(otherSpaceWindow, mailPID, "Drafts", {900, 100, 400, 300}, otherSpaceColor);
    elsewhere.spaces = {2};
    w.windows.push_back(elsewhere);
    w.frontmostPID = mailPID;
    w.pointer.location = {700, 450};
    return w;
}

// Pixel of an arrangement picture at a top-left world point (the second display lies above the
// primary, so the picture starts 720 points above the primary's top edge).
inline QRgb arrangementPixel(const QImage& image, double worldX, double worldY) {
    return image.pixel(int(worldX), int(worldY + 720));
}

inline QRgb rgbOf(const Rgba& c) {
    return qRgb(int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)));
}

// A fresh folder in the build tree (the tests' working folder), so a person can look at the PNGs.
inline std::filesystem::path scratchDirectory(const std::string& name) {
    auto dir = std::filesystem::current_path() / "driver-output" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace platform::sim::testing
