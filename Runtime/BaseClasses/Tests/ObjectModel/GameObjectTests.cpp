#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectModel/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectModel/StandInClasses.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StandIn::GameObjectTests
{
using Quarn::Component;
using Quarn::GameObject;

namespace
{
// The log, the active lists and the object map outlive a single test, so the fixture starts with
// an empty log and destroys the objects when the test ends.
class GameObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        // Lines that an earlier test or its teardown left unread would otherwise appear in this
        // test's first comparison.
        TakeEvents();
    }
    // Tests may end with objects still alive. Some count the entries of the global active lists,
    // so a leftover game object would break them.
    void TearDown() override { DestroyAllObjectModelObjects(); }
};

// Comparing vectors checks order as well as content. Inside a gtest macro, a list with several
// entries needs parentheses around it, because the preprocessor would split the arguments at its
// commas.
typedef std::vector<std::string> Events;
} // namespace

// The five components take indexes 0 to 4 in the order they are added: T, Box, Body, Mesh, Box2.
// The expectations below rely on that order.
TEST_F(GameObjectTest, QueriesFindTheFirstComponentDerivedFromTheClass)
{
    GameObject* go = NewRunTimeGameObject("Query");
    Transform* transform = AddStandIn<Transform>(*go, "T");
    BoxCollider* box = AddStandIn<BoxCollider>(*go, "Box");
    Rigidbody* body = AddStandIn<Rigidbody>(*go, "Body");
    MeshRenderer* renderer = AddStandIn<MeshRenderer>(*go, "Mesh");
    BoxCollider* secondBox = AddStandIn<BoxCollider>(*go, "Box2");

    // A row pairs a class ID with the first match in list order and with the number of matches.
    // For 56 both box colliders count, at indexes 1 and 4, and the one at index 1 is returned.
    struct Case
    {
        int classID;
        // Null goes with a count of 0.
        Component* expected;
        int count;
    };
    const Case cases[] = {
        { 4, transform, 1 },
        { 2, transform, 5 },     // Component: the first entry
        { 0, transform, 5 },     // Object
        { 56, box, 2 },          // abstract Collider: its derived BoxCollider
        { 65, box, 2 },
        { 54, body, 1 },
        { 25, renderer, 1 },     // abstract Renderer: its derived MeshRenderer
        { 23, renderer, 1 },
        { 1, nullptr, 0 },       // GameObject is no component
        { 8, nullptr, 0 },       // nothing derives from Behaviour here
        { 7, nullptr, 0 },       // unregistered
        { 100000, nullptr, 0 },  // outside the registry
    };
    for (const Case& c : cases)
    {
        // The class ID is streamed so that a failure names its row.
        EXPECT_EQ(go->QueryComponentByClassID(c.classID), c.expected) << c.classID;
        EXPECT_EQ(go->CountDerivedComponents(c.classID), c.count) << c.classID;
    }

    // The typed queries give the right address for a class whose Object part
    // is not at its start.
    EXPECT_EQ(go->QueryComponent<MeshRenderer>(), renderer);
    EXPECT_EQ(go->QueryComponent<Renderer>(), static_cast<Renderer*>(renderer));
    // Asked through a component, the query covers the whole game object: box is no Rigidbody, yet
    // it finds its sibling.
    EXPECT_EQ(box->QueryComponent<Rigidbody>(), body);

    // The index is found by identity, not by class. A match on class would stop at Box and give 1
    // instead of 4.
    EXPECT_EQ(go->GetComponentIndex(secondBox), 4);
    EXPECT_EQ(go->GetComponentIndex(renderer), 3);
    EXPECT_EQ(go->GetComponentIndex(nullptr), -1);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(3), 23);

    // A component held by ID only (as a loaded list is) resolves on the query.
    GameObject::Container& list = go->GetComponentContainerInternal();
    // Index 2 is Body. Setting the ID drops the resolved pointer, and the query then looks the
    // object up and keeps the result in the entry, which the two IsResolved checks show.
    list[2].second.SetInstanceID(body->GetInstanceID());
    EXPECT_FALSE(list[2].second.IsResolved());
    EXPECT_EQ(go->QueryComponentByClassID(54), body);
    EXPECT_TRUE(list[2].second.IsResolved());
}

