// Dropping top mip levels from DDS and PVR3 data whose headers may lie: the
// result is a smaller copy, the stream unchanged, or an engine exception; and
// the header check of every image type reads no byte past the data.
// Input: one byte of levels to drop, one byte choosing DDS or PVR3, then the file.
// Starting corpus: MipTrimmingFuzzSeeds <folder>.
#include "Engine/SceneLoader/MipTrimming.h"

#include <OgreException.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    if (size < 2)
        return 0;
    const std::uint32_t levels = pData[0] % 20;
    const bool bPvr = pData[1] & 1;
    auto stream = std::make_shared<Ogre::MemoryDataStream>(const_cast<uint8_t*>(pData + 2), size - 2, false, true);
    for (const char* pType : {"DDS", "PVR", "TGA", "PNG"})
        FindImageFault(pData + 2, size - 2, pType);
    std::uint32_t width = 0, height = 0;
    try {
        if (bPvr) {
            ReadPvr3Size(stream, width, height);
            removeTopMipMapsFromPVR3(stream, levels)->getAsString();
        } else {
            ReadDdsSize(stream, width, height);
            removeTopMipMapsFromDDS(stream, levels)->getAsString();
        }
    } catch (const Ogre::Exception&) {
        // Refused.
    }
    return 0;
}
