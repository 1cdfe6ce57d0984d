#include "Runtime/Filters/Particles/MeshParticleEmitter.h"

IMPLEMENT_OBJECT_CLASS(MeshParticleEmitter)
