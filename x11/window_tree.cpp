#include "window_tree.h"

uint32_t ClientOf(uint32_t topLevel, bool topLevelHasWmState, const std::vector<WindowBelow>& below)
{
    if (topLevelHasWmState)
        return topLevel;
    for (const WindowBelow& window : below)
    {
        if (window.hasWmState && window.viewable)
            return window.id;
    }
    return topLevel;
}

uint32_t WindowPickedAt(const ShownWindow& window, int x, int y)
{
    if (window.client == window.frame || window.clientRect.Contains(x, y))
        return window.client;
    return window.frame;
}

uint32_t TopLevelOf(const std::vector<uint32_t>& ancestry)
{
    if (ancestry.size() < 2)
        return 0;
    return ancestry[ancestry.size() - 2];
}
