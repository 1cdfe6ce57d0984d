/*
 * Checks cloning of hierarchies, single components and plain assets, and the delayed destruction
 * of objects. Most tests build a Scene, clone part of it and follow the copy's pointers to see
 * which references were redirected, kept or cleared. The clone map pairs each source ID with its
 * copy's ID and links the two halves of instantiating: copying without awake, then awaking what
 * the map lists. Awakes are observed through the shared log, which is emptied after the scene is
 * built so that it shows the clone's alone.
 */
#include "Runtime/Misc/CloneObject.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Assets/AssetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace CloneObjectTests
{

namespace
{

using AssetTest::MonoBehaviour;
using AssetTest::Rigidbody;
using AssetTest::TestMaterial;
using AssetTest::TestRenderer;
using AssetTest::TestTexture;

// Live objects and the awake log are global, so both are cleared between tests. The log is emptied
// again after the deletion, and the temporary arena is reset last.
class CloneObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAssetTestsInitialized();
        TakeAwakeLog();
    }
    void TearDown() override
    {
        ScratchData::DeleteAllObjects();
        TakeAwakeLog();
        GetTemporaryArena().Reset();
    }

    static Quarn::GameObject* Owner(Object* component)
    {
        return component != nullptr ? static_cast<Quarn::Component*>(component)->GetGameObjectPtr() : nullptr;
    }
    static bool IsInActiveList(Quarn::GameObject& gameObject)
    {
        // Searches the list of untagged active objects only, which suits these tests because they
        // give no object a tag.
        for (const ListNode<Quarn::GameObject>& node : GetActiveGameObjectLists().untagged)
            if (node.GetData() == &gameObject)
                return true;
        return false;
    }
};

// World
// └ Root: renderer (shared material, a reference into the clone, one to drop,
//   │      one that is never redirected)
//   └ Child: rigid body, renderer (a reference out of the clone, one to the
//     │      root's renderer)
//     └ Grandchild (inactive): script behaviour referring to Root
struct Scene
{
    // Parents are made before their children, since each new object is attached to its parent at
    // creation.
    Scene()
    {
        world = NewSceneObject("World");
        root = NewSceneObject("Root", world);
        TransformOf(*root)->SetLocalPosition(Vector3f(1, 2, 3));
        rootRenderer = AddTestComponent<TestRenderer>(*root);
        child = NewSceneObject("Child", root);
        TransformOf(*child)->SetLocalPosition(Vector3f(0, 5, 0));
        rigidbody = AddTestComponent<Rigidbody>(*child);
        childRenderer = AddTestComponent<TestRenderer>(*child);
        grandchild = NewSceneObject("Grandchild", child);
        script = AddTestComponent<MonoBehaviour>(*grandchild);
        // Deactivated after the script is attached, so that the source is inactive while its copy
        // is expected to be active.
        grandchild->Deactivate(kNormalDeactivate);
        outside = NewSceneObject("Outside");

        material = NewNamedAsset<TestMaterial>("shared");
        rootRenderer->m_Material = material;
        rootRenderer->m_ClearIfOutside = PPtr<Object>(child);
        rootRenderer->m_MayDrop = PPtr<Object>(material);
        // The same target as m_ClearIfOutside above: one source object, yet the clone must
        // redirect that field and leave this one on the original.
        rootRenderer->m_DontRemap = PPtr<Object>(child);
        rootRenderer->m_Value = 17;
        childRenderer->m_ClearIfOutside = PPtr<Object>(outside);
        // Inside the clone when Root is copied, outside it when only Child is; the two tests
        // expect a redirected and a kept reference respectively.
        childRenderer->m_Material = PPtr<Object>(rootRenderer);
        script->m_Field = PPtr<Object>(root);
        // Building the scene awakes its components too; those entries are thrown away here.
        TakeAwakeLog();
    }

