/*
 * Runs a damped height-field water surface, with one grid per view key, and hands its cells out as
 * vertex records. The setters size the grid; CanResize refuses them once any grid exists or
 * FixSize was called. AddGrid lays a grid from a view's planes, and SelectGrid makes it live and
 * refills m_Vertices from it. Simulate and Step advance only the live grid at the fixed rate: they
 * fire due emitters into the heights, then write heights and normals into the vertices. GetCell
 * and GetHeightAt map world points back onto the live grid, and every vertex change bumps the
 * vertex version.
 */
#include "pond/WaterSurfaceCore.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "audio/BASSSoundManager.h"
#include "pond/FishRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
// Turns the kernel's integer weights into heights: the centre weight of 6 adds 0.024 times the
// amplitude.
constexpr float kKernelScale = 0.004f;
// How many more sounds PlayDropSound may draw while the one drawn is still playing.
constexpr int kMaxSoundRepicks = 10;
// A corner farther than this is a view along the horizon: no grid covers it.
constexpr float kFarthestCorner = 1.0e6f;

// The common point of three planes (n.p + d = 0), by Cramer's rule; false when
// two of them are parallel or the point is out of float range.
bool Intersect(const Ogre::Plane& a, const Ogre::Plane& b, const Ogre::Plane& c, Ogre::Vector3& point)
{
    const Ogre::Vector3 bc = b.normal.crossProduct(c.normal);
    // The triple product a·(b×c); it is zero when the three normals are coplanar, which includes
    // any two parallel planes.
    const double det = a.normal.dotProduct(bc);
    // Written as a negated comparison so that a NaN determinant also returns false.
    if (!(std::fabs(det) > 1e-6))
        return false;
    const Ogre::Vector3 ca = c.normal.crossProduct(a.normal);
    const Ogre::Vector3 ab = a.normal.crossProduct(b.normal);
    point = (bc * -a.d + ca * -b.d + ab * -c.d) / static_cast<float>(det);
    // A determinant just above the threshold can still push the point past float range, so the
    // result is checked too.
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// Which side of the line a-b the point p lies on.
float Side(const Ogre::Vector3& a, const Ogre::Vector3& b, const Ogre::Vector3& p)
{
    // The x-y cross product of b - a and p - a, with z ignored: positive on one side, negative on
    // the other, zero on the line.
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// A cell's world position paired with its height, so that edge interpolation carries both.
struct TCellPoint
{
    Ogre::Vector3 m_Position;
    float m_fHeight;
};

// The point of the edge a-b at the height of y (a when the edge runs along x).
TCellPoint OnEdge(const TCellPoint& a, const TCellPoint& b, float y)
{
    // The negated comparison also sends NaN coordinates to a.
    if (!(std::fabs(b.m_Position.y - a.m_Position.y) > 1.1920929e-07f))
        return a;
    // Example: a.y 0, b.y 4 and y 1 give t 0.25, so x and the height lie a quarter of the way from
    // a. The point keeps a's y and z, because the caller reads only x and the height.
    const float t = (y - a.m_Position.y) / (b.m_Position.y - a.m_Position.y);
    TCellPoint point = a;
    point.m_Position.x = a.m_Position.x + (b.m_Position.x - a.m_Position.x) * t;
    point.m_fHeight = a.m_fHeight + (b.m_fHeight - a.m_fHeight) * t;
    return point;
}
} // namespace

CWaterSurfaceCore::CWaterSurfaceCore() = default;

// Both FixSize and any existing grid lock the size, because every grid and m_Vertices are sized by
// m_Columns × m_Rows. pWhat only names the caller in the log.
bool CWaterSurfaceCore::CanResize(const char* pWhat) const
{
    if (!m_bSizeFixed && m_Grids.empty())
        return true;
    EngineLog(FormatString("Water: %s refused, the grid size is fixed once grids or the mesh exist", pWhat));
    return false;
}

bool CWaterSurfaceCore::SetResolution(std::uint16_t rows, float factor)
{
    if (!CanResize("SetResolution"))
        return false;
    // Clamped before the conversion: a bad factor must not give a wild count.
    const float columns = std::isfinite(factor) ? std::clamp(static_cast<float>(rows) * factor, 0.0f, 65535.0f) : 0.0f;
    m_BaseRows = rows;
    // Example: rows 100 and factor 1.5 give 150 base columns. A negative or NaN factor gives 0
    // columns, which AddGrid then refuses.
    m_BaseColumns = static_cast<int>(columns);
    // The totals are recomputed here and in SetExtents, so either may be called first.
    m_Columns = m_BaseColumns + m_Left + m_Right;
    m_Rows = m_BaseRows + m_Top + m_Bottom;
    // A new size gets a fresh chance to log a refusal in AddGrid.
    m_bGridRefused = false;
    return true;
}

bool CWaterSurfaceCore::SetExtents(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom)
{
    if (!CanResize("SetExtents"))
        return false;
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
    m_Columns = m_BaseColumns + m_Left + m_Right;
    m_Rows = m_BaseRows + m_Top + m_Bottom;
    m_bGridRefused = false;
    return true;
}

void CWaterSurfaceCore::SetViscosity(float viscosity)
{
    // NaN is replaced by 0, because std::clamp would pass a NaN straight through.
    m_fViscosity = std::isfinite(viscosity) ? std::clamp(viscosity, 0.0f, 1.0f) : 0.0f;
}

void CWaterSurfaceCore::SetUpdatesPerSecond(float updatesPerSecond)
{
    // Simulate divides 1 by the rate, so zero, negative, NaN and infinite rates all fall back to
    // the default.
    if (updatesPerSecond > 0.0f && std::isfinite(updatesPerSecond)) {
        m_fUpdatesPerSecond = updatesPerSecond;
        return;
    }
    EngineLog(FormatString("Water: %g updates per second cannot run, %g taken", static_cast<double>(updatesPerSecond),
        static_cast<double>(kDefaultUpdatesPerSecond)));
    m_fUpdatesPerSecond = kDefaultUpdatesPerSecond;
}

void CWaterSurfaceCore::SetNormalScale(const Ogre::Vector3& scale)
{
    // Step multiplies the neighbour height differences by these to form the x and y of each
    // normal.
    m_NormalScale[0] = scale.x;
    m_NormalScale[1] = scale.y;
}

bool CWaterSurfaceCore::AddGrid(const void* pKey, const Ogre::Plane* pPlanes)
{
    const long cells = static_cast<long>(m_Columns) * m_Rows;
    // Fewer than 2 base rows would make lastBaseRow zero in the cell-size division below; fewer
    // than 2 columns or rows would break SelectGrid's texture division.
    if (m_BaseRows < 2 || m_BaseColumns < 2 || m_Columns < kMinSide || m_Rows < kMinSide || cells > kMaxCells) {
        // Every camera's grid has this size: one line says it.
        if (!m_bGridRefused)
            EngineLog(FormatString("Water: a grid of %d x %d cells (%d x %d base) cannot run: it needs at least 2 base "
                                   "rows and columns and at most %d cells",
                m_Columns, m_Rows, m_BaseColumns, m_BaseRows, kMaxCells));
        // It is set on every refusal, so SelectGrid also stays quiet about the grid that is then
        // missing.
        m_bGridRefused = true;
        return false;
    }
    // Index 1, the far plane, is not used: only the near plane and the four side planes bound the
    // water.
    const Ogre::Plane& nearPlane = pPlanes[0];
    const Ogre::Plane& left = pPlanes[2];
    const Ogre::Plane& right = pPlanes[3];
    const Ogre::Plane& top = pPlanes[4];
    const Ogre::Plane& bottom = pPlanes[5];

    // Each corner ray of the view meets the water in front of the camera, or
    // the view does not cover the water.
    Ogre::Vector3 corners[4]; // TL, TR, BR, BL
    // Each corner is where two adjacent side planes meet the water plane, in the same order as
    // corners.
    const Ogre::Plane* sides[4][2] = {{&top, &left}, {&top, &right}, {&bottom, &right}, {&bottom, &left}};
    bool bMeets = true;
    // Stops at the first corner that fails: the planes are parallel, the corner lies behind the
    // near plane, or it lies beyond kFarthestCorner.
    for (int i = 0; i < 4 && bMeets; ++i)
        bMeets = Intersect(*sides[i][0], *sides[i][1], m_Plane, corners[i]) && nearPlane.getDistance(corners[i]) > 0.0f &&
            corners[i].length() < kFarthestCorner;
    const int lastBaseRow = m_BaseRows - 1;
    // The left edge's y span over base rows minus one; the x span is not used, so cells are
    // square. Example: corners 0 and 3 at y 40 and -20 with 31 base rows give 60 / 30 = 2.
    float cell = bMeets ? std::fabs(corners[0].y - corners[3].y) / static_cast<float>(lastBaseRow) : 0.0f;
    // This also rejects a cell so large that the whole grid's span would overflow float.
    if (!(cell > 0.0f) || !std::isfinite(cell * static_cast<float>(std::max(m_Columns, m_Rows)))) {
        // The view misses the water, or its vertical runs along x (no rows to
        // lay): a rectangle around the camera's foot point, as high as the camera.
        Ogre::Vector3 eye = Ogre::Vector3::ZERO;
        // The three side planes of a perspective view meet at its eye.
        if (!Intersect(left, right, top, eye))
            eye = Ogre::Vector3::ZERO;
        // With a unit normal, projectVector drops the eye's normal component and -normal * d moves
        // the point onto the plane. A zero normal, which m_Plane has until SetPlane, keeps the eye
        // itself.
        const Ogre::Vector3 foot = m_Plane.normal.isZeroLength() ? eye : m_Plane.projectVector(eye) - m_Plane.normal * m_Plane.d;
        // The half-width is the eye's height above the water, clamped so the square is neither
        // degenerate nor out of range. Example: an eye 50 above gives a 100-wide square.
        const float half = std::clamp(std::fabs(m_Plane.getDistance(eye)), 1.0f, 1.0e6f);
        EngineLog(FormatString("Water: no grid fits the view on the water, it is laid around (%g, %g) instead",
            static_cast<double>(foot.x), static_cast<double>(foot.y)));
        corners[0] = foot + Ogre::Vector3(-half, half, 0.0f);
        corners[1] = foot + Ogre::Vector3(half, half, 0.0f);
        corners[2] = foot + Ogre::Vector3(half, -half, 0.0f);
        corners[3] = foot + Ogre::Vector3(-half, -half, 0.0f);
        // Example: half 50 and 31 base rows give 100 / 30 ≈ 3.33 per cell.
        cell = 2.0f * half / static_cast<float>(lastBaseRow);
    }
    // The directions in which columns and rows advance in world x and y, taken from the corner
    // order.
    const float sx = corners[1].x - corners[0].x < 0.0f ? -1.0f : 1.0f;
    const float sy = corners[3].y - corners[0].y < 0.0f ? -1.0f : 1.0f;
    // The midpoint of the top-left and bottom-right corners; for the fallback square this is the
    // foot point.
    m_Center = (corners[0] + corners[2]) * 0.5f;
    // The first cell sits at the picture's top left, whichever way the view
    // looks along the axes.
    const float x0 = m_Center.x - sx * (static_cast<float>(m_BaseColumns - 1) * cell * 0.5f + static_cast<float>(m_Left) * cell);
    const float y0 = m_Center.y - sy * (static_cast<float>(lastBaseRow) * cell * 0.5f + static_cast<float>(m_Top) * cell);

    // operator[] creates the key's grid or reuses its old one, so a second call rebuilds it with
    // all heights reset to zero.
    TCameraGrid& grid = m_Grids[pKey];
    grid.m_Center = m_Center;
    const size_t count = static_cast<size_t>(cells);
    grid.m_FirstHeights.assign(count, 0.0f);
    grid.m_SecondHeights.assign(count, 0.0f);
    grid.m_Positions.resize(count);
    // Row-major, index r * m_Columns + c, the layout every other method uses; every cell takes the
    // centre's z.
    for (int r = 0; r < m_Rows; ++r)
        for (int c = 0; c < m_Columns; ++c)
            grid.m_Positions[static_cast<size_t>(r * m_Columns + c)] =
                Ogre::Vector3(x0 + static_cast<float>(c) * sx * cell, y0 + static_cast<float>(r) * sy * cell, m_Center.z);
    return true;
}

bool CWaterSurfaceCore::SelectGrid(const void* pKey)
{
    // Reselecting the live grid does nothing, so a per-frame call leaves the vertices as Step left
    // them.
    if (pKey == m_pCurrentKey && m_pCurrentGrid)
        return false;
    const auto found = m_Grids.find(pKey);
    if (found == m_Grids.end()) {
        // Asked every frame: a refused grid was logged already, a missing one once.
        if (!m_bGridRefused && !m_bMissingGridLogged)
            EngineLog("Water: a camera without a grid cannot be made current");
        m_bMissingGridLogged = true;
        return false;
    }
    // Reset so that a later missing camera is logged again.
    m_bMissingGridLogged = false;
    m_pCurrentKey = pKey;
    // std::map keeps this pointer valid while other keys are added; ClearCameras clears it
    // together with the map.
    m_pCurrentGrid = &found->second;
    // The records start flat, with the cell's own z and an upward normal. Step later overwrites z
    // and the normal's x and y, but on interior cells only.
    m_Vertices.resize(m_pCurrentGrid->m_Positions.size());
    // Both divisors are at least 1: AddGrid stores grids only at 2 or more rows and columns, and
    // the size cannot change while grids exist.
    const float lastColumn = static_cast<float>(m_Columns - 1);
    const float lastRow = static_cast<float>(m_Rows - 1);
    for (int r = 0; r < m_Rows; ++r)
        for (int c = 0; c < m_Columns; ++c) {
            const size_t i = static_cast<size_t>(r * m_Columns + c);
            const Ogre::Vector3& p = m_pCurrentGrid->m_Positions[i];
            // The texture repeats three times across the grid.
            m_Vertices[i] = {{p.x, p.y, p.z}, {0.0f, 0.0f, 1.0f},
                {static_cast<float>(c) / lastColumn * 3.0f, static_cast<float>(r) / lastRow * 3.0f}};
        }
    VerticesChanged();
    return true;
}

void CWaterSurfaceCore::ClearCameras()
{
    // Both pointers are cleared with the map, since m_pCurrentGrid points into it; m_Vertices
    // keeps its last contents.
    m_Grids.clear();
    m_pCurrentKey = nullptr;
    m_pCurrentGrid = nullptr;
}

int CWaterSurfaceCore::AddWave(float minStrength, float maxStrength, float minPeriod, float maxPeriod, const std::vector<CBASSSound*>& sounds)
{
    // The -1 cell bounds make FireEmitter drop anywhere on the surface.
    return AddWaterfallWaves(minStrength, maxStrength, minPeriod, maxPeriod, -1, -1, -1, -1, sounds);
}

int CWaterSurfaceCore::AddWaterfallWaves(float minStrength, float maxStrength, float minPeriod, float maxPeriod, std::int32_t xMin,
    std::int32_t xMax, std::int32_t yMin, std::int32_t yMax, const std::vector<CBASSSound*>& sounds)
{
    TWaveEmitter emitter;
    emitter.m_XMin = xMin;
    emitter.m_XMax = xMax;
    emitter.m_YMin = yMin;
    emitter.m_YMax = yMax;
    emitter.m_fMinStrength = minStrength;
    emitter.m_fMaxStrength = maxStrength;
    emitter.m_fMinPeriod = minPeriod;
    emitter.m_fMaxPeriod = maxPeriod;
    // The first drop falls at minPeriod plus a random fraction of the period range, on the wave
    // clock.
    emitter.m_NextTime = RandomFraction() * (maxPeriod - minPeriod) + minPeriod;
    emitter.m_Sounds = sounds;
    emitter.m_SoundPicker.Reset(static_cast<int>(sounds.size()));
    m_Emitters.push_back(std::move(emitter));
    // This index is the one the Set* methods take; ClearWaves empties the list behind it.
    return static_cast<int>(m_Emitters.size()) - 1;
}

void CWaterSurfaceCore::SetWaveSounds(int index, const std::vector<CBASSSound*>& sounds)
{
    if (index < 0 || index >= static_cast<int>(m_Emitters.size()))
        return;
    TWaveEmitter& emitter = m_Emitters[static_cast<size_t>(index)];
    emitter.m_Sounds = sounds;
    // The picker is reset to the new count so that it draws from the new list.
    emitter.m_SoundPicker.Reset(static_cast<int>(sounds.size()));
}

void CWaterSurfaceCore::SetWaterfallWaveStrength(int index, float minStrength, float maxStrength, float minPeriod, float maxPeriod)
{
    if (index < 0 || index >= static_cast<int>(m_Emitters.size()))
        return;
    TWaveEmitter& emitter = m_Emitters[static_cast<size_t>(index)];
    emitter.m_fMinStrength = minStrength;
    emitter.m_fMaxStrength = maxStrength;
    emitter.m_fMinPeriod = minPeriod;
    // m_NextTime is kept, so the new period range applies from the drop after next.
    emitter.m_fMaxPeriod = maxPeriod;
}

void CWaterSurfaceCore::SetWaterfallWaveCells(int index, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax)
{
    if (index < 0 || index >= static_cast<int>(m_Emitters.size()))
        return;
    TWaveEmitter& emitter = m_Emitters[static_cast<size_t>(index)];
    emitter.m_XMin = xMin;
    emitter.m_XMax = xMax;
    emitter.m_YMin = yMin;
    emitter.m_YMax = yMax;
}

const TCameraGrid* CWaterSurfaceCore::GetGrid(const void* pKey) const
{
    const auto found = m_Grids.find(pKey);
    return found == m_Grids.end() ? nullptr : &found->second;
}

void CWaterSurfaceCore::ClearWaves()
{
    m_Emitters.clear();
    // m_NextTime counts from the wave clock's start, so the clock restarts together with the
    // emitter list.
    m_WaveClock.Restart();
}

// Adds the kernel 6 - i² - j²; with radius 3, only cells within squared distance 5 of the centre
// get anything. Example weights: 6 at the centre, 5 for direct neighbours, 4 for diagonals, 2 two
// cells away. With amplitude 10 the centre gains 0.24.
void CWaterSurfaceCore::AddBump(float* pHeights, std::int64_t column, std::int64_t row, int radius, float amplitude) const
{
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j) {
            const std::int64_t c = column + i;
            const std::int64_t r = row + j;
            const int weight = 6 - i * i - j * j;
            // Cells off the grid are skipped rather than wrapped, so a bump near an edge loses
            // part of its volume.
            if (weight <= 0 || c < 0 || r < 0 || c >= m_Columns || r >= m_Rows)
                continue;
            pHeights[r * m_Columns + c] += static_cast<float>(weight) * kKernelScale * amplitude;
        }
}

