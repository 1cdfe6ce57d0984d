// The transform as a component: change messages, path lookup, its stored form
// and repair after loading, and the operations behind the scripting API.

#include "Runtime/Graphics/Transform/Tests/TransformTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectModel/ObjectModelTestSupport.h"
#include "Runtime/Graphics/Transform/TransformScripting.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
typedef TransformChangeRecorder::Event Event;
typedef std::vector<Event> Events;

// The recorded changes live in one static list, so SetUp empties it for each test. Tests also call
// TakeEvents once their scene is built, so that nothing recorded during construction counts in the
// first expectation.
class TransformComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestClassesInitialized();
        TransformChangeRecorder::s_Events.clear();
    }
    void TearDown() override { DestroyAllTransforms(); }

    // Swapping hands over the events and leaves the static list empty, so each call returns only
    // what happened since the one before.
    static Events TakeEvents()
    {
        Events events;
        events.swap(TransformChangeRecorder::s_Events);
        return events;
    }
};

// ---- Change messages ----

TEST_F(TransformComponentTest, ChangesReachTheGameObjectAndEveryDescendantWithThePositionBitAdded)
{
    Transform* father = NewTransform("father");
    Transform* first = NewTransform("first", father);
    Transform* second = NewTransform("second", father);
    Transform* grandchild = NewTransform("grandchild", first);
    (void)second;
    TakeEvents();

    // mask is what the changed transform itself reports, childMask what its descendants get: the
    // same mask with bit 1 added, because turning or scaling a father also moves its children. A
    // rotation's 2 becomes 3, while 11 already holds that bit and stays 11.
    const struct
    {
        const char* what;
        void (*change)(Transform& father);
        int mask;
        int childMask;
    } cases[] = {
        { "local position", [](Transform& t) { t.SetLocalPosition({ 1, 2, 3 }); }, 1, 1 },
        { "rotation", [](Transform& t) { t.SetRotation(Quaternionf(0, 1, 0, 0)); }, 2, 3 },
        { "raw local rotation", [](Transform& t) { t.SetLocalRotationRaw(Quaternionf(0, 0, 1, 0)); }, 2, 3 },
        { "world position and rotation", [](Transform& t) { t.SetPositionAndRotation({ 1, 0, 0 }, Quaternionf()); }, 3, 3 },
        { "local scale", [](Transform& t) { t.SetLocalScale({ 2, 2, 2 }); }, 11, 11 },
        { "all local values", [](Transform& t) { t.SetLocalTRS({ 0, 0, 1 }, Quaternionf(), { 1, 1, 1 }); }, 11, 11 },
        { "Euler angles", [](Transform& t) { t.SetLocalEulerAngles({ 10, 20, 30 }); }, 2, 3 },
        { "turn about a local axis", [](Transform& t) { t.RotateAroundLocal({ 0, 1, 0 }, 0.5f); }, 2, 3 },
        { "turn about a world axis", [](Transform& t) { t.RotateAround({ 1, 0, 0 }, 0.5f); }, 2, 3 },
        { "world rotation and scale", [](Transform& t) { t.SetWorldRotationAndScale(Matrix3x3f()); }, 11, 11 },
    };
    // The cases run in sequence on the same father, so each starts from the pose the one before
    // left behind.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.change(*father);
        // The order is depth first: grandchild comes before second, since the subtree of first is
        // finished before its sibling. Each transform reports once per change, even where position
        // and rotation are set together.
        EXPECT_EQ(TakeEvents(), (Events{ { "father", c.mask }, { "first", c.childMask }, { "grandchild", c.childMask }, { "second", c.childMask } }));
    }
    // A change travels down only: neither father nor second hears that first moved.
    first->SetLocalPosition({ 1, 1, 1 });
    EXPECT_EQ(TakeEvents(), (Events{ { "first", 1 }, { "grandchild", 1 } }));
    (void)grandchild;
}

