// Texture size limit: compressed DDS (DXT) and PVR3 (PVRTC) data lose their top
// mip levels before the engine decodes them, so an oversized texture is never
// decoded or uploaded at full size. Header sizes are not trusted: every size is
// computed in 64 bits and checked against the stream, and data that claims more
// than the stream holds is refused with an Ogre::InvalidParametersException.
// FindImageFault checks any image file's header the same way before a decoder
// sees it.
#pragma once

#include <OgreDataStream.h>

#include <cstdint>
#include <string>

// The largest side any device takes: no image is decoded with a larger one.
constexpr std::uint32_t kMaxImageSide = 16384;

// Why an image file may not be decoded, or empty when it may. type is the file
// type ("DDS", "PVR", "TGA", "PNG"; others pass). Sides, depth, faces and level
// counts must lie within kMaxImageSide and what the header's format allows, and
// every level of every face and slice must be in the bytes (for PNG: within what
// they can inflate to), so that a decoder never asks for more than the file backs.
std::string FindImageFault(const unsigned char* pData, std::size_t size, const std::string& type);

// Levels to drop so that both sides fit maxSize; a maxSize of 0 drops nothing.
std::uint32_t CountLevelsToDrop(std::uint32_t width, std::uint32_t height, std::uint32_t maxSize);

// Width and height of a DXT-compressed DDS file (false for any other file or
// a short header). Leaves the stream at its start.
bool ReadDdsSize(const Ogre::DataStreamPtr& stream, std::uint32_t& width, std::uint32_t& height);
// Width and height of a PVR3 file (false for any other file or a short header).
bool ReadPvr3Size(const Ogre::DataStreamPtr& stream, std::uint32_t& width, std::uint32_t& height);

// A copy of a DXT-compressed 2-D DDS file without its top levels (at most down
// to one level); any other DDS comes back unchanged, rewound.
Ogre::DataStreamPtr removeTopMipMapsFromDDS(Ogre::DataStreamPtr stream, std::uint32_t levels);
// A copy of a PVRTC PVR3 file without its top levels. Throws for a file that is
// not PVR3, of another pixel format, or with fewer levels than asked to drop.
Ogre::DataStreamPtr removeTopMipMapsFromPVR3(Ogre::DataStreamPtr stream, std::uint32_t levels);
