/*
 * Exercises Quarn::Scene through gtest: which renderers a visit hands over, how cull records are
 * released, and how visibility data are decoded, refused and dropped. The fixture puts a new scene
 * in the manager table, and Add labels a renderer before entering it, so that VisitAll can turn a
 * walk into a list of names compared in order. The visibility fixture adds encoded data for two
 * view cells but leaves Awake to each test, since decoding happens there and the static array is
 * filled by the first visit after it. Other tests change the lists from inside a visit, or check
 * that the stored form survives a round trip.
 */
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/Tests/PVSEncoder.h"
#include "Runtime/BaseClasses/Tests/Scene/SceneTestSupport.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pvstest::SceneTests
{

namespace
{
// The extent is a half size: Box(5, 0, 0) spans 4 to 6 on x. The expectations about planes and
// bounds below depend on this.
AABB Box(float x, float y, float z, float extent = 1.0f)
{
    return AABB(Vector3f(x, y, z), Vector3f(extent, extent, extent));
}

// What one visit handed to its callback, in order.
struct Visit
{
    // Keyed by address, so an entry must go when its renderer is destroyed. A renderer with no
    // entry is recorded as "?", which then fails the comparison of names.
    std::map<const BaseRenderer*, std::string> labels;
    std::vector<std::string> seen;
    std::vector<float> farDistances;
    void* argument = nullptr;

    // Static, so that it can be passed as a plain callback with the Visit coming in through
    // userData. It notes the far plane's distance as it stands during the call, because a visit
    // sets it anew by layer, and marks intermediate renderers with a trailing "*".
    static void Record(void* userData, SceneNode& node, const Plane* planes, void* argument, bool intermediate)
    {
        Visit& visit = *static_cast<Visit*>(userData);
        auto label = visit.labels.find(node.m_Renderer);
        const std::string name = label != visit.labels.end() ? label->second : "?";
        visit.seen.push_back(intermediate ? name + "*" : name);
        visit.farDistances.push_back(planes[5].m_Distance);
        visit.argument = argument;
    }
};

// The cube -half .. half on every axis, far plane (index 5) facing -z.
struct Frustum
{
    // Normals point inwards: a point is inside a plane when dot(normal, point) + distance is at
    // least 0. Plane 0 with half 10 thus keeps x >= -10, and a negative distance moves the plane
    // past the origin.
    Plane planes[6];
    // Indexed by layer. A visit culls with this distance in place of the one in planes[5], so a
    // test that wants another far limit must change the entry here.
    float layerDistances[32];

    explicit Frustum(float half)
    {
        planes[0] = Plane(Vector3f(1, 0, 0), half);
        planes[1] = Plane(Vector3f(-1, 0, 0), half);
        planes[2] = Plane(Vector3f(0, 1, 0), half);
        planes[3] = Plane(Vector3f(0, -1, 0), half);
        planes[4] = Plane(Vector3f(0, 0, 1), half);
        planes[5] = Plane(Vector3f(0, 0, -1), half);
        for (float& d : layerDistances)
            d = half;
    }
};

// Owns the scene and the record of the latest visit. Renderers and scenes live in the object
// system and are destroyed together in TearDown, so the pointers held here are not deleted one by
// one.
class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureSceneClassesInitialized();
        m_Scene = NewObject<Quarn::Scene>();
        GetManagerTable().managers[kSceneManager] = m_Scene;
    }
    void TearDown() override { DestroyAllSceneTestObjects(); }

    // The order of the calls matters to the tests, as dynamic renderers are visited in the order
    // in which they entered. The layer is given at creation because the scene node copies it on
    // entry.
    SceneTestRenderer* Add(const char* name, const AABB& world, int layer = 0)
    {
        SceneTestRenderer* renderer = NewRenderer(name, world, layer);
        m_Visit.labels[renderer] = name;
        m_Scene->AddRenderer(*renderer);
        return renderer;
    }

    // Clears the names and distances of the previous visit but keeps the labels, which must last
    // as long as the renderers. The defaults let every layer through, pass no extra intermediate
    // renderers and ask for visibility data, which changes nothing in a scene that has none.
    std::vector<std::string> VisitAll(const Vector3f& camera, Frustum& frustum, UInt32 mask = 0xFFFFFFFFu, IntermediateRendererList* extra = nullptr,
                                      bool useVisibilityData = true)
    {
        m_Visit.seen.clear();
        m_Visit.farDistances.clear();
        m_Scene->VisitRenderers(camera, &Visit::Record, &m_Visit, frustum.planes, mask, frustum.layerDistances, extra, useVisibilityData, &m_Argument);
        return m_Visit.seen;
    }

    Quarn::Scene* m_Scene = nullptr;
    Visit m_Visit;
    int m_Argument = 0;
};

typedef std::vector<std::string> Names;
} // namespace

TEST_F(SceneTest, TheTableSlotIsTheScene)
{
    EXPECT_EQ(GetScene(), m_Scene);
    EXPECT_EQ(Object::ClassIDToString(29), "Scene");
    EXPECT_EQ(Object::GetSuperClassID(29), 3);
    EXPECT_EQ(GetManagerTable().classIDs[kSceneManager], 29);
}

