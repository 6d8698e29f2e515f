/*
 * Holds one process-wide pointer to the view factory, not owned here and null until install sets
 * it.
 */
#include "Vantelle/panel/PreviewPanelSurfaces.h"

namespace vantelle {

namespace {
PreviewPanelViewFactory* installedFactory = nullptr;
}

PreviewPanelViewFactory* PreviewPanelViewFactory::current() { return installedFactory; }
void PreviewPanelViewFactory::install(PreviewPanelViewFactory* factory) { installedFactory = factory; }

}  // namespace vantelle
