#pragma once
// After a secondary click on a Dock item the Dock shows its menu: previews stay away until the
// pointer has left the Dock items.
#include <optional>

#include "Vantelle/dock/DockTarget.h"

namespace vantelle {

struct DockPreviewSuppressionPolicy {
    bool isSuppressed = false;

    void contextMenuOpened() { isSuppressed = true; }
    // No target ends a suppression and allows nothing; a target is allowed unless suppressed.
    bool shouldAllowPreview(const std::optional<DockTarget>& target) {
        if (!target) {
            isSuppressed = false;
            return false;
        }
        return !isSuppressed;
    }
};

}  // namespace vantelle