    // Plain pointers that own nothing: the objects are deleted by the fixture's TearDown, after
    // the Scene itself is gone.
    Quarn::GameObject* world;
    Quarn::GameObject* root;
    TestRenderer* rootRenderer;
    Quarn::GameObject* child;
    Rigidbody* rigidbody;
    TestRenderer* childRenderer;
    Quarn::GameObject* grandchild;
    MonoBehaviour* script;
    Quarn::GameObject* outside;
    TestMaterial* material;
};

TEST_F(CloneObjectTest, AThreeLevelHierarchyIsCopiedWithItsReferencesRedirected)
{
    Scene scene;
    // With no vector to fill, the call serves just for its count. The shared material is counted
    // before and after, so a copied asset would show up as an eleventh object.
    const int objectsBefore = Object::FindAllDerivedObjects(Object::GetClassIDStatic(), nullptr);
    auto* copy = dynamic_cast<Quarn::GameObject*>(CloneObject(scene.root));
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(scene.root, copy);
    // Three game objects, three transforms, four other components.
    EXPECT_EQ(objectsBefore + 10, Object::FindAllDerivedObjects(Object::GetClassIDStatic(), nullptr));

    // Names: only the root's changes.
    EXPECT_STREQ("Root(Clone)", copy->GetName());
    EXPECT_STREQ("Root", scene.root->GetName());
    Transform* rootT = TransformOf(*copy);
    ASSERT_NE(nullptr, rootT);
    EXPECT_EQ(nullptr, rootT->GetParent()) << "the copy is a root";
    EXPECT_EQ(Vector3f(1, 2, 3), rootT->GetLocalPosition());
    // Fatal assertions guard the counts and pointers that the next lines index or dereference; a
    // failure ends the test there and avoids a crash.
    ASSERT_EQ(1, rootT->GetChildrenCount());
    Transform* childT = rootT->GetChild(0);
    ASSERT_NE(nullptr, childT);
    EXPECT_NE(TransformOf(*scene.child), childT);
    EXPECT_EQ(rootT, childT->GetParent());
    Quarn::GameObject* childCopy = childT->GetGameObjectPtr();
    ASSERT_NE(nullptr, childCopy);
    EXPECT_STREQ("Child", childCopy->GetName());
    ASSERT_EQ(1, childT->GetChildrenCount());
    Transform* grandchildT = childT->GetChild(0);
    Quarn::GameObject* grandchildCopy = grandchildT->GetGameObjectPtr();
    ASSERT_NE(nullptr, grandchildCopy);
    EXPECT_STREQ("Grandchild", grandchildCopy->GetName());
    EXPECT_NE(scene.grandchild, grandchildCopy);
    EXPECT_EQ(childT, grandchildT->GetParent());
    // The source hierarchy is untouched.
    EXPECT_EQ(TransformOf(*scene.world), TransformOf(*scene.root)->GetParent());
    EXPECT_EQ(1, TransformOf(*scene.root)->GetChildrenCount());

    // Every component list names copies that name their game object back.
    for (Quarn::GameObject* gameObject : { copy, childCopy, grandchildCopy })
    {
        // Checks both directions of the link, as a copied list could still name source components,
        // or a copied component its source game object.
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Quarn::Component* component = gameObject->GetComponentPtrAtIndex(i);
            ASSERT_NE(nullptr, component);
            EXPECT_EQ(gameObject, component->GetGameObjectPtr());
        }
    }
    // The counts include the transform: Root has it and a renderer, Child also a rigid body,
    // Grandchild it and a script.
    ASSERT_EQ(2, copy->GetComponentCount());
    ASSERT_EQ(3, childCopy->GetComponentCount());
    ASSERT_EQ(2, grandchildCopy->GetComponentCount());

    auto* rootRenderer = copy->QueryComponent<TestRenderer>();
    auto* childRenderer = childCopy->QueryComponent<TestRenderer>();
    auto* script = grandchildCopy->QueryComponent<MonoBehaviour>();
    ASSERT_NE(nullptr, rootRenderer);
    ASSERT_NE(nullptr, childRenderer);
    ASSERT_NE(nullptr, script);
    EXPECT_NE(scene.rootRenderer, rootRenderer);
    EXPECT_EQ(17, rootRenderer->m_Value);
    // Kept: the shared asset; redirected: references inside the clone;
    // dropped: the may-drop field, and a clear-if-outside field pointing out;
    // never redirected: the don't-remap field.
    EXPECT_EQ(scene.material, rootRenderer->m_Material.Resolve());
    EXPECT_EQ(childCopy, rootRenderer->m_ClearIfOutside.Resolve());
    EXPECT_TRUE(rootRenderer->m_MayDrop.IsNull());
    EXPECT_EQ(scene.child, rootRenderer->m_DontRemap.Resolve());
    EXPECT_TRUE(childRenderer->m_ClearIfOutside.IsNull());
    EXPECT_EQ(rootRenderer, childRenderer->m_Material.Resolve());
    EXPECT_EQ(copy, script->m_Field.Resolve());
    // The sources still name their own.
    EXPECT_EQ(scene.child, scene.rootRenderer->m_ClearIfOutside.Resolve());
    EXPECT_EQ(scene.outside, scene.childRenderer->m_ClearIfOutside.Resolve());
    EXPECT_EQ(scene.root, scene.script->m_Field.Resolve());

    // Awake order: the rigid body first, script behaviours last, all as made
    // at run time; every copy active (the inactive grandchild too) and listed.
    const std::vector<std::string> log = TakeAwakeLog();
    // One entry for each of the four test components; transforms and game objects do not write to
    // this log. The order of the two renderers between first and last is left open.
    ASSERT_EQ(4u, log.size());
    EXPECT_EQ("Child.Rigidbody Awake 4", log.front());
    EXPECT_EQ("Grandchild.MonoBehaviour Awake 4", log.back());
    // The logged name already has its suffix, so the root must be renamed before its components
    // awake.
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "Root(Clone).TestRenderer Awake 4"));
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "Child.TestRenderer Awake 4"));
    EXPECT_FALSE(scene.grandchild->IsActive());
    for (Quarn::GameObject* gameObject : { copy, childCopy, grandchildCopy })
    {
        EXPECT_TRUE(gameObject->IsActive()) << gameObject->GetName();
        EXPECT_TRUE(IsInActiveList(*gameObject)) << gameObject->GetName();
        EXPECT_EQ(0, gameObject->GetHideFlags());
    }

    // A clone of the clone.
    Object* second = CloneObject(copy);
    // The suffix is appended again even when the source name already ends in it.
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("Root(Clone)(Clone)", second->GetName());
}

