// The particle system's core without an engine, for tests and fuzzing: a node
// of its own for the emitter and a renderer that only keeps the draw list.
#pragma once

#include "pond/ParticleSystem.h"

#include <OgreNode.h>

#include <vector>

class CEmitterNode : public Ogre::Node
{
protected:
    Ogre::Node* createChildImpl() override { return nullptr; }
    Ogre::Node* createChildImpl(const Ogre::String&) override { return nullptr; }
};

struct CListRenderer
{
    void AddParticle(CSmokeParticle* pParticle) { m_DrawList.push_back(pParticle); }
    std::vector<CSmokeParticle*> m_DrawList;
    const SmokeParticleSettings* m_pSettings = nullptr;
};

using CListParticleSystem = CParticleSystem<CSmokeParticle, CSmokeCollisionObject, CListRenderer, CObjectParticleEmitter>;
