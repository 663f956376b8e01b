/*
 * Reads icon files embedded as program resources and turns them into ARGB pixels and an X11 window
 * icon. ReadDirectory parses and bounds-checks the icon directory. GetIconSizes lists the sizes,
 * LoadIconPixels picks one entry and decodes it with gdk-pixbuf, and SetWindowIcon loads every
 * listed size and stores them together in the window's _NET_WM_ICON property.
 */
#include "platform/icon.h"

#include "platform/resources.h"

#include "X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace
{
struct SIconEntry
{
    int m_Size = 0;
    std::size_t m_Offset = 0;
    std::size_t m_Length = 0;
};

// Little-endian: the bytes {0x34, 0x12} give 0x1234, because the loop starts at the last byte,
// which ends up highest.
unsigned ReadLittle(const unsigned char* pBytes, int count)
{
    unsigned value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | pBytes[i];
    return value;
}

// The directory of an icon file: 6 bytes of header, 16 per picture. Entries
// that point outside the data are left out.
std::vector<SIconEntry> ReadDirectory(const SResourceData& data)
{
    std::vector<SIconEntry> entries;
    // The reserved word must be 0 and the type 1; anything else, or fewer than 6 bytes, yields no
    // entries.
    if (!data.IsFound() || data.nSize < 6 || ReadLittle(data.pData, 2) != 0 || ReadLittle(data.pData + 2, 2) != 1)
        return entries;
    const unsigned count = ReadLittle(data.pData + 4, 2);
    // An entry whose 16 bytes would run past the data ends the loop, even when the header counts
    // more.
    for (unsigned i = 0; i < count && 6 + 16 * (i + 1) <= data.nSize; ++i) {
        const unsigned char* pEntry = data.pData + 6 + 16 * i;
        SIconEntry entry;
        // A width byte of 0 stands for 256.
        entry.m_Size = pEntry[0] == 0 ? 256 : pEntry[0];
        entry.m_Length = ReadLittle(pEntry + 8, 4);
        entry.m_Offset = ReadLittle(pEntry + 12, 4);
        // The subtraction keeps offset + length from overflowing: with nSize 100, offset 90 and
        // length 20, the entry is dropped.
        if (entry.m_Offset <= data.nSize && entry.m_Length <= data.nSize - entry.m_Offset)
            entries.push_back(entry);
    }
    return entries;
}
} // namespace

std::vector<int> GetIconSizes(unsigned int id)
{
    std::vector<int> sizes;
    for (const SIconEntry& entry : ReadDirectory(FindResourceData(id)))
        sizes.push_back(entry.m_Size);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

bool LoadIconPixels(unsigned int id, int size, SIconPixels* pPixels)
{
    const SResourceData data = FindResourceData(id);
    const SIconEntry* pBest = nullptr;
    const std::vector<SIconEntry> entries = ReadDirectory(data);
    for (const SIconEntry& entry : entries) {
        // Sizes 16, 32, 48 with a request of 24: 16 is taken first, 32 replaces it because 16 is
        // too small, and 48 does not, because 32 already fits and is smaller. A request of 64 ends
        // on 48, the largest.
        const bool better = !pBest || (pBest->m_Size < size ? entry.m_Size > pBest->m_Size
                                                            : entry.m_Size >= size && entry.m_Size < pBest->m_Size);
        if (better)
            pBest = &entry;
    }
    if (!pBest)
        return false;
    GdkPixbufLoader* pLoader = gdk_pixbuf_loader_new();
    GdkPixbuf* pPixbuf = nullptr;
    // The loader is closed on failure too before it is released.
    if (gdk_pixbuf_loader_write(pLoader, data.pData + pBest->m_Offset, pBest->m_Length, nullptr) &&
        gdk_pixbuf_loader_close(pLoader, nullptr)) {
        pPixbuf = gdk_pixbuf_loader_get_pixbuf(pLoader);
    } else {
        gdk_pixbuf_loader_close(pLoader, nullptr);
    }
    bool ok = false;
    if (pPixbuf) {
        const int width = gdk_pixbuf_get_width(pPixbuf);
        const int height = gdk_pixbuf_get_height(pPixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pPixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pPixbuf);
        const guchar* pRows = gdk_pixbuf_get_pixels(pPixbuf);
        pPixels->m_Width = width;
        pPixels->m_Height = height;
        // Zero-filled first, so it holds exactly width*height values.
        pPixels->m_Argb.assign(static_cast<std::size_t>(width) * height, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const guchar* p = pRows + y * stride + x * channels;
                // Pixbuf bytes are R, G, B and an optional A; without alpha the pixel is opaque.
                // RGBA 10 20 30 80 (hex) becomes 0x80102030.
                const std::uint32_t alpha = channels == 4 ? p[3] : 255u;
                pPixels->m_Argb[static_cast<std::size_t>(y) * width + x] =
                    (alpha << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            }
        }
        ok = width > 0 && height > 0;
    }
    // The pixbuf belongs to the loader, so releasing the loader frees it; the pixels were copied
    // out before this.
    g_object_unref(pLoader);
    return ok;
}

bool SetWindowIcon(HWND window, unsigned int id)
{
    const unsigned long nativeId = GetNativeWindowId(window);
    CX11Connection* pConnection = nativeId ? CX11Connection::Get() : nullptr;
    if (!pConnection)
        return false;
    // Width, height, then the pixels, for each size: CARDINALs, which Xlib keeps in longs.
    std::vector<long> data;
    // Sizes come smallest first, and a size that fails to decode is skipped. With 16 and 32 the
    // property holds 2 + 256 + 2 + 1024 = 1284 values.
    for (const int size : GetIconSizes(id)) {
        SIconPixels pixels;
        if (!LoadIconPixels(id, size, &pixels))
            continue;
        data.push_back(pixels.m_Width);
        data.push_back(pixels.m_Height);
        data.insert(data.end(), pixels.m_Argb.begin(), pixels.m_Argb.end());
    }
    if (data.empty())
        return false;
    auto* pDisplay = static_cast<Display*>(pConnection->GetDisplay());
    // With format 32, the count is in items, not bytes.
    XChangeProperty(pDisplay, nativeId, pConnection->InternAtom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    // Done, not only sent: whoever looks next (a panel, a test) sees the icon.
    XSync(pDisplay, False);
    return true;
}
