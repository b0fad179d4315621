#pragma once

#include <optional>

namespace ulvo {

// The panes of a document window's tab pane; a tab's tag is its pane's raw value.
enum class TabPane { Inspector = 1, Output = 2, Browser = 3, Documentation = 4 };

// The pane of a tab tag: 1 to 4 only.
inline std::optional<TabPane> tabPaneFromTag(int tag)
{
    if (tag < 1 || tag > 4)
        return std::nullopt;
    return static_cast<TabPane>(tag);
}

} // namespace ulvo
