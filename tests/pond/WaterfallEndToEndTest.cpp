// The waterfall as a user sees it: a copy of the renderer on one still camera
// (no cuts, no camera noise, plants still, no dragonfly); shots kept in the
// test's output folder.
// The scene loader's protobuf headers before X11's, which defines Status.
#include "Engine/SceneLoader/SceneLoader.h"

#include "ContentEngine.h"
#include "FileBytes.h"
#include "RendererCopy.h"
#include "RendererRunTest.h"
#include "ZipArchive.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <OgreCamera.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Half the side of the square round the foot of the fall that is compared.
constexpr int kReach = 40;
// One still camera: no cuts, no camera noise, plants still, no dragonfly.
const char* const kStillValues = "CameraAutoChange 0\nCameraNo 1 1 <1, 99> (int)\n"
                                 "Camera.Noise.Strength.x 0 1 <0, 200>\nCamera.Noise.Strength.y 0 1 <0, 200>\n"
                                 "Camera.Noise.Strength.z 0 1 <0, 200>\n"
                                 "DragonflyAppearTimeFrom 1000\nDragonflyAppearTimeTo 1000\n"
                                 "Branch.Rotation.Strength.x 0\nBranch.Rotation.Strength.y 0\nBranch.Rotation.Strength.z 0\n"
                                 "Leaf.Rotation.Strength.x 0\nLeaf.Rotation.Strength.y 0\nLeaf.Rotation.Strength.z 0\n";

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

// The sheet as the pack holds it: rows of five vertices across, from its top
// down to its foot in the water.
constexpr size_t kSheetColumns = 5;

// Camera01 of the shipped pack moved across (height and heading kept) so that
// it looks at the middle of the falling sheet, the pack that the renderer is
// given, and where the sheet's centre line lies on its first 640x480 screen,
// from the top of the sheet down to its foot.
struct CSheetView
{
    std::string m_Pack;
    std::vector<Ogre::Vector2> m_Line;
};

