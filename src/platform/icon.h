// Icons compiled into the program (platform/resources.h): an icon file with
// one PNG picture per size, as the content generator makes it.
#pragma once

#include "platform/winmsg.h"

#include <cstdint>
#include <vector>

struct SIconPixels
{
    int m_Width = 0;
    int m_Height = 0;
    // Row by row, 0xAARRGGBB (not premultiplied).
    std::vector<std::uint32_t> m_Argb;
};

// The picture of the size, else the smallest larger one, else the largest.
// False when the program has no such icon or it cannot be decoded.
bool LoadIconPixels(unsigned int id, int size, SIconPixels* pPixels);
// Every size the icon holds, smallest first; empty without it.
std::vector<int> GetIconSizes(unsigned int id);

// Gives one of our windows the icon in every size (_NET_WM_ICON), as a window
// class's icon would. False without the icon or an X window behind the handle.
bool SetWindowIcon(HWND window, unsigned int id);