// The steps share one game object and each starts from the state the previous one left, so they
// can't be reordered or run alone. "Activate" expects three lines because three earlier steps each
// added a component.
TEST_F(GameObjectTest, ComponentsAreAwokenAndDeactivatedInListOrderWithTheirModes)
{
    struct Step
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing and get the game
        // object as an argument.
        void (*action)(GameObject& go);
        Events expected;
    };
    // The number after Awake or Deactivate is the mode: Awake gets 8 on an active game object and
    // 0 on an inactive one, Deactivate gets 0 normally and 1 for a level load. "Supported 0" comes
    // with the first component but not the second, since the combined mask is still 0 then. Body,
    // which listens for added components, hears of its own arrival even while the game object is
    // inactive.
    const Step steps[] = {
        { "add to an active game object", [](GameObject& go) { AddStandIn<Transform>(go, "T"); },
          { "T Awake 8", "T Supported 0" } },
        { "add a second", [](GameObject& go) { AddStandIn<BoxCollider>(go, "Box"); },
          { "Box Awake 8" } },
        { "deactivate", [](GameObject& go) { go.Deactivate(kNormalDeactivate); },
          { "T Deactivate 0", "Box Deactivate 0" } },
        { "deactivate again", [](GameObject& go) { go.Deactivate(kNormalDeactivate); }, {} },
        { "add to an inactive game object", [](GameObject& go) { AddStandIn<Rigidbody>(go, "Body"); },
          { "Body Awake 0", "Body DidAddComponent Rigidbody" } },
        { "activate", [](GameObject& go) { go.Activate(); },
          { "T Awake 8", "Box Awake 8", "Body Awake 8" } },
        { "activate again", [](GameObject& go) { go.Activate(); }, {} },
        { "deactivate for a level load", [](GameObject& go) { go.Deactivate(kDeactivateForLevelLoad); },
          { "T Deactivate 1", "Box Deactivate 1", "Body Deactivate 1" } },
    };
    GameObject* go = NewRunTimeGameObject("Order");
    for (const Step& step : steps)
    {
        // Drops the lines logged while the game object was made, so the first step sees just its
        // own.
        TakeEvents();
        step.action(*go);
        EXPECT_EQ(TakeEvents(), step.expected) << step.name;
    }

    // Activation restores each component's owner.
    go->GetComponentAtIndex(1).ClearLinks();
    // The last step left the game object inactive, which this needs: activating an active one does
    // nothing, as "activate again" shows, and the cleared link would stay cleared.
    go->Activate();
    EXPECT_EQ(go->GetComponentAtIndex(1).GetGameObjectPtr(), go);
    EXPECT_TRUE(go->GetComponentAtIndex(1).IsActive());
}

