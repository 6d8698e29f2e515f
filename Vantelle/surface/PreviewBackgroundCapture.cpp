#include "Vantelle/surface/PreviewBackgroundCapture.h"
