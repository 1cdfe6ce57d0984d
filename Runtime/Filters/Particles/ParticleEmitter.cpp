#include "Runtime/Filters/Particles/ParticleEmitter.h"

void ParticleEmitter::UpdateAll()
{
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(ParticleEmitter)
