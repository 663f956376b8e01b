// Every material of the archive loads on the GL3Plus render system with all of
// its GLSL programs compiled and linked: the engine has no fixed function, so a
// material without working programs cannot be drawn at all.
#include "ContentEngine.h"

#include <gtest/gtest.h>

namespace
{
CContentEngine* s_pEngine = nullptr;

class MaterialsCompileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_pEngine = new CContentEngine(); }
    static void TearDownTestSuite()
    {
        delete s_pEngine;
        s_pEngine = nullptr;
    }
};

bool HasProgramError(const Ogre::GpuProgramPtr& program, std::string& why)
{
    if (!program)
        return false;
    program->load();
    if (program->hasCompileError() || !program->isSupported()) {
        why = program->getName() + " does not compile";
        return true;
    }
    return false;
}
} // namespace

TEST_F(MaterialsCompileTest, EveryMaterialHasCompiledProgramsOnEveryPass)
{
    int count = 0;
    for (const auto& [handle, resource] : Ogre::MaterialManager::getSingleton().getResourceIterator()) {
        auto material = Ogre::static_pointer_cast<Ogre::Material>(resource);
        // The engine's own built-in defaults are not ours.
        if (material->getOrigin().empty())
            continue;
        ++count;
        s_pEngine->ClearLog();
        material->load();
        SCOPED_TRACE(material->getName());
        ASSERT_FALSE(material->getSupportedTechniques().empty()) << material->getUnsupportedTechniquesExplanation();
        for (Ogre::Technique* pTechnique : material->getTechniques()) {
            for (Ogre::Pass* pPass : pTechnique->getPasses()) {
                EXPECT_TRUE(pPass->hasVertexProgram()) << "pass " << pPass->getName();
                EXPECT_TRUE(pPass->hasFragmentProgram()) << "pass " << pPass->getName();
                std::string why;
                if (pPass->hasVertexProgram()) {
                    EXPECT_FALSE(HasProgramError(pPass->getVertexProgram(), why)) << why;
                }
                if (pPass->hasFragmentProgram()) {
                    EXPECT_FALSE(HasProgramError(pPass->getFragmentProgram(), why)) << why;
                }
            }
        }
        for (const std::string& line : s_pEngine->GetLog())
            EXPECT_EQ(line.find("rror"), std::string::npos) << line;
    }
    // The fallbacks, the font, the water and the 127 templates at least.
    EXPECT_GT(count, 130);
}
