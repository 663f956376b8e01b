/*
 * Copies settings between materials so that a clone keeps the settings of the material it
 * replaces. Texture units are matched by name, program constants by name and register kind, and a
 * fixed set of pass states comes from the source's last pass. CloneMaterialToGroup removes any
 * material already under the new name, clones the source, then runs CopyMaterialProperties from
 * the removed one (or else from the source). CopyMaterialProperties pairs techniques by index and
 * hands each pair to CopyTechniqueProperties. Name lookups search every resource group, and a
 * missing name is logged or answered with false.
 */
#include "Engine/MaterialHelpers.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <Ogre.h>

#include <algorithm>
#include <set>
#include <vector>

namespace
{
Ogre::MaterialPtr FindMaterial(const std::string& name)
{
    // Returns a null pointer when no group has the name.
    return Ogre::MaterialManager::getSingleton().getByName(name, Ogre::RGN_AUTODETECT);
}

// A snapshot of the pass states that are tied to neither programs nor textures. Take reads them
// from one pass, and Give writes all of them onto another.
struct CFixedFunction
{
    Ogre::ColourValue m_Ambient = Ogre::ColourValue::White;
    Ogre::ColourValue m_Diffuse = Ogre::ColourValue::White;
    Ogre::ColourValue m_SelfIllumination = Ogre::ColourValue::Black;
    Ogre::CullingMode m_Culling = Ogre::CULL_CLOCKWISE;
    bool m_bLighting = true;
    bool m_bDepthCheck = true;
    bool m_bDepthWrite = true;
    Ogre::CompareFunction m_DepthFunction = Ogre::CMPF_LESS_EQUAL;
    Ogre::CompareFunction m_AlphaRejectFunction = Ogre::CMPF_ALWAYS_PASS;
    unsigned char m_AlphaRejectValue = 0;

    void Take(const Ogre::Pass* pPass)
    {
        m_Ambient = pPass->getAmbient();
        m_Diffuse = pPass->getDiffuse();
        m_SelfIllumination = pPass->getSelfIllumination();
        m_Culling = pPass->getCullingMode();
        m_bLighting = pPass->getLightingEnabled();
        m_bDepthCheck = pPass->getDepthCheckEnabled();
        m_bDepthWrite = pPass->getDepthWriteEnabled();
        m_DepthFunction = pPass->getDepthFunction();
        m_AlphaRejectFunction = pPass->getAlphaRejectFunction();
        m_AlphaRejectValue = pPass->getAlphaRejectValue();
    }

    void Give(Ogre::Pass* pPass) const
    {
        pPass->setAmbient(m_Ambient);
        pPass->setDiffuse(m_Diffuse);
        pPass->setSelfIllumination(m_SelfIllumination);
        pPass->setCullingMode(m_Culling);
        pPass->setLightingEnabled(m_bLighting);
        pPass->setDepthCheckEnabled(m_bDepthCheck);
        pPass->setDepthWriteEnabled(m_bDepthWrite);
        pPass->setDepthFunction(m_DepthFunction);
        pPass->setAlphaRejectFunction(m_AlphaRejectFunction);
        pPass->setAlphaRejectValue(m_AlphaRejectValue);
    }
};

void CopyTextureUnit(const Ogre::TextureUnitState* pSource, Ogre::TextureUnitState* pTarget)
{
    // For a unit with one frame or none, an empty name leaves the target's texture as it was.
    if (pSource->getNumFrames() < 2) {
        // The unit's own type: a cube map stays a cube map.
        const std::string& name = pSource->getTextureName();
        if (!name.empty())
            pTarget->setTextureName(name, pSource->getTextureType());
    } else {
        std::vector<std::string> frames;
        for (unsigned int i = 0; i < pSource->getNumFrames(); ++i)
            frames.push_back(pSource->getFrameTextureName(i));
        pTarget->setAnimatedTextureName(frames, pSource->getAnimationDuration());
    }
    // Coordinate set, addressing, filtering and mip bias are copied in both branches.
    pTarget->setTextureCoordSet(pSource->getTextureCoordSet());
    pTarget->setTextureAddressingMode(pSource->getTextureAddressingMode());
    pTarget->setTextureFiltering(pSource->getTextureFiltering(Ogre::FT_MIN),
        pSource->getTextureFiltering(Ogre::FT_MAG), pSource->getTextureFiltering(Ogre::FT_MIP));
    pTarget->setTextureMipmapBias(pSource->getTextureMipmapBias());
}

// Every unit of the target technique (all passes) called name.
void CopyTextureUnitByName(const Ogre::TextureUnitState* pSource, Ogre::Technique* pTarget)
{
    // Every target unit with that name receives the copy, in any pass. Units with no matching name
    // are left alone.
    for (Ogre::Pass* pPass : pTarget->getPasses()) {
        for (Ogre::TextureUnitState* pUnit : pPass->getTextureUnitStates()) {
            if (pUnit->getName() == pSource->getName())
                CopyTextureUnit(pSource, pUnit);
        }
    }
}

// The kind of register a constant lives in; constants of different kinds are
// not copied into each other.
enum class ERegister
{
    Float,
    Double,
    Int,
};

ERegister RegisterOf(const Ogre::GpuConstantDefinition& definition)
{
    // Anything neither float nor double is treated as Int.
    if (definition.isFloat())
        return ERegister::Float;
    if (definition.isDouble())
        return ERegister::Double;
    return ERegister::Int;
}

template <typename T>
void CopyValues(const T* pFrom, size_t fromSize, size_t fromIndex, T* pTo, size_t toSize, size_t toIndex, size_t count)
{
    // For example, fromSize 10, fromIndex 8, toSize 20, toIndex 0 and count 4 copy min(4, 2, 20) =
    // 2 values. An empty target has toSize 0, so it returns here before its null pointer is used.
    if (fromIndex >= fromSize || toIndex >= toSize)
        return;
    count = std::min({count, fromSize - fromIndex, toSize - toIndex});
    std::copy(pFrom + fromIndex, pFrom + fromIndex + count, pTo + toIndex);
}
} // namespace

