/*
 * For every sub-entity with a material, the first pass of its best technique gets the state for
 * plants drawn over the water. Sub-entities with no material, no technique or no pass are skipped,
 * and any later passes keep their own state.
 */
#include "pond/PlantPasses.h"

#include <OgreEntity.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>

void SetupPlantPasses(Ogre::Entity* pEntity, bool bDepthWrite)
{
    for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i) {
        const Ogre::MaterialPtr& pMaterial = pEntity->getSubEntity(i)->getMaterial();
        Ogre::Technique* pTechnique = pMaterial ? pMaterial->getBestTechnique() : nullptr;
        if (!pTechnique || pTechnique->getNumPasses() == 0)
            continue;
        Ogre::Pass* pPass = pTechnique->getPass(0);
        // The fog override with FOG_NONE keeps scene fog off this pass.
        pPass->setFog(true, Ogre::FOG_NONE, Ogre::ColourValue::White, 0.001f, 0.0f, 1.0f);
        pPass->setTransparentSortingEnabled(true);
        pPass->setTransparentSortingForced(true);
        pPass->setDepthWriteEnabled(bDepthWrite);
        pPass->setDepthCheckEnabled(true);
    }
}