TEST_F(SceneTest, RenderersEnterChangeAndLeave)
{
    SceneTestRenderer* a = Add("a", Box(1, 2, 3), 4);
    SceneTestRenderer* b = Add("b", Box(0, 0, 0));
    // The reference stays usable after RemoveRenderer, since the node belongs to the renderer and
    // not to the scene.
    SceneNode& node = a->GetSceneNode();
    EXPECT_EQ(node.m_WorldAABB, Box(1, 2, 3));
    EXPECT_EQ(node.m_Layer, 4);
    EXPECT_EQ(node.m_Renderer, static_cast<BaseRenderer*>(a));
    EXPECT_EQ(node.m_CullInfo, nullptr);
    EXPECT_EQ(node.m_StaticIndex, -1);
    EXPECT_EQ(m_Scene->GetDynamicNodeCount(), 2u);

    // Bounds and layer are copied only when the renderer says they changed.
    a->m_World = Box(5, 5, 5);
    a->GetGameObject().SetLayer(7);
    EXPECT_EQ(node.m_WorldAABB, Box(1, 2, 3));
    // The record is acquired before the updates so that there are flags to look at afterwards.
    // After both updates it must hold exactly the matrix and bounds bits.
    RendererCullInfo& info = *Culler::AcquireCullInfo(node, 1);
    m_Scene->UpdateNodeBounds(node);
    m_Scene->UpdateNodeLayer(node);
    EXPECT_EQ(node.m_WorldAABB, Box(5, 5, 5));
    EXPECT_EQ(node.m_Layer, 7);
    EXPECT_EQ(info.m_Flags, static_cast<UInt32>(kCullInfoMatrixDirty | kCullInfoBoundsDirty));

    // Leaving releases the cull record without calling the renderer invisible.
    m_Scene->RemoveRenderer(*a);
    EXPECT_EQ(node.m_CullInfo, nullptr);
    EXPECT_EQ(a->m_BecameInvisible, 0);
    EXPECT_FALSE(node.m_ListNode.IsInList());
    EXPECT_EQ(m_Scene->GetDynamicNodeCount(), 1u);

    // A renderer destroyed while in the scene leaves it.
    DeleteGameObjectAndComponents(b->GetGameObject());
    EXPECT_EQ(m_Scene->GetDynamicNodeCount(), 0u);
}

// The walk follows copies of the lists, made again after any change: a visit
// after each kind of change hands exactly the renderers in the scene, in
// the lists' order. A stale copy would name one that left (even one
// destroyed) or miss one that entered. Renderers destroyed or taken out
// while no scene is in the table unlink themselves.
TEST_F(SceneTest, VisitsFollowEveryChangeToTheLists)
{
    Frustum frustum(100);
    const Vector3f camera(0, 0, 0);
    SceneTestRenderer* a = Add("a", Box(0, 0, 0));
    SceneTestRenderer* b = Add("b", Box(0, 0, 0));
    SceneTestRenderer* c = Add("c", Box(0, 0, 0));
    SceneTestRenderer* d = Add("d", Box(0, 0, 0));
    EXPECT_EQ(VisitAll(camera, frustum), (Names{ "a", "b", "c", "d" }));
    m_Scene->RemoveRenderer(*b);
    EXPECT_EQ(VisitAll(camera, frustum), (Names{ "a", "c", "d" }));
    m_Scene->AddRenderer(*b);
    // Entering again appends: b does not get back its old place between a and c.
    EXPECT_EQ(VisitAll(camera, frustum), (Names{ "a", "c", "d", "b" }));
    DeleteGameObjectAndComponents(a->GetGameObject());
    EXPECT_EQ(VisitAll(camera, frustum), (Names{ "c", "d", "b" }));

    // With the slot empty, GetScene cannot lead c and d to the scene, yet the scene's lists still
    // hold them. Putting the scene back shows whether its next visit noticed that they had gone.
    GetManagerTable().managers[kSceneManager] = nullptr;
    DeleteGameObjectAndComponents(c->GetGameObject());
    d->RemoveFromScene();
    GetManagerTable().managers[kSceneManager] = m_Scene;
    EXPECT_EQ(VisitAll(camera, frustum), (Names{ "b" }));
    m_Scene->AddRenderer(*d);
    EXPECT_EQ(VisitAll(camera, frustum), (Names{ "b", "d" }));
}