bool ViewOverTheSheet(CSheetView& view)
{
    ScenePack::Scene pack;
    if (!pack.ParseFromString(
            Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat")).at("Mirelfish.SSS")))
        return false;
    CContentEngine engine;
    CSceneLoader loader;
    if (!loader.Load("Mirelfish.SSS", engine.GetSceneManager()))
        return false;
    Ogre::SceneManager* pScene = engine.GetSceneManager();
    std::vector<Ogre::Vector3> centre;
    for (const ScenePack::GeomObject& object : pack.geom_objects()) {
        if (object.properties().name() != "FlowingWater01")
            continue;
        const ScenePack::Mesh& mesh = object.frames(0).meshes(0);
        const auto count = static_cast<size_t>(mesh.vertex_count());
        if (count == 0 || count % kSheetColumns != 0)
            return false;
        const size_t stride = mesh.vertex_data().size() / count;
        const Ogre::Affine3 place = pScene->getEntity("FlowingWater01")->getParentSceneNode()->_getFullTransform();
        for (size_t row = 0; row < count / kSheetColumns; ++row) {
            float p[3];
            std::memcpy(p, mesh.vertex_data().data() + (row * kSheetColumns + kSheetColumns / 2) * stride, sizeof p);
            centre.push_back(place * Ogre::Vector3(p[0], p[1], p[2]));
        }
    }
    if (centre.size() < 4)
        return false;
    Ogre::Camera* pCamera = pScene->getCamera("Camera01");
    pCamera->setAspectRatio(static_cast<float>(kWidth) / kHeight);
    // Where the camera looks at the height of the sheet's middle, moved onto it.
    const Ogre::Vector3 middle = centre[centre.size() / 2];
    const Ogre::Vector3 eye = pCamera->getDerivedPosition();
    const Ogre::Vector3 forward = pCamera->getDerivedDirection();
    if (!(forward.z < -0.1f))
        return false;
    const Ogre::Vector3 look = eye + forward * ((middle.z - eye.z) / forward.z);
    const Ogre::Vector3 shift(middle.x - look.x, middle.y - look.y, 0.0f);
    pCamera->getParentSceneNode()->translate(shift, Ogre::Node::TS_WORLD);
    for (ScenePack::Camera& camera : *pack.mutable_cameras()) {
        if (camera.properties().name() != "Camera01")
            continue;
        ScenePack::Matrix* pMatrix = camera.mutable_properties()->mutable_transforms(0)->mutable_matrix();
        pMatrix->set_values(12, pMatrix->values(12) + shift.x);
        pMatrix->set_values(13, pMatrix->values(13) + shift.y);
    }
    view.m_Pack = pack.SerializeAsString();
    for (const Ogre::Vector3& point : centre) {
        const Ogre::Vector3 clip = pCamera->getProjectionMatrix() * (pCamera->getViewMatrix() * point);
        view.m_Line.emplace_back((clip.x + 1.0f) * 0.5f * kWidth, (1.0f - clip.y) * 0.5f * kHeight);
    }
    return true;
}

// Brightness along the line from fraction `from` to `to` of its length, a
// sample a pixel, each the mean of the pixels across the line up to 2 away.
std::vector<float> Profile(const std::vector<unsigned char>& rgb, const std::vector<Ogre::Vector2>& line, float from, float to)
{
    std::vector<float> lengths{0.0f};
    for (size_t i = 1; i < line.size(); ++i)
        lengths.push_back(lengths.back() + line[i].distance(line[i - 1]));
    std::vector<float> profile;
    size_t segment = 1;
    for (float at = from * lengths.back(); at < to * lengths.back(); at += 1.0f) {
        while (segment + 1 < line.size() && lengths[segment] < at)
            ++segment;
        const Ogre::Vector2 a = line[segment - 1], b = line[segment];
        const float t = (at - lengths[segment - 1]) / std::max(1e-3f, lengths[segment] - lengths[segment - 1]);
        const Ogre::Vector2 along = (b - a).normalisedCopy();
        const Ogre::Vector2 across(-along.y, along.x);
        float sum = 0.0f;
        for (int k = -2; k <= 2; ++k) {
            const Ogre::Vector2 p = a + (b - a) * t + across * static_cast<float>(k);
            const int x = std::clamp(static_cast<int>(p.x), 0, kWidth - 1);
            const int y = std::clamp(static_cast<int>(p.y), 0, kHeight - 1);
            const size_t i = static_cast<size_t>(y * kWidth + x) * 3;
            sum += 0.2126f * rgb[i] + 0.7152f * rgb[i + 1] + 0.0722f * rgb[i + 2];
        }
        profile.push_back(sum / 5.0f);
    }
    return profile;
}

// The normalised correlation of a[i] with b[i + shift] where both exist.
float Correlation(const std::vector<float>& a, const std::vector<float>& b, int shift)
{
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int n = 0;
    for (int i = std::max(0, -shift); i < static_cast<int>(a.size()) && i + shift < static_cast<int>(b.size()); ++i) {
        const double x = a[static_cast<size_t>(i)], y = b[static_cast<size_t>(i + shift)];
        sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
        ++n;
    }
    if (n < 10)
        return -1.0f;
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? static_cast<float>((sab - sa * sb / n) / std::sqrt(va * vb)) : 0.0f;
}

// Mean absolute change of two profiles, brightness levels.
float MeanChange(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::fabs(a[i] - b[i]);
    return a.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(a.size()));
}

// Mean absolute change of a profile moved on by `shift` samples.
float ShiftChange(const std::vector<float>& a, int shift)
{
    double sum = 0.0;
    for (size_t i = 0; i + static_cast<size_t>(shift) < a.size(); ++i)
        sum += std::fabs(a[i + static_cast<size_t>(shift)] - a[i]);
    return a.size() > static_cast<size_t>(shift) ? static_cast<float>(sum / static_cast<double>(a.size() - static_cast<size_t>(shift))) : 0.0f;
}
} // namespace

// Between a shot and a frame drawn later the spray and foam at the foot of
// the fall have moved.
TEST_F(WaterfallEndToEndTest, SprayAndFoamMoveAtTheFootOfTheFall)
{
    int footX = 0, footY = 0;
    ASSERT_TRUE(FootOnScreen(footX, footY)) << footX << ", " << footY;
    const std::string program =
        CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin/"), {{"values.txt", kStillValues}});
    const int id = StartProgram(program, {});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));

    const std::vector<unsigned char> before = GrabSettled(kWidth, kHeight);
    const auto changedAtTheFoot = [&](const std::vector<unsigned char>& shot) {
        return ChangedPixels(before, shot, footX - kReach, footY - kReach, footX + kReach, footY + kReach);
    };
    // New frames until the spray has moved, for at most two minutes: the
    // pond's clock moves only with frames less than a second apart, so a busy
    // machine takes more of them, and longer.
    std::vector<unsigned char> after;
    WaitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            after = Grab(0, 0, kWidth, kHeight);
            return changedAtTheFoot(after) > 40;
        },
        120000);
    CContentEngine::SavePng(Folder() + "/waterfall-before.png", before, kWidth, kHeight);
    CContentEngine::SavePng(Folder() + "/waterfall-after.png", after, kWidth, kHeight);
    const int changed = changedAtTheFoot(after);
    RecordProperty("ChangedPixelsAtTheFoot", std::to_string(changed));
    EXPECT_GT(changed, 40) << "foot at " << footX << ", " << footY;

    PressKey(XK_space);
    EXPECT_EQ(WaitForExit(id, 30000), 0);
    const std::string log = ReadText(LogPath());
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

