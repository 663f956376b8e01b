/*
 * Keeps engine log lines in memory under a mutex and builds an engine root with no render system.
 * It can add memory mesh buffers and a texture manager that refuses every texture, so that the
 * material manager can still be initialised.
 */
#include "HeadlessEngine.h"

void CLogLines::messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&, bool&)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.push_back(message);
}

bool CLogLines::Contains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const std::string& line : m_Lines) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<std::string> CLogLines::GetLines() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lines;
}

void CLogLines::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.clear();
}

CHeadlessEngine::CHeadlessEngine(const std::string& logName, Ogre::LogListener* pListener)
{
    m_pLogManager = new Ogre::LogManager();
    // This is made the default log, with no debugger output and no file; it is created before the
    // root, so the root logs through it.
    Ogre::Log* pLog = m_pLogManager->createLog(logName, true, false, true);
    if (pListener)
        pLog->addListener(pListener);
    m_pRoot = new Ogre::Root("", "", "");
}

CHeadlessEngine::~CHeadlessEngine()
{
    // Materials exist only after StandInForRenderSystem, so they are removed only when its texture
    // manager was made.
    if (m_pTextures)
        Ogre::MaterialManager::getSingleton().removeAll();
    delete m_pTextures;
    delete m_pRoot;
    delete m_pBuffers;
    delete m_pLogManager;
}

void CHeadlessEngine::StandInForRenderSystem()
{
    m_pBuffers = new Ogre::DefaultHardwareBufferManager();
    m_pTextures = new CNoTextureManager();
    Ogre::MaterialManager::getSingleton().initialise();
}

Ogre::MaterialPtr AddTemplateMaterial(const std::string& name, const std::vector<std::string>& units)
{
    Ogre::MaterialPtr pMaterial = Ogre::MaterialManager::getSingleton().create(name, "Templates");
    Ogre::Pass* pPass = pMaterial->getTechnique(0)->getPass(0);
    for (const std::string& unit : units)
        pPass->createTextureUnitState()->setName(unit);
    return pMaterial;
}