// A visitor's handler (a renderer becoming visible while a projector draws)
// may destroy or deactivate renderers the walk has not reached yet, or
// itself, or bring one in: the walk must not hand over a renderer that
// left, nor read one that was freed (the sanitizer build sees that), and
// still hands every other renderer once. The victims sit within the walk's
// fetch-ahead distance and beyond it.
TEST_F(SceneTest, AVisitorChangingTheListsMidWalkMeetsOnlyRenderersInTheScene)
{
    enum Action
    {
        kDestroy,
        kDeactivate,
        kDeactivateAndReactivate
    };
    // The trigger and the victims are indices into the renderers "r0" to "r23". The expected names
    // are those of the walk in which the change happens, not of the one after it.
    struct Case
    {
        const char* name;
        int trigger;
        std::vector<int> victims;
        Action action;
        Names expected;
    };
    const int kCount = 24;
    const auto allBut = [&](std::vector<int> gone) {
        Names names;
        for (int i = 0; i < kCount; ++i)
            if (std::find(gone.begin(), gone.end(), i) == gone.end())
                names.push_back("r" + std::to_string(i));
        return names;
    };
    const auto moveToEnd = [&](int moved) {
        Names names = allBut({ moved });
        names.push_back("r" + std::to_string(moved));
        return names;
    };
    // A victim the walk has already handed over stays in the expected names. Renderer 5 destroys
    // itself during its own call, so only 23 is missing, and deactivating 2 from 10 leaves all 24.
    // Moving 9 from 6 gives r0 to r8, r10 to r23, then r9.
    const Case cases[] = {
        { "destroys the next", 3, { 4 }, kDestroy, allBut({ 4 }) },
        { "destroys one being fetched ahead", 3, { 11, 19 }, kDestroy, allBut({ 11, 19 }) },
        { "destroys itself and the last", 5, { 5, 23 }, kDestroy, allBut({ 23 }) },
        { "deactivates later ones", 0, { 8, 20 }, kDeactivate, allBut({ 8, 20 }) },
        { "deactivates an earlier one", 10, { 2 }, kDeactivate, allBut({}) },
        { "moves a later one to the end", 6, { 9 }, kDeactivateAndReactivate, moveToEnd(9) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty world. The record is replaced as well, because its labels
        // are keyed by addresses that new renderers may be given again.
        DestroyAllSceneTestObjects();
        m_Scene = NewObject<Quarn::Scene>();
        GetManagerTable().managers[kSceneManager] = m_Scene;
        m_Visit = Visit();
        std::vector<SceneTestRenderer*> renderers;
        for (int i = 0; i < kCount; ++i)
            renderers.push_back(Add(("r" + std::to_string(i)).c_str(), Box(0, 0, 0)));
        Frustum frustum(100);
        // This visit lets the scene make its copy of the lists, so the change in the next walk
        // meets a copy made before that walk began.
        EXPECT_EQ(VisitAll(Vector3f(0, 0, 0), frustum), allBut({}));

        struct Reaction
        {
            Visit* visit;
            const BaseRenderer* trigger;
            std::vector<SceneTestRenderer*> victims;
            Action action;
            Quarn::Scene* scene;
        } reaction{ &m_Visit, renderers[c.trigger], {}, c.action, m_Scene };
        for (int victim : c.victims)
            reaction.victims.push_back(renderers[victim]);
        // Captures nothing, so it converts to the plain function pointer that VisitRenderers
        // takes. Its state travels in the Reaction instead.
        const auto visitor = [](void* userData, SceneNode& node, const Plane* planes, void* argument, bool intermediate) {
            Reaction& r = *static_cast<Reaction*>(userData);
            // Must come before the reaction: a trigger that destroys itself takes its node along,
            // and the reference would then be dead.
            Visit::Record(r.visit, node, planes, argument, intermediate);
            if (node.m_Renderer != r.trigger)
                return;
            // Cleared before acting, so the reaction runs once per walk and the address of a
            // trigger that is about to be destroyed is not compared again.
            r.trigger = nullptr;
            for (SceneTestRenderer* victim : r.victims)
            {
                if (r.action == kDestroy)
                {
                    // A freed node handed over later would show as "?".
                    r.visit->labels.erase(victim);
                    DeleteGameObjectAndComponents(victim->GetGameObject());
                }
                else
                {
                    // Deactivating takes the renderer out of the scene but keeps it alive. The
                    // third action then enters it through AddRenderer directly, leaving its game
                    // object inactive.
                    victim->GetGameObject().Deactivate(kNormalDeactivate);
                    if (r.action == kDeactivateAndReactivate)
                        r.scene->AddRenderer(*victim);
                }
            }
        };
        m_Visit.seen.clear();
        // Called directly because VisitAll passes Visit::Record as the callback, while this walk
        // needs the visitor that reacts. That is also why the names are cleared by hand above.
        m_Scene->VisitRenderers(Vector3f(0, 0, 0), visitor, &reaction, frustum.planes, 0xFFFFFFFFu, frustum.layerDistances, nullptr, true, &m_Argument);
        EXPECT_EQ(m_Visit.seen, c.expected);
        // The walk after the change follows the lists as they are.
        const Names after = c.action == kDeactivateAndReactivate ? c.expected : allBut(c.victims);
        EXPECT_EQ(VisitAll(Vector3f(0, 0, 0), frustum), after);
    }
}

TEST_F(SceneTest, VisitTestsLayerMaskLayerDistanceAndFrustum)
{
    Add("near", Box(0, 0, 0));
    Add("beyond the far plane", Box(0, 0, 50));
    Add("far on a long layer", Box(0, 0, 50), 3);
    Add("masked out", Box(0, 0, 0), 5);
    Add("beside the volume", Box(30, 0, 0));
    SceneTestRenderer* highByte = Add("layer 0 in the low byte", Box(0, 0, 0));
    // Written straight into the node to get a value above the byte range. The low byte of 0x100 is
    // 0, so the renderer must be treated as layer 0, with that layer's mask bit and distance.
    highByte->GetSceneNode().m_Layer = 0x100;
    SceneTestRenderer* layer33 = Add("layer 33", Box(0, 0, 0));
    // The mask has 32 bits, so layer 33 has none and must not be visited. A shift that wrapped
    // would test bit 33 - 32 = 1, which is set in the mask used below, and let it through.
    layer33->GetSceneNode().m_Layer = 33;

    auto intermediate = std::make_unique<IntermediateRenderer>(Box(1, 1, 1), 0);
    // The label is taken from the raw pointer before the move, since the list owns the renderer
    // afterwards and the local pointer is empty.
    m_Visit.labels[intermediate.get()] = "drawn once";
    m_Scene->GetIntermediateRenderers().Add(std::move(intermediate));
    IntermediateRendererList extra;
    auto extraRenderer = std::make_unique<IntermediateRenderer>(Box(-1, -1, -1), 3);
    m_Visit.labels[extraRenderer.get()] = "extra";
    extra.Add(std::move(extraRenderer));

    Frustum frustum(10);
    // Differs from every layer distance, so a walk that culled or reported with the caller's own
    // far plane would show 7 in the recorded distances.
    frustum.planes[5].m_Distance = 7;
    frustum.layerDistances[3] = 100;
    const Names seen = VisitAll(Vector3f(0, 0, 0), frustum, ~(1u << 5), &extra);
    // Both boxes at z = 50 begin at 49: layer 0 ends at 10 and drops its box, layer 3 reaches 100
    // and keeps its own. The box at x = 30 begins at 29, past the side plane at 10. The scene's
    // intermediate renderers follow its ordinary ones, and the extra list comes last.
    EXPECT_EQ(seen, (Names{ "near", "far on a long layer", "layer 0 in the low byte", "drawn once*", "extra*" }));
    EXPECT_EQ(m_Visit.farDistances, (std::vector<float>{ 10, 100, 10, 10, 100 }));
    EXPECT_EQ(m_Visit.argument, &m_Argument);
    // The distances set for each layer must not be left behind in the caller's planes, which may
    // be used for another visit.
    EXPECT_EQ(frustum.planes[5].m_Distance, 7.0f);

    m_Scene->ClearIntermediateRenderers();
    // Mask 1 leaves only layer 0. The extra renderer is gone as well, because its list is not
    // passed this time.
    EXPECT_EQ(VisitAll(Vector3f(0, 0, 0), frustum, 1), (Names{ "near", "layer 0 in the low byte" }));
}

// The walk tests six planes at once; it must answer as the plane by plane
// test does, including for boxes that only touch a plane, boxes that are not
// finite, and planes whose sums round.
TEST_F(SceneTest, VisitAnswersAsThePlaneByPlaneTestForEveryBox)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<AABB> boxes = {
        Box(0, 0, 0), Box(11, 0, 0), Box(-11, 0, 0), Box(0, 0, 7.5f, 0.5f),
        Box(0, 0, 7.50001f, 0.5f), Box(0.1f, 0.2f, 0.3f, 0.0f), Box(9.999f, 9.999f, 0, 0.001f),
        Box(1e30f, 0, 0, 1e30f), Box(0, 0, 0, inf), Box(inf, 0, 0), Box(-inf, 0, 0, inf), Box(nan, 0, 0),
        Box(0, 0, 0, nan),
    };
    // And boxes strewn about every plane.
    UInt32 seed = 12345;
    // A linear congruential generator with a fixed seed, so a failure can be repeated. It drops
    // the low 8 bits, which have short periods in such a generator. The remaining 24 fit a float
    // exactly, and dividing by 2^24 gives a fraction from 0 to just below 1.
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 200; ++i)
        boxes.push_back(Box(next(-13, 13), next(-13, 13), next(-13, 13), next(0, 2)));
    Frustum frustum(10);
    // Tilted planes, so every lane's sum rounds; the far plane (5) takes the
    // layer's distance, the one beside it (4) keeps its own.
    const float s = std::sqrt(0.5f);
    // The normals are of unit length up to rounding, for example 0.36^2 + 0.48^2 + 0.8^2 = 1, so
    // the last argument is still the distance from the origin.
    frustum.planes[0] = Plane(Vector3f(s, 0, s), 10.3f);
    frustum.planes[1] = Plane(Vector3f(-0.6f, 0, -0.8f), 9.1f);
    frustum.planes[2] = Plane(Vector3f(0.6f, 0.8f, 0), 9.7f);
    frustum.planes[3] = Plane(Vector3f(0, -s, s), 8.9f);
    frustum.planes[4] = Plane(Vector3f(0.36f, 0.48f, 0.8f), 10.1f);
    // The 3 here is replaced by layer 0's distance of 7 in both tests, so using it by mistake
    // would drop boxes that are expected.
    frustum.planes[5] = Plane(Vector3f(0, 0.28f, -0.96f), 3);
    frustum.layerDistances[0] = 7;
    std::vector<std::string> expected;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const std::string name = "box " + std::to_string(i);
        Add(name.c_str(), boxes[i]);
        Plane planes[6];
        // The reference answer works on a copy, with the far distance swapped as the visit does
        // it. The frustum passed to VisitAll keeps its own planes.
        std::copy(std::begin(frustum.planes), std::end(frustum.planes), planes);
        planes[5].m_Distance = frustum.layerDistances[0];
        if (IntersectAABBFrustum(boxes[i], planes))
            expected.push_back(name);
    }
    EXPECT_EQ(VisitAll(Vector3f(0, 0, 0), frustum), expected);
    // Guards the comparison: if nearly no box or every box passed, the two tests could agree
    // without having decided anything.
    EXPECT_GT(expected.size(), 3u);
    EXPECT_LT(expected.size(), boxes.size());
}

