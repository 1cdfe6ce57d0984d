// One fixed physics step of a scene of 1,000 static boxes and 20 kinematic
// bodies that move every step: PhysicsManager::FixedStep after the bodies'
// Rigidbody::MovePosition (the simulation, the poses written back to the
// Transforms, the colliders' transform messages switched off and on), beside
// the bare kit step of the same scene built directly on the kit (the same
// moves as kit targets, then simulate and fetch). The difference is the
// engine layer's own cost per step; the aim is at most 1.25 times the bare
// step.

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace PhysicsStepBench
{
// 40 columns by 25 rows give 1,000 tiles. Both benchmarks build from these constants and the two
// position functions, so a change here alters both scenes alike.
const int kTileColumns = 40;
const int kTileRows = 25;
const int kTileCount = kTileColumns * kTileRows;
const int kMovingCount = 20;
const float kFixedDeltaTime = 0.02f;

// Fills the grid row by row, one unit apart. Tile 41 is column 1, row 1, so it lands at (-19,
// -0.5, -11.5). The row division must stay in integers, before the cast, or tiles of one row would
// drift apart in z.
Vector3f TilePosition(int i)
{
    return Vector3f(static_cast<float>(i % kTileColumns) - kTileColumns / 2.0f, -0.5f, static_cast<float>(i / kTileColumns) - kTileRows / 2.0f);
}

// Each moving body circles above the tiles at its own phase.
Vector3f MovingPosition(int body, long step)
{
    // At 0.05 radians a step and radius 8, a body moves about 0.4 units per step and closes its
    // circle in about 126 steps.
    const float angle = static_cast<float>(step) * 0.05f + static_cast<float>(body) * 0.3f;
    // Heights run from 2 to 5, so unit boxes stay clear of the tiles, whose tops lie at y = 0.
    return Vector3f(std::cos(angle) * 8.0f, 2.0f + static_cast<float>(body % 4), std::sin(angle) * 8.0f);
}

void InitializeOnce()
{
    // The library may enter a benchmark several times, and both call this, so the flag must
    // outlive the call to keep the managers from being created twice.
    static bool initialized = false;
    if (!SetUpTestClassesOnce(initialized, &RegisterAllClasses, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers))
        return;
    TimeManager* time = NewObject<TimeManager>();
    GetManagerTable().managers[kTimeManager] = time;
    time->SetDefaults();
    // Set after SetDefaults so the defaults cannot replace it.
    time->SetFixedDeltaTime(kFixedDeltaTime);
    time->Awake(kAwakeCreatedAtRunTime);
    PhysicsManager* physics = NewObject<PhysicsManager>();
    GetManagerTable().managers[kPhysicsManager] = physics;
    physics->SetDefaults();
    physics->Awake(kAwakeCreatedAtRunTime);
}

void BM_PhysicsManagerFixedStep(benchmark::State& state)
{
    InitializeOnce();
    std::vector<Quarn::GameObject*> gameObjects;
    for (int i = 0; i < kTileCount; ++i)
    {
        Quarn::GameObject* tile = CreateGameObjectWithComponents("Tile", { "Transform" });
        // Placed before the collider is added, so the collider starts at its final position.
        tile->QueryComponent<Transform>()->SetPosition(TilePosition(i));
        AddComponentsByName(*tile, { "BoxCollider" });
        gameObjects.push_back(tile);
    }
    std::vector<Rigidbody*> moving;
    for (int i = 0; i < kMovingCount; ++i)
    {
        Quarn::GameObject* body = CreateGameObjectWithComponents("Moving", { "Transform" });
        body->QueryComponent<Transform>()->SetPosition(MovingPosition(i, 0));
        AddComponentsByName(*body, { "Rigidbody", "BoxCollider" });
        body->QueryComponent<Rigidbody>()->SetIsKinematic(true);
        moving.push_back(body->QueryComponent<Rigidbody>());
        gameObjects.push_back(body);
    }

    PhysicsManager& physics = *GetPhysicsManager();
    // The bodies were created at step 0, so the loop increments first and even the first timed
    // move has a new target.
    long step = 0;
    for (auto _ : state)
    {
        ++step;
        for (int i = 0; i < kMovingCount; ++i)
            moving[static_cast<size_t>(i)]->MovePosition(MovingPosition(i, step));
        physics.FixedStep();
    }
    // Read before the loop below destroys the objects that the pointers in moving refer to.
    benchmark::DoNotOptimize(moving.front()->QueryComponent<Transform>()->GetPosition());
    for (Quarn::GameObject* gameObject : gameObjects)
        DestroyObjectImmediately(gameObject);
}
BENCHMARK(BM_PhysicsManagerFixedStep)->Unit(benchmark::kMicrosecond);

void BM_BareKitStep(benchmark::State& state)
{
    InitializeOnce();
    NxPhysicsSDK& sdk = *GetPhysicsSDK();
    NxSceneDesc sceneDesc;
    sceneDesc.setToDefault();
    sceneDesc.flags = 0;
    NxScene& scene = *sdk.createScene(sceneDesc);
    scene.setGravity(NxVec3(0, -9.81f, 0));
    // With a variable timestep the kit takes the whole time given to simulate as one step, without
    // dividing it into substeps.
    scene.setTiming(1.0f, 8, NX_TIMESTEP_VARIABLE);

    NxBoxShapeDesc box;
    // Dimensions are half extents: this is a cube of side 1.
    box.dimensions.set(0.5f, 0.5f, 0.5f);
    for (int i = 0; i < kTileCount; ++i)
    {
        NxActorDesc desc;
        // The descriptor holds only a pointer, so box must live until createActor returns. With no
        // body set, the actor is static.
        desc.shapes.push_back(&box);
        const Vector3f position = TilePosition(i);
        desc.globalPose.t.set(position.x, position.y, position.z);
        scene.createActor(desc);
    }
    std::vector<NxActor*> moving;
    for (int i = 0; i < kMovingCount; ++i)
    {
        NxBodyDesc body;
        body.mass = 1.0f;
        body.massSpaceInertia.set(1, 1, 1);
        body.solverIterationCount = 6;
        body.flags = NX_BF_KINEMATIC;
        NxActorDesc desc;
        desc.body = &body;
        desc.shapes.push_back(&box);
        const Vector3f position = MovingPosition(i, 0);
        desc.globalPose.t.set(position.x, position.y, position.z);
        moving.push_back(scene.createActor(desc));
    }

    long step = 0;
    for (auto _ : state)
    {
        ++step;
        for (int i = 0; i < kMovingCount; ++i)
        {
            const Vector3f position = MovingPosition(i, step);
            // This only sets a target, which the body reaches during the next simulate, so the
            // moves come first.
            moving[static_cast<size_t>(i)]->moveGlobalPosition(NxVec3(position.x, position.y, position.z));
        }
        scene.simulate(kFixedDeltaTime);
        scene.flushStream();
        // The true argument blocks until the step is finished, so the timing covers the whole
        // simulation and the next moves find the scene idle.
        scene.fetchResults(NX_RIGID_BODY_FINISHED, true);
    }
    benchmark::DoNotOptimize(moving.front()->getGlobalPosition());
    // Releasing the scene also frees its actors, so the position is read above.
    sdk.releaseScene(scene);
}
BENCHMARK(BM_BareKitStep)->Unit(benchmark::kMicrosecond);
} // namespace PhysicsStepBench
