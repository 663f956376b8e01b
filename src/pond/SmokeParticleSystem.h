// The one particle system the pond runs: smoke-like sprites from a node,
// drawn by their own entity.
#pragma once

#include "pond/ParticleSystem.h"
#include "pond/SmokeParticleRenderer.h"

using CSmokeParticleSystem = CParticleSystem<CSmokeParticle, CSmokeCollisionObject, CSmokeParticleRenderer, CObjectParticleEmitter>;