namespace
{
// A level with visibility data. The view cells split the bounds (-10 .. 10)
// at x = 0: cell 0 low, cell 1 high; so do the target cells 5 (low) and 6
// (high). Static objects 0 .. 4 sit at static array positions 0, 1, 4, 6, 2;
// cell 0 sees objects 0, 2, 4 and target 5; cell 1 sees 1, 3 and target 6.
PVSSource TwoCellLevel()
{
    PVSSource source;
    // Seven columns for what can be seen, objects 0 to 4 and then target cells 5 and 6, by two
    // rows for the view cells. The column and row maps below are identities, so bits can be set by
    // plain index.
    source.Resize(7, 2);
    for (int column : { 0, 2, 4, 5 })
        source.Set(static_cast<UInt32>(column), 0);
    for (int column : { 1, 3, 6 })
        source.Set(static_cast<UInt32>(column), 1);
    source.columnMap = { 0, 1, 2, 3, 4, 5, 6 };
    source.rowMap = { 0, 1 };
    // Object 4 leads to position 2, where the fixture below names a renderer that is not in the
    // scene. Cell 0 therefore sees a slot that stays empty, and the visit has to skip it.
    source.objectMap = { 0, 1, 4, 6, 2 };
    source.boundsMin = Vector3f(-10, -10, -10);
    source.boundsMax = Vector3f(10, 10, 10);
    // The root splits axis 0 at 0 and names its children by index: node 1 for the low side, node 2
    // for the high side. The target tree has the same shape with other leaf values.
    source.viewTree = { SplitNode::Split(0, 0.0f, 1, 2), SplitNode::Leaf(0), SplitNode::Leaf(1) };
    source.targetTree = { SplitNode::Split(0, 0.0f, 1, 2), SplitNode::Leaf(5), SplitNode::Leaf(6) };
    return source;
}
} // namespace

