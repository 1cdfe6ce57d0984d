// The per-camera culling walk of the scene and the box tests under it: a
// level of 1,024 static renderers on a 32 x 32 grid and 256 dynamic ones, with
// visibility data of 8 x 8 view cells that each see their own and the
// neighbouring cells' renderers. Measured with and without the visibility
// data, and the box transform, frustum and target-cell tests alone.

#include "bench/BenchRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/Tests/PVSEncoder.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace SceneCullingBench
{
// A multiple of kCells, so each cell holds a whole block of 4 x 4 = 16 static renderers.
const int kGrid = 32;       // static renderers per side
const int kCells = 8;       // view and target cells per side
const float kHalfSize = 100.0f;

// Splits the span from -100 to 100 into count equal parts and returns the middle of one: index 0
// of 8 gives -87.5, index 0 of 32 gives -96.875.
float CellCentre(int index, int count)
{
    return -kHalfSize + (2.0f * kHalfSize) * (static_cast<float>(index) + 0.5f) / static_cast<float>(count);
}

// A balanced split tree over the cells [x0, x1) x [y0, y1), leaves numbered
// first + x + y * kCells.
UInt32 BuildTree(std::vector<pvstest::SplitNode>& tree, int x0, int x1, int y0, int y1, UInt32 first)
{
    // The node's slot is reserved before the recursion, so a parent precedes its children and the
    // root of an empty tree is node 0. An index is kept instead of a reference because the
    // recursive calls grow the vector and may move it.
    const UInt32 index = static_cast<UInt32>(tree.size());
    tree.emplace_back();
    if (x1 - x0 == 1 && y1 - y0 == 1)
    {
        // With first = 1024, cell (3, 2) becomes 1024 + 3 + 2 * 8 = 1043.
        tree[index] = pvstest::SplitNode::Leaf(first + static_cast<UInt32>(x0 + y0 * kCells));
        return index;
    }
    const float cell = 2.0f * kHalfSize / kCells;
    pvstest::SplitNode split;
    // The longer side is halved, x on a tie. As single cells have already returned, that side is
    // at least two cells long, so neither half is empty and the recursion ends.
    if (x1 - x0 >= y1 - y0)
    {
        const int mid = (x0 + x1) / 2;
        const UInt32 a = BuildTree(tree, x0, mid, y0, y1, first);
        const UInt32 b = BuildTree(tree, mid, x1, y0, y1, first);
        // Cells are 25 wide, so mid = 4 puts the split at 0. Child a covers the lower side and b
        // the upper.
        split = pvstest::SplitNode::Split(0, -kHalfSize + cell * mid, a, b);
    }
    else
    {
        const int mid = (y0 + y1) / 2;
        const UInt32 a = BuildTree(tree, x0, x1, y0, mid, first);
        const UInt32 b = BuildTree(tree, x0, x1, mid, y1, first);
        split = pvstest::SplitNode::Split(1, -kHalfSize + cell * mid, a, b);
    }
    tree[index] = split;
    return index;
}

struct Level
{
    Quarn::Scene* scene = nullptr;
    Plane planes[6];
    float layerDistances[32];
};

// Builds the level once and shares it between the benchmarks. The order matters: the visibility
// source and its trees, then the renderers that complete the object map, then encoding, then the
// scene's Awake.
Level& GetLevel()
{
    static Level* level = nullptr;
    if (level != nullptr)
        return *level;
    level = new Level();
    Quarn::Scene* scene = MakeBenchScene();
    level->scene = scene;

    // Objects 0 .. 1023 are columns 0 .. 1023, targets are columns 1024 .. 1087;
    // a cell sees the objects and targets of its own and the eight cells around it.
    const int objects = kGrid * kGrid;
    const int targets = kCells * kCells;
    pvstest::PVSSource source;
    source.Resize(static_cast<UInt32>(objects + targets), static_cast<UInt32>(targets));
    for (int cell = 0; cell < targets; ++cell)
    {
        const int cx = cell % kCells, cy = cell / kCells;
        for (int i = 0; i < objects; ++i)
        {
            // Maps a grid position to its cell: column 13 gives 13 * 8 / 32 = 3. An inner cell
            // sees nine cells and so 144 static renderers, a corner cell four cells and 64.
            const int ox = (i % kGrid) * kCells / kGrid, oy = (i / kGrid) * kCells / kGrid;
            if (std::abs(ox - cx) <= 1 && std::abs(oy - cy) <= 1)
                source.Set(static_cast<UInt32>(i), static_cast<UInt32>(cell));
        }
        for (int t = 0; t < targets; ++t)
            if (std::abs(t % kCells - cx) <= 1 && std::abs(t / kCells - cy) <= 1)
                source.Set(static_cast<UInt32>(objects + t), static_cast<UInt32>(cell));
        source.rowMap.push_back(cell);
    }
    for (int c = 0; c < objects + targets; ++c)
        source.columnMap.push_back(c);
    source.boundsMin = Vector3f(-kHalfSize, -kHalfSize, -kHalfSize);
    source.boundsMax = Vector3f(kHalfSize, kHalfSize, kHalfSize);
    // View leaves are rows 0 to 63. Target leaves start at 1024, so a leaf's number is directly
    // the column filled for that target above.
    BuildTree(source.viewTree, 0, kCells, 0, kCells, 0);
    BuildTree(source.targetTree, 0, kCells, 0, kCells, static_cast<UInt32>(objects));

    auto makeRenderer = [](const AABB& world) {
        Quarn::GameObject* gameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
        gameObject->SetDefaults();
        gameObject->Awake(kAwakeCreatedAtRunTime);
        gameObject->Activate();
        BenchRenderer* renderer = static_cast<BenchRenderer*>(Object::Produce(BenchRenderer::GetClassIDStatic()));
        // The world box is set before the renderer is handed to the scene.
        renderer->m_World = world;
        gameObject->AddComponentInternal(renderer);
        GetScene()->AddRenderer(*renderer);
        return renderer;
    };
    for (int i = 0; i < objects; ++i)
    {
        BenchRenderer* renderer = makeRenderer(AABB(Vector3f(CellCentre(i % kGrid, kGrid), CellCentre(i / kGrid, kGrid), 0), Vector3f(2, 2, 2)));
        // objectMap and the scene's object array grow in step, and entry i must be the renderer
        // whose column is i. The dynamic renderers below enter neither, so the visibility data
        // doesn't cover them.
        source.objectMap.push_back(static_cast<UInt32>(i));
        scene->GetPVSObjectsArray().push_back(renderer);
    }
    for (int i = 0; i < 256; ++i)
        makeRenderer(AABB(Vector3f(CellCentre(i % 16, 16) + 1.0f, CellCentre(i / 16, 16) - 1.0f, 5), Vector3f(1, 1, 1)));
    // Encoding needs the finished object map, and Awake needs the encoded data in place.
    scene->GetPVSData() = pvstest::EncodePVS(source);
    scene->Awake(kAwakeLoadedFromFile);

    // Everything within 150 of the origin on x and y, 50 on z.
    level->planes[0] = Plane(Vector3f(1, 0, 0), 150);
    level->planes[1] = Plane(Vector3f(-1, 0, 0), 150);
    level->planes[2] = Plane(Vector3f(0, 1, 0), 150);
    level->planes[3] = Plane(Vector3f(0, -1, 0), 150);
    level->planes[4] = Plane(Vector3f(0, 0, 1), 50);
    level->planes[5] = Plane(Vector3f(0, 0, -1), 50);
    for (float& d : level->layerDistances)
        d = 50;
    return *level;
}

// Does as little as possible per node, so the measured time is the walk's own. userData must point
// to an int.
void CountNode(void* userData, SceneNode&, const Plane*, void*, bool)
{
    ++*static_cast<int*>(userData);
}

void VisitScene(benchmark::State& state, bool useVisibilityData)
{
    Level& level = GetLevel();
    int visited = 0;
    for (auto _ : state)
    {
        // Reset for each walk, so the counter reports one walk and not the sum over all
        // iterations.
        visited = 0;
        // The eye at (-30, 40) lies in cell column 2, row 5, an inner cell, so its visibility row
        // holds the full nine cells.
        level.scene->VisitRenderers(Vector3f(-30, 40, 0), &CountNode, &visited, level.planes, 0xFFFFFFFFu, level.layerDistances, nullptr,
                                    useVisibilityData, nullptr);
        benchmark::DoNotOptimize(visited);
    }
    state.counters["visited"] = visited;
}

void VisitWithVisibilityData(benchmark::State& state) { VisitScene(state, true); }
BENCHMARK(VisitWithVisibilityData);

void VisitWithoutVisibilityData(benchmark::State& state) { VisitScene(state, false); }
BENCHMARK(VisitWithoutVisibilityData);

void BoxThroughTargetCells(benchmark::State& state)
{
    const PVSVisibilityData& data = *GetLevel().scene->GetVisibilityData();
    const Vector3f boxMin(-40, 20, -1), boxMax(-10, 45, 1);
    // The view cell is looked up once, outside the loop, so only the box test is timed. The box
    // spans target columns 2 to 3 and rows 4 to 5, all next to view cell (2, 5) or equal to it, so
    // it is visible.
    const int cell = PVSFindViewCell(data, Vector3f(-30, 40, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(PVSIsBoxVisible(data, cell, boxMin, boxMax));
}
BENCHMARK(BoxThroughTargetCells);

void TransformBox(benchmark::State& state)
{
    Matrix4x4f m;
    // The quaternion's squared length is 0.95, so it is normalised to give a pure rotation.
    m.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.2f, -0.3f, 0.9f)), Vector3f(1, 2, 0.5f));
    AABB box(Vector3f(0.5f, -1, 2), Vector3f(1, 2, 3));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&m);
        box = TransformAABB(box, m);
        // The box around a turned box is larger than the original, so without this reset the
        // extent would keep growing from one iteration to the next.
        box.m_Extent = Vector3f(1, 2, 3);
        benchmark::DoNotOptimize(box);
    }
}
BENCHMARK(TransformBox);

void BoxAgainstFrustum(benchmark::State& state)
{
    const Level& level = GetLevel();
    const AABB box(Vector3f(10, -20, 3), Vector3f(1, 1, 1));
    for (auto _ : state)
    {
        // Makes the compiler assume the box may have changed, so the test can't be moved out of
        // the loop. The box lies inside all six planes, so no plane rejects it early.
        benchmark::DoNotOptimize(&box);
        benchmark::DoNotOptimize(IntersectAABBFrustum(box, level.planes));
    }
}
BENCHMARK(BoxAgainstFrustum);
} // namespace SceneCullingBench
