#include "Vantelle/media/MediaPreviewProvider.h"

namespace vantelle {

MediaPreviewState MediaPreviewProvider::resolveArtwork(const MediaPreviewState& state) { return state; }

}  // namespace vantelle