bool CloneMaterial(const std::string& name, const std::string& newName)
{
    // Clones go into the General group.
    return CloneMaterialToGroup(name, newName, "General");
}

bool CloneMaterialToGroup(const std::string& name, const std::string& newName, const std::string& group)
{
    Ogre::MaterialPtr pSource = FindMaterial(name);
    if (!pSource)
        return false;
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    // Kept alive past its removal: the new clone takes its properties.
    Ogre::MaterialPtr pPrevious = FindMaterial(newName);
    // Removing the old material frees the name for the clone.
    if (pPrevious)
        materials.remove(pPrevious);
    Ogre::MaterialPtr pClone = pSource->clone(newName, true, group);
    // The replaced material's settings win. Without one, the source's own settings are copied onto
    // its clone.
    CopyMaterialProperties(pPrevious ? pPrevious : pSource, pClone);
    return true;
}

void CopyCloneProperties(const std::string& sourceName, const std::string& targetName)
{
    Ogre::MaterialPtr pSource = FindMaterial(sourceName);
    Ogre::MaterialPtr pTarget = FindMaterial(targetName);
    if (pSource && pTarget) {
        CopyMaterialProperties(pSource, pTarget);
        return;
    }
    // When both materials are missing, only the source's name is logged.
    const std::string& missing = pSource ? targetName : sourceName;
    EngineLog(FormatString("Failed to find material %s on clone properties", missing.c_str()));
}

void CopyMaterialProperties(const Ogre::MaterialPtr& pSource, const Ogre::MaterialPtr& pTarget)
{
    if (!pSource || !pTarget)
        return;
    // Extra techniques on the longer side are left untouched.
    const size_t count = std::min(pSource->getNumTechniques(), pTarget->getNumTechniques());
    for (size_t i = 0; i < count; ++i)
        CopyTechniqueProperties(pSource->getTechnique(i), pTarget->getTechnique(i));
}

void CopyTechniqueProperties(Ogre::Technique* pSource, Ogre::Technique* pTarget)
{
    // A source without passes has no settings to hand on.
    const size_t passCount = pSource->getNumPasses();
    if (passCount == 0)
        return;
    // A unit name already copied from an earlier source pass is skipped. For example, with
    // "diffuse" in passes 0 and 1, pass 0's unit reaches every target unit of that name.
    std::set<std::string> handledUnits;
    // A target with fewer passes gets the programs' constants of those it has.
    for (size_t i = 0; i < passCount; ++i) {
        Ogre::Pass* pSourcePass = pSource->getPass(i);
        for (const Ogre::TextureUnitState* pUnit : pSourcePass->getTextureUnitStates()) {
            if (handledUnits.insert(pUnit->getName()).second)
                CopyTextureUnitByName(pUnit, pTarget);
        }

        // Texture units are copied for every source pass even past the target's pass count, since
        // the by-name copy searches all target passes.
        if (i >= pTarget->getNumPasses())
            continue;
        Ogre::Pass* pTargetPass = pTarget->getPass(i);
        if (pSourcePass->hasVertexProgram() && pTargetPass->hasVertexProgram())
            CopyGpuProgramParameters(pSourcePass->getVertexProgramParameters(), pTargetPass->getVertexProgramParameters());
        if (pSourcePass->hasFragmentProgram() && pTargetPass->hasFragmentProgram())
            CopyGpuProgramParameters(
                pSourcePass->getFragmentProgramParameters(), pTargetPass->getFragmentProgramParameters());
    }
    // The source's last pass gives the fixed-function settings of every target pass.
    CFixedFunction fixedFunction;
    // passCount - 1 is valid because a source with no passes has returned already. All target
    // passes therefore end with identical states.
    fixedFunction.Take(pSource->getPass(passCount - 1));
    for (Ogre::Pass* pPass : pTarget->getPasses())
        fixedFunction.Give(pPass);
}

