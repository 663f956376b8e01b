// The start fails on a resource script the engine could not read whole (its
// reader logs the fault and goes on without the broken part), and on nothing
// else that is logged meanwhile.
#include "Engine/BaseApplication.h"
#include "Engine/util/ResourceText.h"

#include "HeadlessEngine.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// The engine base without windows or scene: only its resource loading.
class CResourcesOnly : public BaseApplication
{
public:
    ~CResourcesOnly() override
    {
        Ogre::ResourceGroupManager::getSingleton().removeResourceGroupListener(&m_ProgressListener);
        Ogre::ScriptCompilerManager::getSingleton().setListener(nullptr);
    }
    void Load()
    {
        CreateResourceListener();
        LoadResources();
    }

protected:
    void CreateScene() override {}
};

// Another part of the engine logging an error of its own while the scripts are read.
class COtherError : public Ogre::ResourceGroupListener
{
public:
    void resourceGroupScriptingStarted(const Ogre::String&, size_t) override
    {
        Ogre::LogManager::getSingleton().logError("the driver reported a lost device");
    }
};

using ResourceScriptCheckTest = CTempDirTest;
} // namespace

TEST_F(ResourceScriptCheckTest, OnlyAScriptLeftUnreadFailsTheLoad)
{
    const std::string good = "material Good\n{\n}\n";
    const struct
    {
        const char* m_pName;
        std::string m_Script;
        std::size_t m_Size; // zeros up to this size; 0 for none
        bool m_bOtherError;
        const char* m_pFailure; // part of the failure's description; null for none
    } cases[] = {
        {"an error line that is no script's", good, 0, true, nullptr},
        {"an unknown word", "material Bad\n{\n technique\n {\n  pass\n  {\n   no_such_word 1\n  }\n }\n}\n", 0, false,
            "does not parse: Error: ScriptCompiler - "},
        {"a close bracket without an open one", "}\n" + good, 0, false, "does not parse: Error: ScriptLexer - "},
        {"a script past the size cap", good, kMaxTextResourceBytes + 1, false, "too large: Test.material"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        const std::string folder = TempPath(std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/Test.material";
        std::ofstream(path, std::ios::binary) << c.m_Script;
        if (c.m_Size > 0)
            std::filesystem::resize_file(path, c.m_Size);

        CLogLines log;
        CHeadlessEngine engine("ResourceScriptCheckTest.log", &log);
        engine.StandInForRenderSystem();
        COtherError otherError;
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (c.m_bOtherError)
            groups.addResourceGroupListener(&otherError);
        groups.addResourceLocation(folder, "FileSystem", "Scripts");
        std::string failure;
        {
            CResourcesOnly app;
            try {
                app.Load();
            } catch (const Ogre::InvalidParametersException& e) {
                failure = e.getDescription();
            }
        }
        if (c.m_pFailure) {
            EXPECT_NE(failure.find(c.m_pFailure), std::string::npos) << failure;
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_TRUE(Ogre::MaterialManager::getSingleton().resourceExists("Good", "Scripts"));
        }
        groups.removeResourceGroupListener(&otherError);
        EXPECT_EQ(log.Contains("Error: the driver reported a lost device"), c.m_bOtherError);
    }
}
