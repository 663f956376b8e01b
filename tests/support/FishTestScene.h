// Fish schools without an engine, for tests, benchmarks and fuzzers: cameras
// that see through a plain perspective frustum, a small synthetic pond or the
// shipped pond read from the built archive, and the tuning values the school
// is made from.
#pragma once

#include "Engine/FrameTimer.h"
#include "Engine/TuningControl/TuningControl.h"
#include "pond/AquaSystem.h"
#include "pond/IFishCamera.h"

#include <OgreMatrix4.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A camera as a scene camera sees: looks down its local -z, y up.
class CFrustumFishCamera final : public IFishCamera
{
public:
    // toWorld: the camera's node transform.
    CFrustumFishCamera(const Ogre::Matrix4& toWorld, float fovY, float aspect, float nearClip, float farClip);

    Ogre::Vector3 GetPosition() const override { return m_Position; }
    bool IsVisible(const Ogre::Vector3& point) const override;

private:
    Ogre::Matrix4 m_ToCamera;
    Ogre::Vector3 m_Position;
    float m_TanHalfY;
    float m_TanHalfX;
    float m_Near;
    float m_Far;
};

struct CFishScene
{
    std::vector<std::unique_ptr<CFrustumFishCamera>> m_Cameras;
    std::vector<TAquaBox> m_Solids;

    std::vector<const IFishCamera*> Cameras() const;
};

// One camera 800 over the centre looking straight down, a floor from z -520
// to -385 and four stones near the volume's sides reaching into the water.
CFishScene MakeSyntheticPond(float aspect);
// The scene cameras ("CameraNN", by name) and the volume solids ("Bbox...")
// of the scene the pond shows, from the archive at archivePath; the cameras
// take the window's aspect as the pond's do. Empty when it cannot be read.
CFishScene ReadShippedPond(const std::string& archivePath, float aspect);
// The tuning values of the archive's "values.txt" into the tree.
bool LoadShippedValues(const std::string& archivePath, TuningControl& tuning);

// The fish keys with the values the pond ships with.
const std::vector<std::pair<const char*, float>>& DefaultFishValues();
// Sets a value as a values file would, unbounded.
void SetTuningValue(TuningControl& tuning, const char* pPath, float value);
void SetDefaultFishValues(TuningControl& tuning);

// The school on the scene from the tuning values, with stand-in bodies.
std::unique_ptr<CAquaSystem> MakeFishSchool(
    const CFishScene& scene, TuningControl& tuning, float aspect, int fishCount = 8);

// A seeded school of fishCount fish with the tuning values of the archive, on
// the shipped pond or the synthetic one, its clock advancing 1/60 s a frame
// and standing as g_pFrameTimer while it lives.
class CFishSchoolRun
{
public:
    CFishSchoolRun(const std::string& archivePath, bool bShippedPond, unsigned seed, int fishCount = 8);
    ~CFishSchoolRun() { g_pFrameTimer = nullptr; }
    CFishSchoolRun(const CFishSchoolRun&) = delete;
    CFishSchoolRun& operator=(const CFishSchoolRun&) = delete;

    // One frame with the first scene camera in use.
    void Frame();
    bool HasValues() const { return m_HasValues; }
    CAquaSystem& School() { return *m_pSchool; }
    const CFishScene& Scene() const { return m_Scene; }

private:
    std::uint64_t m_Frame = 0;
    CFrameTimer m_Clock;
    CFishScene m_Scene;
    TuningControl m_Tuning;
    bool m_HasValues = false;
    std::unique_ptr<CAquaSystem> m_pSchool;
};