// The stored mask is the bitwise OR of the component masks. While the game object is inactive, it
// holds a marker for "not computed" instead, even after components are added.
TEST_F(GameObjectTest, SupportedMessagesAreTheComponentsMasksWhileActive)
{
    GameObject* go = NewRunTimeGameObject("Mask", false);
    Transform* transform = AddStandIn<Transform>(*go, "T");
    EXPECT_EQ(go->GetStoredSupportedMessages(), kSupportedMessagesNotComputed);
    BoxCollider* box = NewObject<BoxCollider>();
    // Built by hand rather than with AddStandIn so that the mask is already set when the component
    // is added.
    box->m_Label = "Box";
    box->m_Mask = 8;
    go->AddComponentInternal(box);
    EXPECT_EQ(go->GetStoredSupportedMessages(), kSupportedMessagesNotComputed);

    transform->m_Mask = 2;
    go->Activate();
    // Drops the activation's lines, so the Supported lines checked next come from Awake alone.
    // Both components are told the combined value, 2 | 8 = 10, not their own masks.
    TakeEvents();
    go->Awake(kAwakeDefault);
    EXPECT_EQ(go->GetStoredSupportedMessages(), 10u);
    EXPECT_EQ(TakeEvents(), (Events{ "T Supported 10", "Box Supported 10" }));
    // Nothing changed since the last computation, so nobody is told again.
    go->UpdateSupportedMessages();
    EXPECT_EQ(TakeEvents(), Events{});

    // Taking out Box removes bit 8, so 10 becomes 2 and the remaining component is told. Removal
    // unlinks Box without destroying it, which is why the test deletes it afterwards.
    go->RemoveComponentAtIndex(1);
    EXPECT_EQ(box->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(go->GetStoredSupportedMessages(), 2u);
    EXPECT_EQ(TakeEvents(), Events{ "T Supported 2" });
    DeleteObjectLowLevel(box);
}

TEST_F(GameObjectTest, LayersAreZeroToThirtyOne)
{
    GameObject* go = NewRunTimeGameObject("Layered");
    AddStandIn<MeshRenderer>(*go, "Mesh");
    TakeEvents();
    go->SetLayer(31);
    EXPECT_EQ(go->GetLayer(), 31);
    // Layer 31 is the highest bit, 1 << 31, so the mask has to be compared as an unsigned value.
    EXPECT_EQ(go->GetLayerMask(), 0x80000000u);
    EXPECT_EQ(TakeEvents(), Events{ "Mesh LayersChanged" });

    // The capture must exist before the two refused calls. 32 and -1 lie just outside either end:
    // each logs one message, leaves the layer at 31 and sends no LayersChanged.
    LogCapture capture;
    go->SetLayer(32);
    go->SetLayer(-1);
    EXPECT_EQ(go->GetLayer(), 31);
    EXPECT_EQ(capture.Count("A game object can only be in one layer. The layer needs to be in the range [0...32]"), 2);
    EXPECT_EQ(TakeEvents(), Events{});
}

// An active game object sits in one of two global lists, tagged or untagged, and a search by tag
// returns the first match in list order.
TEST_F(GameObjectTest, TagsChooseTheActiveListAndTheSearchOrder)
{
    GameObject* first = NewRunTimeGameObject("First");
    GameObject* second = NewRunTimeGameObject("Second");
    first->SetTag(5);
    second->SetTag(5);
    EXPECT_EQ(FindGameObjectWithTag(5), first);
    std::vector<GameObject*> found;
    FindGameObjectsWithTag(5, found);
    EXPECT_EQ(found, (std::vector<GameObject*>{ first, second }));

    // Relinking puts a game object at the back.
    first->Deactivate(kNormalDeactivate);
    // While first is inactive it is out of the list. Activating it again links it behind second,
    // so second stays the first match.
    EXPECT_EQ(FindGameObjectWithTag(5), second);
    first->Activate();
    EXPECT_EQ(FindGameObjectWithTag(5), second);

    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    GameObject* untagged = NewRunTimeGameObject("Untagged");
    // Tag 0 means untagged, so this moves second to the other list, behind Untagged. Searching for
    // tag 0 finds nothing although two active game objects have it.
    second->SetTag(0);
    EXPECT_EQ(&lists.untagged.back(), &second->GetActiveGONode());
    EXPECT_EQ(&lists.untagged.front(), &untagged->GetActiveGONode());
    EXPECT_EQ(FindGameObjectWithTag(0), nullptr);
    EXPECT_EQ(FindGameObjectWithTag(5), first);
    EXPECT_EQ(FindGameObjectWithTag(6), nullptr);

    // Inactive and destroyed game objects are in neither list.
    first->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(first->GetActiveGONode().IsInList());
    DestroyGameObjectHierarchy(*second);
    // Untagged alone remains: first was unlinked from the tagged list, and second left the
    // untagged one when destroyed. The exact counts hold only if no other active game objects
    // exist.
    EXPECT_EQ(lists.untagged.size(), 1u);
    EXPECT_TRUE(lists.tagged.empty());
}

TEST_F(GameObjectTest, MessagesReachExactlyTheComponentsWhoseClassHandlesThem)
{
    GameObject* go = NewRunTimeGameObject("Messages");
    AddStandIn<Transform>(*go, "T");
    AddStandIn<BoxCollider>(*go, "Box");
    AddStandIn<Rigidbody>(*go, "Body");
    MeshRenderer* renderer = AddStandIn<MeshRenderer>(*go, "Mesh");
    TakeEvents();

    // An empty expected list also means that WillHandleMessage must answer false, so a row checks
    // both the delivery and the prediction.
    struct Case
    {
        const MessageIdentifier* message;
        MessageData data;
        Events expected;
    };
    const Case cases[] = {
        // BoxCollider inherits the Collider handler; MeshRenderer's own wins over Renderer's.
        { &kTransformChanged, MessageData(9, kMessageDataInt), { "Box TransformChanged 9", "Mesh MeshRenderer.TransformChanged 9" } },
        // Rigidbody registered it with a wrong parameter kind: nobody.
        { &kTriggerEnter, MessageData(static_cast<Object*>(nullptr), 56), {} },
        { &kLayersChanged, MessageData(), { "Mesh LayersChanged" } },
        { &kLevelWasLoaded, MessageData(3, kMessageDataInt), { "Body LevelWasLoaded 3" } },
        // Nobody handles it.
        { &kApplicationQuit, MessageData(), {} },
    };
    for (const Case& c : cases)
    {
        // The rows are const, so the send works on a copy and the table stays as written.
        MessageData data = c.data;
        go->SendMessageAny(*c.message, data);
        EXPECT_EQ(TakeEvents(), c.expected) << c.message->messageName;
        EXPECT_EQ(go->WillHandleMessage(*c.message), !c.expected.empty()) << c.message->messageName;
    }

    // A component sends to its whole game object; one object alone gets it directly.
    renderer->SendMessage(kTransformChanged, 2, kMessageDataInt);
    EXPECT_EQ(TakeEvents(), (Events{ "Box TransformChanged 2", "Mesh MeshRenderer.TransformChanged 2" }));
    MessageData data(4, kMessageDataInt);
    // Of these two direct sends just the first logs a line. The game object passes nothing on to
    // its components when it is addressed this way, unlike with its own SendMessage.
    SendObjectMessage(*renderer, kTransformChanged, data);
    SendObjectMessage(*go, kTransformChanged, data);
    EXPECT_EQ(TakeEvents(), Events{ "Mesh MeshRenderer.TransformChanged 4" });

    // Adding a component tells the components that listen.
    AddStandIn<BoxCollider>(*go, "Box2");
    EXPECT_EQ(TakeEvents(), (Events{ "Box2 Awake 8", "Body DidAddComponent BoxCollider" }));

    // A handler that removes a later component ends the walk before it.
    renderer->m_RemoveOnTransformChange = 4;
    go->SendMessage(kTransformChanged, 1, kMessageDataInt);
    EXPECT_EQ(TakeEvents(), (Events{ "Box TransformChanged 1", "Mesh MeshRenderer.TransformChanged 1" }));
    EXPECT_EQ(go->GetComponentCount(), 4);
}

// Covers a broadcast whose receivers change on the way: a game object deactivated before its turn
// is skipped, and the ones after it still hear the message.
TEST_F(GameObjectTest, ActiveGameObjectsHearInAscendingInstanceIDOrder)
{
    GameObject* older = NewRunTimeGameObject("Older");
    GameObject* inactive = NewRunTimeGameObject("Inactive", false);
    GameObject* newer = NewRunTimeGameObject("Newer");
    GameObject* newest = NewRunTimeGameObject("Newest");
    AddStandIn<Rigidbody>(*older, "OlderBody");
    AddStandIn<Rigidbody>(*inactive, "InactiveBody");
    AddStandIn<Rigidbody>(*newer, "NewerBody");
    Rigidbody* first = AddStandIn<Rigidbody>(*newest, "NewestBody");
    // A static local can be used by a lambda that captures nothing. It is assigned separately
    // because a static initializer would run just once, even if the test were repeated in one
    // process.
    static GameObject* s_ToDeactivate;
    s_ToDeactivate = newer;
    // The newest game object hears first and switches off the next in line. NewerBody therefore
    // logs a deactivation instead of the message, while OlderBody still gets it.
    first->m_OnLevelLoaded = [](Rigidbody&) { s_ToDeactivate->Deactivate(kNormalDeactivate); };
    TakeEvents();

    // Run-time IDs count down, so the newest game object comes first.
    MessageData data(7, kMessageDataInt);
    SendMessageToActiveGameObjects(kLevelWasLoaded, data);
    EXPECT_EQ(TakeEvents(), (Events{ "NewestBody LevelWasLoaded 7", "NewerBody Deactivate 0", "OlderBody LevelWasLoaded 7" }));
}

// Builds Grandparent > Parent > First and Second, with Second inactive, and destroys from Parent
// down.
TEST_F(GameObjectTest, HierarchyIsToldParentsFirstAndDeletedChildrenFirst)
{
    GameObject* grandparent = NewRunTimeGameObject("Grandparent");
    Transform* top = AddStandIn<Transform>(*grandparent, "G.T");
    GameObject* parent = NewRunTimeGameObject("Parent");
    Transform* parentTransform = AddStandIn<Transform>(*parent, "P.T");
    AddStandIn<BoxCollider>(*parent, "P.Box");
    parentTransform->SetParent(top);
    GameObject* firstChild = NewRunTimeGameObject("First");
    AddStandIn<Transform>(*firstChild, "C1.T")->SetParent(parentTransform);
    GameObject* secondChild = NewRunTimeGameObject("Second", false);
    Transform* secondTransform = AddStandIn<Transform>(*secondChild, "C2.T");
    secondTransform->SetParent(parentTransform);
    AddStandIn<Rigidbody>(*secondChild, "C2.Body");
    // The IDs are saved now because the pointers dangle after the destruction. Looking up an ID is
    // still valid then and must give null.
    const int ids[] = { parent->GetInstanceID(), firstChild->GetInstanceID(), secondChild->GetInstanceID() };
    TakeEvents();

    // Works in two passes. The first goes from the parent down: an active game object has its
    // components deactivated with mode 3 before they are told WillDestroy. The second deletes from
    // the children up, so P.T and P.Box go last, after both children's components.
    DestroyGameObjectHierarchy(*parent);
    // The inactive child's components are not deactivated, only told.
    const Events expected = {
        "P.T Deactivate 3", "P.Box Deactivate 3", "P.T WillDestroy", "P.Box WillDestroy",
        "C1.T Deactivate 3", "C1.T WillDestroy",
        "C2.T WillDestroy", "C2.Body WillDestroy",
        "C1.T Delete",
        "C2.T Delete", "C2.Body Delete",
        "P.T Delete", "P.Box Delete",
    };
    EXPECT_EQ(TakeEvents(), expected);
    for (int id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // The destroyed branch is also taken out of its surviving parent's child list, which would
    // otherwise keep a dangling pointer.
    EXPECT_TRUE(top->m_Children.empty());
    EXPECT_EQ(grandparent->GetComponentCount(), 1);
}

TEST_F(GameObjectTest, DeletingWithoutMessagesTakesTheLiveComponents)
{
    GameObject* go = NewRunTimeGameObject("Unused");
    AddStandIn<Transform>(*go, "T");
    BoxCollider* box = AddStandIn<BoxCollider>(*go, "Box");
    const int boxID = box->GetInstanceID();
    // An entry held by the ID of an object that no longer exists is skipped.
    GameObject::ComponentPair missing;
    // The entry claims class 65, but its ID belongs to no object, so it can't be resolved.
    missing.first = 65;
    missing.second.SetInstanceID(-999998);
    go->GetComponentContainerInternal().push_back(missing);
    // Box is now held by ID as well. It has to be looked up to be deleted, which separates an
    // unresolved entry from a missing one.
    go->GetComponentContainerInternal()[1].second.SetInstanceID(boxID);
    TakeEvents();

    // The log holds just the Delete lines: no Deactivate or WillDestroy appears although the game
    // object was active.
    DeleteGameObjectAndComponents(*go);
    EXPECT_EQ(TakeEvents(), (Events{ "T Delete", "Box Delete" }));
    EXPECT_EQ(Object::IDToPointer(boxID), nullptr);
}

TEST_F(GameObjectTest, ConsistencyCheckDropsEntriesThatCannotBeUsed)
{
    GameObject* go = NewRunTimeGameObject("Loaded");
    GameObject* other = NewRunTimeGameObject("Other");
    AddStandIn<Transform>(*go, "T");
    BoxCollider* foreign = AddStandIn<BoxCollider>(*other, "Foreign");
    // Names Other as its game object, but Other does not list it.
    BoxCollider* orphan = AddStandIn<BoxCollider>(*other, "Orphan");
    // Orphan was added last, so this removes its entry while Orphan itself still points to Other.
    other->GetComponentContainerInternal().pop_back();
    GameObject::Container& list = go->GetComponentContainerInternal();

    GameObject::ComponentPair entry;
    entry.first = 65;
    entry.second.SetInstanceID(-999996); // nothing has this ID
    list.push_back(entry);
    // The class ID in the entry is what the log message names: 54 gives "Rigidbody" although the
    // object behind the ID is a game object.
    entry.first = 54;
    entry.second.SetInstanceID(other->GetInstanceID()); // not a component at all
    list.push_back(entry);
    entry.first = 65;
    entry.second.SetObject(foreign); // belongs to another game object
    list.push_back(entry);
    // The class ID is still 65 from the entry before, so this one is reported as a BoxCollider
    // too.
    entry.second.SetObject(orphan); // names another game object, which does not have it
    list.push_back(entry);

    LogCapture capture;
    go->CheckConsistency();
    const std::vector<std::string> messages = capture.Take();
    // One message per bad entry, in list order. An assert, because the lines below index into the
    // vector.
    ASSERT_EQ(messages.size(), 4u);
    // Calling rfind with position 0 and expecting 0 tests for a prefix, so text after it doesn't
    // matter. An ID that leads to no object gets this different wording from an object that was
    // found but can't be used.
    EXPECT_EQ(messages[0].rfind("Component BoxCollider could not be loaded when loading game object. Cleaning up!", 0), 0u);
    EXPECT_EQ(messages[1].rfind("Failed to load component (Rigidbody)! Removing it!", 0), 0u);
    EXPECT_EQ(messages[2].rfind("Failed to load component (BoxCollider)! Removing it!", 0), 0u);
    EXPECT_EQ(messages[3].rfind("Failed to load component (BoxCollider)! Removing it!", 0), 0u);
    EXPECT_EQ(go->GetComponentCount(), 1);
    // The other game object's own component stays as it was; the one that no
    // game object has is hidden.
    EXPECT_EQ(foreign->GetHideFlags(), 0);
    EXPECT_EQ(foreign->GetGameObjectPtr(), other);
    EXPECT_EQ(orphan->GetHideFlags(), kHideFlagsHideAndDontSave);
}

TEST_F(GameObjectTest, NamesHideFlagsAndLinks)
{
    GameObject* go = NewRunTimeGameObject("Named");
    BoxCollider* box = AddStandIn<BoxCollider>(*go, "Box");
    // An attached component has no name of its own: reading and setting both go through to the
    // game object.
    EXPECT_STREQ(box->GetName(), "Named");
    box->SetName("Renamed");
    EXPECT_STREQ(go->GetName(), "Renamed");

    // 0x1D is 16 + 8 + 4 + 1 = 29. Bit 16 is not kept, which leaves 13, and the component gets the
    // same value.
    go->SetHideFlags(0x1D);
    EXPECT_EQ(go->GetHideFlags(), 13);
    EXPECT_EQ(box->GetHideFlags(), 13);

    go->RemoveComponentAtIndex(0);
    // Once detached, the component falls back to its class name, and SetName has no game object to
    // rename.
    EXPECT_STREQ(box->GetName(), "BoxCollider");
    box->SetName("ignored");
    EXPECT_FALSE(box->IsActive());
    DeleteObjectLowLevel(box);

    go->ClearLinks();
    EXPECT_EQ(go->GetHideFlags(), 0);
    EXPECT_EQ(go->GetComponentCount(), 0);
}

TEST_F(GameObjectTest, GameObjectAndComponentRoundTrip)
{
    GameObject* go = NewRunTimeGameObject("Saved");
    AddStandIn<Transform>(*go, "T");
    BoxCollider* box = AddStandIn<BoxCollider>(*go, "Box");
    go->SetLayer(9);
    go->SetTag(20001);

    std::vector<UInt8> first = WriteObjectBytes(*go);
    GameObject* copy = NewObject<GameObject>();
    ASSERT_TRUE(ReadObjectBytes(*copy, first));
    EXPECT_STREQ(copy->GetName(), "Saved");
    EXPECT_EQ(copy->GetLayer(), 9);
    EXPECT_EQ(copy->GetTag(), 20001);
    EXPECT_TRUE(copy->IsActive());
    ASSERT_EQ(copy->GetComponentCount(), 2);
    EXPECT_EQ(copy->GetComponentClassIDAtIndex(1), 65);
    // References are saved as IDs, so the copy lists the very same Box rather than a duplicate of
    // it.
    EXPECT_EQ(copy->GetComponentPtrAtIndex(1), box);
    // Writing the copy again must give identical bytes, which also covers fields that have no
    // check of their own above.
    EXPECT_EQ(WriteObjectBytes(*copy), first);
    // Read, the game object is not linked until it is awoken.
    EXPECT_FALSE(copy->GetActiveGONode().IsInList());
    // These components still belong to go. Emptying the copy's list keeps the copy from claiming
    // them when the objects are destroyed.
    copy->GetComponentContainerInternal().clear();

    std::vector<UInt8> boxBytes = WriteObjectBytes(*box);
    BoxCollider* boxCopy = NewObject<BoxCollider>();
    ASSERT_TRUE(ReadObjectBytes(*boxCopy, boxBytes));
    EXPECT_EQ(boxCopy->GetGameObjectPtr(), go);
    EXPECT_EQ(WriteObjectBytes(*boxCopy), boxBytes);
    // Covers the empty reference: a component without a game object can be written and read back,
    // and its link is still null.
    boxCopy->ClearLinks();
    std::vector<UInt8> detached = WriteObjectBytes(*boxCopy);
    ASSERT_TRUE(ReadObjectBytes(*boxCopy, detached));
    EXPECT_EQ(boxCopy->GetGameObjectPtr(), nullptr);
}

TEST_F(GameObjectTest, GameObjectTypeTreeAndReferences)
{
    GameObject* go = NewRunTimeGameObject("Tree");
    Transform* transform = AddStandIn<Transform>(*go, "T");

    TypeTree tree;
    GenerateObjectTypeTree(*go, tree);
    EXPECT_EQ(tree.m_Type, "GameObject");
    EXPECT_EQ(tree.m_Version, 3);
    struct Field
    {
        const char* name;
        const char* type;
    };
    const Field fields[] = { { "m_Component", "vector" }, { "m_Layer", "UInt32" }, { "m_Name", "string" }, { "m_Tag", "UInt16" }, { "m_IsActive", "UInt8" } };
    // An assert, because the loop below indexes the five-entry table once per child. The order is
    // checked too.
    ASSERT_EQ(tree.m_Children.size(), 5u);
    int i = 0;
    for (const TypeTree& child : tree.m_Children)
    {
        EXPECT_EQ(child.m_Name, fields[i].name);
        EXPECT_EQ(child.m_Type, fields[i].type);
        ++i;
    }
    // The dotted path goes down one child name at a time, through the vector's array to the two
    // halves of an element.
    const TypeTree* first = GetTypeTreeChild(tree, "m_Component.Array.data.first");
    const TypeTree* second = GetTypeTreeChild(tree, "m_Component.Array.data.second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_Type, "SInt32");
    EXPECT_EQ(second->m_Type, "PPtr<Component>");
    // Masking before comparing requires these bits to be set and leaves any others free.
    EXPECT_EQ(GetTypeTreeChild(tree, "m_Component")->m_MetaFlag & 0x10061, 0x10061);

    TypeTree componentTree;
    GenerateObjectTypeTree(*transform, componentTree);
    ASSERT_NE(GetTypeTreeChild(componentTree, "m_GameObject"), nullptr);
    EXPECT_EQ(GetTypeTreeChild(componentTree, "m_GameObject")->m_Type, "PPtr<GameObject>");

    // Both directions are strong references.
    struct Collector : GenerateIDFunctor
    {
        std::vector<std::pair<int, int>> seen;
        // Records each reference it is given and returns the ID unchanged, so the remap pass works
        // as a plain listing and alters neither object.
        int ProcessInstanceID(int instanceID, int metaFlags) override
        {
            seen.emplace_back(instanceID, metaFlags);
            return instanceID;
        }
    } collector;
    PPtrRemapTransfer remap(collector, false);
    go->TransferPPtrRemap(remap, 0);
    transform->TransferPPtrRemap(remap, 0);
    // The game object is transferred first, so its reference to the transform comes before the
    // transform's reference back. Both carry the same flags.
    EXPECT_EQ(collector.seen, (std::vector<std::pair<int, int>>{ { transform->GetInstanceID(), 0x10061 }, { go->GetInstanceID(), 0x10061 } }));
}
} // namespace StandIn::GameObjectTests
