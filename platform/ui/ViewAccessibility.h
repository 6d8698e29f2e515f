#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// A small accessibility model for views: label, value, hint and hidden on widgets (label and hint
// are Qt's accessible name and description, so desktop screen readers see them), and elements
// that a custom-drawn widget reports for the parts it paints itself (cards, badges, rows).
#include <optional>
#include <string>
#include <vector>

#include <QRectF>
#include <QWidget>

namespace platform {

struct AccessibilityElement {
    std::string label;
    std::string value;
    std::string hint;
    std::string role;  // "button", "image", "text", "slider", … ; free-form
    QRectF frame;      // in the coordinates of the view the list is read from
    friend bool operator==(const AccessibilityElement&, const AccessibilityElement&) = default;
};

struct AccessibilityProperties {
    std::optional<std::string> label;
    std::optional<std::string> value;
    std::optional<std::string> hint;
    std::optional<std::string> role;
    bool hidden = false;
};

void setAccessibility(QWidget* widget, const AccessibilityProperties& properties);
void setAccessibilityLabel(QWidget* widget, const std::string& label);
void setAccessibilityValue(QWidget* widget, const std::string& value);
void setAccessibilityHint(QWidget* widget, const std::string& hint);
void setAccessibilityHidden(QWidget* widget, bool hidden);

std::string accessibilityLabel(const QWidget* widget);
std::string accessibilityValue(const QWidget* widget);
std::string accessibilityHint(const QWidget* widget);
bool isAccessibilityHidden(const QWidget* widget);

// A widget that draws several elements itself lists them here (frames in its own coordinates).
class AccessibleElementProvider {
public:
    virtual ~AccessibleElementProvider() = default;
    virtual std::vector<AccessibilityElement> accessibilityElements() const = 0;
};

// The elements under root in reading order (depth first): every visible, not hidden widget with a
// label, value or hint, and the elements of providers; frames in root's coordinates. Children of
// a hidden widget are hidden too.
std::vector<AccessibilityElement> collectAccessibilityElements(const QWidget* root);

}  // namespace platform
