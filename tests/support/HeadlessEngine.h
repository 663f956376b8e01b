// An engine root for tests, benchmarks and fuzzers: the log kept in memory with
// its lines handed to a listener, and no render system. Code that builds meshes
// and materials gets stand-ins for the managers a render system would bring;
// programs that need a real one load it into GetRoot() themselves.
#pragma once

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <mutex>
#include <string>
#include <vector>

// The engine's log lines; its worker threads log too, hence the lock.
class CLogLines : public Ogre::LogListener
{
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&, bool&) override;
    bool Contains(const std::string& text) const;
    std::vector<std::string> GetLines() const;
    void Clear();

private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};

// Samplers without a render system; any texture it is asked to make fails.
class CNoTextureManager : public Ogre::TextureManager
{
public:
    Ogre::PixelFormat getNativeFormat(Ogre::TextureType, Ogre::PixelFormat format, int) override { return format; }

protected:
    Ogre::Resource* createImpl(const Ogre::String&, Ogre::ResourceHandle, const Ogre::String&, bool,
        Ogre::ManualResourceLoader*, const Ogre::NameValuePairList*) override
    {
        OGRE_EXCEPT(Ogre::Exception::ERR_NOT_IMPLEMENTED, "no render system", "CNoTextureManager");
    }
};

class CHeadlessEngine
{
public:
    // The log (never written to a file) and the root; pListener, when given,
    // hears every line and must outlive the engine.
    explicit CHeadlessEngine(const std::string& logName, Ogre::LogListener* pListener = nullptr);
    // Materials first (they hold samplers of the texture manager), then the root,
    // then the log.
    ~CHeadlessEngine();
    CHeadlessEngine(const CHeadlessEngine&) = delete;
    CHeadlessEngine& operator=(const CHeadlessEngine&) = delete;

    // Mesh buffers in memory, a texture manager that makes no textures and an
    // initialised material manager, in place of a render system.
    void StandInForRenderSystem();

    Ogre::Root& GetRoot() { return *m_pRoot; }

private:
    Ogre::LogManager* m_pLogManager = nullptr;
    Ogre::Root* m_pRoot = nullptr;
    Ogre::DefaultHardwareBufferManager* m_pBuffers = nullptr;
    CNoTextureManager* m_pTextures = nullptr;
};

// A template material in the group "Templates" whose first pass has one texture
// unit per name, as the scene loader copies them.
Ogre::MaterialPtr AddTemplateMaterial(const std::string& name, const std::vector<std::string>& units);