TEST_F(TransformComponentTest, ReparentingAnnouncesEachPoseStepOrEverythingAtOnce)
{
    Transform* oldFather = NewTransform("old");
    Transform* newFather = NewTransform("new");
    Transform* t = NewTransform("t", oldFather);
    NewTransform("child", t);
    TakeEvents();

    // With false, one message carries everything: 0x2B is 0x20 together with 11, the mask that a
    // change of all local values gives.
    ASSERT_TRUE(t->SetParent(newFather, false));
    EXPECT_EQ(TakeEvents(), (Events{ { "t", 0x2B }, { "child", 0x2B } }));

    ASSERT_TRUE(t->SetParent(oldFather, true));
    // With true, four messages go out: rotation 2, position 1, scale 11 and finally 0x20. Each one
    // reaches the child before the next step starts, with bit 1 added, so the child's last mask is
    // 0x21.
    EXPECT_EQ(TakeEvents(), (Events{ { "t", 2 }, { "child", 3 }, { "t", 1 }, { "child", 1 }, { "t", 11 }, { "child", 11 }, { "t", 0x20 }, { "child", 0x21 } }));

    // t is a child of oldFather by now, so this would close a loop. The call is refused before
    // anything is announced.
    EXPECT_FALSE(oldFather->SetParent(t, true));
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(TransformComponentTest, OnlyGameObjectsThatAskHearTheChange)
{
    // The last argument leaves out the recorder component, so this game object supports no
    // messages, while its child, made with the default, does.
    Transform* quiet = NewTransform("quiet", nullptr, false);
    Transform* child = NewTransform("child", quiet);
    EXPECT_EQ(quiet->GetSupportedMessages(), 0u);
    EXPECT_EQ(child->GetSupportedMessages(), kSupportsTransformChanged);
    EXPECT_NE(child->GetGameObject().GetStoredSupportedMessages() & kSupportsTransformChanged, 0u);
    TakeEvents();

    // The quiet father reports nothing itself, but the change must still pass through it to the
    // listening child.
    quiet->SetLocalPosition({ 1, 0, 0 });
    EXPECT_EQ(TakeEvents(), (Events{ { "child", 1 } }));

    // Writes of simulated poses and turns about no axis say nothing.
    const Quaternionf rotation = quiet->GetLocalRotation();
    quiet->SetPositionWithoutNotification({ 5, 5, 5 });
    quiet->SetPositionAndRotationWithoutNotification({ 6, 6, 6 }, Quaternionf(1, 0, 0, 0));
    child->SetPositionWithoutNotification({ 1, 1, 1 });
    child->RotateAroundLocal({ 0, 0, 0 }, 1.0f);
    // An axis does not have to be exactly zero to be ignored: a length of 0.001 is already too
    // short to turn about.
    child->RotateAround({ 0, 0, 0.001f }, 1.0f);
    EXPECT_TRUE(TakeEvents().empty());
    // Shows that the silent calls did write the pose, so the empty record above means no message
    // rather than no change.
    EXPECT_NE(quiet->GetLocalRotation(), rotation);

    // An inactive game object's mask is computed on the spot.
    child->GetGameObject().Deactivate(kNormalDeactivate);
    child->GetGameObject().UpdateSupportedMessages();
    // Makes sure that the stored mask really is the not-computed marker; otherwise the move below
    // would not test the path that works the mask out when sending.
    ASSERT_EQ(child->GetGameObject().GetStoredSupportedMessages(), kSupportedMessagesNotComputed);
    child->SetLocalPosition({ 2, 2, 2 });
    EXPECT_EQ(TakeEvents(), (Events{ { "child", 1 } }));
}

// A moved list: rows nobody listens to are passed over quickly, yet each one
// drops its cached matrix, and the listening rows and the rows with children
// between them still hear the change in order.
TEST_F(TransformComponentTest, QuietRowsOfAMovedListFollowItBetweenListeningOnes)
{
    Transform* list = NewTransform("list", nullptr, false);
    std::vector<Transform*> quiet;
    quiet.push_back(NewTransform("q0", list, false));
    NewTransform("heard", list);
    quiet.push_back(NewTransform("q1", list, false));
    quiet.push_back(NewTransform("q2", list, false));
    Transform* nested = NewTransform("nested", list, false);
    NewTransform("inner", nested);
    quiet.push_back(NewTransform("q3", list, false));
    // Reading each matrix fills its cache at y 0. Without this a row that missed the move would
    // compute a fresh matrix later and the fault would not show.
    for (Transform* row : quiet)
        EXPECT_EQ(row->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 0, 0));
    TakeEvents();

    list->SetLocalPosition({ 0, 7, 0 });
    // nested has no recorder, yet it cannot be passed over, because its child inner listens.
    EXPECT_EQ(TakeEvents(), (Events{ { "heard", 1 }, { "inner", 1 } }));
    for (Transform* row : quiet)
        EXPECT_EQ(row->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 7, 0));

    // A quiet row that starts listening, or gains a child, between two moves
    // is heard on the next one.
    quiet[1]->GetGameObject().AddComponentInternal(
        static_cast<Quarn::Component*>(Object::Produce(TransformChangeRecorder::GetClassIDStatic())));
    // q2 still has no recorder of its own; only its new child late is heard, at q2's place in the
    // list.
    NewTransform("late", quiet[2]);
    TakeEvents();
    list->SetLocalPosition({ 0, 9, 0 });
    // q1 now reports between heard and late, so the order of the children holds for rows that
    // began to listen after an earlier move.
    EXPECT_EQ(TakeEvents(), (Events{ { "heard", 1 }, { "q1", 1 }, { "late", 1 }, { "inner", 1 } }));
    EXPECT_EQ(quiet[3]->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 9, 0));
}

