// Image files the engine and the programs read: PNG (zlib at a fixed level, so the bytes only
// depend on the pixels) and uncompressed TGA (the font format embeds one).
#pragma once

#include "Image.h"

#include <string>

namespace Content
{

// 8-bit RGBA PNG; with bOpaque the alpha channel is dropped (RGB PNG).
std::string EncodePng(const CImage& image, bool bOpaque = false);
// 32-bit BGRA TGA, rows stored top to bottom.
std::string EncodeTga(const CImage& image);
// Baseline JPEG (no progressive scans), alpha dropped; the bytes only depend on
// the pixels and the quality (1 to 100).
std::string EncodeJpeg(const CImage& image, int quality);
// The pixels of a JPEG, alpha 1. Throws std::runtime_error when the bytes do
// not begin like one; libjpeg's default handler ends the process on a broken
// file.
CImage DecodeJpeg(const std::string& bytes);
// Uncompressed 32-bit DDS cube map (faces +X, -X, +Y, -Y, +Z, -Z, one level).
std::string EncodeDdsCube(const CImage* const faces[6]);
// Uncompressed 32-bit 2D DDS with every mip level down to 1x1, each the 2x2
// box average of the one before (sides powers of two).
std::string EncodeDdsMipmapped(const CImage& image);

bool IsPowerOfTwo(int n);

} // namespace Content
