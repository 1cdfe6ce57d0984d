/*
 * Holds the process's one set of kit pointers, null from the start, behind plain accessors.
 */
#include "Runtime/Dynamics/PhysicsKitObjects.h"

namespace
{
constinit PhysicsKitObjects gKit;
} // namespace

PhysicsKitObjects& GetPhysicsKitObjects()
{
    return gKit;
}

NxPhysicsSDK* GetPhysicsSDK()
{
    return gKit.sdk;
}

NxScene* GetMainPhysicsScene()
{
    return gKit.mainScene;
}

NxScene* GetInactivePhysicsScene()
{
    return gKit.inactiveScene;
}
