// The pond's sounds on the real sound manager and the generated sound files,
// on a root without a render system: OpenAL Soft's null output where the
// tests look at states, the loopback device where they listen.
#include "pond/MirelPond.h"

#include "Engine/FrameTimer.h"
#include "audio/BASSSoundManager.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/crand.h"

#include "HeadlessEngine.h"
#include "LoopbackCapture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const kSoundFiles[] = {"ambient01.ogg", "dragonfly01.ogg", "splash_1_01.ogg", "splash_2_01.ogg",
    "splash_3_01.ogg", "water_drop_1_01.ogg", "water_drop_2_01.ogg", "water_drop_3_01.ogg"};
constexpr int kBlock = 441;

class CSoundTestPond : public CMirelPond
{
public:
    using CMirelPond::CreateSounds;
    using CMirelPond::UpdateSounds;
    CBASSSoundManager* Manager() const { return m_pSoundManager; }
    void SetOption(const std::string& key, const std::string& value) { m_SceneOptions[key] = value; }
    void SetCamera(Ogre::Camera* pCamera) { m_pCamera = pCamera; }
};

class PondSoundsTest : public CTempDirTest
{
protected:
    // Cameras need the buffers a render system would bring.
    PondSoundsTest() { m_Engine.StandInForRenderSystem(); }

    void TearDown() override
    {
        StopPond();
        UseAudioLoopbackForTests(false);
        CTempDirTest::TearDown();
    }

    // The pond's sounds from every generated file but the missing one; false
    // without a sound manager.
    bool StartPond(const std::string& missing = "", const std::string& volume = "100")
    {
        StopPond();
        m_Folder = TempPath("sounds" + std::to_string(++m_Starts));
        std::filesystem::create_directories(m_Folder);
        for (const char* pFile : kSoundFiles)
            if (pFile != missing)
                std::filesystem::copy_file(std::string(MIREL_TEST_POND_SOUNDS_DIR) + "/" + pFile, m_Folder + "/" + pFile);
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(m_Folder, "FileSystem", "General");
        m_pPond = std::make_unique<CSoundTestPond>();
        // The pond deletes the clock it finds.
        g_pFrameTimer = new CFrameTimer([this] { return m_Now; });
        m_pPond->GetTuningControl().GetParameter("DragonFlySoundMinDist").Set(100);
        m_pPond->SetOption("SoundsVolume", volume);
        return m_pPond->CreateSounds();
    }

    void StopPond()
    {
        if (m_pScene)
            m_Engine.GetRoot().destroySceneManager(m_pScene);
        m_pScene = nullptr;
        m_pPond.reset();
        if (!m_Folder.empty())
            Ogre::ResourceGroupManager::getSingleton().removeResourceLocation(m_Folder, "General");
        m_Folder.clear();
    }

    CBASSSound& Sound(const std::string& name) const
    {
        CBASSSound* pSound = m_pPond->Manager()->GetSound(name);
        EXPECT_NE(pSound, nullptr) << name;
        return *pSound;
    }

    std::vector<std::string> Playing() const
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < m_pPond->Manager()->GetSoundCount(); ++i)
            if (m_pPond->Manager()->GetSoundAt(i)->IsPlaying())
                names.push_back(m_pPond->Manager()->GetSoundAt(i)->GetName());
        return names;
    }

    // The main camera at a place, looking along a direction with +z up (the pond is z-up).
    Ogre::Camera* PlaceCamera(const Ogre::Vector3& position, const Ogre::Vector3& direction)
    {
        if (!m_pScene) {
            m_pScene = m_Engine.GetRoot().createSceneManager();
            m_pCamera = m_pScene->createCamera("Camera");
            m_pScene->getRootSceneNode()->createChildSceneNode()->attachObject(m_pCamera);
            m_pCamera->getParentSceneNode()->setFixedYawAxis(true, Ogre::Vector3::UNIT_Z);
            m_pPond->SetCamera(m_pCamera);
        }
        Ogre::SceneNode* pNode = m_pCamera->getParentSceneNode();
        pNode->setPosition(position);
        pNode->setDirection(direction, Ogre::Node::TS_WORLD);
        return m_pCamera;
    }

    // One dragonfly on a node, in an area so small that it comes in near the
    // middle, at full volume, and wanders off beyond the distance where it
    // falls silent.
    static void FlyInASmallArea(CDragonfly& flight, Ogre::SceneNode* pNode, CFlyForwardFunctor& forward)
    {
        DragonflyRecord record;
        record.m_pNode = pNode;
        flight.AddDragonfly(record);
        forward.m_fMaxAngle = 1.0f;
        flight.SetPointSelectionFunctor(&forward);
        flight.SetFlightArea({-120, -40, 200}, {120, 40, 200});
        flight.SetSegmentLength(40, 80);
        flight.SetMoveSpeed(60, 100);
        flight.SetStayTime(0.5f, 1.0f);
        flight.SetRotationSpeed(4.0f);
        flight.SetTimeToDisappear(20.0f);
    }

    // The level of both channels over blocks of 10 ms rendered now by the loopback device.
    static std::pair<double, double> Levels(int blocks)
    {
        const std::vector<float> out = RenderLoopback(blocks * kBlock);
        const size_t frames = static_cast<size_t>(blocks * kBlock);
        return {ChannelRms(out, 0, frames, 0), ChannelRms(out, 0, frames, 1)};
    }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"PondSoundsTest.log", &m_Log};
    std::unique_ptr<CSoundTestPond> m_pPond;
    Ogre::SceneManager* m_pScene = nullptr;
    Ogre::Camera* m_pCamera = nullptr;
    std::string m_Folder;
    int m_Starts = 0;
    std::uint64_t m_Now = 1000;
};

