// Hierarchies loaded from a damaged file: the loader repairs every game object
// and transform before any is awoken, so that nothing walks a parent loop or
// destroys a component or child twice.

#include "Runtime/Graphics/Transform/Tests/TransformTestSupport.h"

#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
// The local IDs of the stored scene's game objects that the test looks at.
// Besides them: root -> a -> b, all three in one father loop (root's father is b).
struct StoredScene
{
    // d lists e twice (and f, whose father it is, not at all).
    int d = 0;
    // twin: a game object whose component list names its transform twice.
    int twin = 0;
    // swapped: a game object whose two entries have each other's class IDs.
    int swapped = 0;
};

class TransformLoadingTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        EnsureTransformTestClassesInitialized();
        SetBasePath(m_Folder.Path());
        m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
    }
    void TearDown() override
    {
        DestroyAllTransforms();
        m_Manager.reset();
    }

    // Builds the damaged hierarchy in memory (by remapping the references of
    // a sound one), stores it in "scene" and deletes it object by object.
    StoredScene WriteDamagedScene()
    {
        Transform* outside = NewTransform("outside");
        Transform* root = NewTransform("root", outside);
        Transform* a = NewTransform("a", root);
        Transform* b = NewTransform("b", a);
        Transform* d = NewTransform("d");
        Transform* e = NewTransform("e", d);
        Transform* f = NewTransform("f", d);
        Transform* twin = NewTransform("twin");
        Transform* swapped = NewTransform("swapped");

        Remap(*root, outside, b);                       // root's father becomes b
        Remap(*d, f, e);                                // d lists e twice
        Quarn::GameObject& twinObject = twin->GetGameObject();
        Remap(twinObject, twinObject.GetComponentPtrAtIndex(1), twin); // the recorder entry names the transform
        Quarn::GameObject& swappedObject = swapped->GetGameObject();
        Quarn::Component* recorder = swappedObject.GetComponentPtrAtIndex(1);
        InstanceIDRemapTable swap = { { swapped->GetInstanceID(), recorder->GetInstanceID() }, { recorder->GetInstanceID(), swapped->GetInstanceID() } };
        std::sort(swap.begin(), swap.end());
        RemapObjectPPtrs(swappedObject, swap);

        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(Object::GetClassIDStatic(), &objects);
        int localID = 1;
        for (Object* object : objects)
            EXPECT_TRUE(m_Manager->MakeObjectPersistent(object->GetInstanceID(), "scene", localID++));
        EXPECT_TRUE(m_Manager->WriteFile("scene"));

        StoredScene scene;
        auto localOf = [&](Object& object) {
            return std::find(objects.begin(), objects.end(), &object) - objects.begin() + 1;
        };
        scene.d = static_cast<int>(localOf(d->GetGameObject()));
        scene.twin = static_cast<int>(localOf(twinObject));
        scene.swapped = static_cast<int>(localOf(swappedObject));

        // The broken hierarchy cannot be destroyed as a hierarchy.
        for (Object* object : objects)
        {
            object->SetIsPersistent(false);
            DeleteObjectLowLevel(object);
        }
        m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
        return scene;
    }

    // Replaces from by to among object's references (a father missing from a
    // remap table is cleared: these have none).
    static void Remap(Object& object, Object* from, Object* to)
    {
        RemapObjectPPtrs(object, InstanceIDRemapTable{ { from->GetInstanceID(), to->GetInstanceID() } });
    }

    // Loads every object of "scene": on the loading path (read all, then
    // integrate all) or one reference at a time on demand.
    void LoadScene(bool allAtOnce)
    {
        if (allAtOnce)
        {
            ASSERT_EQ(0, m_Manager->ReadFileThreaded("scene", nullptr, nullptr, -1, false));
            m_Manager->IntegrateAllThreadedObjects();
            return;
        }
        m_Manager->Lock();
        std::vector<SInt32> ids;
        m_Manager->GetSerializedFile("scene")->GetAllFileIDs(ids);
        m_Manager->Unlock();
        for (SInt32 localID : ids)
            PPtr<Object>::FromInstanceID(m_Manager->InstanceIDFromPathAndLocalID("scene", localID)).Resolve();
    }

    Quarn::GameObject* GameObjectAt(int localID)
    {
        return PPtr<Quarn::GameObject>::FromInstanceID(m_Manager->InstanceIDFromPathAndLocalID("scene", localID));
    }

    ScratchFolder m_Folder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};
} // namespace

