#pragma once

// The physics kit's objects the runtime keeps for the process: the SDK and
// its two scenes. The physics manager's start-up makes them and its clean-up
// releases them (PhysicsManager.h); everything that only uses them (the
// colliders, a mesh cooking its kit meshes) reads them here, without the
// manager. Main thread.

class NxPhysicsSDK;
class NxScene;

struct PhysicsKitObjects
{
    NxPhysicsSDK* sdk = nullptr;
    NxScene* mainScene = nullptr;
    NxScene* inactiveScene = nullptr;
};
// For the physics manager's start-up and clean-up: the objects themselves.
PhysicsKitObjects& GetPhysicsKitObjects();

// The kit's objects; null before start-up, after clean-up and when the kit
// could not start.
NxPhysicsSDK* GetPhysicsSDK();
NxScene* GetMainPhysicsScene();
NxScene* GetInactivePhysicsScene();