void CWaterSurfaceCore::AddDisturbance(const Ogre::Vector3& point, float strength)
{
    int column = 0, row = 0;
    if (!GetCell(point, column, row))
        return;
    // The bump uses radius 3 centred on the point's cell, and goes into m_FirstHeights, which the
    // next Step swaps.
    AddBump(m_pCurrentGrid->m_FirstHeights.data(), column, row, 3, strength);
}

bool CWaterSurfaceCore::GetCell(const Ogre::Vector3& point, int& column, int& row) const
{
    if (!m_pCurrentGrid || m_pCurrentGrid->m_Positions.empty())
        return false;
    const Ogre::Vector3& first = m_pCurrentGrid->m_Positions.front();
    const Ogre::Vector3& last = m_pCurrentGrid->m_Positions.back();
    // A linear map between the first and last cells; it works whichever way the axes run. Example:
    // first.x 0, last.x 60, 31 columns and point.x 25 give fc 12.5, so column 12.
    const float fc = (point.x - first.x) / (last.x - first.x) * static_cast<float>(m_Columns - 1);
    const float fr = (point.y - first.y) / (last.y - first.y) * static_cast<float>(m_Rows - 1);
    // Checked before the conversion: NaN and huge values have no integer.
    if (!(fc > -1.0f && fc < static_cast<float>(m_Columns) && fr > -1.0f && fr < static_cast<float>(m_Rows)))
        return false;
    column = static_cast<int>(fc);
    row = static_cast<int>(fr);
    // An fc between -1 and 0 truncates to 0, so points up to a cell before the first still land in
    // column 0.
    return column < m_Columns && row < m_Rows;
}

