// Textures named by a pack: files among the resource locations first, then the
// images the pack carries, cut down to the device's size limit.
#include "Engine/SceneLoader/SceneLoader.h"

#include "Engine/util/EngineLog.h"
#include "Engine/SceneLoader/MipTrimming.h"
#include "Engine/util/StringUtils.h"

#include <OgreException.h>
#include <OgreImage.h>
#include <OgreResourceGroupManager.h>
#include <OgreStringConverter.h>
#include <OgreTextureManager.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace
{
// The last three characters, upper-cased; empty for shorter names.
std::string FileType(const std::string& name)
{
    if (name.size() < 3)
        return std::string();
    std::string type = name.substr(name.size() - 3);
    for (char& c : type)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return type;
}

std::string CodecName(const std::string& type)
{
    std::string codec = type;
    for (char& c : codec)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return codec;
}

// No image file is read into memory beyond this (a 16384-pixel DXT5 texture
// with its levels takes 358 MiB), so a damaged archive entry cannot claim more.
constexpr std::size_t kMaxImageBytes = 512u * 1024u * 1024u;

// A view of bytes held elsewhere, for the decoders.
Ogre::DataStreamPtr ViewOf(const void* pBytes, std::size_t size)
{
    return std::make_shared<Ogre::MemoryDataStream>(const_cast<void*>(pBytes), size, false, true);
}

// Decodes image bytes of the given type from memory and loads them as a 2D
// texture, levels mip levels smaller: DDS and PVR files lose their top levels,
// other images are scaled down. A header that its bytes do not back is refused
// before any decoder sees it.
Ogre::TexturePtr DecodeTexture(const std::string& name, const std::string& group, const unsigned char* pBytes,
    std::size_t size, const std::string& type, std::uint32_t levels)
{
    const std::string fault = FindImageFault(pBytes, size, type);
    if (!fault.empty())
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "Image " + name + " refused: " + fault, "DecodeTexture");
    Ogre::DataStreamPtr stream = ViewOf(pBytes, size);
    if (levels > 0 && type == "DDS")
        stream = removeTopMipMapsFromDDS(stream, levels);
    else if (levels > 0 && type == "PVR")
        stream = removeTopMipMapsFromPVR3(stream, levels);
    Ogre::Image image;
    image.load(stream, CodecName(type));
    if (levels > 0 && type != "DDS" && type != "PVR") {
        const std::uint32_t width = std::max<std::uint32_t>(1, image.getWidth() >> levels);
        const std::uint32_t height = std::max<std::uint32_t>(1, image.getHeight() >> levels);
        image.resize(width, height, Ogre::Image::FILTER_BILINEAR);
    }
    return Ogre::TextureManager::getSingleton().loadImage(name, group, image, Ogre::TEX_TYPE_2D, Ogre::MIP_UNLIMITED,
        1.0f, false, image.getFormat(), false);
}
} // namespace

bool CSceneLoader::LoadTexture(const std::string& name, std::string& resolved)
{
    resolved = name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string base = name.substr(0, dot);

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const char* pExtension : {".pvr", ".dds", ".tga", ".png"}) {
        const std::string candidate = base + pExtension;
        if (!groups.resourceExistsInAnyGroup(candidate))
            continue;
        try {
            Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
            if (!textures.getByName(candidate, Ogre::RGN_AUTODETECT))
                LoadTextureFile(candidate);
            resolved = candidate;
            return true;
        } catch (const std::exception& e) {
            // Out of memory included: one texture is never worth the scene.
            EngineLog(FormatString("While loading %s:", candidate.c_str()));
            EngineLog(FormatString("%s", e.what()));
        } catch (...) {
            EngineLog(FormatString("While loading %s: unknown exception", candidate.c_str()));
        }
    }
    return false;
}

Ogre::TexturePtr CSceneLoader::LoadTextureFile(const std::string& resourceName)
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    Ogre::DataStreamPtr file = groups.openResource(resourceName, groups.findGroupContainingResource(resourceName));
    // The decoders read a copy in memory, never more than the entry holds.
    const std::size_t size = file->size();
    if (size > kMaxImageBytes)
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS,
            FormatString("Image %s refused: %zu bytes", resourceName.c_str(), size), "CSceneLoader::LoadTextureFile");
    std::vector<unsigned char> bytes(size);
    if (size > 0 && file->read(bytes.data(), size) != size)
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "Image " + resourceName + " ends early", "CSceneLoader::LoadTextureFile");
    file->close();
    const Ogre::DataStreamPtr stream = ViewOf(bytes.data(), bytes.size());

    const std::string type = FileType(resourceName);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (type == "PVR")
        ReadPvr3Size(stream, width, height);
    else if (type == "DDS")
        ReadDdsSize(stream, width, height);
    const std::uint32_t levels = CountLevelsToDrop(width, height, m_MaxTextureSize);
    return DecodeTexture(resourceName, m_ResourceGroup, bytes.data(), bytes.size(), type, levels);
}

Ogre::TexturePtr CSceneLoader::CreateTextureFromImage(const ScenePack::TextureImage& image, int width, int height)
{
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    if (Ogre::TexturePtr pExisting = textures.getByName(image.name(), Ogre::RGN_AUTODETECT))
        return pExisting;
    const std::string type = FileType(image.name());
    if (type.empty()) {
        EngineLog(FormatString("Error: Texture %s has no file type", image.name().c_str()));
        return Ogre::TexturePtr();
    }

    // No copy: the decoder reads the pack's bytes. The sides are what the map
    // declares, whole: a negative one counts as 0.
    const std::string& bytes = image.data();
    const std::uint32_t levels = CountLevelsToDrop(static_cast<std::uint32_t>(std::max(0, width)),
        static_cast<std::uint32_t>(std::max(0, height)), m_MaxTextureSize);
    return DecodeTexture(image.name(), m_ResourceGroup, reinterpret_cast<const unsigned char*>(bytes.data()),
        bytes.size(), type, levels);
}
