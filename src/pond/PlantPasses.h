// The plants drawn after the water (floating and swaying alike) are blended
// over it: the first pass of every sub-entity's material goes unfogged, sorted
// by distance and depth-tested.
#pragma once

namespace Ogre
{
class Entity;
}

void SetupPlantPasses(Ogre::Entity* pEntity, bool bDepthWrite);