// A list whose rows are all quiet: after the first move finds them so, a
// move no longer visits them, yet every row's matrix follows each move,
// whether it was read between the moves or not, and whatever makes a row
// listen, gain a child, leave or join the list is heard from the next move.
TEST_F(TransformComponentTest, RowsOfAnAllQuietListFollowEveryMoveUntilOneListens)
{
    Transform* list = NewTransform("list", nullptr, false);
    Transform* other = NewTransform("other", nullptr, false);
    other->SetLocalPosition({ 100, 0, 0 });
    Transform* rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = NewTransform("row", list, false);
    // The offset sets this row apart from the other two and makes the list's rotation visible, as
    // rows at the origin do not move when the list turns.
    rows[1]->SetLocalPosition({ 0, -30, 0 });
    // Fills every row's cached matrix before the first move, so that a row left out of a move
    // would show its old position.
    for (Transform* row : rows)
        row->GetLocalToWorldMatrix();

    auto rowAt = [&](int i) { return rows[i]->GetLocalToWorldMatrix().GetPosition(); };
    // Each step makes its change and then moves the list to y; the expected row positions are
    // world positions. Row 1 normally lies 30 below the list, as in 5 - 30 = -25. While the list
    // is turned half way round Z, its offset points up instead, giving 8 + 30 = 38.
    const struct
    {
        const char* step;
        void (*change)(Transform& list, Transform& other, Transform** rows);
        float y;           // the list's new local y, moved to after the change
        bool readBetween;  // row 0 read after the change, before the move
        Events heard;
        Vector3f row0, row1, row2;
    } steps[] = {
        { "first move", [](Transform&, Transform&, Transform**) {}, 5, false, {}, { 0, 5, 0 }, { 0, -25, 0 }, { 0, 5, 0 } },
        { "second move", [](Transform&, Transform&, Transform**) {}, 6, false, {}, { 0, 6, 0 }, { 0, -24, 0 }, { 0, 6, 0 } },
        { "a row read between", [](Transform&, Transform&, Transform**) {}, 7, true, {}, { 0, 7, 0 }, { 0, -23, 0 }, { 0, 7, 0 } },
        { "the list turned", [](Transform& l, Transform&, Transform**) { l.SetLocalRotation(Quaternionf(0, 0, 1, 0)); }, 8, true, {}, { 0, 8, 0 }, { 0, 38, 0 }, { 0, 8, 0 } },
        { "a row starts listening", [](Transform& l, Transform&, Transform** r) {
              // Undoes the turn of the step before, so row 1 is below the list again: 9 - 30 =
              // -21.
              l.SetLocalRotation(Quaternionf(0, 0, 0, 1));
              // Row 0 gets the recorder. All three rows are named "row", so from here on the
              // single event of each move comes from row 0.
              r[0]->GetGameObject().AddComponentInternal(static_cast<Quarn::Component*>(Object::Produce(TransformChangeRecorder::GetClassIDStatic())));
          }, 9, false, { { "row", 1 } }, { 0, 9, 0 }, { 0, -21, 0 }, { 0, 9, 0 } },
        { "a row leaves for another father", [](Transform&, Transform& o, Transform** r) { r[2]->SetParent(&o, false); }, 10, true, { { "row", 1 } }, { 0, 10, 0 }, { 0, -20, 0 }, { 100, 0, 0 } },
        { "the other father moves its only row", [](Transform&, Transform& o, Transform**) {
              // Two moves are needed: the first finds the row quiet, and the second is the one
              // that may skip visiting it. Row 2 must end at y 2, and the list's own move to 11
              // must not affect it.
              o.SetLocalPosition({ 100, 1, 0 });
              o.SetLocalPosition({ 100, 2, 0 });
          }, 11, false, { { "row", 1 } }, { 0, 11, 0 }, { 0, -19, 0 }, { 100, 2, 0 } },
    };
    for (const auto& step : steps)
    {
        step.change(*list, *other, rows);
        if (step.readBetween)
            rowAt(0);
        // Drops what the change itself announced, so that the expected events belong to the list's
        // move alone.
        TakeEvents();
        list->SetLocalPosition({ 0, step.y, 0 });
        EXPECT_EQ(TakeEvents(), step.heard) << step.step;
        EXPECT_EQ(rowAt(0), step.row0) << step.step;
        EXPECT_EQ(rowAt(1), step.row1) << step.step;
        EXPECT_EQ(rowAt(2), step.row2) << step.step;
    }

    // A row that joins later follows the moves after it.
    Transform* late = NewTransform("late", list, false);
    // The matrix is cached while the list stands at 11, where the last step left it, and is not
    // read between the two moves. A result of 11 or 12 would mean that a move was missed.
    late->GetLocalToWorldMatrix();
    list->SetLocalPosition({ 0, 12, 0 });
    list->SetLocalPosition({ 0, 13, 0 });
    EXPECT_EQ(late->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 13, 0));
}