TEST_F(CloneObjectTest, CloningAComponentCopiesItsWholeGameObject)
{
    Scene scene;
    // The result is the counterpart of the component passed in, not its game object, so a caller
    // can go on using the type it asked for.
    auto* copy = dynamic_cast<TestRenderer*>(CloneObject(scene.childRenderer));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(scene.childRenderer, copy);
    Quarn::GameObject* owner = copy->GetGameObjectPtr();
    ASSERT_NE(nullptr, owner);
    EXPECT_NE(scene.child, owner);
    EXPECT_STREQ("Child(Clone)", owner->GetName());
    // A component answers with the name of its game object, hence the same suffix on both.
    EXPECT_STREQ("Child(Clone)", copy->GetName());
    ASSERT_EQ(3, owner->GetComponentCount());
    EXPECT_NE(nullptr, owner->QueryComponent<Rigidbody>());
    EXPECT_NE(scene.rigidbody, owner->QueryComponent<Rigidbody>());
    Transform* transform = TransformOf(*owner);
    // Child hangs under Root in the source, but its copy is detached and keeps the local position
    // (0, 5, 0). The hierarchy below it is copied along.
    EXPECT_EQ(nullptr, transform->GetParent());
    EXPECT_EQ(Vector3f(0, 5, 0), transform->GetLocalPosition());
    ASSERT_EQ(1, transform->GetChildrenCount());
    EXPECT_NE(scene.grandchild, transform->GetChild(0)->GetGameObjectPtr());
    // A reference to the source root, outside this clone, is kept.
    EXPECT_EQ(scene.rootRenderer, copy->m_Material.Resolve());
}

