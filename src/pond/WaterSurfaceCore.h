// The pond's water as a height field: one grid of cells per camera, laid on the
// water plane under that camera's view and stepped at a fixed rate, with drops
// from wave emitters and bumps from the fish. Ogre's maths only, no engine: the
// renderer draws it through CMultiCameraClockWater, the content tools run it to
// make the water state files. Time comes from the frame clock (none: it stands
// still), randomness from CRand(). Main thread only.
#pragma once

#include "Engine/ElapsedTimer.h"
#include "pond/RandomPicker.h"

#include <OgrePlane.h>
#include <OgreVector.h>

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class CBASSSound;

// One cell as the vertex buffer holds it.
struct TWaterVertex
{
    float m_Position[3];
    float m_Normal[3];
    float m_TexCoord[2];
};
static_assert(sizeof(TWaterVertex) == 32, "the vertex buffer's layout");

struct TCameraGrid
{
    // Between two steps the second holds the drawn heights, the first those of
    // one step earlier; a step exchanges them.
    std::vector<float> m_FirstHeights;
    std::vector<float> m_SecondHeights;
    std::vector<Ogre::Vector3> m_Positions;
    // Of the view region the grid was laid under.
    Ogre::Vector3 m_Center = Ogre::Vector3::ZERO;
};

struct TWaveEmitter
{
    // Columns and rows where drops fall; -1 in any: the whole surface.
    std::int32_t m_XMin = -1, m_XMax = -1, m_YMin = -1, m_YMax = -1;
    float m_fMinStrength = 0.0f, m_fMaxStrength = 0.0f;
    float m_fMinPeriod = 0.0f, m_fMaxPeriod = 0.0f;
    // Seconds of the wave clock.
    double m_NextTime = 0.0;
    std::vector<CBASSSound*> m_Sounds; // not owned
    CRandomPicker m_SoundPicker;
};

class CWaterSurfaceCore
{
public:
    static constexpr std::uint32_t kFileSignature = 0xFFEEFFEE;
    // The largest grid the pond's values allow (520 x 440 cells) fits; above
    // 65,536 cells the mesh takes 32-bit indices.
    static constexpr int kMaxCells = 262144;
    // Two rows and columns lay a cell; a drop is clipped to a smaller grid.
    static constexpr int kMinSide = 2;
    static constexpr float kDefaultUpdatesPerSecond = 10.0f;

    CWaterSurfaceCore();
    virtual ~CWaterSurfaceCore() = default;
    CWaterSurfaceCore(const CWaterSurfaceCore&) = delete;
    CWaterSurfaceCore& operator=(const CWaterSurfaceCore&) = delete;

    // Grid size: base rows, base columns = rows x factor, plus the extensions.
    // Refused (false, logged) once a grid or the mesh exists, as every grid
    // and the vertex buffer are sized by it.
    bool SetResolution(std::uint16_t rows, float factor);
    bool SetExtents(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);
    void SetPlane(const Ogre::Plane& plane) { m_Plane = plane; }
    // Clamped to [0, 1]: outside it the waves grow without bound.
    void SetViscosity(float viscosity);
    // Not above 0 (or not a number): 10, logged.
    void SetUpdatesPerSecond(float updatesPerSecond);
    // x and y scale the height differences written as normals; z is unused.
    void SetNormalScale(const Ogre::Vector3& scale);
    void SetSoundsEnabled(bool bEnabled) { m_bSoundsEnabled = bEnabled; }

    // Builds (or rebuilds) the grid of a view from its six planes in world
    // space, in Ogre::FrustumPlane order (near, far, left, right, top, bottom).
    // False, logged, when the grid size is one the surface cannot run.
    bool AddGrid(const void* pKey, const Ogre::Plane* pPlanes);
    // Makes a grid live and refills the vertex records from it; false when it
    // is live already or was never added (logged).
    bool SelectGrid(const void* pKey);
    bool HasGrid(const void* pKey) const { return m_Grids.count(pKey) != 0; }
    // A view's grid, live or not; null when it has none.
    const TCameraGrid* GetGrid(const void* pKey) const;
    void ClearCameras();

