#pragma once
// The panel's translucent surface from one setting, the panel transparency (0 opaque, 1 most
// transparent): how far the screen behind is blurred, how strongly the window background tints
// it and how much black smoke lies over it.
namespace vantelle {

struct PreviewBackgroundStyle {
    // Width of the panel's rim, points.
    static constexpr double edgeWidth = 1.5;

    // Not finite counts as 0.7, at or below 0 as 0, above 1 as 1.
    static double clampedTransparency(double transparency);
    // Gaussian blur radius of the captured screen, points.
    static double blurRadius(double transparency);
    // Opacity of the tint layer in the window background colour.
    static double tintOpacity(double transparency);
    // Opacity of the black smoke layer.
    static double smokeAlpha(double transparency);
};

}  // namespace vantelle
