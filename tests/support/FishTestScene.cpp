/*
 * Builds fish schools without an engine: cameras test points against a perspective frustum, and
 * scenes come from fixed boxes or from the archive's scene list and scene pack. Tuning values come
 * from the archive's values.txt or from a fixed table. CFishSchoolRun installs its clock as
 * g_pFrameTimer, reads the scene and tuning, seeds the random source and only then builds the
 * school. Each frame then advances the clock before it updates the school.
 */
#include "FishTestScene.h"

#include "Engine/Scene/ScenePack.pb.h"
#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningControl.h"
#include "FileBytes.h"
#include "ZipArchive.h"
#include "pond/FishSettings.h"
#include "pond/SceneList.h"
#include "platform/crand.h"
#include "pond/StandInFishBody.h"

#include <OgreAxisAlignedBox.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

// Both half-angle tangents come from fovY, and the horizontal one is widened by aspect; with 45
// degrees and 16/9 they are about 0.414 and 0.737.
CFrustumFishCamera::CFrustumFishCamera(
    const Ogre::Matrix4& toWorld, float fovY, float aspect, float nearClip, float farClip)
    : m_ToCamera(toWorld.inverse()), m_Position(toWorld.getTrans()), m_TanHalfY(std::tan(fovY / 2.0f)),
      m_TanHalfX(std::tan(fovY / 2.0f) * aspect), m_Near(nearClip), m_Far(farClip)
{
}

// Moves the point into camera space and measures depth along -z; at depth 800 with the tangents
// above, |y| may reach about 331 and |x| about 589.
bool CFrustumFishCamera::IsVisible(const Ogre::Vector3& point) const
{
    const Ogre::Vector3 local = m_ToCamera * point;
    const float depth = -local.z;
    return depth >= m_Near && depth <= m_Far && std::fabs(local.x) <= depth * m_TanHalfX &&
        std::fabs(local.y) <= depth * m_TanHalfY;
}

std::vector<const IFishCamera*> CFishScene::Cameras() const
{
    std::vector<const IFishCamera*> cameras;
    for (const auto& pCamera : m_Cameras)
        cameras.push_back(pCamera.get());
    return cameras;
}

CFishScene MakeSyntheticPond(float aspect)
{
    CFishScene scene;
    // With the identity rotation the camera looks straight down -z from z 800, and far 1500 lets
    // it see down to z -700, below the floor.
    Ogre::Matrix4 overCentre = Ogre::Matrix4::IDENTITY;
    overCentre.setTrans(Ogre::Vector3(0.0f, 0.0f, 800.0f));
    scene.m_Cameras.push_back(
        std::make_unique<CFrustumFishCamera>(overCentre, Ogre::Math::DegreesToRadians(45.0f), aspect, 10.0f, 1500.0f));
    scene.m_Solids.push_back({Ogre::Vector3(-1400, -1400, -520), Ogre::Vector3(1400, 1400, -385)});
    // Each stone is an 80 by 80 box centred on its point, rising from the floor's bottom at -520
    // to -150.
    for (const Ogre::Vector2 stone : {Ogre::Vector2(600, 300), Ogre::Vector2(-620, -260), Ogre::Vector2(560, -330),
             Ogre::Vector2(-580, 340)})
        scene.m_Solids.push_back(
            {Ogre::Vector3(stone.x - 40, stone.y - 40, -520), Ogre::Vector3(stone.x + 40, stone.y + 40, -150)});
    return scene;
}

namespace
{
// Column-major 4x4 (value k is row k % 4, column k / 4).
Ogre::Matrix4 ToMatrix(const ScenePack::Matrix& m)
{
    Ogre::Matrix4 matrix;
    for (int k = 0; k < 16; ++k)
        matrix[k % 4][k / 4] = m.values(k);
    return matrix;
}

const std::string* Entry(const Content::CZipEntries& entries, const std::string& name)
{
    const auto found = entries.find(name);
    return found == entries.end() ? nullptr : &found->second;
}
} // namespace

