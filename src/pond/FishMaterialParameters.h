// The material block of the fish settings: the look every fish shares,
// pushed to its three materials' shader constants.
#pragma once

#include <OgreColourValue.h>
#include <OgreVector.h>

struct TFishMaterialParameters
{
    Ogre::ColourValue m_SpecularColour = Ogre::ColourValue::White;
    Ogre::ColourValue m_DiffuseColour = Ogre::ColourValue::White;
    // For a pass without a fragment program.
    Ogre::ColourValue m_FixedFunctionFogColour = Ogre::ColourValue::White;
    Ogre::ColourValue m_AmbientColour = Ogre::ColourValue::White;
    Ogre::ColourValue m_FixedFunctionAmbient = Ogre::ColourValue::White;
    // (specular level, diffuse level, 0, 0)
    Ogre::Vector4 m_Levels = Ogre::Vector4::ZERO;
    // (0, start, end, 0): linear fog in the vertex program.
    Ogre::Vector4 m_FogParameters = Ogre::Vector4::ZERO;
    float m_FixedFunctionFogStart = 0.0f;
    float m_FixedFunctionFogEnd = 0.0f;
    float m_SpecularPower = 0.0f;
    float m_CausticFactor = 1.0f;
    float m_FresnelPower = 5.0f;
};
