#pragma once
// How the machine's menu bar reaches the program's status items beyond their pictures
// (statusItemPictures, OwnWindows.h): a click on an item opens its menu, which stays open in the
// pictures until one of its items is chosen by title or the menu is dismissed. The UI layer
// installs the host. Main thread only.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct OpenStatusMenu {
    std::size_t item = 0;             // the status item, leftmost first
    std::vector<std::string> titles;  // the menu's items; empty text for a separator
};

struct StatusMenuHost {
    // Opens the menu of the item at this index (leftmost first); false without one.
    std::function<bool(std::size_t index)> click;
    std::function<std::optional<OpenStatusMenu>()> openMenu;
    // Performs the open menu's item with that title (the menu closes first); false without one.
    std::function<bool(std::string_view title)> choose;
    std::function<void()> dismiss;
};

void setStatusMenuHost(StatusMenuHost host);
// The installed host; its members are empty when none is installed.
const StatusMenuHost& statusMenuHost();

}  // namespace platform
