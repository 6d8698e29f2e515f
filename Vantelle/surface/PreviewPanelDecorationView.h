#pragma once
// The panel's surface: the backdrop inset by the rim's width and a gradient rim around it; an
// opaque window-coloured surface with a hairline border when the panel transparency is 0.
#include <QWidget>
#include <memory>

namespace vantelle {

class PanelArtworkStore;
class PreviewBackdropView;

class PreviewPanelDecorationView : public QWidget {
public:
    // The view takes the backdrop as its child.
    PreviewPanelDecorationView(PreviewBackdropView* backdrop, std::shared_ptr<PanelArtworkStore> artworkStore,
                               QWidget* parent = nullptr);
    PreviewBackdropView* backdrop() const { return backdrop_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    class Rim;
    PreviewBackdropView* backdrop_;
    std::shared_ptr<PanelArtworkStore> artworkStore_;
    Rim* rim_;
};

}  // namespace vantelle