TEST_F(CloneObjectTest, AnAssetIsCopiedAlone)
{
    TestMaterial* material = NewNamedAsset<TestMaterial>("Metal");
    TestTexture* texture = NewNamedAsset<TestTexture>("Rust");
    material->m_Texture = texture;
    const int before = Object::FindAllDerivedObjects(Object::GetClassIDStatic(), nullptr);
    CloneMap map;
    Object* copy = CloneObjectImpl(material, map);
    // One pair, although the material refers to a texture: a reference to another asset does not
    // pull that asset into the clone.
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ(material->GetInstanceID(), map[0].first);
    EXPECT_EQ(copy->GetInstanceID(), map[0].second);
    EXPECT_EQ(before + 1, Object::FindAllDerivedObjects(Object::GetClassIDStatic(), nullptr));

    auto* named = dynamic_cast<TestMaterial*>(CloneObject(material));
    ASSERT_NE(nullptr, named);
    EXPECT_STREQ("Metal(Clone)", named->GetName());
    EXPECT_EQ(texture, named->m_Texture.Resolve());
    EXPECT_EQ(nullptr, CloneObject(nullptr));
    EXPECT_EQ(nullptr, CloneObjectImpl(nullptr, map));
    // The map held a pair from the first clone, so this shows that a null source empties it and
    // leaves no stale entries.
    EXPECT_TRUE(map.empty());
}

TEST_F(CloneObjectTest, AGameObjectWithoutATransformIsCopiedWithItsComponents)
{
    // Made by hand because NewSceneObject would add a transform.
    Quarn::GameObject* bare = NewObject<Quarn::GameObject>();
    bare->InitializeAfterCreation("Bare");
    TestRenderer* renderer = AddTestComponent<TestRenderer>(*bare);
    renderer->m_ClearIfOutside = PPtr<Object>(bare);
    CloneMap map;
    // The position and rotation have no transform to act on here; the copy must still succeed.
    auto* copy = dynamic_cast<Quarn::GameObject*>(InstantiateObjectNoAwake(bare, Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), map));
    ASSERT_NE(nullptr, copy);
    // The game object and its renderer, each paired with its copy.
    EXPECT_EQ(2u, map.size());
    EXPECT_STREQ("Bare(Clone)", copy->GetName());
    ASSERT_EQ(1, copy->GetComponentCount());
    // A reference from a component to its own game object counts as inside the clone, with or
    // without a transform.
    EXPECT_EQ(copy, static_cast<TestRenderer*>(copy->GetComponentPtrAtIndex(0))->m_ClearIfOutside.Resolve());
}

