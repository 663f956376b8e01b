#include "pond/ViewSizes.h"

#include <algorithm>

namespace
{
// The largest caustic texture the tuning allows.
constexpr std::uint32_t kLargestCaustic = 2048;
} // namespace

TViewSizes ChooseViewSizes(bool bSoftwareGL, std::uint32_t windowWidth, std::uint32_t windowHeight,
    std::uint32_t causticWidth, std::uint32_t causticHeight)
{
    TViewSizes sizes;
    // A screen position is the same fraction of either picture at any size.
    const std::uint32_t divisor = bSoftwareGL ? 2 : 1;
    sizes.m_UnderwaterWidth = std::max<std::uint32_t>(windowWidth / divisor, 1);
    sizes.m_UnderwaterHeight = std::max<std::uint32_t>(windowHeight / divisor, 1);
    const std::uint64_t factor = bSoftwareGL ? 1 : 2;
    const auto caustic = [factor](std::uint32_t tuned) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(tuned * factor, std::max(tuned, kLargestCaustic)));
    };
    sizes.m_CausticWidth = caustic(causticWidth);
    sizes.m_CausticHeight = caustic(causticHeight);
    return sizes;
}