float CWaterSurfaceCore::GetHeightAt(const Ogre::Vector3& point) const
{
    int column = 0, row = 0;
    // The cell's right and lower neighbours must exist: past the last column
    // lies the next row's first cell.
    if (!GetCell(point, column, row) || column + 1 >= m_Columns || row + 1 >= m_Rows)
        return 0.0f;
    auto cellAt = [&](int r, int c) {
        const size_t i = static_cast<size_t>(r * m_Columns + c);
        return TCellPoint{m_pCurrentGrid->m_Positions[i], m_pCurrentGrid->m_FirstHeights[i]};
    };
    const TCellPoint p00 = cellAt(row, column), p01 = cellAt(row, column + 1);
    const TCellPoint p10 = cellAt(row + 1, column), p11 = cellAt(row + 1, column + 1);
    auto sameSide = [&](const TCellPoint& a, const TCellPoint& b, const TCellPoint& reference) {
        return Side(a.m_Position, b.m_Position, point) * Side(a.m_Position, b.m_Position, reference.m_Position) > 0.0f;
    };
    // Splits the cell along its p01-p10 diagonal. The point lies in p00's triangle when it is on
    // the same side of each edge as that edge's opposite vertex; otherwise p11's triangle is used.
    const bool bFirst = sameSide(p01, p10, p00) && sameSide(p00, p10, p01) && sameSide(p00, p01, p10);
    const TCellPoint& a = bFirst ? p00 : p11;
    const TCellPoint& b = bFirst ? p10 : p01;
    const TCellPoint& c = bFirst ? p01 : p10;
    // Crosses the triangle at point.y (e1 on a-b, e2 on c-b), then interpolates the height along x
    // between the two.
    const TCellPoint e1 = OnEdge(a, b, point.y);
    const TCellPoint e2 = OnEdge(c, b, point.y);
    const float span = e2.m_Position.x - e1.m_Position.x;
    // A crossing of zero width, at b or on a triangle flat in y, gives 0 instead of a division.
    if (!(std::fabs(span) > 1.1920929e-07f))
        return 0.0f;
    return e1.m_fHeight + (point.x - e1.m_Position.x) * (e2.m_fHeight - e1.m_fHeight) / span;
}

