// The collider kinds beyond the box on the physics kit.
//
// One fixed step of 300 spheres and 300 capsules on bodies over a floor that
// is a cooked triangle mesh: PhysicsManager::FixedStep of the engine's scene
// beside the bare kit step of the same scene built directly on the kit. The
// aim is at most 1.25 times the bare step. Both sides drop the pile from the
// same place, step it the same number of times untimed (the lowest bodies
// have landed), then time the same fixed number of steps while the others
// land; no body may come to rest and fall asleep in them (the pile sleeps
// about 60 steps in), or the benchmark fails. A harness that chose the number
// of steps would time piles at different mixes of falling, touching and
// sleeping bodies.
//
// Mesh::CreatePhysicsMesh of a 20,000-triangle mesh beside the kit's cooking
// and creation called directly on the same arrays; the aim is at most 1.1
// times the direct calls.

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/MemoryStream.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const float kFixedDeltaTime = 0.02f;
const int kBodiesPerKind = 300;
const int kWarmSteps = 20;
const int kTimedSteps = 40;

void InitializeOnce()
{
    static bool initialized = false;
    if (!SetUpTestClassesOnce(initialized, [] {
            InstallRuntimeHooks();
            RegisterAllClasses();
            RegisterObjectClass<SphereCollider>();
            RegisterObjectClass<CapsuleCollider>();
            RegisterObjectClass<MeshCollider>();
        }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers))
        return;
    TimeManager* time = NewObject<TimeManager>();
    GetManagerTable().managers[kTimeManager] = time;
    time->SetDefaults();
    time->SetFixedDeltaTime(kFixedDeltaTime);
    time->Awake(kAwakeCreatedAtRunTime);
    PhysicsManager* physics = NewObject<PhysicsManager>();
    GetManagerTable().managers[kPhysicsManager] = physics;
    physics->SetDefaults();
    physics->Awake(kAwakeCreatedAtRunTime);
}

// A flat grid of cells x cells squares (two triangles each), size units across.
struct GridArrays
{
    std::vector<Vector3f> vertices;
    std::vector<SInt32> triangles;
};

GridArrays MakeGrid(int cells, float size)
{
    GridArrays grid;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            grid.vertices.emplace_back(size * (static_cast<float>(i) / cells - 0.5f), 0.0f, size * (static_cast<float>(j) / cells - 0.5f));
    for (int j = 0; j < cells; ++j)
    {
        for (int i = 0; i < cells; ++i)
        {
            const SInt32 a = j * (cells + 1) + i;
            const SInt32 d = a + cells + 1;
            grid.triangles.insert(grid.triangles.end(), { a, d, d + 1, a, d + 1, a + 1 });
        }
    }
    return grid;
}

Mesh* NewGridMesh(const GridArrays& grid)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(grid.vertices.data(), grid.vertices.size());
    mesh->SetIndicesInt(grid.triangles.data(), grid.triangles.size(), 0, false);
    return mesh;
}

Vector3f BodyPosition(int i)
{
    return Vector3f(static_cast<float>(i % 20) * 1.5f - 15.0f, 1.0f + static_cast<float>(i / 200) * 2.5f, static_cast<float>((i / 20) % 10) * 1.5f - 7.5f);
}

void BM_FixedStepOnACookedFloor(benchmark::State& state)
{
    InitializeOnce();
    const GridArrays grid = MakeGrid(40, 60.0f);
    Mesh* floorMesh = NewGridMesh(grid);
    std::vector<Quarn::GameObject*> gameObjects;
    Quarn::GameObject* floor = CreateGameObjectWithComponents("Floor", { "Transform", "MeshCollider" });
    floor->QueryComponent<MeshCollider>()->SetSharedMesh(PPtr<Mesh>(floorMesh));
    gameObjects.push_back(floor);
    for (int i = 0; i < 2 * kBodiesPerKind; ++i)
    {
        Quarn::GameObject* body = CreateGameObjectWithComponents("Body", { "Transform" });
        body->QueryComponent<Transform>()->SetPosition(BodyPosition(i));
        AddComponentsByName(*body, { "Rigidbody", i % 2 == 0 ? "SphereCollider" : "CapsuleCollider" });
        gameObjects.push_back(body);
    }
    PhysicsManager& physics = *GetPhysicsManager();
    for (int i = 0; i < kWarmSteps; ++i)
        physics.FixedStep();
    for (auto _ : state)
        physics.FixedStep();
    benchmark::DoNotOptimize(gameObjects.back()->QueryComponent<Transform>()->GetPosition());
    int asleep = 0;
    for (size_t i = 1; i < gameObjects.size(); ++i)
        asleep += gameObjects[i]->QueryComponent<Rigidbody>()->GetActor()->isSleeping() ? 1 : 0;
    state.counters["asleep"] = asleep;
    if (asleep != 0)
        state.SkipWithError("bodies fell asleep within the timed steps");
    for (Quarn::GameObject* gameObject : gameObjects)
        DestroyObjectImmediately(gameObject);
    DestroyObjectImmediately(floorMesh);
}
BENCHMARK(BM_FixedStepOnACookedFloor)->Iterations(kTimedSteps)->Unit(benchmark::kMicrosecond);

