// Material clones that keep the run-time changes (colours, textures, filters,
// shader constants) made to an earlier clone of the same name.
#pragma once

#include <OgreGpuProgramParams.h>
#include <OgreMaterial.h>

#include <string>

namespace Ogre
{
class Pass;
class Technique;
}

// CloneMaterialToGroup into "General".
bool CloneMaterial(const std::string& name, const std::string& newName);
// False when no material is called name. A material already called newName is
// replaced by the clone, which takes over that material's properties.
bool CloneMaterialToGroup(const std::string& name, const std::string& newName, const std::string& group);
// Logs "Failed to find material %s on clone properties" when either is missing.
void CopyCloneProperties(const std::string& sourceName, const std::string& targetName);
void CopyMaterialProperties(const Ogre::MaterialPtr& pSource, const Ogre::MaterialPtr& pTarget);
// Fixed-function settings, same-named texture units and shader constants of
// every pass that both techniques have.
void CopyTechniqueProperties(Ogre::Technique* pSource, Ogre::Technique* pTarget);
// The named constants that both define, element for element.
void CopyGpuProgramParameters(
    const Ogre::GpuProgramParametersSharedPtr& pSource, const Ogre::GpuProgramParametersSharedPtr& pTarget);
// Sets a four-float constant of pass 0 of technique 0's vertex program when the
// material (any group), that pass, its vertex program and the constant all
// exist; otherwise does nothing.
void SetVertexProgramConstant(const std::string& material, const std::string& constant, float x, float y, float z, float w);
// Pass 0 of technique 0; null when the material (or its pointer) has none.
Ogre::Pass* FirstPass(const Ogre::MaterialPtr& pMaterial);
// Whether the program (its parameters may be null) declares the constant.
bool Declares(const Ogre::GpuProgramParametersSharedPtr& pParameters, const std::string& name);
