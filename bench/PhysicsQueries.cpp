// What scripts ask of physics and what the step tells them, each beside the
// kit's own work in the same run:
// - Physics.Raycast from a managed loop of 1,000 rays straight down onto a
//   grid of 1,000 static boxes, beside the same 1,000 rays through the kit's
//   closest-shape query; the aim is at most 2 times the bare query.
// - A fixed step of 200 awake boxes resting on a floor that asks for a
//   report of every touching step, with nothing that handles the messages: the physics
//   manager's step with the reports recorded, turned into messages and
//   dropped, beside the same step with the reports handed to a report that
//   records nothing, beside the kit's step alone. The first two differ by the
//   recording and the delivery; the aim is at most 10 % of the kit's step.

#include "bench/ScriptingBenchSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"

#include <benchmark/benchmark.h>

#include <mono/metadata/loader.h>

#include <vector>

namespace
{
using namespace ScriptingBench;

const int kColumns = 40;
const int kRows = 25;
const int kRays = 1000;
const float kRayHeight = 5.0f;
const int kRestingCount = 200;
const float kFixedDeltaTime = 0.02f;

void RegisterPhysicsClasses()
{
    RegisterObjectClass<PhysicsManager>(&InitializePhysics, &CleanupPhysics);
    RegisterObjectClass<Rigidbody>(&Rigidbody::InitializeClass);
    RegisterObjectClass<Collider>(&Collider::InitializeClass);
    RegisterObjectClass<BoxCollider>();
    RegisterObjectClass<CharacterController>();
}

PhysicsManager& Physics()
{
    static PhysicsManager* physics = nullptr;
    if (physics == nullptr)
    {
        InitializeOnce(&RegisterPhysicsClasses);
        GetTimeManager().SetFixedDeltaTime(kFixedDeltaTime);
        physics = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::GetClassIDStatic()));
        GetManagerTable().managers[kPhysicsManager] = physics;
        physics->SetDefaults();
        physics->Awake(kAwakeCreatedAtRunTime);
    }
    return *physics;
}

Quarn::GameObject& MakeBox(const Vector3f& position, const Vector3f& scale, bool body)
{
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Box", { "Transform" });
    Transform& transform = *gameObject->QueryComponent<Transform>();
    transform.SetPosition(position);
    transform.SetLocalScale(scale);
    AddComponentsByName(*gameObject, body ? std::initializer_list<const char*>{ "Rigidbody", "BoxCollider" } : std::initializer_list<const char*>{ "BoxCollider" });
    return *gameObject;
}

// The grid the rays fall on: one unit box under every ray, 0.8 wide.
std::vector<Quarn::GameObject*> MakeGrid()
{
    std::vector<Quarn::GameObject*> boxes;
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        const Vector3f position(static_cast<float>(i % kColumns) - 19.75f, 0.0f, static_cast<float>(i / kColumns) - 12.25f);
        boxes.push_back(&MakeBox(position, Vector3f(0.8f, 1.0f, 0.8f), false));
    }
    return boxes;
}

void Destroy(const std::vector<Quarn::GameObject*>& gameObjects)
{
    for (Quarn::GameObject* gameObject : gameObjects)
        DestroyObjectImmediately(gameObject);
}

void BM_ScriptRaycast(benchmark::State& state)
{
    Physics();
    const std::vector<Quarn::GameObject*> grid = MakeGrid();
    MonoMethod* loop = mono_class_get_method_from_name(ScriptClass("BenchLoops"), "Raycasts", 2);
    float height = kRayHeight;
    int count = kRays;
    void* args[] = { &height, &count };
    int hits = 0;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(loop, nullptr, args, &exception);
        hits = result != nullptr ? *static_cast<int*>(mono_object_unbox(result)) : -1;
    }
    if (hits != kRays)
        state.SkipWithError("the rays missed the grid");
    state.SetItemsProcessed(state.iterations() * kRays);
    Destroy(grid);
}
BENCHMARK(BM_ScriptRaycast);