TEST_P(TransformLoadingTest, LoopsAndRepeatedEntriesAreRepairedBeforeAnythingWalksThem)
{
    const StoredScene scene = WriteDamagedScene();
    LogCapture log;
    LoadScene(GetParam());

    // No father chain loops, and every child list names each child once, a
    // child whose father is the list's owner.
    std::vector<Object*> transforms;
    Object::FindAllDerivedObjects(Transform::GetClassIDStatic(), &transforms);
    ASSERT_EQ(9u, transforms.size());
    for (Object* object : transforms)
    {
        Transform* transform = static_cast<Transform*>(object);
        int depth = 0;
        for (Transform* t = transform->GetParent(); t != nullptr && depth <= 9; t = t->GetParent())
            ++depth;
        EXPECT_LE(depth, 8) << transform->GetName();
        std::vector<Transform*> children;
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            Transform* child = transform->GetChild(i);
            ASSERT_NE(nullptr, child);
            EXPECT_EQ(transform, child->GetParent());
            EXPECT_EQ(children.end(), std::find(children.begin(), children.end(), child));
            children.push_back(child);
        }
    }
    Transform* d = GameObjectAt(scene.d)->QueryComponent<Transform>();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(2, d->GetChildrenCount()); // e once, and f
    EXPECT_EQ(1, log.Count("CheckConsistency: Transform is its own ancestor; it becomes a root"));
    EXPECT_EQ(1, log.Count("CheckConsistency: Transform child is listed twice"));

    // Each component once, under its own class.
    Quarn::GameObject* twin = GameObjectAt(scene.twin);
    ASSERT_NE(nullptr, twin);
    EXPECT_EQ(1, twin->GetComponentCount());
    EXPECT_EQ(1, log.Count("is listed twice in the game object"));
    Quarn::GameObject* swapped = GameObjectAt(scene.swapped);
    ASSERT_NE(nullptr, swapped);
    ASSERT_EQ(2, swapped->GetComponentCount());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(swapped->GetComponentPtrAtIndex(i)->GetClassIDVirtual(), swapped->GetComponentClassIDAtIndex(i));
    EXPECT_EQ(Transform::GetClassIDStatic(), swapped->QueryComponent<Transform>()->GetClassIDVirtual());
    EXPECT_EQ(2, log.Count("is stored as class"));

    // Destroying the repaired hierarchy ends, and deletes each object once
    // (the sanitizer build checks the second). Left over: the recorder that
    // the twin's list no longer names.
    DestroyAllTransforms();
    std::vector<Object*> left;
    Object::FindAllDerivedObjects(Object::GetClassIDStatic(), &left);
    for (Object* object : left)
    {
        EXPECT_EQ(TransformChangeRecorder::GetClassIDStatic(), object->GetClassIDVirtual());
        object->SetIsPersistent(false);
        DeleteObjectLowLevel(object);
    }
}

INSTANTIATE_TEST_SUITE_P(LoadPaths, TransformLoadingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? std::string("AllAtOnce") : std::string("OnDemand"); });

TEST(TransformLoading, AFatherOfAnotherClassIsNoFather)
{
    EnsureTransformTestClassesInitialized();
    ScratchFolder folder;
    SetBasePath(folder.Path());
    auto manager = std::make_unique<PathNamePersistentManager>(0, 2);
    Transform* father = NewTransform("father");
    Transform* child = NewTransform("child", father);
    // The child's father becomes its own game object.
    RemapObjectPPtrs(*child, InstanceIDRemapTable{ { father->GetInstanceID(), child->GetGameObject().GetInstanceID() } });
    ASSERT_TRUE(manager->MakeObjectPersistent(child->GetInstanceID(), "scene", 1));
    ASSERT_TRUE(manager->MakeObjectPersistent(child->GetGameObject().GetInstanceID(), "scene", 2));
    ASSERT_TRUE(manager->WriteFile("scene"));
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(Object::GetClassIDStatic(), &objects);
    for (Object* object : objects)
    {
        object->SetIsPersistent(false);
        DeleteObjectLowLevel(object);
    }
    manager = std::make_unique<PathNamePersistentManager>(0, 2);

    Transform* loaded = PPtr<Transform>::FromInstanceID(manager->InstanceIDFromPathAndLocalID("scene", 1));
    ASSERT_NE(nullptr, loaded);
    EXPECT_NE(nullptr, PPtr<Object>::FromInstanceID(manager->InstanceIDFromPathAndLocalID("scene", 2)).Resolve());
    EXPECT_EQ(nullptr, loaded->GetParent());
    DestroyAllTransforms();
}