TEST_F(TransformComponentTest, AwakeAnnouncesEverythingUnlessJustLoaded)
{
    Transform* t = NewTransform("t");
    TakeEvents();
    // Awake is told how the object came about: loading from a file stays silent, while creation at
    // run time announces 11, the same mask as a change of all local values.
    t->Awake(kAwakeLoadedFromFile);
    EXPECT_TRUE(TakeEvents().empty());
    t->Awake(kAwakeCreatedAtRunTime);
    EXPECT_EQ(TakeEvents(), (Events{ { "t", 11 } }));
}

TEST_F(TransformComponentTest, HierarchyMessagesGoDepthFirst)
{
    Transform* root = NewTransform("root");
    Transform* a = NewTransform("a", root);
    NewTransform("a1", a);
    NewTransform("b", root);
    TakeEvents();
    MessageData data(77, kMessageDataInt);
    // The payload 77 reaches every transform unchanged. a1 comes before b because the subtree of a
    // is finished first.
    root->SendMessageToHierarchy(kTransformChanged, data);
    EXPECT_EQ(TakeEvents(), (Events{ { "root", 77 }, { "a", 77 }, { "a1", 77 }, { "b", 77 } }));
}

// ---- Paths ----

TEST_F(TransformComponentTest, RelativePathsFollowNamesAndFathers)
{
    Transform* root = NewTransform("root");
    Transform* firstA = NewTransform("a", root);
    // Both children are called "a" and only the second has a child b, so "a/b" shows whether the
    // lookup goes back to try another match.
    Transform* secondA = NewTransform("a", root);
    Transform* b = NewTransform("b", secondA);
    Transform* c = NewTransform("c", root);
    (void)firstA;

    // Each path is looked up starting at from. ".." steps to the father and fails at a root. A
    // leading slash starts over at the top, where the first name must be the root's own: from b,
    // "/root/c" finds c but "/c" finds nothing. A trailing slash, as in "b/", also finds nothing.
    const struct
    {
        const char* path;
        Transform* from;
        Transform* expected;
    } cases[] = {
        { "a", root, firstA },
        { "a/b", root, nullptr }, // the first "a" is taken and has no "b"
        { "c", root, c },
        { "..", b, secondA },
        { "../..", b, root },
        { "../../c", b, c },
        { "../x", root, nullptr },
        { "..", root, nullptr },
        { "b/", secondA, nullptr },
        { "nothing", root, nullptr },
        { "/root", b, root },
        { "/root/c", b, c },
        { "/c", b, nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.from->FindRelative(c.path), c.expected) << c.path;
}

TEST_F(TransformComponentTest, RootPathsSearchActiveGameObjectsTaggedFirst)
{
    Transform* untaggedRoot = NewTransform("x");
    Transform* taggedRoot = NewTransform("x");
    // The tag puts the second "x" ahead of the first, although it was created later.
    taggedRoot->GetGameObject().SetTag(5);
    Transform* holder = NewTransform("holder");
    Transform* nested = NewTransform("x", holder);
    Transform* y = NewTransform("y", untaggedRoot);
    (void)nested;

    EXPECT_EQ(FindActiveTransformWithPath("x"), taggedRoot);
    EXPECT_EQ(FindActiveTransformWithPath("/x"), taggedRoot);
    // The tagged "x" has no child y, so the search goes on to the untagged one. FindRelative
    // differs here: it stays with the first name that matches.
    EXPECT_EQ(FindActiveTransformWithPath("x/y"), untaggedRoot->FindRelative("y"));
    EXPECT_EQ(FindActiveTransformWithPath("x/y"), y);
    EXPECT_EQ(FindActiveTransformWithPath(""), nullptr);
    EXPECT_EQ(FindActiveTransformWithPath("/"), nullptr);

    // A bare name also finds a game object that has a father; "/" only roots.
    taggedRoot->GetGameObject().Deactivate(kNormalDeactivate);
    untaggedRoot->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(FindActiveTransformWithPath("x"), nested);
    EXPECT_EQ(FindActiveTransformWithPath("/x"), nullptr);
    // Below an inactive game object nothing is found.
    untaggedRoot->GetGameObject().Activate();
    // The root is active again and only y is inactive, so the last object on the path is checked
    // as well as the first.
    y->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(FindActiveTransformWithPath("x/y"), nullptr);
}

TEST_F(TransformComponentTest, PathsNestedBeyondTheLimitFindNothing)
{
    Transform* root = NewTransform("root", nullptr, false);
    Transform* leaf = root;
    // Builds one level more than the limit allows, so the longer path below names a transform that
    // exists and fails because of its length alone.
    for (int i = 0; i < 2001; ++i)
        leaf = NewTransform("n", leaf, false);
    std::string path = "n";
    // The path starts with one name and gains 1999 more, 2000 in all, which is the longest that is
    // still followed.
    for (int i = 1; i < 2000; ++i)
        path += "/n";
    Transform* found = root->FindRelative(path.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetDepth(), 2000);
    path += "/n";
    EXPECT_EQ(root->FindRelative(path.c_str()), nullptr);
    EXPECT_EQ(root->FindRelative("n"), root->GetChild(0)) << "the nesting count is back to 0";
}

// ---- Stored form ----

class RemapAll : public GenerateIDFunctor
{
public:
    // Records each ID with its flags in the order of the visit. IDs are shifted by 1000 so that
    // remapped links lead to no object, while 0, the null reference, stays 0.
    int ProcessInstanceID(int instanceID, int metaFlags) override
    {
        seen.push_back({ instanceID, metaFlags });
        return instanceID == 0 ? 0 : instanceID + 1000;
    }
    std::vector<std::pair<int, int>> seen;
};

TEST_F(TransformComponentTest, StoredFormRoundTripsAndDescribesItself)
{
    Transform* father = NewTransform("father");
    Transform* t = NewTransform("t", father);
    Transform* child1 = NewTransform("child1", t);
    Transform* child2 = NewTransform("child2", t);
    t->SetLocalTRS({ 1, 2, 3 }, Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), { 1, 2, 3 });

    // The stored form comes to 76 bytes: 8 for each of the four references, 16 for the rotation,
    // 12 each for position and scale, and 4 for the number of children.
    std::vector<UInt8> bytes = WriteObjectBytes(*t);
    // m_GameObject, rotation, position, scale, 2 children, father.
    EXPECT_EQ(bytes.size(), 8u + 16 + 12 + 12 + 4 + 2 * 8 + 8);

    Transform* copy = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic()));
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    EXPECT_EQ(copy->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy->GetLocalRotation(), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(copy->GetLocalScale(), Vector3f(1, 2, 3));
    // The scale kind is not among the stored bytes, so it has to be worked out from the scale when
    // the object is read.
    EXPECT_EQ(copy->GetScaleKind(), kNonUniformScaleTransform);
    EXPECT_EQ(copy->GetParent(), father);
    ASSERT_EQ(copy->GetChildrenCount(), 2);
    EXPECT_EQ(copy->GetChild(0), child1);
    EXPECT_EQ(copy->GetChild(1), child2);
    // Writing the copy again must give the same bytes, which also covers the game object reference
    // that the checks above leave out.
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);

    // The remap family hands over the children and the father with their flags.
    RemapAll remap;
    PPtrRemapTransfer transfer(remap, true);
    copy->TransferPPtrRemap(transfer, 0);
    // Entry 0 is the game object reference, whose flags are not checked here. The children follow
    // in list order and the father comes last, as in the stored form.
    ASSERT_EQ(remap.seen.size(), 4u);
    EXPECT_EQ(remap.seen[1], std::make_pair(child1->GetInstanceID(), kTransformChildrenMetaFlags));
    EXPECT_EQ(remap.seen[2], std::make_pair(child2->GetInstanceID(), kTransformChildrenMetaFlags));
    EXPECT_EQ(remap.seen[3], std::make_pair(father->GetInstanceID(), kTransformFatherMetaFlags));
    EXPECT_EQ(copy->GetChild(0), nullptr) << "remapped to an ID nobody has";

    TypeTree tree;
    GenerateObjectTypeTree(*t, tree);
    EXPECT_EQ(tree.m_Type, "Transform");
    // Dots lead down the type tree. The elements of a vector are found under its Array node, as
    // data, and their type is checked there.
    const struct
    {
        const char* path;
        const char* type;
        int metaFlags; // -1: inherited, not checked
    } nodes[] = {
        { "m_GameObject", "PPtr<GameObject>", 0x10061 },
        { "m_LocalRotation", "Quaternionf", 0x800 },
        { "m_LocalRotation.w", "float", -1 },
        { "m_LocalPosition", "Vector3f", 0x800 },
        { "m_LocalScale", "Vector3f", 0x800 },
        { "m_LocalScale.z", "float", -1 },
        { "m_Children", "vector", 0x10061 },
        { "m_Children.Array.data", "PPtr<Transform>", -1 },
        { "m_Children.Array.data.m_PathID", "SInt32", -1 },
        { "m_Father", "PPtr<Transform>", 0x10081 },
    };
    for (const auto& node : nodes)
    {
        const TypeTree* found = GetTypeTreeChild(tree, node.path);
        ASSERT_NE(found, nullptr) << node.path;
        EXPECT_EQ(found->m_Type, node.type) << node.path;
        if (node.metaFlags >= 0)
        {
            // The two alignment flags are masked out, so a node passes whichever of them it
            // carries; the other flags must match exactly.
            EXPECT_EQ(found->m_MetaFlag & ~(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag), node.metaFlags) << node.path;
        }
    }
    DeleteObjectLowLevel(copy);
}

