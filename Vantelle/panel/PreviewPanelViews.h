#pragma once
// The panel's window and views as the controller asks for them: a PreviewPanel whose content is
// the surface host with the decoration (holding the backdrop), the glass stand-in on systems that
// have glass, and the transition view holding the hosting view of the content. The composition
// root installs one instance with PreviewPanelViewFactory::install.
#include "Vantelle/panel/PreviewPanelSurfaces.h"

namespace vantelle {

class PreviewPanelViews final : public PreviewPanelViewFactory {
public:
    std::shared_ptr<PreviewPanelWindow> makePanel() override;
    std::shared_ptr<PreviewContentHosting> makeContentHostingView(std::shared_ptr<PreviewPanelController> controller) override;
    void makeSurfaceHostView(PreviewPanelWindow& panel) override;
    std::shared_ptr<PreviewBackdropSurface> makeBackdropView() override;
    std::shared_ptr<PreviewPanelSubview> makeDecorationView(PreviewPanelWindow& panel,
                                                            std::shared_ptr<PreviewBackdropSurface> backdrop,
                                                            std::shared_ptr<PanelArtworkStore> artworkStore) override;
    std::shared_ptr<PreviewGlassSurface> makeGlassView(PreviewPanelWindow& panel, bool clear) override;
    std::shared_ptr<PreviewTransitionSurface> installContentHostingView(std::shared_ptr<PreviewContentHosting> hosting,
                                                                        PreviewPanelWindow& panel) override;
};

}  // namespace vantelle
