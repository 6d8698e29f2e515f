#include "Vantelle/surface/PreviewTextContrast.h"