    int AddWave(float minStrength, float maxStrength, float minPeriod, float maxPeriod, const std::vector<CBASSSound*>& sounds);
    int AddWaterfallWaves(float minStrength, float maxStrength, float minPeriod, float maxPeriod, std::int32_t xMin, std::int32_t xMax,
        std::int32_t yMin, std::int32_t yMax, const std::vector<CBASSSound*>& sounds);
    void SetWaterfallWaveStrength(int index, float minStrength, float maxStrength, float minPeriod, float maxPeriod);
    // Moves an area emitter to other cells; cells off the grid drop nothing.
    void SetWaterfallWaveCells(int index, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax);
    // Gives emitter index its sounds, none used yet; an index outside
    // 0 .. count - 1 is ignored.
    void SetWaveSounds(int index, const std::vector<CBASSSound*>& sounds);
    void ClearWaves();

    void AddDisturbance(const Ogre::Vector3& point, float strength);
    float GetHeightAt(const Ogre::Vector3& point) const;
    // First and last cell of the base grid, or of the whole grid.
    std::pair<Ogre::Vector3, Ogre::Vector3> GetExtents(bool bWhole) const;
    // The live grid's centre, so that what follows the camera in use (the
    // caustic) stays on its water; the last built one while none is live.
    const Ogre::Vector3& GetCenter() const { return m_pCurrentGrid ? m_pCurrentGrid->m_Center : m_Center; }
    bool GetCell(const Ogre::Vector3& point, int& column, int& row) const;

    // Runs the waves ahead, silently, and gives every grid the result.
    void WarmUp(float duration, float step);
    // The fixed-rate steps due now, at most four; the number made.
    int Simulate();
    // One step of the current grid: drops due, then the wave step.
    void Step();

    int GetColumns() const { return m_Columns; }
    int GetRows() const { return m_Rows; }
    const TCameraGrid* GetCurrentGrid() const { return m_pCurrentGrid; }
    TCameraGrid* GetCurrentGrid() { return m_pCurrentGrid; }
    const std::vector<TWaterVertex>& GetVertices() const { return m_Vertices; }
    std::vector<TWaterVertex>& GetVertices() { return m_Vertices; }
    // Moves on whenever the vertices change: a step, another grid, a state read
    // (whoever writes them through GetVertices calls VerticesChanged).
    std::uint64_t GetVertexVersion() const { return m_VertexVersion; }
    void VerticesChanged() { ++m_VertexVersion; }
    const std::vector<TWaveEmitter>& GetEmitters() const { return m_Emitters; }
    float GetViscosity() const { return m_fViscosity; }
    float GetUpdatesPerSecond() const { return m_fUpdatesPerSecond; }
    std::uint8_t m_StateFlag = 0;

protected:
    // The engine side fixes the size once its vertex buffer exists.
    void FixSize() { m_bSizeFixed = true; }
    // The drop sounds, overridable so that the emitters run without audio.
    virtual bool IsDropPlaying(CBASSSound* pSound);
    virtual void PlayDrop(CBASSSound* pSound);

private:
    bool CanResize(const char* pWhat) const;
    void FireEmitter(TWaveEmitter& emitter, float* pHeights);
    void PlayDropSound(TWaveEmitter& emitter);
    void AddBump(float* pHeights, std::int64_t column, std::int64_t row, int radius, float amplitude) const;

    int m_BaseColumns = 0, m_BaseRows = 0;
    int m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    int m_Columns = 0, m_Rows = 0;
    bool m_bSizeFixed = false;
    // This size was refused (and logged); a camera without a grid was logged.
    bool m_bGridRefused = false;
    bool m_bMissingGridLogged = false;

    std::vector<TWaterVertex> m_Vertices;
    std::uint64_t m_VertexVersion = 0;
    std::vector<TWaveEmitter> m_Emitters;
    CElapsedTimer m_WaveClock;
    CElapsedTimer m_SimulationClock;
    float m_fUpdatesPerSecond = kDefaultUpdatesPerSecond;
    float m_fViscosity = 0.0f;
    float m_NormalScale[2] = {1.0f, 1.0f};
    Ogre::Plane m_Plane{Ogre::Vector3::ZERO, 0.0f};
    std::map<const void*, TCameraGrid> m_Grids;
    const void* m_pCurrentKey = nullptr;
    TCameraGrid* m_pCurrentGrid = nullptr;
    Ogre::Vector3 m_Center = Ogre::Vector3::ZERO;
    bool m_bSoundsEnabled = true;
};

// The six world-space planes of a perspective view, in the order and
// orientation the engine's cameras give them: for the content tools and tests,
// which have no cameras (an engine frustum needs a buffer manager).
std::array<Ogre::Plane, 6> WaterViewPlanes(const Ogre::Vector3& eye, const Ogre::Vector3& forward, const Ogre::Vector3& up, float fovY,
    float aspect, float nearClip = 10.0f, float farClip = 3000.0f);
