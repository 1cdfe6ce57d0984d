// Object::IsDerivedFrom: one virtual call and one bit test, asked on every
// component query and message dispatch. The language's own dynamic_cast over
// the same hierarchy is measured beside it for scale.

#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// The seven classes form a small tree by ID: 18 at the top, under it 2 and 130; under 2 come 8 and
// 4, under 8 comes 114, under 130 comes 43. The answers of the benchmarks below follow from this
// tree, so changing a base or an ID here changes how many queries hit.
class BenchExtension : public Object
{
    DECLARE_OBJECT_CLASS(BenchExtension, Object, 18)
public:
    BenchExtension(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};

class BenchComponent : public BenchExtension
{
    DECLARE_OBJECT_CLASS(BenchComponent, BenchExtension, 2)
public:
    BenchComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};

class BenchBehaviour : public BenchComponent
{
    DECLARE_OBJECT_CLASS(BenchBehaviour, BenchComponent, 8)
public:
    BenchBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};

class BenchScript : public BenchBehaviour
{
    DECLARE_OBJECT_CLASS(BenchScript, BenchBehaviour, 114)
public:
    BenchScript(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};

class BenchTransform : public BenchComponent
{
    DECLARE_OBJECT_CLASS(BenchTransform, BenchComponent, 4)
public:
    BenchTransform(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};

class BenchNamedObject : public BenchExtension
{
    DECLARE_OBJECT_CLASS(BenchNamedObject, BenchExtension, 130)
public:
    BenchNamedObject(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};

class BenchMesh : public BenchNamedObject
{
    DECLARE_OBJECT_CLASS(BenchMesh, BenchNamedObject, 43)
public:
    BenchMesh(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};
} // namespace

IMPLEMENT_OBJECT_CLASS(BenchExtension)
IMPLEMENT_OBJECT_CLASS(BenchComponent)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(BenchBehaviour)
IMPLEMENT_OBJECT_CLASS(BenchScript)
IMPLEMENT_OBJECT_CLASS(BenchTransform)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(BenchNamedObject)
IMPLEMENT_OBJECT_CLASS(BenchMesh)

namespace
{
// A mix of classes, as a game object's component list or a scene walk sees them.
std::vector<Object*>& Objects()
{
    // Built once, on the first call, and never destroyed, so IsDerivedFrom and DynamicCastForScale
    // walk the same objects in the same order whichever runs first.
    static std::vector<Object*> objects = [] {
        SetUpTestClasses([] {
            RegisterObjectClass<BenchScript>();
            RegisterObjectClass<BenchTransform>();
            RegisterObjectClass<BenchMesh>();
        }, kSetUpRegistryOnly);
        std::vector<Object*> made;
        // Of these eight, the three 114s derive from 8, and six (all but the 43s) derive from 2.
        // Repeated 32 times, that makes 96 hits and 160 misses for base 8.
        const int classes[] = {4, 114, 43, 114, 2, 4, 114, 43};
        for (int i = 0; i < 256; ++i)
            made.push_back(Object::Produce(classes[i % 8]));
        return made;
    }();
    return objects;
}

void IsDerivedFrom(benchmark::State& state)
{
    const std::vector<Object*>& objects = Objects();
    const int base = static_cast<int>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(objects[i]->IsDerivedFrom(base));
        // The mask wraps 255 back to 0 without a division. It matches the 256 objects made above,
        // so the two numbers have to change together, and the count has to stay a power of two.
        i = (i + 1) & 255;
    }
    state.SetItemsProcessed(state.iterations());
}

void IsDerivedFromClassID(benchmark::State& state)
{
    // Called only to have the classes registered, since the query below works on bare IDs and uses
    // no object.
    Objects();
    const int classes[] = {4, 114, 43, 114, 2, 4, 114, 43};
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Object::IsDerivedFromClassID(classes[i], 8));
        i = (i + 1) & 7;
    }
    state.SetItemsProcessed(state.iterations());
}

// Asks the same question as IsDerivedFrom with base 8: the cast gives a pointer for the 114s and
// null for the rest.
void DynamicCastForScale(benchmark::State& state)
{
    const std::vector<Object*>& objects = Objects();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(dynamic_cast<BenchBehaviour*>(objects[i]));
        i = (i + 1) & 255;
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

// Behaviour (a deep base), Component (a shallow one) and the root.
BENCHMARK(IsDerivedFrom)->Arg(8)->Arg(2)->Arg(0);
BENCHMARK(IsDerivedFromClassID);
BENCHMARK(DynamicCastForScale);
