// The size of the view under the water, chosen by the renderer in use: on
// software GL every pixel costs processor time, so it renders at half size on
// each side; a GPU takes the full view.
#pragma once

#include <cstdint>

struct TViewSizes
{
    std::uint32_t m_UnderwaterWidth = 1;
    std::uint32_t m_UnderwaterHeight = 1;
};

// From the main window's size; a tiny window still has a pixel.
TViewSizes ChooseViewSizes(bool bSoftwareGL, std::uint32_t windowWidth, std::uint32_t windowHeight);
