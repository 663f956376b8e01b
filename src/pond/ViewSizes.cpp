#include "pond/ViewSizes.h"

#include <algorithm>

TViewSizes ChooseViewSizes(bool bSoftwareGL, std::uint32_t windowWidth, std::uint32_t windowHeight)
{
    TViewSizes sizes;
    // A screen position is the same fraction of either picture at any size.
    const std::uint32_t divisor = bSoftwareGL ? 2 : 1;
    sizes.m_UnderwaterWidth = std::max<std::uint32_t>(windowWidth / divisor, 1);
    sizes.m_UnderwaterHeight = std::max<std::uint32_t>(windowHeight / divisor, 1);
    return sizes;
}