// Adds a level whose object array mixes usable entries with ones that cannot be used. The data are
// only stored in SetUp, so a test can damage them before it calls Awake.
class SceneVisibilityTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        s0 = Add("s0", Box(-5, 0, 0));
        s1 = Add("s1", Box(5, 0, 0));
        s2 = Add("s2", Box(-6, 1, 0));
        s3 = Add("s3", Box(6, 1, 0));
        // Created and labelled but not added, so that a test can let it enter after the static
        // array has been filled.
        notInScene = NewRenderer("not in the scene", Box(-4, 0, 0));
        m_Visit.labels[notInScene] = "late";
        d0 = Add("d0", Box(-3, -3, 0));
        d1 = Add("d1", Box(3, -3, 0));
        // Spans 8.5 to 10.5 on x, past the bounds' maximum of 10. No target cell can speak for the
        // whole box, so it is visited from both view cells.
        d2 = Add("d2 out of the bounds", Box(9.5f, 0, 0));
        notRenderer = NewGameObject("not a renderer");

        m_Scene->GetPVSData() = EncodePVS(TwoCellLevel());
        // Positions 2, 3 and 5 cannot be used: a renderer outside the scene, a game object that is
        // not a renderer, and an ID not taken from any object made here. Their slots must remain,
        // because the object map addresses renderers by position.
        m_Scene->GetPVSObjectsArray() = { s0, s1, notInScene, PPtr<Renderer>::FromInstanceID(notRenderer->GetInstanceID()), s2,
                                          PPtr<Renderer>::FromInstanceID(123456), s3 };
    }

    SceneTestRenderer *s0, *s1, *s2, *s3, *notInScene, *d0, *d1, *d2;
    Quarn::GameObject* notRenderer;
};