std::pair<Ogre::Vector3, Ogre::Vector3> CWaterSurfaceCore::GetExtents(bool bWhole) const
{
    if (!m_pCurrentGrid || m_pCurrentGrid->m_Positions.empty())
        return {Ogre::Vector3::ZERO, Ogre::Vector3::ZERO};
    const auto& positions = m_pCurrentGrid->m_Positions;
    if (bWhole)
        return {positions.front(), positions.back()};
    // The base grid starts m_Top rows and m_Left columns in, and spans m_BaseRows by m_BaseColumns
    // cells.
    return {positions[static_cast<size_t>(m_Top * m_Columns + m_Left)],
        positions[static_cast<size_t>((m_Top + m_BaseRows - 1) * m_Columns + m_Left + m_BaseColumns - 1)]};
}

void CWaterSurfaceCore::WarmUp(float duration, float step)
{
    // A zero, negative or NaN step would never end the loop.
    if (!(step > 0.0f) || !std::isfinite(duration) || !std::isfinite(step))
        return;
    const bool bSounds = m_bSoundsEnabled;
    m_bSoundsEnabled = false;
    m_WaveClock.Restart();
    // Each pass sets the wave clock to t and gives the simulation clock 1 s of backlog. With the
    // frame clock still, 10 updates per second give four steps per pass (1.0, 0.9, 0.8, 0.7, then
    // 0); at 1 per second or fewer, 1.0 is not above the step time and no step runs.
    for (double t = 0.0; duration > t; t += step) {
        m_WaveClock.Restart();
        m_WaveClock.SetElapsed(t);
        m_SimulationClock.Restart();
        m_SimulationClock.SetElapsed(1.0);
        Simulate();
    }
    // Only the live grid was stepped, so its heights are copied into every other grid, which all
    // share its size.
    if (m_pCurrentGrid)
        for (auto& [pKey, grid] : m_Grids)
            if (&grid != m_pCurrentGrid) {
                grid.m_FirstHeights = m_pCurrentGrid->m_FirstHeights;
                grid.m_SecondHeights = m_pCurrentGrid->m_SecondHeights;
            }
    m_bSoundsEnabled = bSounds;
}

