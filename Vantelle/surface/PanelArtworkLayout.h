#pragma once
// The size at which a background-image render is drawn into the panel.
#include "Vantelle/surface/PanelArtworkEnumerations.h"
#include "platform/graphics/Geometry.h"

namespace vantelle::PanelArtworkLayout {

// Points for a render of pixelSize in a panel of panelWidth points; the aspect ratio is kept.
platform::Size displaySize(platform::Size pixelSize, double panelWidth, double backingScale,
                           PanelImageSizingMode sizingMode = PanelImageSizingMode::shrinkOnly);

}  // namespace vantelle::PanelArtworkLayout
