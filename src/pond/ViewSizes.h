// The sizes of the pond's own render targets, chosen by the renderer in use:
// on software GL every pixel costs processor time, so the view under the
// water renders at half size on each side and the caustic at its tuned size;
// a GPU takes the full view and a caustic twice as fine.
#pragma once

#include <cstdint>

struct TViewSizes
{
    std::uint32_t m_UnderwaterWidth = 1;
    std::uint32_t m_UnderwaterHeight = 1;
    std::uint32_t m_CausticWidth = 0;
    std::uint32_t m_CausticHeight = 0;
};

// From the main window's size and the tuned caustic size (0: no caustic,
// whatever the renderer); the caustic stays within 2048 on each side.
TViewSizes ChooseViewSizes(bool bSoftwareGL, std::uint32_t windowWidth, std::uint32_t windowHeight,
    std::uint32_t causticWidth, std::uint32_t causticHeight);
