/*
 * Stores accessibility texts on Qt widgets and reads a whole widget tree back as a flat list.
 * Label and hint use Qt's own name and description, while value, role and hidden live in dynamic
 * properties on the widget, so they vanish with it. collect() walks the tree, parents first, and
 * merges in the elements that custom-drawn widgets report.
 */
#include "platform/ui/ViewAccessibility.h"

#include <QVariant>

namespace platform {

namespace {
constexpr const char* kValue = "vantelleAccessibilityValue";
constexpr const char* kRole = "vantelleAccessibilityRole";
constexpr const char* kHidden = "vantelleAccessibilityHidden";

std::string stringProperty(const QWidget* w, const char* name) {
    const QVariant v = w->property(name);
    return v.isValid() ? v.toString().toStdString() : std::string();
}

void collect(const QWidget* root, const QWidget* w, std::vector<AccessibilityElement>& out) {
    // isVisibleTo() tells whether the widget would show if root did. The root itself is exempt, so
    // a tree that is not on screen can still be read.
    if (!w->isVisibleTo(root) && w != root) return;
    if (isAccessibilityHidden(w)) return;
    const QPoint offset = w == root ? QPoint() : w->mapTo(root, QPoint());
    AccessibilityElement e{accessibilityLabel(w), accessibilityValue(w), accessibilityHint(w), stringProperty(w, kRole),
                           QRectF(QPointF(offset), QSizeF(w->size()))};
    // A role alone does not make an element, but the walk still goes on into the children.
    if (!e.label.empty() || !e.value.empty() || !e.hint.empty()) out.push_back(e);
    if (const auto* provider = dynamic_cast<const AccessibleElementProvider*>(w)) {
        for (AccessibilityElement child : provider->accessibilityElements()) {
            // Provider frames are relative to their widget: a card at (5, 5) in a widget at (10,
            // 20) ends up at (15, 25).
            child.frame.translate(QPointF(offset));
            out.push_back(std::move(child));
        }
    }
    for (const QObject* child : w->children())
        if (const auto* cw = qobject_cast<const QWidget*>(child); cw && !cw->isWindow()) collect(root, cw, out);
}
}  // namespace

void setAccessibility(QWidget* widget, const AccessibilityProperties& p) {
    if (p.label) setAccessibilityLabel(widget, *p.label);
    if (p.value) setAccessibilityValue(widget, *p.value);
    if (p.hint) setAccessibilityHint(widget, *p.hint);
    if (p.role) widget->setProperty(kRole, QString::fromStdString(*p.role));
    // Unlike the optional texts, hidden is written on each call, so properties that leave it at
    // its default show a hidden widget again.
    setAccessibilityHidden(widget, p.hidden);
}

void setAccessibilityLabel(QWidget* widget, const std::string& label) { widget->setAccessibleName(QString::fromStdString(label)); }
void setAccessibilityValue(QWidget* widget, const std::string& value) { widget->setProperty(kValue, QString::fromStdString(value)); }
void setAccessibilityHint(QWidget* widget, const std::string& hint) { widget->setAccessibleDescription(QString::fromStdString(hint)); }
void setAccessibilityHidden(QWidget* widget, bool hidden) { widget->setProperty(kHidden, hidden); }

std::string accessibilityLabel(const QWidget* widget) { return widget->accessibleName().toStdString(); }
std::string accessibilityValue(const QWidget* widget) { return stringProperty(widget, kValue); }
std::string accessibilityHint(const QWidget* widget) { return widget->accessibleDescription().toStdString(); }
bool isAccessibilityHidden(const QWidget* widget) { return widget->property(kHidden).toBool(); }

std::vector<AccessibilityElement> collectAccessibilityElements(const QWidget* root) {
    std::vector<AccessibilityElement> out;
    if (root) collect(root, root, out);
    return out;
}

}  // namespace platform
