#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Misc/AwakeQueue.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> gAwoken;
int gDestroyOnAwake = 0;

// Stand-ins with the class IDs the queue sorts by: a game object (1), a
// component (2), a renderer (23), an asset (43), a rigid body (54), a script (114).
class AwakeObject : public Object
{
    DECLARE_OBJECT_CLASS(AwakeObject, Object, 180)
public:
    AwakeObject(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    void Awake(int mode) override
    {
        gAwoken.push_back(GetClassName() + " " + std::to_string(GetInstanceID()) + " " + std::to_string(mode));
        if (gDestroyOnAwake != 0 && gDestroyOnAwake != GetInstanceID())
            DeleteObjectLowLevel(Object::IDToPointer(gDestroyOnAwake));
    }

protected:
    ~AwakeObject() override = default;
};

#define QUARN_AWAKE_TEST_CLASS(Name, Base, ID)                                                  \
    class Name : public Base                                                                    \
    {                                                                                           \
        DECLARE_OBJECT_CLASS(Name, Base, ID)                                                    \
    public:                                                                                     \
        Name(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}     \
                                                                                                \
    protected:                                                                                  \
        ~Name() override = default;                                                             \
    };

QUARN_AWAKE_TEST_CLASS(GameObject, AwakeObject, 1)
QUARN_AWAKE_TEST_CLASS(Component, AwakeObject, 2)
QUARN_AWAKE_TEST_CLASS(Renderer, Component, 23)
QUARN_AWAKE_TEST_CLASS(Material, AwakeObject, 43)
QUARN_AWAKE_TEST_CLASS(Rigidbody, Component, 54)
QUARN_AWAKE_TEST_CLASS(MonoBehaviour, Component, 114)
#undef QUARN_AWAKE_TEST_CLASS
} // namespace

IMPLEMENT_OBJECT_CLASS(AwakeObject)
IMPLEMENT_OBJECT_CLASS(GameObject)
IMPLEMENT_OBJECT_CLASS(Component)
IMPLEMENT_OBJECT_CLASS(Renderer)
IMPLEMENT_OBJECT_CLASS(Material)
IMPLEMENT_OBJECT_CLASS(Rigidbody)
IMPLEMENT_OBJECT_CLASS(MonoBehaviour)

namespace
{
class AwakeQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            SetMainThreadID(CurrentThreadID());
            Object::SetMaxClassID(200);
            RegisterObjectClass<GameObject>();
            RegisterObjectClass<Renderer>();
            RegisterObjectClass<Material>();
            RegisterObjectClass<Rigidbody>();
            RegisterObjectClass<MonoBehaviour>();
            Object::InitializeAllClasses();
        }
        gAwoken.clear();
        gDestroyOnAwake = 0;
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            if (Object::IDToPointer(object->GetInstanceID()) == object)
                DeleteObjectLowLevel(object);
    }

    // A run-time object (instanceID 0) or one with the given ID.
    template<class T>
    Object& Make(int instanceID = 0)
    {
        m_Objects.push_back(Object::Produce(T::GetClassIDStatic(), instanceID));
        return *m_Objects.back();
    }

    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(AwakeQueueTest, AssetsFirstThenRigidBodiesThenGameObjectsAndComponentsThenScripts)
{
    AwakeQueue queue;
    queue.Reserve(6);
    queue.Add(Make<MonoBehaviour>(20));
    queue.Add(Make<Renderer>(22));
    queue.Add(Make<Material>(24), 7, true);
    queue.Add(Make<GameObject>(12));
    queue.Add(Make<Rigidbody>(26));
    queue.Add(Make<Component>(14));
    EXPECT_EQ(6, queue.GetCount());
    EXPECT_EQ(7, queue.GetBucketEntries(AwakeQueue::kOtherBucket)[0].value);

    queue.Awake(kAwakeCreatedAtRunTime);
    // Insertion order within a bucket.
    EXPECT_EQ((std::vector<std::string>{ "Material 24 4", "Rigidbody 26 4", "Renderer 22 4", "GameObject 12 4", "Component 14 4", "MonoBehaviour 20 4" }), gAwoken);
}

TEST_F(AwakeQueueTest, SortedAwakeOrdersEachBucketByInstanceID)
{
    AwakeQueue queue;
    queue.Add(Make<Renderer>(40));
    queue.Add(Make<GameObject>(30));
    Object& runtime = Make<Component>();
    queue.Add(runtime);
    queue.Add(Make<Material>(50));
    queue.Add(Make<Material>(8));
    queue.AwakeSorted(kAwakeLoadedFromFile | kAwakeThreadAwakeDone);
    EXPECT_EQ((std::vector<std::string>{ "Material 8 3", "Material 50 3", "Component " + std::to_string(runtime.GetInstanceID()) + " 3", "GameObject 30 3", "Renderer 40 3" }), gAwoken);
}

TEST_F(AwakeQueueTest, AnObjectDestroyedByAnEarlierAwakeIsSkipped)
{
    AwakeQueue queue;
    queue.Add(Make<Material>(10));
    queue.Add(Make<GameObject>(12));
    queue.Add(Make<Component>(14));
    gDestroyOnAwake = 12;
    queue.Awake(0);
    EXPECT_EQ((std::vector<std::string>{ "Material 10 0", "Component 14 0" }), gAwoken);
}

TEST_F(AwakeQueueTest, BucketsByClass)
{
    EXPECT_EQ(AwakeQueue::kScriptBehaviourBucket, AwakeQueue::GetBucket(114));
    EXPECT_EQ(AwakeQueue::kRigidbodyBucket, AwakeQueue::GetBucket(54));
    EXPECT_EQ(AwakeQueue::kGameObjectAndComponentBucket, AwakeQueue::GetBucket(1));
    EXPECT_EQ(AwakeQueue::kGameObjectAndComponentBucket, AwakeQueue::GetBucket(23));
    EXPECT_EQ(AwakeQueue::kClass156Bucket, AwakeQueue::GetBucket(156));
    EXPECT_EQ(AwakeQueue::kOtherBucket, AwakeQueue::GetBucket(43));
    EXPECT_EQ(AwakeQueue::kOtherBucket, AwakeQueue::GetBucket(180));
    // Unregistered and out-of-range IDs are plain objects.
    EXPECT_EQ(AwakeQueue::kOtherBucket, AwakeQueue::GetBucket(150));
    EXPECT_EQ(AwakeQueue::kOtherBucket, AwakeQueue::GetBucket(5000));

    AwakeQueue queue;
    queue.Add(Make<GameObject>(2));
    queue.CheckConsistency();
    AwakeObjectFromLoad(Make<Material>(4), kAwakeLoadedFromFile);
    EXPECT_EQ((std::vector<std::string>{ "Material 4 1" }), gAwoken);
}