int CWaterSurfaceCore::Simulate()
{
    if (!m_pCurrentGrid)
        return 0;
    // Example: 10 updates per second give steps of 0.1 s.
    const double stepTime = 1.0 / static_cast<double>(m_fUpdatesPerSecond);
    int steps = 0;
    for (;;) {
        m_SimulationClock.Update();
        const double elapsed = m_SimulationClock.GetElapsed();
        // Any time left under one step stays on the clock for the next call.
        if (!(elapsed > stepTime))
            break;
        // A long pause makes at most four steps, not a race to catch up.
        m_SimulationClock.SetElapsed(steps < 3 ? elapsed - stepTime : 0.0);
        ++steps;
        Step();
    }
    return steps;
}

void CWaterSurfaceCore::Step()
{
    if (!m_pCurrentGrid)
        return;
    TCameraGrid& grid = *m_pCurrentGrid;
    VerticesChanged();
    // After the swap, pF holds the latest heights and pS the ones before them, which the update
    // overwrites.
    grid.m_FirstHeights.swap(grid.m_SecondHeights);
    float* const pF = grid.m_FirstHeights.data();
    float* const pS = grid.m_SecondHeights.data();

    for (TWaveEmitter& emitter : m_Emitters) {
        // The frame clock stands still during a call: only the first moves it.
        m_WaveClock.Update();
        // A late emitter fires at most once per step, and each firing moves m_NextTime on by one
        // period.
        if (m_WaveClock.GetElapsed() > emitter.m_NextTime)
            FireEmitter(emitter, pF);
    }

    const int C = m_Columns;
    const int R = m_Rows;
    const float v = m_fViscosity;
    for (int r = 1; r < R - 1; ++r)
        for (int c = 1; c < C - 1; ++c) {
            const int i = r * C + c;
            // new = (2 - v) * current - (1 - v) * previous + (mean of four neighbours - current).
            // Example: v 0, pF 1, flat neighbours and pS 0 give 2 - 0 - 1 = 1. With v 1, the
            // previous height drops out.
            pS[i] = (2.0f - v) * pF[i] - (1.0f - v) * pS[i] + ((pF[i - 1] + pF[i + 1] + pF[i - C] + pF[i + C]) * 0.25f - pF[i]);
            TWaterVertex& vertex = m_Vertices[static_cast<size_t>(i)];
            // The vertex z is the height alone. The normal's x and y are the central differences
            // of the current heights times the normal scale, and its z stays as SelectGrid set it.
            vertex.m_Position[2] = pS[i];
            vertex.m_Normal[0] = (pF[i - 1] - pF[i + 1]) * m_NormalScale[0];
            vertex.m_Normal[1] = (pF[i + C] - pF[i - C]) * m_NormalScale[1];
        }
    // Edges see only their three neighbours and blend at a fixed rate; the
    // corners stay as they are.
    auto edge = [&](int i, float neighbours) { pS[i] = (neighbours / 3.0f - pF[i]) + (1.5f * pF[i] - 0.5f * pS[i]); };
    // Edge heights change, but the edge vertices' z and normals are never written.
    for (int c = 1; c < C - 1; ++c) {
        const int top = c;
        const int bottom = (R - 1) * C + c;
        edge(top, pF[top - 1] + pF[top + 1] + pF[top + C]);
        edge(bottom, pF[bottom - 1] + pF[bottom + 1] + pF[bottom - C]);
    }
    for (int r = 1; r < R - 1; ++r) {
        const int left = r * C;
        const int right = r * C + C - 1;
        edge(left, pF[left - C] + pF[left + C] + pF[left + 1]);
        edge(right, pF[right - C] + pF[right + C] + pF[right - 1]);
    }
}