TEST_F(TransformComponentTest, ReadingNewLocalValuesDropsTheCachedMatrix)
{
    Transform* source = NewTransform("source");
    source->SetLocalPosition({ 4, 5, 6 });
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    Transform* t = NewTransform("t");
    // Element (0, 3) is the x translation. Reading it here caches the matrix, so the 4 expected
    // below appears only if loading the new values drops that cache.
    EXPECT_EQ(t->GetLocalToWorldMatrix().Get(0, 3), 0.0f);
    ASSERT_TRUE(ReadObjectBytes(*t, bytes));
    EXPECT_EQ(t->GetLocalToWorldMatrix().Get(0, 3), 4.0f);
}

TEST_F(TransformComponentTest, CheckConsistencyRepairsValuesAndLinks)
{
    // A stored transform whose first child is gone, whose second names
    // another father, and whose father does not list it.
    Transform* father = NewTransform("father");
    Transform* source = NewTransform("source");
    Transform* gone = NewTransform("gone", source);
    Transform* elsewhere = NewTransform("elsewhere", source);
    (void)elsewhere;
    // Spoils all three local values: a NaN in the position, an infinity in the scale and a
    // rotation of length 2.
    source->SetLocalTRS({ std::numeric_limits<float>::quiet_NaN(), 1, 2 }, Quaternionf(0, 0, 0, 2), { std::numeric_limits<float>::infinity(), 1, 1 });
    // Passing false leaves the spoiled local values as they are under the new father.
    source->SetParent(father, false);
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    // Once the bytes are taken, source leaves father, so the bytes name a father that does not
    // list their reader. Destroying gone then makes the first child reference lead nowhere, while
    // elsewhere still has source as its father.
    source->SetParent(nullptr, false);
    DestroyGameObjectHierarchy(gone->GetGameObject());

    Transform* t = NewTransform("t");
    // The bytes name source's game object; t stays its own game object's.
    Quarn::GameObject& own = t->GetGameObject();
    ASSERT_TRUE(ReadObjectBytes(*t, bytes));
    t->SetGameObjectInternal(&own);
    // A properly attached child goes in behind the two bad links, to show that the repair removes
    // only those.
    Transform* kept = NewTransform("kept", t);
    ASSERT_EQ(t->GetChildrenCount(), 3);

    LogCapture log;
    t->CheckConsistency();
    const std::vector<std::string> messages = log.Take();
    // The father link is repaired first, then the children are checked in list order: gone, then
    // elsewhere. The repairs of the three local values log nothing, since these three messages are
    // all there is.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("CheckConsistency: Transform is missing from its father's children; it is added to them"), std::string::npos);
    EXPECT_NE(messages[1].find("CheckConsistency: Transform child can't be loaded"), std::string::npos);
    EXPECT_NE(messages[2].find("CheckConsistency: Transform child has another parent"), std::string::npos);

    ASSERT_EQ(t->GetChildrenCount(), 1);
    EXPECT_EQ(t->GetChild(0), kept);
    // Only the bad components are replaced by 0; the finite ones beside them, here and in the
    // scale, keep their values.
    EXPECT_EQ(t->GetLocalPosition(), Vector3f(0, 1, 2));
    EXPECT_EQ(t->GetLocalScale(), Vector3f(0, 1, 1));
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity);
    EXPECT_EQ(t->GetParent(), father);
    ASSERT_EQ(father->GetChildrenCount(), 1);
    EXPECT_EQ(father->GetChild(0), t) << "the father lists it again";
    t->SetParent(nullptr, false);
}

