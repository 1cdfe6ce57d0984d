// A chain of 50 bodies, each hinged to the one before and the first to the
// world, swinging down from level: one PhysicsManager::FixedStep of the
// engine's scene (HingeJoint components on game objects) beside the bare kit
// step of the same chain built directly on the kit. The aim is at most 1.25
// times the bare step.

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const float kChainFixedDeltaTime = 0.02f;
const int kChainLinks = 50;
const float kChainSpacing = 1.0f;
// Smaller than the spacing, so level neighbours start 0.2 apart and do not touch.
const float kChainBoxSize = 0.8f;
// Steps run before timing, so that the chain is swinging, not at rest.
const int kChainWarmUpSteps = 10;

// Both benchmarks call this, so either can run first or alone. Later calls return early and keep
// the managers of the first one.
void InitializeChainOnce()
{
    static bool initialized = false;
    if (!SetUpTestClassesOnce(initialized, [] {
            InstallRuntimeHooks();
            RegisterAllClasses();
        },
                              kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers))
        return;
    // The time manager gets its fixed step before it awakes and before the physics manager is
    // made, so the engine's step is the same 0.02 that the bare chain passes to simulate.
    TimeManager* time = NewObject<TimeManager>();
    GetManagerTable().managers[kTimeManager] = time;
    time->SetDefaults();
    time->SetFixedDeltaTime(kChainFixedDeltaTime);
    time->Awake(kAwakeCreatedAtRunTime);
    PhysicsManager* physics = NewObject<PhysicsManager>();
    GetManagerTable().managers[kPhysicsManager] = physics;
    physics->SetDefaults();
    physics->Awake(kAwakeCreatedAtRunTime);
}

// Both chains take their places from here, which keeps them alike: link 3 stands at (3, 20, 0).
Vector3f ChainLinkPosition(int i)
{
    return Vector3f(static_cast<float>(i) * kChainSpacing, 20.0f, 0.0f);
}

// The benchmark library may call this several times while it looks for an iteration count, so each
// call builds its own chain and destroys it at the end.
void BM_FixedStepOfAHingedChain(benchmark::State& state)
{
    InitializeChainOnce();
    std::vector<Quarn::GameObject*> links;
    Rigidbody* previous = nullptr;
    for (int i = 0; i < kChainLinks; ++i)
    {
        Quarn::GameObject* link = CreateGameObjectWithComponents("Link", { "Transform" });
        // Placed before the body, collider and joint are added, so that those start out at the
        // link's place in the chain.
        link->QueryComponent<Transform>()->SetPosition(ChainLinkPosition(i));
        AddComponentsByName(*link, { "Rigidbody", "BoxCollider", "HingeJoint" });
        link->QueryComponent<BoxCollider>()->SetSize(Vector3f(kChainBoxSize, kChainBoxSize, kChainBoxSize));
        HingeJoint& hinge = *link->QueryComponent<HingeJoint>();
        // Null for the first link, which hinges it to the world.
        hinge.SetConnectedBody(previous);
        // Given in the link's own space: for link 3 it lies at x = 2.5, halfway between the
        // centres of links 2 and 3.
        hinge.SetAnchor(Vector3f(-0.5f * kChainSpacing, 0.0f, 0.0f));
        // Hinging about Z leaves the chain free to swing in the XY plane, in which gravity pulls.
        hinge.SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
        hinge.CreateJoint();
        previous = link->QueryComponent<Rigidbody>();
        links.push_back(link);
    }
    PhysicsManager& physics = *GetPhysicsManager();
    for (int i = 0; i < kChainWarmUpSteps; ++i)
        physics.FixedStep();
    for (auto _ : state)
        physics.FixedStep();
    benchmark::DoNotOptimize(links.back()->QueryComponent<Transform>()->GetPosition());
    for (Quarn::GameObject* link : links)
        DestroyObjectImmediately(link);
}
BENCHMARK(BM_FixedStepOfAHingedChain)->Unit(benchmark::kMicrosecond);

void BM_BareKitStepOfAHingedChain(benchmark::State& state)
{
    // The kit's SDK and the solver iteration count used below both come from the engine's physics
    // set-up.
    InitializeChainOnce();
    NxPhysicsSDK& sdk = *GetPhysicsSDK();
    NxSceneDesc sceneDesc;
    sceneDesc.setToDefault();
    sceneDesc.flags = 0;
    NxScene& scene = *sdk.createScene(sceneDesc);
    scene.setGravity(NxVec3(0, -9.81f, 0));
    // With variable timing one simulate call is one step of the length passed in, not a number of
    // fixed substeps.
    scene.setTiming(1.0f, 8, NX_TIMESTEP_VARIABLE);

    NxBoxShapeDesc box;
    // The kit takes half extents: 0.4 here is the same box as the collider's size of 0.8.
    box.dimensions.set(0.5f * kChainBoxSize, 0.5f * kChainBoxSize, 0.5f * kChainBoxSize);
    std::vector<NxActor*> links;
    NxActor* previous = nullptr;
    for (int i = 0; i < kChainLinks; ++i)
    {
        NxBodyDesc body;
        body.mass = 1.0f;
        body.angularDamping = 0.05f;
        body.solverIterationCount = static_cast<NxU32>(GetPhysicsManager()->GetSolverIterationCount());
        NxActorDesc desc;
        // The descriptor keeps only pointers, so body and box must live until createActor has read
        // them. The one box serves all links.
        desc.body = &body;
        desc.shapes.push_back(&box);
        const Vector3f position = ChainLinkPosition(i);
        desc.globalPose.t.set(position.x, position.y, position.z);
        NxActor* link = scene.createActor(desc);

        NxRevoluteJointDesc joint;
        joint.actor[0] = link;
        // A null actor stands for the world, and the second anchor is then read in world space.
        joint.actor[1] = previous;
        joint.localAnchor[0].set(-0.5f * kChainSpacing, 0, 0);
        const Vector3f worldAnchor = position - Vector3f(0.5f * kChainSpacing, 0, 0);
        // Both anchors must name the same point or the joint starts out stretched. For link 3 its
        // own anchor is 3 - 0.5 = 2.5 and the previous link's is 2 + 0.5 = 2.5; for link 0 the
        // world anchor is (-0.5, 20, 0).
        if (previous != nullptr)
            joint.localAnchor[1].set(0.5f * kChainSpacing, 0, 0);
        else
            joint.localAnchor[1].set(worldAnchor.x, worldAnchor.y, worldAnchor.z);
        joint.localAxis[0].set(0, 0, 1);
        joint.localAxis[1].set(0, 0, 1);
        // The normals are perpendicular to the axis and equal on both sides, so the level pose is
        // the hinge's zero angle.
        joint.localNormal[0].set(0, -1, 0);
        joint.localNormal[1].set(0, -1, 0);
        scene.createJoint(joint);
        previous = link;
        links.push_back(link);
    }
    // simulate only starts the step, and flushStream sends it off. fetchResults with true blocks
    // until it is finished, so the timing covers the whole step.
    auto step = [&scene] {
        scene.simulate(kChainFixedDeltaTime);
        scene.flushStream();
        scene.fetchResults(NX_RIGID_BODY_FINISHED, true);
    };
    for (int i = 0; i < kChainWarmUpSteps; ++i)
        step();
    for (auto _ : state)
        step();
    benchmark::DoNotOptimize(links.back()->getGlobalPosition());
    // Releasing the scene frees its actors and joints too, so the pointers in links must not be
    // used after this.
    sdk.releaseScene(scene);
}
BENCHMARK(BM_BareKitStepOfAHingedChain)->Unit(benchmark::kMicrosecond);
} // namespace
