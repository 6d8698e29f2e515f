#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The system font: Inter stands in for the platform's system face, a monospace family for its
// monospaced design.
#include <string_view>

#include "platform/graphics/Fonts.h"

namespace platform {

// "Inter".
std::string_view systemFontFamily();
// The family of the monospaced design ("DejaVu Sans Mono").
std::string_view monospacedFontFamily();
// Whether the font database resolves systemFontFamily() to that family (fonts-inter installed).
// Needs a QGuiApplication.
bool systemFontAvailable();

}  // namespace platform
