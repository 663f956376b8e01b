// The waterfall as a user sees it: a copy of the renderer on one still camera
// (no cuts, no camera noise, plants still, no dragonfly); shots kept in the
// test's output folder.
// The scene loader's protobuf headers before X11's, which defines Status.
#include "Engine/SceneLoader/SceneLoader.h"

#include "ContentEngine.h"
#include "RendererCopy.h"
#include "RendererRunTest.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <OgreCamera.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Half the side of the square round the foot of the fall that is compared.
constexpr int kReach = 40;

class WaterfallEndToEndTest : public CRendererRunTest
{
protected:
    static std::string Folder()
    {
        const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/WaterfallEndToEndTest";
        std::filesystem::create_directories(folder);
        return folder;
    }
};

// Where Camera01 of the shipped still pond shows the waterfall's emitter node.
bool FootOnScreen(int& x, int& y)
{
    CContentEngine engine;
    CSceneLoader loader;
    if (!loader.Load("Mirelfish.SSS", engine.GetSceneManager()))
        return false;
    Ogre::Camera* pCamera = engine.GetSceneManager()->getCamera("Camera01");
    pCamera->setAspectRatio(static_cast<float>(kWidth) / kHeight);
    const Ogre::Vector3 foot = engine.GetSceneManager()->getSceneNode("Waterfall_Dummy01")->_getDerivedPosition();
    const Ogre::Vector3 clip = pCamera->getProjectionMatrix() * (pCamera->getViewMatrix() * foot);
    x = static_cast<int>((clip.x + 1.0f) * 0.5f * kWidth);
    y = static_cast<int>((1.0f - clip.y) * 0.5f * kHeight);
    return x >= kReach && x < kWidth - kReach && y >= kReach && y < kHeight - kReach;
}

int ChangedPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int x0, int y0, int x1, int y1)
{
    int changed = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const size_t i = static_cast<size_t>(y * kWidth + x) * 3;
            changed += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
        }
    }
    return changed;
}
} // namespace

// Between two shots 0.2 s apart the spray and foam at the foot of the fall
// have moved.
TEST_F(WaterfallEndToEndTest, SprayAndFoamMoveAtTheFootOfTheFall)
{
    int footX = 0, footY = 0;
    ASSERT_TRUE(FootOnScreen(footX, footY)) << footX << ", " << footY;
    const std::string values = "CameraAutoChange 0\nCameraNo 1 1 <1, 99> (int)\n"
                               "Camera.Noise.Strength.x 0 1 <0, 200>\nCamera.Noise.Strength.y 0 1 <0, 200>\n"
                               "Camera.Noise.Strength.z 0 1 <0, 200>\n"
                               "DragonflyAppearTimeFrom 1000\nDragonflyAppearTimeTo 1000\n"
                               "Branch.Rotation.Strength.x 0\nBranch.Rotation.Strength.y 0\nBranch.Rotation.Strength.z 0\n"
                               "Leaf.Rotation.Strength.x 0\nLeaf.Rotation.Strength.y 0\nLeaf.Rotation.Strength.z 0\n";
    const std::string program =
        CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin/"), {{"values.txt", values}});
    const int id = StartProgram(program, {});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));

    const std::vector<unsigned char> before = GrabSettled(kWidth, kHeight);
    // A fifth of a second for the spray to move; a busy machine may not have
    // drawn the next frame by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::vector<unsigned char> after;
    WaitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return (after = Grab(0, 0, kWidth, kHeight)) != before;
        },
        30000);
    CContentEngine::SavePng(Folder() + "/waterfall-before.png", before, kWidth, kHeight);
    CContentEngine::SavePng(Folder() + "/waterfall-after.png", after, kWidth, kHeight);
    const int changed = ChangedPixels(before, after, footX - kReach, footY - kReach, footX + kReach, footY + kReach);
    RecordProperty("ChangedPixelsAtTheFoot", std::to_string(changed));
    EXPECT_GT(changed, 40) << "foot at " << footX << ", " << footY;

    PressKey(XK_space);
    EXPECT_EQ(WaitForExit(id, 30000), 0);
    const std::string log = ReadText(LogPath());
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}
