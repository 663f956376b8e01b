// Starting inputs of WaterStateFuzz: state files of its 9 x 7 grid written by
// the water's own writer, whole and cut short.
#include "SeedFolder.h"

#include "platform/crand.h"
#include "pond/WaterStateFile.h"
#include "pond/WaterSurfaceCore.h"

int main(int argc, char** argv)
{
    const CSeedFolder folder(argc, argv);
    if (!folder.IsOpen())
        return 2;
    CSRand(1);
    CWaterSurfaceCore water;
    water.SetResolution(7, 9.0f / 7.0f);
    water.SetPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f));
    const auto planes = WaterViewPlanes({0, 0, 100}, {0, 0, -1}, {0, 1, 0}, 0.9f, 1.0f);
    if (!water.AddGrid(&water, planes.data()) || !water.SelectGrid(&water))
        return 1;
    water.AddWave(0.5f, 2.0f, 0.0f, 0.2f, {});
    water.WarmUp(2.0f, 0.4f);
    const std::string bytes = WriteWaterState(water, 1);
    folder.Save("whole.dat", bytes);
    folder.Save("short.dat", bytes.substr(0, bytes.size() - 5));
    folder.Save("header.dat", bytes.substr(0, 132));
    return 0;
}
