#pragma once
// Hosts the panel's content view: tracks the pointer over the panel, keeps the arrow cursor,
// makes the panel the key window under the pointer and reports pointer moves and exits.
#include <QWidget>
#include <functional>

namespace vantelle {

class PreviewHostingView : public QWidget {
public:
    // Takes the root view as its child, filling it.
    explicit PreviewHostingView(QWidget* rootView, QWidget* parent = nullptr);
    QWidget* rootView() const { return root_; }

    std::function<void()> onPointerMoved;
    std::function<void()> onPointerExited;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void pointerEntered();
    QWidget* root_;
};

}  // namespace vantelle