void CopyGpuProgramParameters(
    const Ogre::GpuProgramParametersSharedPtr& pSource, const Ogre::GpuProgramParametersSharedPtr& pTarget)
{
    // With the same parameter object on both sides there is nothing to copy.
    if (!pSource || !pTarget || pSource == pTarget)
        return;
    // Without named parameters there are no definitions to match by name.
    if (!pSource->hasNamedParameters() || !pTarget->hasNamedParameters())
        return;
    const Ogre::GpuProgramParameters& source = *pSource;
    for (const auto& entry : source.getConstantDefinitions().map) {
        const Ogre::GpuConstantDefinition& from = entry.second;
        // With false, a missing name gives null instead of an exception, and that constant is
        // skipped.
        const Ogre::GpuConstantDefinition* pTo = pTarget->_findNamedConstantDefinition(entry.first, false);
        if (!pTo || RegisterOf(from) != RegisterOf(*pTo))
            continue;
        // A GLSL sampler's value is its texture unit, which belongs to the
        // target's own unit layout.
        if (from.isSampler() || pTo->isSampler())
            continue;
        // Straight from buffer to buffer: a bone-matrix array may hold thousands of values.
        const size_t count = std::min(from.elementSize * from.arraySize, pTo->elementSize * pTo->arraySize);
        // Counts are in scalars, the smaller side winning: a source vec4[10] holds 40 floats, a
        // target vec4[8] 32, so 32 are copied.
        switch (RegisterOf(from)) {
        case ERegister::Float:
            // The target pointer is null only when its list is empty. Then toSize is 0 and
            // CopyValues stops before using it.
            CopyValues(source.getFloatConstantList().data(), source.getFloatConstantList().size(), from.physicalIndex,
                pTarget->getFloatConstantList().empty() ? nullptr : pTarget->getFloatPointer(0),
                pTarget->getFloatConstantList().size(), pTo->physicalIndex, count);
            break;
        case ERegister::Double:
            CopyValues(source.getDoubleConstantList().data(), source.getDoubleConstantList().size(),
                from.physicalIndex, pTarget->getDoubleConstantList().empty() ? nullptr : pTarget->getDoublePointer(0),
                pTarget->getDoubleConstantList().size(),
                pTo->physicalIndex, count);
            break;
        case ERegister::Int:
            CopyValues(source.getIntConstantList().data(), source.getIntConstantList().size(), from.physicalIndex,
                pTarget->getIntConstantList().empty() ? nullptr : pTarget->getIntPointer(0),
                pTarget->getIntConstantList().size(), pTo->physicalIndex, count);
            break;
        }
    }
}

void SetVertexProgramConstant(const std::string& material, const std::string& constant, float x, float y, float z, float w)
{
    const Ogre::MaterialPtr pMaterial = FindMaterial(material);
    Ogre::Pass* pPass = nullptr;
    // Only the first pass of the first technique is looked at.
    if (pMaterial && pMaterial->getNumTechniques() > 0 && pMaterial->getTechnique(0)->getNumPasses() > 0)
        pPass = pMaterial->getTechnique(0)->getPass(0);
    const Ogre::GpuProgramParametersSharedPtr pParams =
        pPass && pPass->hasVertexProgram() ? pPass->getVertexProgramParameters() : nullptr;
    // A missing material, pass, vertex program or constant name all end in the same log line, with
    // nothing set.
    if (!pParams || !pParams->_findNamedConstantDefinition(constant)) {
        EngineLog(FormatString("Material %s has no vertex program constant %s", material.c_str(), constant.c_str()));
        return;
    }
    pParams->setNamedConstant(constant, Ogre::Vector4(x, y, z, w));
}

Ogre::Pass* FirstPass(const Ogre::MaterialPtr& pMaterial)
{
    // Returns null for a missing material or for an empty first technique.
    if (!pMaterial || pMaterial->getNumTechniques() == 0 || pMaterial->getTechnique(0)->getNumPasses() == 0)
        return nullptr;
    return pMaterial->getTechnique(0)->getPass(0);
}

bool Declares(const Ogre::GpuProgramParametersSharedPtr& pParameters, const std::string& name)
{
    // A null parameter set declares nothing.
    return pParameters && pParameters->_findNamedConstantDefinition(name) != nullptr;
}