void BM_BareKitStepOnACookedFloor(benchmark::State& state)
{
    InitializeOnce();
    NxPhysicsSDK& sdk = *GetPhysicsSDK();
    NxSceneDesc sceneDesc;
    sceneDesc.setToDefault();
    sceneDesc.flags = 0;
    NxScene& scene = *sdk.createScene(sceneDesc);
    scene.setGravity(NxVec3(0, -9.81f, 0));
    scene.setTiming(1.0f, 8, NX_TIMESTEP_VARIABLE);

    const GridArrays grid = MakeGrid(40, 60.0f);
    NxTriangleMeshDesc meshDesc;
    meshDesc.numVertices = static_cast<NxU32>(grid.vertices.size());
    meshDesc.numTriangles = static_cast<NxU32>(grid.triangles.size() / 3);
    meshDesc.pointStrideBytes = sizeof(Vector3f);
    meshDesc.triangleStrideBytes = 3 * sizeof(SInt32);
    meshDesc.points = grid.vertices.data();
    meshDesc.triangles = grid.triangles.data();
    MemoryStream cooked;
    NxCookTriangleMesh(meshDesc, cooked);
    NxTriangleMesh* floorMesh = sdk.createTriangleMesh(cooked);
    NxTriangleMeshShapeDesc floorShape;
    floorShape.meshData = floorMesh;
    NxActorDesc floorDesc;
    floorDesc.shapes.push_back(&floorShape);
    scene.createActor(floorDesc);

    NxSphereShapeDesc sphere;
    sphere.radius = 0.5f;
    NxCapsuleShapeDesc capsule;
    capsule.radius = 0.5f;
    capsule.height = 0.00001f;
    std::vector<NxActor*> bodies;
    for (int i = 0; i < 2 * kBodiesPerKind; ++i)
    {
        NxBodyDesc body;
        body.mass = 1.0f;
        body.massSpaceInertia.set(0.1f, 0.1f, 0.1f);
        body.solverIterationCount = 6;
        NxActorDesc desc;
        desc.body = &body;
        if (i % 2 == 0)
            desc.shapes.push_back(&sphere);
        else
            desc.shapes.push_back(&capsule);
        const Vector3f position = BodyPosition(i);
        desc.globalPose.t.set(position.x, position.y, position.z);
        bodies.push_back(scene.createActor(desc));
    }
    const auto step = [&scene] {
        scene.simulate(kFixedDeltaTime);
        scene.flushStream();
        scene.fetchResults(NX_RIGID_BODY_FINISHED, true);
    };
    for (int i = 0; i < kWarmSteps; ++i)
        step();
    for (auto _ : state)
        step();
    benchmark::DoNotOptimize(bodies.back()->getGlobalPosition());
    int asleep = 0;
    for (NxActor* body : bodies)
        asleep += body->isSleeping() ? 1 : 0;
    state.counters["asleep"] = asleep;
    if (asleep != 0)
        state.SkipWithError("bodies fell asleep within the timed steps");
    sdk.releaseScene(scene);
    sdk.releaseTriangleMesh(*floorMesh);
}
BENCHMARK(BM_BareKitStepOnACookedFloor)->Iterations(kTimedSteps)->Unit(benchmark::kMicrosecond);

// 100 x 100 cells: 20,000 triangles.
void BM_MeshCreatePhysicsMesh(benchmark::State& state)
{
    InitializeOnce();
    Mesh* mesh = NewGridMesh(MakeGrid(100, 100.0f));
    NxPhysicsSDK& sdk = *GetPhysicsSDK();
    for (auto _ : state)
    {
        NxTriangleMesh* kitMesh = static_cast<NxTriangleMesh*>(mesh->CreatePhysicsMesh(false, Matrix4x4f::identity, kNoScaleTransform));
        benchmark::DoNotOptimize(kitMesh);
        sdk.releaseTriangleMesh(*kitMesh);
    }
    DestroyObjectImmediately(mesh);
}
BENCHMARK(BM_MeshCreatePhysicsMesh)->Unit(benchmark::kMillisecond);

void BM_KitCookAndCreateDirectly(benchmark::State& state)
{
    InitializeOnce();
    Mesh* mesh = NewGridMesh(MakeGrid(100, 100.0f));
    const std::vector<UInt32>& triangles = mesh->GetCollisionTriangles();
    NxPhysicsSDK& sdk = *GetPhysicsSDK();
    for (auto _ : state)
    {
        NxTriangleMeshDesc desc;
        desc.numVertices = static_cast<NxU32>(mesh->GetCollisionVertexCount());
        desc.numTriangles = static_cast<NxU32>(triangles.size() / 3);
        desc.pointStrideBytes = sizeof(Vector3f);
        desc.triangleStrideBytes = 3 * sizeof(UInt32);
        desc.points = mesh->GetVertices().data();
        desc.triangles = triangles.data();
        MemoryStream stream;
        NxCookTriangleMesh(desc, stream);
        NxTriangleMesh* kitMesh = sdk.createTriangleMesh(stream);
        benchmark::DoNotOptimize(kitMesh);
        sdk.releaseTriangleMesh(*kitMesh);
    }
    DestroyObjectImmediately(mesh);
}
BENCHMARK(BM_KitCookAndCreateDirectly)->Unit(benchmark::kMillisecond);
} // namespace