void CWaterSurfaceCore::FireEmitter(TWaveEmitter& emitter, float* pHeights)
{
    // Only an emitter with all four bounds set is an area emitter; a single -1 makes it cover the
    // whole surface.
    const bool bArea = emitter.m_XMin != -1 && emitter.m_XMax != -1 && emitter.m_YMin != -1 && emitter.m_YMax != -1;
    int radius = 3;
    std::int64_t x = 0, y = 0;
    if (bArea) {
        // An empty or reversed area still drops at its minimum.
        radius = 1;
        // At least 1, so the modulo never divides by zero; the 64-bit difference cannot overflow.
        const std::int64_t width = std::max<std::int64_t>(1, static_cast<std::int64_t>(emitter.m_XMax) - emitter.m_XMin);
        const std::int64_t height = std::max<std::int64_t>(1, static_cast<std::int64_t>(emitter.m_YMax) - emitter.m_YMin);
        x = CRand() % width + emitter.m_XMin;
        y = CRand() % height + emitter.m_YMin;
    } else {
        // A grid narrower than the kernel takes it clipped at its edges.
        x = CRand() % std::max(1, m_Columns - 6);
        y = CRand() % std::max(1, m_Rows - 6);
    }
    const float amplitude = RandomFraction() * (emitter.m_fMaxStrength - emitter.m_fMinStrength) + emitter.m_fMinStrength;
    // The random point is the kernel's top-left corner; adding the radius moves it to the centre.
    AddBump(pHeights, x + radius, y + radius, radius, amplitude);
    // The next time advances from the scheduled time, not from now, so drops keep their average
    // rate after a late step.
    emitter.m_NextTime += RandomFraction() * (emitter.m_fMaxPeriod - emitter.m_fMinPeriod) + emitter.m_fMinPeriod;
    if (m_bSoundsEnabled && !emitter.m_Sounds.empty())
        PlayDropSound(emitter);
}

