// The pond's dragonflies in flight: one of the scene's dragonfly models is in
// the air at a time. It appears on the edge of a rectangle above the water,
// turns on the spot towards a point inside, darts there, hovers, turns and
// darts on, and leaves once the camera has lost it for a while; after a random
// delay one of them (perhaps the same) comes again. Its looping wing sound
// fades with the distance from the middle of the rectangle.
//
//   CDragonfly flight;
//   flight.AddDragonfly(record);                 // per model
//   flight.SetPointSelectionFunctor(&forward);
//   flight.SetAppearTime(8, 25);                 // and the other ranges
//   every frame: flight.SetFlightArea(lo, hi); flight.Update(pCamera);
//
// Time is the frame clock's; randomness is CRand(). Main thread only.
#pragma once

#include "Engine/ElapsedTimer.h"
#include "pond/RandomPicker.h"

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Ogre
{
class Camera;
class SceneNode;
} // namespace Ogre

class CBASSSound;

struct DragonflyRecord
{
    // The model's root node; the flight moves, turns, shows and hides it.
    Ogre::SceneNode* m_pNode = nullptr;
    // Group 0: the root node, then the four wing nodes.
    std::map<int, std::vector<Ogre::SceneNode*>> m_NodeGroups;
    // The last flight position; the noise is added on top of it every frame.
    Ogre::Vector3 m_Position = Ogre::Vector3::ZERO;
};

class CFlyPointSelectionFunctor
{
public:
    // The offset from the segment's start to its end.
    virtual Ogre::Vector3 SelectPoint(const Ogre::Vector3& direction, float length) = 0;

protected:
    ~CFlyPointSelectionFunctor() = default;
};

// On along the direction, turned by up to the maximum angle either way.
class CFlyForwardFunctor : public CFlyPointSelectionFunctor
{
public:
    Ogre::Vector3 SelectPoint(const Ogre::Vector3& direction, float length) override;

    float m_fMaxAngle = 0.0f;
};

class CDragonfly
{
public:
    CDragonfly();

    void AddDragonfly(const DragonflyRecord& record) { m_Records.push_back(record); }
    void AddSound(CBASSSound* pSound);
    unsigned GetCount() const { return static_cast<unsigned>(m_Records.size()); }
    DragonflyRecord* GetDragonfly(unsigned index);
    // Null while there are no records.
    DragonflyRecord* GetCurrent();

    void SetFlightArea(const Ogre::Vector3& min, const Ogre::Vector3& max);
    void SetPointSelectionFunctor(CFlyPointSelectionFunctor* pSelector) { m_pSelector = pSelector; }
    void SetMoveSpeed(float from, float to);
    void SetSegmentLength(float from, float to);
    void SetStayTime(float from, float to);
    void SetTimeToDisappear(float seconds) { m_fTimeToDisappear = seconds; }
    void SetRotationSpeed(float radiansPerSecond) { m_fRotationSpeed = radiansPerSecond; }
    // Hides the flying dragonfly and draws a new delay.
    void SetAppearTime(float from, float to);
    void SetSoundEnabled(bool bEnabled) { m_bSoundsEnabled = bEnabled; }

    void Disappear();
    // A point of the flight area; on its edge when asked.
    Ogre::Vector3 RandomPoint(bool bOnBorder);
    // Once per frame; the camera decides what counts as seen (null: nothing).
    void Update(Ogre::Camera* pCamera);

    // The wing sound's volume factor at a distance from the area's middle.
    static float WingVolumeFactor(float distance);

    // For tests and the frame bench.
    bool IsVisible() const { return m_bVisible; }
    bool IsFlying() const { return m_bFlying; }
    const std::string& GetState() const { return m_State; }
    float GetStateDuration() const { return m_fStateDuration; }
    float GetTurnAngle() const { return m_fTurnAngle; }
    float GetTurnDuration() const { return m_fTurnDuration; }
    float GetAppearDelay() const { return m_fAppearDelay; }
    const Ogre::Vector3& GetSegmentStart() const { return m_SegmentStart; }
    const Ogre::Vector3& GetSegmentEnd() const { return m_SegmentEnd; }
    const Ogre::Vector3& GetCurrentPosition() const { return m_CurrentPosition; }
    const Ogre::Vector3& GetFlightMin() const { return m_FlightMin; }
    const Ogre::Vector3& GetFlightMax() const { return m_FlightMax; }
    CBASSSound* GetCurrentSound() const { return m_pCurrentSound; }

private:
    void InitStates();
    void StartFly();
    void DoFly();
    void StartStay();
    void StartRotate();
    void DoRotate();
    void StartFlyRotate();
    void DoFlyRotate();
    void FlightStep();
    // Draws the length first, then, on the first flight, a segment from the
    // edge: false then, as the segment is chosen already.
    bool BeginSegment(float& length);
    void NextSegmentFrom(const Ogre::Vector3& start, const Ogre::Vector3& direction, float length);
    // The flight's duration at a speed drawn from the range.
    void TimeFlight();
    void SetVisible(bool bVisible);
    Ogre::Quaternion NodeOrientation() const;
    void TurnNode(float angle);
    void RunHandler(const std::string& name);
    // A wing sound for the flying dragonfly, silent until the frame places it;
    // none while the sounds are off.
    void StartWingSound();

    int m_Current = 0;
    std::vector<DragonflyRecord> m_Records;
    float m_fMoveSpeedFrom = 0.0f, m_fMoveSpeedTo = 0.0f;
    float m_fSegmentLengthFrom = 0.0f, m_fSegmentLengthTo = 0.0f;
    float m_fStayTimeFrom = 0.0f, m_fStayTimeTo = 0.0f;
    float m_fTimeToDisappear = 0.0f;
    CRandomPicker m_SoundPicker;
    std::vector<CBASSSound*> m_Sounds;
    CBASSSound* m_pCurrentSound = nullptr;
    bool m_bSoundsEnabled = true;
    CFlyPointSelectionFunctor* m_pSelector = nullptr;
    Ogre::Vector3 m_FlightMin = Ogre::Vector3::ZERO;
    Ogre::Vector3 m_FlightMax = Ogre::Vector3::ZERO;
    float m_fAppearTimeFrom = 0.0f, m_fAppearTimeTo = 0.0f;
    Ogre::Vector3 m_SegmentStart = Ogre::Vector3::ZERO;
    Ogre::Vector3 m_SegmentEnd = Ogre::Vector3::ZERO;
    Ogre::Vector3 m_CurrentPosition = Ogre::Vector3::ZERO;
    float m_fTurnAngle = 0.0f;
    Ogre::Quaternion m_BaseOrientation = Ogre::Quaternion::IDENTITY;
    std::string m_State;
    float m_fStateDuration = 1.0f;
    CElapsedTimer m_StateTimer;
    bool m_bFirstFlight = true;
    float m_fAppearDelay = 0.0f;
    bool m_bVisible = false;
    CElapsedTimer m_AppearTimer;
    CElapsedTimer m_OutOfViewTimer;
    bool m_bFlying = false;
    float m_fTurnDuration = 0.0f;
    float m_fRotationSpeed = 0.0f;
    std::map<std::string, std::function<void()>> m_Handlers;
};