void BM_BareKitRaycast(benchmark::State& state)
{
    Physics();
    const std::vector<Quarn::GameObject*> grid = MakeGrid();
    NxScene& scene = *GetMainPhysicsScene();
    const NxVec3 down(0, -1, 0);
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            const NxRay ray(NxVec3(static_cast<float>(i % kColumns) - 19.75f, kRayHeight, static_cast<float>(i / kColumns % kRows) - 12.25f), down);
            NxRaycastHit hit;
            if (scene.raycastClosestShape(ray, NX_ALL_SHAPES, hit, 0xFFFFFFFBu, NX_MAX_F32, 0xFFFFFFFFu, nullptr, nullptr) != nullptr)
                ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
    if (hits != kRays)
        state.SkipWithError("the rays missed the grid");
    state.SetItemsProcessed(state.iterations() * kRays);
    Destroy(grid);
}
BENCHMARK(BM_BareKitRaycast);

// Boxes resting on a floor whose actor asks for every touching step, as
// a static collider with an "OnCollisionStay" handler would; nothing
// handles the messages. Made once and shared by the step benchmarks, which
// run one after the other on the same settled scene.
void MakeRestingScene()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    // Awake, as the bodies of a game in play are: the solver works every step.
    Physics().SetSleepVelocity(0.0f);
    Physics().SetSleepAngularVelocity(0.0f);
    Quarn::GameObject& floor = MakeBox(Vector3f(0, -0.5f, 0), Vector3f(60, 1, 60), false);
    floor.QueryComponent<BoxCollider>()->SetSupportedMessages(1);
    for (int i = 0; i < kRestingCount; ++i)
        MakeBox(Vector3f(static_cast<float>(i % 20) * 2.0f - 19.0f, 0.5f, static_cast<float>(i / 20) * 2.0f - 9.0f), Vector3f::one, true);
    for (int i = 0; i < 200; ++i)
        Physics().FixedStep();
}

class SilentContactReport : public NxUserContactReport
{
public:
    void onContactNotify(NxContactPair& pair, NxU32 events) override
    {
        benchmark::DoNotOptimize(&pair);
        benchmark::DoNotOptimize(events);
    }
};

// While it lives the main scene's reports go to a report that records nothing.
class SilencedReports
{
public:
    SilencedReports() : m_Scene(*GetMainPhysicsScene()), m_Engine(m_Scene.getUserContactReport()) { m_Scene.setUserContactReport(&m_Silent); }
    ~SilencedReports() { m_Scene.setUserContactReport(m_Engine); }

private:
    NxScene& m_Scene;
    NxUserContactReport* m_Engine;
    SilentContactReport m_Silent;
};

// The kit's step alone, its reports made and handed to nobody.
void BM_KitStep(benchmark::State& state)
{
    Physics();
    MakeRestingScene();
    SilencedReports silenced;
    NxScene& scene = *GetMainPhysicsScene();
    for (auto _ : state)
    {
        scene.simulate(kFixedDeltaTime);
        scene.flushStream();
        scene.fetchResults(NX_RIGID_BODY_FINISHED, true);
    }
    state.SetItemsProcessed(state.iterations() * kRestingCount);
}
BENCHMARK(BM_KitStep)->Unit(benchmark::kMicrosecond);

// The physics manager's step without its reports: the kit's step and the
// manager's own work around it.
void BM_FixedStepWithoutReports(benchmark::State& state)
{
    PhysicsManager& physics = Physics();
    MakeRestingScene();
    SilencedReports silenced;
    for (auto _ : state)
        physics.FixedStep();
    state.SetItemsProcessed(state.iterations() * kRestingCount);
}
BENCHMARK(BM_FixedStepWithoutReports)->Unit(benchmark::kMicrosecond);

// The same with the reports recorded, turned into messages and dropped: the
// difference to the one above is the recording and the delivery.
void BM_FixedStepWithUnhandledReports(benchmark::State& state)
{
    PhysicsManager& physics = Physics();
    MakeRestingScene();
    for (auto _ : state)
        physics.FixedStep();
    state.SetItemsProcessed(state.iterations() * kRestingCount);
}
BENCHMARK(BM_FixedStepWithUnhandledReports)->Unit(benchmark::kMicrosecond);
} // namespace