TEST_F(SceneVisibilityTest, VisitsExactlyWhatTheCameraCellSees)
{
    LogCapture log;
    m_Scene->Awake(kAwakeLoadedFromFile);
    ASSERT_NE(m_Scene->GetVisibilityData(), nullptr);
    EXPECT_EQ(log.Total(), 0);

    // Wide enough to hold every box, so differences between the cases come from the visibility
    // data alone.
    Frustum frustum(100);
    const struct
    {
        const char* name;
        Vector3f camera;
        bool useVisibilityData;
        Names expected;
    } cases[] = {
        { "cell 0", Vector3f(-5, 0, 0), true, { "s0", "s2", "d0", "d2 out of the bounds" } },
        { "cell 1", Vector3f(5, 0, 0), true, { "s1", "s3", "d1", "d2 out of the bounds" } },
        { "on the bounds' maximum: cell 1", Vector3f(10, 10, 10), true, { "s1", "s3", "d1", "d2 out of the bounds" } },
        { "outside the bounds: no cell", Vector3f(50, 0, 0), true, { "s0", "s1", "s2", "s3", "d0", "d1", "d2 out of the bounds" } },
        { "data not asked for", Vector3f(-5, 0, 0), false, { "s0", "s1", "s2", "s3", "d0", "d1", "d2 out of the bounds" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisitAll(c.camera, frustum, 0xFFFFFFFFu, nullptr, c.useVisibilityData), c.expected) << c.name;

    // The first visit filled the static array; the slots of what could not be
    // used stay empty.
    const std::vector<SceneNode*>& statics = m_Scene->GetStaticRenderers();
    ASSERT_EQ(statics.size(), 7u);
    EXPECT_EQ(statics[0], &s0->GetSceneNode());
    EXPECT_EQ(statics[1], &s1->GetSceneNode());
    EXPECT_EQ(statics[2], nullptr);
    EXPECT_EQ(statics[3], nullptr);
    EXPECT_EQ(statics[4], &s2->GetSceneNode());
    EXPECT_EQ(statics[5], nullptr);
    EXPECT_EQ(statics[6], &s3->GetSceneNode());
    EXPECT_EQ(s2->GetSceneNode().m_StaticIndex, 4);
    EXPECT_EQ(m_Scene->GetStaticNodeCount(), 4u);
    EXPECT_EQ(m_Scene->GetDynamicNodeCount(), 3u);

    // Static renderers are still culled by layer and frustum.
    Frustum narrow(100);
    narrow.planes[0] = Plane(Vector3f(1, 0, 0), -6.5f); // x >= 6.5 only
    // s1 spans 4 to 6 and d1 spans 2 to 4, so both fall short of 6.5. s3 reaches 7 and stays, as
    // does d2.
    EXPECT_EQ(VisitAll(Vector3f(5, 0, 0), narrow), (Names{ "s3", "d2 out of the bounds" }));

    // A named renderer that enters later is visited as a dynamic one.
    m_Scene->AddRenderer(*notInScene);
    // The array names this renderer at position 2, but that slot is not filled after the fact. As
    // a dynamic one at x = -4 it lies in target cell 5, which only view cell 0 sees.
    EXPECT_EQ(VisitAll(Vector3f(-5, 0, 0), frustum), (Names{ "s0", "s2", "d0", "d2 out of the bounds", "late" }));
    EXPECT_EQ(VisitAll(Vector3f(5, 0, 0), frustum), (Names{ "s1", "s3", "d1", "d2 out of the bounds" }));

    // A static renderer that leaves frees its slot.
    m_Scene->RemoveRenderer(*s2);
    EXPECT_EQ(m_Scene->GetStaticRenderers()[4], nullptr);
    EXPECT_EQ(s2->GetSceneNode().m_StaticIndex, -1);
    // The freed slot is skipped although cell 0's row still has the bit for object 2.
    EXPECT_EQ(VisitAll(Vector3f(-5, 0, 0), frustum), (Names{ "s0", "d0", "d2 out of the bounds", "late" }));
}

TEST_F(SceneVisibilityTest, DataNotUsedLeaveEveryRendererDynamic)
{
    PVSSource old = TwoCellLevel();
    // Another version counts as having no data rather than as damage, so this case expects no
    // message.
    old.version = 4;
    std::vector<UInt8> truncated = EncodePVS(TwoCellLevel());
    truncated.resize(truncated.size() - 3);
    PVSSource badObject = TwoCellLevel();
    // The array has 7 entries, so 7 is the first position past its end.
    badObject.objectMap[3] = 7;
    PVSSource loop = TwoCellLevel();
    // The root becomes its own high child. A descent without a check for this would never reach a
    // leaf on that side.
    loop.viewTree[0].second = 0;
    std::string objectsInNoBits;
    // An entry that takes no bits can only decode to 0, so a short input can claim a huge number
    // of objects. The decoder has to refuse it by that rule, since the data do not run out.
    ASSERT_TRUE(ReadWholeFile(objectsInNoBits, QUARN_SOURCE_DIR "/Runtime/BaseClasses/Tests/Fixtures/pvs-millions-of-objects-in-no-bits.bin"));
    const struct
    {
        const char* name;
        std::vector<UInt8> data;
        const char* error;
    } cases[] = {
        { "no data", {}, nullptr },
        { "version 4", EncodePVS(old), nullptr },
        { "truncated", truncated, "the data end before all their fields" },
        { "object beyond the static array", EncodePVS(badObject), "object map entry 3 is 7, outside the 7 static renderers" },
        { "view tree loop", EncodePVS(loop), "view tree node 0 is reached twice" },
        { "millions of objects in entries of no bits", std::vector<UInt8>(objectsInNoBits.begin(), objectsInNoBits.end()),
          "the object map's 3670016 entries take no bits, so all name static renderer 0" },
    };
    Frustum frustum(100);
    for (const auto& c : cases)
    {
        LogCapture log;
        // The same scene wakes again for each case, so this also checks that a refused level
        // leaves nothing behind for the next one.
        m_Scene->GetPVSData() = c.data;
        m_Scene->Awake(kAwakeLoadedFromFile);
        EXPECT_EQ(m_Scene->GetVisibilityData(), nullptr) << c.name;
        if (c.error == nullptr)
        {
            EXPECT_EQ(log.Total(), 0) << c.name;
        }
        else
        {
            EXPECT_EQ(log.Count(std::string("The scene's visibility data are damaged and are not used: ") + c.error), 1) << c.name;
        }
        EXPECT_EQ(VisitAll(Vector3f(-5, 0, 0), frustum), (Names{ "s0", "s1", "s2", "s3", "d0", "d1", "d2 out of the bounds" })) << c.name;
        EXPECT_EQ(m_Scene->GetStaticNodeCount(), 0u) << c.name;
    }
}

TEST_F(SceneVisibilityTest, CleanupMovesStaticRenderersBehindTheDynamicOnes)
{
    m_Scene->Awake(kAwakeLoadedFromFile);
    Frustum frustum(100);
    // Awake only decodes. Without this visit the static array would still be empty and there would
    // be nothing for CleanupPVS to move.
    VisitAll(Vector3f(-5, 0, 0), frustum);
    ASSERT_EQ(m_Scene->GetStaticNodeCount(), 4u);

    m_Scene->CleanupPVS();
    EXPECT_EQ(m_Scene->GetVisibilityData(), nullptr);
    EXPECT_TRUE(m_Scene->GetStaticRenderers().empty());
    EXPECT_EQ(s0->GetSceneNode().m_StaticIndex, -1);
    // The four come back in the order of their slots, behind the dynamic ones that never left the
    // list. Without data all seven are visited from any camera.
    EXPECT_EQ(VisitAll(Vector3f(-5, 0, 0), frustum), (Names{ "d0", "d1", "d2 out of the bounds", "s0", "s1", "s2", "s3" }));

    // Waking again decodes again and rebuilds at the next visit.
    m_Scene->Awake(kAwakeLoadedFromFile);
    EXPECT_EQ(VisitAll(Vector3f(5, 0, 0), frustum), (Names{ "s1", "s3", "d1", "d2 out of the bounds" }));
}

TEST_F(SceneVisibilityTest, ARendererNamedTwiceKeepsOneSlot)
{
    // A damaged level names s0 at positions 0 and 1 (and s1 nowhere, so s1
    // stays dynamic); leaving the scene must clear every slot that holds it.
    m_Scene->GetPVSObjectsArray()[1] = s0;
    m_Scene->Awake(kAwakeLoadedFromFile);
    Frustum frustum(100);
    VisitAll(Vector3f(5, 0, 0), frustum);
    // The later name wins: s0 moves to position 1 and slot 0 is emptied, so the renderer's single
    // static index still describes it.
    EXPECT_EQ(m_Scene->GetStaticRenderers()[0], nullptr);
    EXPECT_EQ(m_Scene->GetStaticRenderers()[1], &s0->GetSceneNode());

    DeleteGameObjectAndComponents(s0->GetGameObject());
    EXPECT_EQ(m_Scene->GetStaticRenderers()[1], nullptr);
    // s1 comes after s3 here because static renderers are visited first. Being dynamic, it is
    // judged by its target cell, which is why the visit from cell 0 below leaves it out.
    EXPECT_EQ(VisitAll(Vector3f(5, 0, 0), frustum), (Names{ "s3", "s1", "d1", "d2 out of the bounds" }));
    EXPECT_EQ(VisitAll(Vector3f(-5, 0, 0), frustum), (Names{ "s2", "d0", "d2 out of the bounds" }));
}

TEST_F(SceneTest, UnusedCullRecordsAreReleasedAndTheRendererMayLeaveMeanwhile)
{
    SceneTestRenderer* kept = Add("kept", Box(0, 0, 0));
    SceneTestRenderer* stale = Add("stale", Box(0, 0, 0));
    SceneTestRenderer* leaving = Add("leaving", Box(0, 0, 0));
    SceneTestRenderer* without = Add("without a record", Box(0, 0, 0));
    Culler::AcquireCullInfo(kept->GetSceneNode(), 7);
    Culler::AcquireCullInfo(stale->GetSceneNode(), 6);
    Culler::AcquireCullInfo(leaving->GetSceneNode(), 5);
    // The release walk calls this in the middle of its work, so removing the current renderer must
    // not upset the step to the next one.
    leaving->m_OnInvisible = [this](SceneTestRenderer& self) { m_Scene->RemoveRenderer(self); };

    // Only stamps equal to 7 are kept. Unlike RemoveRenderer, this release tells the renderer that
    // it became invisible, once per record, so the one without a record hears nothing.
    m_Scene->ReleaseUnusedCullInfo(7);
    EXPECT_NE(kept->GetSceneNode().m_CullInfo, nullptr);
    EXPECT_EQ(stale->GetSceneNode().m_CullInfo, nullptr);
    EXPECT_EQ(leaving->GetSceneNode().m_CullInfo, nullptr);
    EXPECT_EQ(kept->m_BecameInvisible, 0);
    EXPECT_EQ(stale->m_BecameInvisible, 1);
    EXPECT_EQ(leaving->m_BecameInvisible, 1);
    EXPECT_EQ(without->m_BecameInvisible, 0);
    Frustum frustum(100);
    EXPECT_EQ(VisitAll(Vector3f(0, 0, 0), frustum), (Names{ "kept", "stale", "without a record" }));

    m_Scene->ReleaseAllCullInfo();
    EXPECT_EQ(kept->GetSceneNode().m_CullInfo, nullptr);
    EXPECT_EQ(kept->m_BecameInvisible, 1);
    // Still 1: its record went in the first release, so there was none left to report.
    EXPECT_EQ(stale->m_BecameInvisible, 1);
}

// A frame in which every record was used releases nothing without walking
// the lists; the cases are the ways that knowledge could go wrong.
TEST_F(SceneTest, OnlyRecordsUnusedInTheFrameAreReleased)
{
    // Renderer "a", "b" or "c" acquired at a frame; frame -1 removes it.
    struct Step
    {
        int renderer;
        int frame;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        Names keptAt7;
    };
    // Several cases catch a shortcut based on mere counts. In the second, frame 7 is stamped twice
    // and two records exist, yet b is stale. In the third, freeing a leaves two records after two
    // stamps at 7, yet c is stale. In the fourth, b's move to 8 and back must not hide c's stamp
    // of 6.
    const Case cases[] = {
        { "all used", { { 0, 7 }, { 1, 7 }, { 2, 7 } }, { "a", "b", "c" } },
        { "one stamped twice, one stale", { { 1, 6 }, { 0, 7 }, { 0, 7 } }, { "a" } },
        { "a used record freed", { { 2, 6 }, { 0, 7 }, { 1, 7 }, { 0, -1 } }, { "b" } },
        { "stamps moved to another frame and back", { { 2, 6 }, { 0, 7 }, { 1, 8 }, { 1, 7 } }, { "a", "b" } },
        { "a stale record made fresh in the frame", { { 0, 6 }, { 1, 7 }, { 0, 7 } }, { "a", "b" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SceneTestRenderer* renderers[3] = { Add("a", Box(0, 0, 0)), Add("b", Box(0, 0, 0)), Add("c", Box(0, 0, 0)) };
        for (const Step& step : c.steps)
        {
            SceneNode& node = renderers[step.renderer]->GetSceneNode();
            if (step.frame < 0)
                m_Scene->RemoveRenderer(*renderers[step.renderer]);
            else
                Culler::AcquireCullInfo(node, static_cast<UInt16>(step.frame));
        }
        m_Scene->ReleaseUnusedCullInfo(7);
        Names kept;
        for (SceneTestRenderer* renderer : renderers)
        {
            if (renderer->GetSceneNode().m_CullInfo != nullptr)
                kept.push_back(m_Visit.labels[renderer]);
        }
        EXPECT_EQ(kept, c.keptAt7);
        // The scene is shared by the cases, so the three leave it before the next case adds its
        // own. The check skips one that a step has already removed.
        for (SceneTestRenderer* renderer : renderers)
        {
            if (renderer->GetSceneNode().m_ListNode.IsInList())
                m_Scene->RemoveRenderer(*renderer);
        }
    }
}

TEST_F(SceneVisibilityTest, DestroyingTheSceneLeavesTheRenderersOutOfIt)
{
    m_Scene->Awake(kAwakeLoadedFromFile);
    Frustum frustum(100);
    VisitAll(Vector3f(-5, 0, 0), frustum);
    // The renderers outlive the scene here. m_Scene dangles from now on, so the test goes through
    // GetScene and the renderers themselves.
    DeleteObjectLowLevel(m_Scene);
    EXPECT_EQ(GetScene(), nullptr);
    for (SceneTestRenderer* renderer : { s0, s1, d0 })
    {
        EXPECT_FALSE(renderer->GetSceneNode().m_ListNode.IsInList());
        EXPECT_EQ(renderer->GetSceneNode().m_StaticIndex, -1);
    }
}

TEST_F(SceneTest, StoredFormRoundTripsAndRemapsOnlyTheRenderers)
{
    SceneTestRenderer* a = NewRenderer("a", Box(0, 0, 0));
    SceneTestRenderer* b = NewRenderer("b", Box(0, 0, 0));
    m_Scene->GetPVSData() = { 1, 2, 3, 4, 5 };
    // The null in the middle must keep its place through the round trip, as positions in this
    // array carry meaning.
    m_Scene->GetPVSObjectsArray() = { a, PPtr<Renderer>(), b };

    std::vector<UInt8> bytes;
    {
        MemoryCacher cache(bytes);
        BinaryWriteTransfer write;
        write.Begin(cache);
        m_Scene->TransferBinaryWrite(write);
        write.End();
    }
    Quarn::Scene* copy = NewObject<Quarn::Scene>();
    {
        MemoryCacher cache(bytes);
        BinaryReadTransfer read;
        read.Init(cache, 0, static_cast<int>(bytes.size()));
        copy->TransferBinaryRead(read);
        // The read must end exactly at the last byte: a field read too short or too long would
        // show here even if the values happened to match.
        EXPECT_EQ(read.End(), static_cast<int>(bytes.size()));
        EXPECT_FALSE(read.DidReadFail());
    }
    EXPECT_EQ(copy->GetPVSData(), m_Scene->GetPVSData());
    EXPECT_EQ(copy->GetPVSObjectsArray(), m_Scene->GetPVSObjectsArray());
    std::vector<UInt8> again;
    {
        MemoryCacher cache(again);
        BinaryWriteTransfer write;
        write.Begin(cache);
        copy->TransferBinaryWrite(write);
        write.End();
    }
    // Writing the copy again also compares what the two getters above do not reach.
    EXPECT_EQ(again, bytes);
    DeleteObjectLowLevel(copy);

    TypeTree tree;
    GenerateObjectTypeTree(*m_Scene, tree);
    EXPECT_EQ(tree.m_Type, "Scene");
    ASSERT_EQ(tree.m_Children.size(), 2u);
    EXPECT_EQ(tree.m_Children.front().m_Name, "m_PVSData");
    EXPECT_EQ(tree.m_Children.back().m_Name, "m_PVSObjectsArray");
    ASSERT_NE(GetTypeTreeChild(tree, "m_PVSData.Array.data"), nullptr);
    EXPECT_EQ(GetTypeTreeChild(tree, "m_PVSData.Array.data")->m_Type, "UInt8");
    ASSERT_NE(GetTypeTreeChild(tree, "m_PVSObjectsArray.Array.data"), nullptr);
    EXPECT_EQ(GetTypeTreeChild(tree, "m_PVSObjectsArray.Array.data")->m_Type, "PPtr<Renderer>");

    struct Collector : GenerateIDFunctor
    {
        std::vector<int> seen;
        // Returning the ID unchanged keeps the scene's references as they are, so the functor only
        // observes. Zero is the null reference and is left out of the list.
        int ProcessInstanceID(int instanceID, int) override
        {
            if (instanceID != 0)
                seen.push_back(instanceID);
            return instanceID;
        }
    } collector;
    PPtrRemapTransfer remap(collector, false);
    m_Scene->TransferPPtrRemap(remap, 0);
    EXPECT_EQ(collector.seen, (std::vector<int>{ a->GetInstanceID(), b->GetInstanceID() }));
}
} // namespace pvstest::SceneTests