std::vector<std::string> Names(const std::vector<CBASSSound*>& sounds)
{
    std::vector<std::string> names;
    for (const CBASSSound* pSound : sounds)
        names.push_back(pSound->GetName());
    return names;
}
} // namespace

TEST_F(PondSoundsTest, EverySoundJoinsItsGroupAndAMissingFileLeavesOutThatSoundAlone)
{
    const struct
    {
        const char* m_pMissing;
        size_t m_Sounds;
        std::vector<std::string> m_Wings, m_Splashes, m_Drops;
    } cases[] = {
        {"", 8, {"dragonfly01"}, {"splash_1_01", "splash_2_01", "splash_3_01"},
            {"water_drop_1_01", "water_drop_2_01", "water_drop_3_01"}},
        {"ambient01.ogg", 7, {"dragonfly01"}, {"splash_1_01", "splash_2_01", "splash_3_01"},
            {"water_drop_1_01", "water_drop_2_01", "water_drop_3_01"}},
        {"dragonfly01.ogg", 7, {}, {"splash_1_01", "splash_2_01", "splash_3_01"},
            {"water_drop_1_01", "water_drop_2_01", "water_drop_3_01"}},
        {"splash_2_01.ogg", 7, {"dragonfly01"}, {"splash_1_01", "splash_3_01"},
            {"water_drop_1_01", "water_drop_2_01", "water_drop_3_01"}},
        {"water_drop_1_01.ogg", 7, {"dragonfly01"}, {"splash_1_01", "splash_2_01", "splash_3_01"},
            {"water_drop_2_01", "water_drop_3_01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pMissing);
        m_Log.Clear();
        ASSERT_TRUE(StartPond(c.m_pMissing));
        EXPECT_EQ(m_pPond->Manager()->GetSoundCount(), c.m_Sounds);
        EXPECT_EQ(Names(m_pPond->GetWingSounds()), c.m_Wings);
        EXPECT_EQ(Names(m_pPond->GetSplashSounds()), c.m_Splashes);
        EXPECT_EQ(Names(m_pPond->GetWaterDropSounds()), c.m_Drops);
        // Each picker counts one item per sound of its list, none used yet.
        for (const CRandomPicker* pPicker : {&m_pPond->GetWingSoundPicker(), &m_pPond->GetSplashSoundPicker()}) {
            const size_t count = pPicker == &m_pPond->GetWingSoundPicker() ? c.m_Wings.size() : c.m_Splashes.size();
            EXPECT_EQ(pPicker->m_Items.size(), count);
            EXPECT_EQ(pPicker->m_UseCounts, std::vector<int>(count, 0));
        }
        EXPECT_EQ(m_Log.Contains(std::string("*** --- Error loading sound ") + c.m_pMissing), *c.m_pMissing != 0);
        // Nothing plays until the first frame.
        EXPECT_TRUE(Playing().empty());
    }
}

TEST_F(PondSoundsTest, WithoutASoundManagerTheSwitchesAndTheVolumeOnlyKeepTheirValues)
{
    // OpenAL Soft takes its drivers at the first call of the process.
    if (!InAFreshProcess())
        return;
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    const bool bCreated = StartPond();
    setenv("ALSOFT_DRIVERS", "null", 1);
    ASSERT_FALSE(bCreated);
    EXPECT_EQ(m_pPond->Manager(), nullptr);
    EXPECT_TRUE(m_pPond->GetSplashSounds().empty());
    EXPECT_TRUE(m_pPond->GetWingSounds().empty());
    EXPECT_TRUE(m_pPond->GetWaterDropSounds().empty());
    m_pPond->EnableAmbientSound(false);
    m_pPond->EnableMusic(false);
    m_pPond->EnableSplashSounds(false);
    m_pPond->EnableWaterDropSounds(false);
    m_pPond->EnableDragonflySounds(false);
    m_pPond->SetSoundsVolume(50);
    m_pPond->PauseSounds();
    m_pPond->ResumeSounds();
    // No camera either: the frame's sound phase has nothing to do.
    m_pPond->UpdateSounds();
    EXPECT_FALSE(m_pPond->IsMusicEnabled());
    EXPECT_EQ(m_pPond->GetSoundsVolume(), 50);
    EXPECT_FALSE(m_pPond->IsSoundEnabled());
}

// Off pauses the playing sound of its kind and leaves the others; on resumes
// only the looping ambient: one-shots wait for their cause.
TEST_F(PondSoundsTest, SwitchOffPausesItsKindAndOnStartsNoOneShot)
{
    const struct
    {
        const char* m_pName;
        void (CMirelPond::*m_Switch)(bool);
        const char* m_pSound;
        const char* m_pOther;
        bool m_bOnResumes;
    } cases[] = {
        {"ambient", &CMirelPond::EnableAmbientSound, "Ambient", "splash_1_01", true},
        {"splashes", &CMirelPond::EnableSplashSounds, "splash_2_01", "Ambient", false},
        {"drops", &CMirelPond::EnableWaterDropSounds, "water_drop_3_01", "splash_3_01", false},
        {"wings", &CMirelPond::EnableDragonflySounds, "dragonfly01", "Ambient", false},
    };
    ASSERT_TRUE(StartPond());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        ASSERT_TRUE(Sound(c.m_pSound).Play(true));
        ASSERT_TRUE(Sound(c.m_pOther).Play(true));
        (m_pPond.get()->*c.m_Switch)(false);
        EXPECT_EQ(Playing(), std::vector<std::string>{c.m_pOther});
        (m_pPond.get()->*c.m_Switch)(true);
        EXPECT_EQ(Sound(c.m_pSound).IsPlaying(), c.m_bOnResumes);
        for (const std::string& name : Playing())
            Sound(name).Pause();
    }
    // The scene has no "Music": switching it on plays nothing.
    m_pPond->EnableMusic(true);
    EXPECT_TRUE(Playing().empty());
    EXPECT_TRUE(m_pPond->IsMusicEnabled());
}

// Resuming plays on what played at the pause, and no splash or drop that had not.
TEST_F(PondSoundsTest, PauseStopsEverySoundAndResumePlaysOnWhatPlayedThen)
{
    ASSERT_TRUE(StartPond());
    ASSERT_TRUE(Sound("Ambient").Play(true));
    m_pPond->PauseSounds();
    EXPECT_TRUE(Playing().empty());
    EXPECT_FALSE(m_pPond->IsSoundEnabled());
    m_pPond->ResumeSounds();
    EXPECT_EQ(Playing(), std::vector<std::string>{"Ambient"});
    EXPECT_TRUE(m_pPond->IsSoundEnabled());
}

// The shell's sound toggle (pause and every kind off, then resume and every
// kind on) around a dragonfly's flight: the wing loop plays after it exactly
// when a dragonfly is in the air, nothing plays in between, and no one-shot
// fires on resume.
TEST_F(PondSoundsTest, AfterASoundToggleTheWingLoopPlaysOnlyWithADragonflyInTheAir)
{
    const struct
    {
        const char* m_Name;
        bool m_bFlyingAtPause;
        bool m_bFlyingAtResume;
    } cases[] = {
        {"flies throughout", true, true},
        {"leaves during the pause", true, false},
        {"none in the air", false, false},
        {"comes during the pause", false, true},
    };
    const auto switchAll = [this](bool bOn) {
        m_pPond->EnableAmbientSound(bOn);
        m_pPond->EnableDragonflySounds(bOn);
        m_pPond->EnableSplashSounds(bOn);
        m_pPond->EnableWaterDropSounds(bOn);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        ASSERT_TRUE(StartPond());
        PlaceCamera(Ogre::Vector3(0, 0, 200), Ogre::Vector3::UNIT_Y);
        CDragonfly& flight = m_pPond->GetDragonflies();
        CFlyForwardFunctor forward;
        FlyInASmallArea(flight, m_pScene->getRootSceneNode()->createChildSceneNode(), forward);
        const auto frames = [&](int count) {
            for (int i = 0; i < count; ++i) {
                m_Now += 20;
                g_pFrameTimer->Step();
                flight.Update(nullptr);
            }
        };
        // In the air within a few frames, or kept away for good.
        const auto fly = [&](bool bIn) {
            flight.SetAppearTime(bIn ? 0.1f : 1000.0f, bIn ? 0.1f : 1000.0f);
            frames(10);
            ASSERT_EQ(flight.IsVisible(), bIn);
        };
        CBASSSound& wing = Sound("dragonfly01");

        fly(c.m_bFlyingAtPause);
        EXPECT_EQ(wing.IsPlaying(), c.m_bFlyingAtPause);
        m_pPond->PauseSounds();
        switchAll(false);
        frames(2);
        if (c.m_bFlyingAtResume != c.m_bFlyingAtPause)
            fly(c.m_bFlyingAtResume);
        EXPECT_TRUE(Playing().empty());
        m_pPond->ResumeSounds();
        switchAll(true);
        frames(2);
        // The ambient comes back with its switch; no splash or drop sounds.
        const std::vector<std::string> expected =
            c.m_bFlyingAtResume ? std::vector<std::string>{"Ambient", "dragonfly01"} : std::vector<std::string>{"Ambient"};
        EXPECT_EQ(Playing(), expected);
        flight.SetPointSelectionFunctor(nullptr);
    }
}

TEST_F(PondSoundsTest, FirstFrameStartsTheAmbientOnlyWhenItsSwitchIsOnAndOnlyOnce)
{
    for (const bool bOn : {true, false}) {
        SCOPED_TRACE(bOn);
        ASSERT_TRUE(StartPond());
        PlaceCamera(Ogre::Vector3(0, -500, 200), Ogre::Vector3::UNIT_Y);
        m_pPond->EnableAmbientSound(bOn);
        m_pPond->EnableMusic(true);
        m_pPond->UpdateSounds();
        EXPECT_EQ(Playing(), bOn ? std::vector<std::string>{"Ambient"} : std::vector<std::string>{});
        // Later frames start nothing.
        Sound("Ambient").Pause();
        m_pPond->UpdateSounds();
        EXPECT_TRUE(Playing().empty());
    }
}

// The option's percent at creation as it is; from SetSoundsVolume on, 80 % of
// the given percent, for every effect alike.
TEST_F(PondSoundsTest, EffectsPlayAtTheOptionsVolumeThenAtEightyPercentOfTheGivenOne)
{
    UseAudioLoopbackForTests(true);
    ASSERT_TRUE(StartPond("", "25"));
    PlaceCamera(Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Y);
    m_pPond->EnableAmbientSound(false);
    m_pPond->UpdateSounds();
    for (size_t i = 0; i < m_pPond->Manager()->GetSoundCount(); ++i) {
        CBASSSound& sound = *m_pPond->Manager()->GetSoundAt(i);
        SCOPED_TRACE(sound.GetName());
        // The same first 0.1 s at each volume.
        m_pPond->SetSoundsVolume(100);
        ASSERT_TRUE(sound.Play(true));
        const auto [left100, right100] = Levels(10);
        ASSERT_GT(left100 + right100, 1e-3);
        m_pPond->SetSoundsVolume(50);
        ASSERT_TRUE(sound.Play(true));
        const auto [left50, right50] = Levels(10);
        EXPECT_NEAR((left50 + right50) / (left100 + right100), 0.5, 0.005);
        sound.Pause();
    }
    // Back at the option's 25 % (a fresh start): 0.25 against 0.8.
    ASSERT_TRUE(StartPond("", "25"));
    CBASSSound& ambient = Sound("Ambient");
    ASSERT_TRUE(ambient.Play(true));
    const auto [left25, right25] = Levels(10);
    m_pPond->SetSoundsVolume(100);
    ASSERT_TRUE(ambient.Play(true));
    const auto [left80, right80] = Levels(10);
    EXPECT_NEAR((left25 + right25) / (left80 + right80), 0.25 / 0.8, 0.005);
}

// The listener is the main camera: the wing sound to its right is heard on the
// right; a plain sound sounds the same wherever the camera goes.
TEST_F(PondSoundsTest, WingSoundIsHeardOnTheCamerasSideAndPlainSoundsIgnoreTheCamera)
{
    UseAudioLoopbackForTests(true);
    ASSERT_TRUE(StartPond());
    m_pPond->EnableAmbientSound(false);
    const Ogre::Vector3 position(120, -340, 260);
    Ogre::Camera* pCamera = PlaceCamera(position, Ogre::Vector3(1, 2, -0.5f));
    m_pPond->UpdateSounds();
    CBASSSound& wing = Sound("dragonfly01");
    // Within the minimum distance: full level.
    ASSERT_TRUE(wing.SetPosition(position + pCamera->getDerivedRight() * 60));
    ASSERT_TRUE(wing.Play(true));
    const auto [left, right] = Levels(20);
    std::printf("wing sound to the camera's right: left %.4f, right %.4f (%.1f dB)\n", left, right,
        20 * std::log10(right / left));
    EXPECT_GE(right, 2 * left);
    wing.Pause();

    CBASSSound& ambient = Sound("Ambient");
    ASSERT_TRUE(ambient.Play(true));
    const auto [nearLeft, nearRight] = Levels(20);
    PlaceCamera(Ogre::Vector3(-4000, 2500, 900), Ogre::Vector3(-1, 0, 0));
    m_pPond->UpdateSounds();
    ASSERT_TRUE(ambient.Play(true));
    const auto [farLeft, farRight] = Levels(20);
    EXPECT_NEAR(farLeft / nearLeft, 1.0, 0.01);
    EXPECT_NEAR(farRight / nearRight, 1.0, 0.01);
}

// The pond's flight with a node: the wing sound plays while a dragonfly is in
// the air, heard where it flies and as loud as its distance from the area's
// middle allows, and pauses when it leaves; switched off, the next one is silent.
TEST_F(PondSoundsTest, WingSoundFollowsTheFlyingDragonflyAndPausesWhenItLeaves)
{
    UseAudioLoopbackForTests(true);
    ASSERT_TRUE(StartPond());
    m_pPond->EnableAmbientSound(false);
    CSRand(5);
    // Listening from the middle of the area, looking along +y.
    PlaceCamera(Ogre::Vector3(0, 0, 200), Ogre::Vector3::UNIT_Y);
    m_pPond->UpdateSounds();
    Ogre::SceneNode* pNode = m_pScene->getRootSceneNode()->createChildSceneNode();
    CDragonfly& flight = m_pPond->GetDragonflies();
    CFlyForwardFunctor forward;
    FlyInASmallArea(flight, pNode, forward);
    flight.SetAppearTime(0.5f, 0.5f);
    const auto frame = [&] {
        m_Now += 20;
        g_pFrameTimer->Step();
        flight.Update(nullptr);
        m_pPond->UpdateSounds();
        return Levels(2);
    };

    while (!flight.IsVisible())
        frame();
    CBASSSound& wing = Sound("dragonfly01");
    EXPECT_EQ(flight.GetCurrentSound(), &wing);
    EXPECT_TRUE(wing.IsPlaying());
    int heardSide = 0, silentFar = 0;
    // The channel's gain glides to a new value within a frame.
    float lastFactor = -1.0f;
    while (flight.IsVisible()) {
        const auto [left, right] = frame();
        if (!flight.IsVisible())
            break;
        const Ogre::Vector3 at = pNode->_getDerivedPosition();
        const float factor = CDragonfly::WingVolumeFactor(at.distance(Ogre::Vector3(0, 0, 200)));
        if (factor == 0.0f && lastFactor == 0.0f) {
            EXPECT_EQ(left + right, 0.0) << at;
            ++silentFar;
        } else if (factor == 1.0f && lastFactor == 1.0f && std::fabs(at.x) > 60) {
            // Clearly to one side: louder on that side.
            EXPECT_EQ(at.x > 0, right > left) << at;
            ++heardSide;
        }
        lastFactor = factor;
        ASSERT_LT(m_Now, 600000u);
    }
    std::printf("wing sound: %i frames heard on the dragonfly's side, %i silent far out\n", heardSide, silentFar);
    EXPECT_GT(heardSide, 0);
    EXPECT_GT(silentFar, 0);
    // Gone: paused by the next frame, until the next one comes.
    EXPECT_EQ(frame(), std::make_pair(0.0, 0.0));
    ASSERT_FALSE(flight.IsVisible());
    EXPECT_FALSE(wing.IsPlaying());
    EXPECT_EQ(flight.GetCurrentSound(), nullptr);

    // Switched off: the next dragonfly flies in silence.
    m_pPond->EnableDragonflySounds(false);
    for (int i = 0; i < 50 && !flight.IsVisible(); ++i)
        frame();
    ASSERT_TRUE(flight.IsVisible());
    EXPECT_FALSE(wing.IsPlaying());
    EXPECT_EQ(Levels(5), std::make_pair(0.0, 0.0));
}
