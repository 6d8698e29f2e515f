#pragma once
// The panel's content view: a transparent container with rounded corners whose children fill it.
#include <QWidget>

namespace vantelle {

class PreviewSurfaceHostView : public QWidget {
public:
    static constexpr double cornerRadius = 20;
    explicit PreviewSurfaceHostView(QWidget* parent = nullptr);
    // Every child takes the view's bounds.
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent*) override;
};

}  // namespace vantelle
