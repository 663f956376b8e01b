/*
 * Reads the part of a window that lies on the screen as RGB bytes through a CXProbe, then either
 * stores it as a PNG or judges whether it has been painted. Both public functions go through
 * VisiblePicture, and both return false when it yields nothing.
 */
#include "WindowShot.h"

#include "Image.h"
#include "ImageFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace
{
// The window's part on the screen as R, G, B bytes, with its size; empty when
// it is not on the screen.
std::vector<unsigned char> VisiblePicture(const CXProbe& probe, unsigned long window, int& width, int& height)
{
    int x = 0;
    int y = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    if (!probe.GetGeometry(window, x, y, width, height) || !probe.GetScreenSize(screenWidth, screenHeight))
        return {};
    // A window larger than the screen (no window manager keeps it inside)
    // cannot be read beyond its edges.
    const int left = std::max(0, -x);
    const int top = std::max(0, -y);
    width = std::min(width, screenWidth - x) - left;
    height = std::min(height, screenHeight - y) - top;
    if (width <= 0 || height <= 0)
        return {};
    std::vector<unsigned char> rgb = probe.ReadPicture(window, left, top, width, height);
    // A block of any other size is rejected, so callers can index three bytes a pixel.
    if (rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
        return {};
    return rgb;
}
} // namespace

bool SaveWindowShot(const CXProbe& probe, unsigned long window, const std::string& folder, const std::string& name)
{
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> rgb = VisiblePicture(probe, window, width, height);
    if (rgb.empty())
        return false;
    Content::CImage image(width, height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned char* p = &rgb[(static_cast<size_t>(row) * width + column) * 3];
            // Bytes become 0–1 channels, fully opaque.
            image.Set(column, row, {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f});
        }
    }
    std::filesystem::create_directories(folder);
    std::ofstream file(folder + "/" + name + ".png", std::ios::binary);
    file << Content::EncodePng(image, true);
    // False if the file could not be opened or written.
    return static_cast<bool>(file);
}

bool IsWindowPainted(const CXProbe& probe, unsigned long window)
{
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> rgb = VisiblePicture(probe, window, width, height);
    if (rgb.empty())
        return false;
    std::map<unsigned, size_t> counts;
    size_t most = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        most = std::max(most, ++counts[unsigned(rgb[i]) << 16 | unsigned(rgb[i + 1]) << 8 | rgb[i + 2]]);
    // rgb.size() / 3 is the pixel count: a 100×100 window needs at least 8 colours and 3334 pixels
    // of one colour.
    return counts.size() >= 8 && most * 3 >= rgb.size() / 3;
}
