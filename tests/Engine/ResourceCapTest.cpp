/*
 * Checks that oversized resources are refused by their size alone. A material script one byte past
 * kMaxTextResourceBytes is left out of its group with a log line, while a small script beside it
 * is parsed. A font file one byte past TextureFont::kMaxFontFileBytes makes LoadFromFile fail with
 * a logged exception. Each test runs against a headless engine made in SetUp and destroyed before
 * the base TearDown.
 */
#include "Engine/ProgressListener.h"
#include "Engine/TextureFont.h"
#include "Engine/util/ResourceText.h"

#include "HeadlessEngine.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

namespace
{
// Resources read whole are refused by their size before any of them is read:
// the files here are sparse, one byte past the cap, and start with something
// that would load.
class ResourceCapTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        m_pEngine = std::make_unique<CHeadlessEngine>("ResourceCapTest.log", &m_Log);
        m_pEngine->StandInForRenderSystem();
    }
    void TearDown() override
    {
        m_pEngine.reset();
        CTempDirTest::TearDown();
    }

    // The text, then zeros up to size bytes in all.
    void WriteSparse(const std::string& name, const std::string& text, std::size_t size)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before truncate extends the file and fills the rest with zero bytes.
        std::ofstream(TempPath(name), std::ios::binary) << text;
        ASSERT_EQ(truncate(TempPath(name).c_str(), static_cast<off_t>(size)), 0);
    }

    CLogLines m_Log;
    std::unique_ptr<CHeadlessEngine> m_pEngine;
};
} // namespace

TEST_F(ResourceCapTest, AScriptPastTheCapIsLeftOutBeforeItIsParsed)
{
    const struct
    {
        const char* m_Name;
        std::size_t m_Size;
        bool m_bParsed;
    } cases[] = {{"Small.material", 4096, true}, {"Huge.material", kMaxTextResourceBytes + 1, false}};
    for (const auto& c : cases)
        WriteSparse(c.m_Name, std::string("material ") + c.m_Name + "\n{\n}\n", c.m_Size);
    ProgressListener listener;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceGroupListener(&listener);
    groups.addResourceLocation(TempPath(""), "FileSystem", "Scripts");
    groups.initialiseResourceGroup("Scripts");
    groups.removeResourceGroupListener(&listener);
    for (const auto& c : cases) {
        EXPECT_EQ(Ogre::MaterialManager::getSingleton().resourceExists(c.m_Name, "Scripts"), c.m_bParsed) << c.m_Name;
        const std::string line = std::string("Script ") + c.m_Name + " holds " + std::to_string(c.m_Size) +
            " bytes, more than " + std::to_string(kMaxTextResourceBytes) + ": left out";
        EXPECT_EQ(m_Log.Contains(line), !c.m_bParsed) << c.m_Name;
    }
}

TEST_F(ResourceCapTest, AFontFilePastTheCapIsRefusedBeforeItIsRead)
{
    // An empty file extended to kMaxFontFileBytes + 1 zero bytes, so the expected message names
    // that size.
    WriteSparse("huge.fnt", "", TextureFont::kMaxFontFileBytes + 1);
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(TempPath(""), "FileSystem", "General");
    TextureFont font;
    EXPECT_FALSE(font.LoadFromFile("huge.fnt", ""));
    EXPECT_TRUE(m_Log.Contains("[EXCEPTION] FAILED to load font file: huge.fnt (huge.fnt holds " +
        std::to_string(TextureFont::kMaxFontFileBytes + 1) + " bytes or more, more than " +
        std::to_string(TextureFont::kMaxFontFileBytes) + ")"));
}