CFishScene ReadShippedPond(const std::string& archivePath, float aspect)
{
    CFishScene scene;
    const Content::CZipEntries entries = Content::ReadZip(Content::ReadFileBytes(archivePath));
    const std::string* pList = Entry(entries, "pond_scenes.txt");
    if (!pList)
        return scene;
    // The pond shows row 6 of its list, as the scene list counts rows.
    std::vector<std::string> rows;
    std::istringstream lines(*pList);
    // Only the first whitespace-separated field of each line is kept; a blank line gives no field
    // and adds no row.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string pack;
        if (fields >> pack)
            rows.push_back(pack);
    }
    if (rows.empty())
        return scene;
    const std::string* pPack = Entry(entries, rows[SceneRowIndex(6, rows.size())]);
    ScenePack::Scene pack;
    if (!pPack || !pack.ParseFromString(*pPack))
        return scene;

    std::map<std::string, const ScenePack::Camera*> cameras;
    for (const ScenePack::Camera& camera : pack.cameras()) {
        const std::string& name = camera.properties().name();
        // Only eight-character names that start with "Camera", such as Camera01, are kept; the map
        // then puts the cameras into scene.m_Cameras in name order.
        if (name.size() == 8 && name.rfind("Camera", 0) == 0)
            cameras[name] = &camera;
    }
    for (const auto& [name, pCamera] : cameras) {
        // As the scene loader reads a Direct3D projection.
        const auto& m = pCamera->projection().values();
        // With m[10] = f/(f-n) and m[14] = -nf/(f-n), m[14]/(1-m[10]) gives f and (1-1/m[10])*f
        // gives n. For n 10 and f 1000, m[10] is about 1.0101 and m[14] about -10.101, which give
        // back 1000 and 10. m[5] is the cotangent of half the vertical angle.
        const float farClip = m[14] / (1.0f - m[10]);
        const float nearClip = (1.0f - 1.0f / m[10]) * farClip;
        const float fovY = 2.0f * std::atan(1.0f / m[5]);
        scene.m_Cameras.push_back(std::make_unique<CFrustumFishCamera>(
            ToMatrix(pCamera->properties().transforms(0).matrix()), fovY, aspect, nearClip, farClip));
    }
    for (const ScenePack::GeomObject& object : pack.geom_objects()) {
        // Only frame 0 and the first transform of each object are read.
        if (object.properties().name().rfind("Bbox", 0) != 0 || object.frames_size() == 0)
            continue;
        const Ogre::Matrix4 toWorld = ToMatrix(object.properties().transforms(0).matrix());
        Ogre::AxisAlignedBox bounds;
        for (const ScenePack::Mesh& mesh : object.frames(0).meshes()) {
            const auto count = static_cast<size_t>(mesh.vertex_count());
            // The bytes per vertex come from the buffer size, and the first 12 bytes of each
            // vertex are read as its position, so a stride under 12 skips the mesh.
            const size_t stride = count ? mesh.vertex_data().size() / count : 0;
            for (size_t i = 0; i < count && stride >= 12; ++i) {
                float p[3];
                std::memcpy(p, mesh.vertex_data().data() + i * stride, sizeof(p));
                bounds.merge(toWorld * Ogre::Vector3(p[0], p[1], p[2]));
            }
        }
        // A box that took no vertex stays null and adds no solid.
        if (bounds.isFinite())
            scene.m_Solids.push_back({bounds.getMinimum(), bounds.getMaximum()});
    }
    return scene;
}

bool LoadShippedValues(const std::string& archivePath, TuningControl& tuning)
{
    const Content::CZipEntries entries = Content::ReadZip(Content::ReadFileBytes(archivePath));
    const std::string* pValues = Entry(entries, "values.txt");
    if (!pValues)
        return false;
    std::istringstream lines(*pValues);
    bool bAll = true;
    // ParseLine runs before the && so that every line is applied even after a failure. The result
    // is false when any line failed and true for an empty file.
    for (std::string line; std::getline(lines, line);)
        bAll = tuning.GetLoader().ParseLine(line, 2) && bAll;
    return bAll;
}