TEST_F(CloneObjectTest, InstantiatingPlacesTheRootInTheWorldAndAwakensLater)
{
    Scene scene;
    // The source's world pose plays no part.
    TransformOf(*scene.world)->SetLocalPosition(Vector3f(100, 0, 0));
    const Vector3f position(4, -2, 8);
    // A turn of 45 degrees about the y axis: the components are the sine and cosine of 22.5
    // degrees. Normalizing removes the error of the rounded digits.
    const Quaternionf rotation = Normalize(Quaternionf(0.0f, 0.3826834f, 0.0f, 0.9238795f));
    CloneMap map;
    auto* copy = dynamic_cast<Quarn::GameObject*>(InstantiateObjectNoAwake(scene.root, position, rotation, map));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(10u, map.size());
    // Pairs compare by their first member, so the map is in order of source ID.
    EXPECT_TRUE(std::is_sorted(map.begin(), map.end()));
    EXPECT_STREQ("Root(Clone)", copy->GetName());
    Transform* transform = TransformOf(*copy);
    // The copy has no parent, so its world position is the one requested; neither World's offset
    // of 100 nor Root's own (1, 2, 3) is added.
    EXPECT_EQ(position, transform->GetPosition());
    const Quaternionf actual = transform->GetRotation();
    // A quaternion and its negative describe the same rotation, so the absolute dot product is
    // compared with 1 and not the components with each other.
    EXPECT_NEAR(1.0f, std::fabs(Dot(actual, rotation)), 1e-6f);

    // Not awake yet: no awake ran, and nothing is in the active lists.
    EXPECT_TRUE(TakeAwakeLog().empty());
    EXPECT_FALSE(IsInActiveList(*copy));
    // The second half of instantiating, given the map that the first half filled; until it runs,
    // the copies stay out of the active list.
    AwakeClonedObjects(map);
    EXPECT_EQ(4u, TakeAwakeLog().size());
    EXPECT_TRUE(IsInActiveList(*copy));

    // Instantiating a component places its game object.
    auto* renderer = dynamic_cast<TestRenderer*>(InstantiateObject(scene.childRenderer, position, rotation));
    ASSERT_NE(nullptr, renderer);
    // The requested position replaces Child's own (0, 5, 0) in the copy.
    EXPECT_EQ(position, TransformOf(*renderer->GetGameObjectPtr())->GetPosition());
    // An asset only gets its name.
    Object* material = InstantiateObject(scene.material, position, rotation);
    ASSERT_NE(nullptr, material);
    EXPECT_STREQ("shared(Clone)", material->GetName());
}

TEST_F(CloneObjectTest, DelayedDestructionWaitsForTheNextPass)
{
    TimeManager* time = NewObject<TimeManager>();
    DelayedCallManager* calls = NewObject<DelayedCallManager>();
    // Delayed destruction finds its managers through this table, so both have to be installed
    // before the first request. TearDown deletes them with the other objects.
    GetManagerTable().managers[kTimeManager] = time;
    GetManagerTable().managers[kDelayedCallManager] = calls;

    Quarn::GameObject* doomed = NewSceneObject("Doomed");
    Quarn::GameObject* child = NewSceneObject("Doomed child", doomed);
    TestMaterial* asset = NewNamedAsset<TestMaterial>("asset");
    // The IDs are kept because the pointers dangle once the objects are destroyed; looking up an
    // ID then simply gives null.
    const int doomedID = doomed->GetInstanceID();
    const int childID = child->GetInstanceID();
    const int assetID = asset->GetInstanceID();
    DestroyObjectDelayed(doomed, 0.0f);
    // A delay in the past behaves like zero: the asset still waits for the next suitable pass.
    DestroyObjectDelayed(asset, -100.0f);
    EXPECT_NE(nullptr, Object::IDToPointer(doomedID)) << "not at once";
    EXPECT_NE(nullptr, Object::IDToPointer(assetID));

    // Not at the frame-start or end-of-frame passes; at the one after the updates.
    calls->Update(kDelayedCallFrameStart | kDelayedCallEndOfFrame);
    EXPECT_NE(nullptr, Object::IDToPointer(doomedID));
    // Child was never queued itself; it must go together with its parent.
    calls->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(nullptr, Object::IDToPointer(doomedID));
    EXPECT_EQ(nullptr, Object::IDToPointer(childID));
    EXPECT_EQ(nullptr, Object::IDToPointer(assetID));

    // An object gone before its time leaves nothing to do.
    Quarn::GameObject* gone = NewSceneObject("Gone");
    DestroyObjectDelayed(gone, 0.0f);
    // Destroyed while its request is still waiting, so the pass below must cope with a target that
    // no longer exists.
    DestroyObjectImmediately(gone);
    DestroyObjectDelayed(nullptr, 0.0f);
    calls->Update(kDelayedCallFixedStep);
    // Covers both requests above: neither the destroyed object nor the null one may leave an entry
    // behind after the pass.
    EXPECT_EQ(0u, calls->GetPendingCount());
}

} // namespace
} // namespace CloneObjectTests