void CWaterSurfaceCore::PlayDropSound(TWaveEmitter& emitter)
{
    CRandomPicker& picker = emitter.m_SoundPicker;
    auto pick = [&]() -> CBASSSound* {
        const int index = picker.Next();
        // An index outside the list gives no sound.
        if (index < 0 || index >= static_cast<int>(emitter.m_Sounds.size()))
            return nullptr;
        ++picker.m_UseCounts[static_cast<size_t>(index)];
        return emitter.m_Sounds[static_cast<size_t>(index)];
    };
    // A drop that still sounds is not cut off: another one is taken.
    CBASSSound* pSound = pick();
    for (int again = 0; again < kMaxSoundRepicks && pSound && IsDropPlaying(pSound); ++again)
        pSound = pick();
    // If the last pick still plays after the repicks, this drop stays silent.
    if (pSound && !IsDropPlaying(pSound))
        PlayDrop(pSound);
}

bool CWaterSurfaceCore::IsDropPlaying(CBASSSound* pSound)
{
    return pSound->IsPlaying();
}

void CWaterSurfaceCore::PlayDrop(CBASSSound* pSound)
{
    pSound->Play(true);
}

std::array<Ogre::Plane, 6> WaterViewPlanes(const Ogre::Vector3& eye, const Ogre::Vector3& forward, const Ogre::Vector3& up, float fovY,
    float aspect, float nearClip, float farClip)
{
    const Ogre::Vector3 f = forward.normalisedCopy();
    // x is the view's right and y its true up, rebuilt at right angles to f, so a tilted up vector
    // still works.
    const Ogre::Vector3 x = f.crossProduct(up).normalisedCopy();
    const Ogre::Vector3 y = x.crossProduct(f);
    // The tangent of half the vertical angle: fovY of pi/2 gives 1, so the top and bottom planes
    // lean at 45°.
    const float slope = std::tan(fovY * 0.5f);
    const float sideSlope = slope * aspect;
    // Normals point into the view, as the engine's do.
    auto through = [](const Ogre::Vector3& normal, const Ogre::Vector3& point) { return Ogre::Plane(normal.normalisedCopy(), point); };
    // The left normal x + f·sideSlope is perpendicular to the left edge ray f - x·sideSlope and
    // has a positive part along f, so it faces into the view; the other three sides follow the
    // same pattern.
    return {through(f, eye + f * nearClip), through(-f, eye + f * farClip), through(x + f * sideSlope, eye),
        through(-x + f * sideSlope, eye), through(-y + f * slope, eye), through(y + f * slope, eye)};
}