const std::vector<std::pair<const char*, float>>& DefaultFishValues()
{
    static const std::vector<std::pair<const char*, float>> values = {
        {"Fish.AquaSystem.STATIC.RegionSizeY", 900.0f},
        {"Fish.AquaSystem.STATIC.CageSize", 20.0f},
        {"Fish.BiasPerLayer", 0.00005f},
        {"Fish.Goals.Probabilities.Air", 0.3f},
        {"Fish.Goals.Probabilities.Bottom", 0.2f},
        {"Fish.Goals.Probabilities.Research", 0.5f},
        {"Fish.Trajectory.MaxAngles.A", 30.0f},
        {"Fish.Trajectory.MaxAngles.B", 12.0f},
        {"Fish.Trajectory.VisibleRect.left", 350.0f},
        {"Fish.Trajectory.VisibleRect.top", 260.0f},
        {"Fish.Trajectory.VisibleRect.right", 350.0f},
        {"Fish.Trajectory.VisibleRect.bottom", 260.0f},
        {"Fish.Speed.Max", 80.0f},
        {"Fish.Speed.Min", 25.0f},
        {"Fish.Speed.Unvisible", 100.0f},
        {"Fish.Speed.Acts.Air.PreFactor", 0.6f},
        {"Fish.Speed.Acts.Air.MinFactor", 0.2f},
        {"Fish.Speed.Acts.Air.AcelFactor", 1.6f},
        {"Fish.Speed.Acts.Research.NoiseScale", 150.0f},
        {"Fish.Speed.Acts.Research.NoiseFactor", 0.8f},
        {"Fish.Speed.Acts.Bottom.MinFactor", 0.3f},
        {"Fish.Speed.Lifting.FactorDown", 1.3f},
        {"Fish.Speed.Lifting.FactorUp", 0.7f},
    };
    return values;
}

void SetTuningValue(TuningControl& tuning, const char* pPath, float value)
{
    tuning.GetParameter(pPath).Assign(value, false);
}

void SetDefaultFishValues(TuningControl& tuning)
{
    for (const auto& [pPath, value] : DefaultFishValues())
        SetTuningValue(tuning, pPath, value);
}

std::unique_ptr<CAquaSystem> MakeFishSchool(const CFishScene& scene, TuningControl& tuning, float aspect, int fishCount)
{
    const TFishGoalParameters goals = ReadFishGoalParameters(tuning);
    std::unique_ptr<CAquaSystem> pSchool =
        BuildAquaSystem(tuning, aspect, scene.Cameras(), scene.m_Solids, goals, fishCount, CStandInFishBody::Factory());
    ApplyFishTuning(*pSchool, tuning, aspect, goals);
    return pSchool;
}

// m_Frame is declared before m_Clock, so it already holds 0 when the clock's function can read it.
// The function divides in integers: frame 1 reads 16 ms and frame 3 reads 50.
CFishSchoolRun::CFishSchoolRun(const std::string& archivePath, bool bShippedPond, unsigned seed, int fishCount)
    : m_Clock([this] { return m_Frame * 1000 / 60; })
{
    constexpr float kAspect = 16.0f / 9.0f;
    // The clock is installed before the school is built, so any read of the frame timer during the
    // build sees this clock.
    g_pFrameTimer = &m_Clock;
    m_Scene = bShippedPond ? ReadShippedPond(archivePath, kAspect) : MakeSyntheticPond(kAspect);
    m_HasValues = LoadShippedValues(archivePath, m_Tuning);
    // Seeding comes just before the school is built, so the school's random draws follow from
    // seed.
    CSRand(seed);
    m_pSchool = MakeFishSchool(m_Scene, m_Tuning, kAspect, fishCount);
}

void CFishSchoolRun::Frame()
{
    // The frame count rises before Step, so the clock is stepped at the new frame's time.
    ++m_Frame;
    m_Clock.Step();
    m_pSchool->Update(0);
}
