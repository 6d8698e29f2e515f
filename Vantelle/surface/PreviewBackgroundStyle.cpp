#include "Vantelle/surface/PreviewBackgroundStyle.h"