// ---- The operations behind the scripting API ----

TEST_F(TransformComponentTest, LookAtTurnsForwardTowardsTheTarget)
{
    Transform* father = NewTransform("father");
    // The turned father makes LookAt account for it: a world rotation stored as the local one
    // would miss the expected directions.
    father->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    Transform* t = NewTransform("t", father);
    t->SetPosition({ 1, 0, 0 });

    // The directions are seen from t at (1, 0, 0). The target (-3, 0, 0) is 4 units away along -X,
    // so forward must become (-1, 0, 0).
    const struct
    {
        Vector3f target;
        Vector3f up;
        Vector3f forward;
    } cases[] = {
        { { 1, 0, 5 }, { 0, 1, 0 }, { 0, 0, 1 } },
        { { -3, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 } },
        // Straight along the up direction: the shortest turn of +Z onto it.
        { { 1, 7, 0 }, { 0, 1, 0 }, { 0, 1, 0 } },
    };
    for (const auto& c : cases)
    {
        TransformScripting::INTERNAL_CALL_LookAt(*t, c.target, c.up);
        // Takes the local +Z axis into world space, so the check includes the father's rotation.
        const Vector3f forward = t->TransformDirection(Vector3f::zAxis);
        EXPECT_NEAR(forward.x, c.forward.x, 1e-5f);
        EXPECT_NEAR(forward.y, c.forward.y, 1e-5f);
        EXPECT_NEAR(forward.z, c.forward.z, 1e-5f);
    }
    const Quaternionf rotation = t->GetLocalRotation();
    TransformChangeRecorder::s_Events.clear();
    // A target at the transform's own position gives no direction to look in, so the rotation
    // stays and no change is announced.
    TransformScripting::INTERNAL_CALL_LookAt(*t, t->GetPosition(), Vector3f::yAxis);
    EXPECT_EQ(t->GetLocalRotation(), rotation);
    EXPECT_TRUE(TransformChangeRecorder::s_Events.empty());
}