// Seen from above its middle, the falling sheet streams down: from one frame
// to the next the streaks along its centre line, from near its top to its
// foot, have moved towards the foot (the brightness along the line matches
// best shifted downstream, clearly better than in place).
TEST_F(WaterfallEndToEndTest, TheFallingSheetStreamsDownToItsFoot)
{
    CSheetView view;
    ASSERT_TRUE(ViewOverTheSheet(view));
    // A frame of a busy machine takes seconds, and the engine scrolls the
    // sheet by the whole of that time: a streak that moves on by half its own
    // spacing or more looks as if it went either way. Streaks three times
    // larger, moving a twelfth as fast in tiles (a quarter as fast on the
    // screen), stay within that even at a frame in four seconds.
    const std::string values = std::string(kStillValues) +
        "Waterfall.Bump.Tile 0.6667\nWaterfall.Bump.Bump1_MoveSpeed.y -0.1\n"
        "Waterfall.Bump.Bump2_MoveSpeed.x 0.0025\nWaterfall.Bump.Bump2_MoveSpeed.y -0.1417\n"
        "Waterfall.Bump.Bump3_MoveSpeed.x -0.0017\nWaterfall.Bump.Bump3_MoveSpeed.y -0.2\n";
    const std::string program = CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin/"),
        {{"values.txt", values}}, {{"Mirelfish.SSS", view.m_Pack}});
    const int id = StartProgram(program, {});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));

    // Five shots as the renderer shows them, however long a busy machine
    // takes for each frame.
    std::vector<std::vector<unsigned char>> shots{GrabSettled(kWidth, kHeight)};
    std::vector<std::vector<float>> profiles{Profile(shots.back(), view.m_Line, 0.1f, 0.97f)};
    // Each shot as many new frames after the one before as it takes the
    // streaks to change as much as a move of 8 pixels would: a quiet machine's
    // frame moves them by a fraction of a pixel, and a busy machine's single
    // long frame must not be followed by more, or the move aliases.
    const float enough = ShiftChange(profiles.front(), 8);
    while (shots.size() < 5) {
        std::vector<unsigned char> next;
        const std::vector<float> first = profiles.back();
        std::vector<float> last = first;
        for (int frame = 0; frame < 100 && MeanChange(last, first) < enough; ++frame) {
            ASSERT_TRUE(WaitUntil(
                [&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    next = Grab(0, 0, kWidth, kHeight);
                    return MeanChange(Profile(next, view.m_Line, 0.1f, 0.97f), last) > 0.0f;
                },
                30000));
            last = Profile(next, view.m_Line, 0.1f, 0.97f);
        }
        shots.push_back(next);
        profiles.push_back(last);
    }
    RecordProperty("ChangeOfAnEightPixelMove", std::to_string(enough));
    CContentEngine::SavePng(Folder() + "/sheet-before.png", shots.front(), kWidth, kHeight);
    CContentEngine::SavePng(Folder() + "/sheet-after.png", shots[1], kWidth, kHeight);
    // Each frame against the next, the correlations of a shift averaged over
    // the four pairs: the streaks' layers move at their own speeds and the
    // frames come at uneven times, but every one of them moves downstream.
    const auto correlation = [&](int shift) {
        float sum = 0.0f;
        for (size_t i = 0; i + 1 < profiles.size(); ++i)
            sum += Correlation(profiles[i], profiles[i + 1], shift);
        return sum / static_cast<float>(profiles.size() - 1);
    };
    int best = 0;
    for (int shift = -120; shift <= 120; ++shift)
        best = correlation(shift) > correlation(best) ? shift : best;
    RecordProperty("DownstreamShift", std::to_string(best));
    RecordProperty("CorrelationAtShift", std::to_string(correlation(best)));
    RecordProperty("CorrelationInPlace", std::to_string(correlation(0)));
    EXPECT_GE(best, 3) << "profile of " << profiles.front().size() << " px";
    EXPECT_GT(correlation(best), correlation(0) + 0.05f);

    PressKey(XK_space);
    EXPECT_EQ(WaitForExit(id, 30000), 0);
    const std::string log = ReadText(LogPath());
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}
