#include "Runtime/Filters/Particles/ParticleEmitter.h"

void ParticleEmitter::UpdateAll()
{
}
