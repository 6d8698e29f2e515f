#include "Vantelle/surface/PreviewBackgroundRenderer.h"