TEST_F(TransformComponentTest, ChildrenParentAndRootOperations)
{
    Transform* root = NewTransform("root");
    // This rotation about Z has cosine 0.8 * 0.8 - 0.6 * 0.6 = 0.28, which the position check
    // below relies on.
    root->SetLocalTRS({ 1, 2, 3 }, Quaternionf(0, 0, 0.6f, 0.8f), { 2, 2, 2 });
    Transform* a = NewTransform("a", root);
    Transform* b = NewTransform("b", root);
    NewTransform("b1", b);
    a->SetLocalPosition({ 1, 0, 0 });
    b->SetLocalPosition({ 0, 1, 0 });

    using namespace TransformScripting;
    EXPECT_EQ(get_childCount(*root), 2);
    EXPECT_EQ(GetChildCount(*root), 2);
    Transform* child = nullptr;
    // Valid indices run from 0 to the number of children minus 1. Anything else, such as -1 or 2
    // here, is answered with false.
    EXPECT_FALSE(GetChild(*root, -1, child));
    EXPECT_FALSE(GetChild(*root, 2, child));
    EXPECT_TRUE(GetChild(*root, 1, child));
    EXPECT_EQ(child, b);
    EXPECT_EQ(get_parent(*a), root);
    EXPECT_EQ(get_root(*b->GetChild(0)), root);
    EXPECT_TRUE(IsChildOf(*b->GetChild(0), root));
    // A transform counts as a child of itself, but a father is not a child of its own child, and
    // null gives false.
    EXPECT_TRUE(IsChildOf(*root, root));
    EXPECT_FALSE(IsChildOf(*root, b));
    EXPECT_FALSE(IsChildOf(*root, nullptr));
    EXPECT_EQ(Find(*root, "b/b1"), b->GetChild(0));
    EXPECT_EQ(Find(*root, nullptr), nullptr);

    Vector3f value;
    INTERNAL_get_position(*a, value);
    // The local x of 1 is doubled by the root's scale, turned by its rotation and moved by its x
    // of 1: 1 + 2 * 0.28 = 1.56.
    EXPECT_NEAR(value.x, 1 + 2 * 0.28f, 1e-5f);
    INTERNAL_get_lossyScale(*a, value);
    EXPECT_NEAR(value.y, 2.0f, 1e-5f);

    const Vector3f aWorld = a->GetPosition();
    const Vector3f bWorld = b->GetPosition();
    // Detaching must keep the children where they are in the world, although they lose the root's
    // scale, rotation and offset. The positions are therefore saved first and compared within a
    // small tolerance.
    DetachChildren(*root);
    EXPECT_EQ(root->GetChildrenCount(), 0);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_LT(MaxDifference(a->GetPosition(), ToRefVector(aWorld)), 1e-5L);
    EXPECT_LT(MaxDifference(b->GetPosition(), ToRefVector(bWorld)), 1e-5L);

    // Setting the parent through the scripting call keeps the world position too, so a is still
    // where it was before it was detached.
    set_parent(*a, b);
    EXPECT_EQ(a->GetParent(), b);
    EXPECT_LT(MaxDifference(a->GetPosition(), ToRefVector(aWorld)), 1e-5L);
}
} // namespace
