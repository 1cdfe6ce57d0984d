/*
 * Runs three installers in a row, so one call puts the transform, camera and particle collision
 * hooks in place.
 */
#include "Runtime/Misc/RuntimeHooks.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Particles/WorldParticleCollider.h"
#include "Runtime/Graphics/Transform/Transform.h"

void InstallRuntimeHooks()
{
    InstallTransformHierarchyHooks();
    InstallCameraViewHooks();
    InstallParticleCollisionHooks();
}
