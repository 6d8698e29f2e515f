#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// A view test harness: puts a view in an offscreen top-level window, sends it hover, move,
// click, drag, scroll and key events at view points (top-left origin, points) through Qt's
// ordinary event paths, advances virtual time, reads accessibility, renders the view at a scale
// and writes snapshots for a person to look at into <working dir>/snapshots/ (ctest runs a test
// binary in its build folder).
//
//     platform::VirtualRuntime runtime;
//     platform::ViewHarness harness(new MyView, {440, 220});
//     harness.hover({100, 50});
//     harness.advance(0.5);
//     QImage picture = harness.render();
//     harness.writeSnapshot("my-view-hovered");
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QWidget>

#include "platform/graphics/Color.h"
#include "platform/ui/ViewAccessibility.h"

namespace platform {

class ViewHarness {
public:
    // Creates the QApplication the views need (offscreen unless QT_QPA_PLATFORM says otherwise)
    // if there is none; it lives until the process ends.
    static void ensureApplication();

    // Takes ownership of the view and shows it at the given size (its size hint when empty).
    explicit ViewHarness(QWidget* view, QSizeF size = {});
    ~ViewHarness();
    ViewHarness(const ViewHarness&) = delete;
    ViewHarness& operator=(const ViewHarness&) = delete;

    QWidget* view() const { return view_; }
    QWidget* window() const { return window_; }
    void resize(QSizeF size);

    // ---- Pointer and keys, at view points.
    void hover(QPointF point);  // the pointer moves there (enter, move, hover events)
    void move(QPointF point) { hover(point); }
    void exit();  // the pointer leaves the view
    void press(QPointF point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void release(QPointF point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void click(QPointF point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void rightClick(QPointF point) { click(point, Qt::RightButton); }
    void doubleClick(QPointF point);
    // Press at `from`, moves in `steps` equal steps, release at `to`.
    void drag(QPointF from, QPointF to, int steps = 4);
    // Scroll deltas in points; positive dy scrolls the content up (the wheel turned away).
    void scroll(QPointF point, double dx, double dy, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
    // One key event per character.
    void type(std::string_view text);

    // ---- Time: runs Qt's posted events, then moves the installed VirtualRuntime on.
    void advance(double seconds);
    void runUntilIdle();

    // ---- Pictures.
    // The view drawn offscreen at scale (pixels per point), transparent where it draws nothing.
    QImage render(double scale = 2) const;
    // The colour at a view point of a picture made at that scale.
    static QColor pixel(const QImage& picture, QPointF point);
    // render(scale) written to snapshots/<name>.png; returns the path.
    std::filesystem::path writeSnapshot(const std::string& name, double scale = 2) const;
    static std::filesystem::path writeSnapshot(const QImage& picture, const std::string& name);
    static std::filesystem::path snapshotDirectory();

    // ---- Accessibility.
    std::vector<AccessibilityElement> accessibilityElements() const;
    std::optional<AccessibilityElement> element(std::string_view label) const;
    std::vector<std::string> accessibilityLabels() const;

private:
    void settle() const;
    QWidget* window_ = nullptr;
    QWidget* view_ = nullptr;
};

}  // namespace platform
