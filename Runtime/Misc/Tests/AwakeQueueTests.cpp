// The awake order of objects that become usable together. The classes are the
// component-rules stand-ins (real class IDs: 1, 23, 54, 114 ...), registered
// once for this test executable, and one asset that records its awake too.
#include "Runtime/Misc/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Serialize/AwakeQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
int gDestroyOnAwake = 0;

// An asset (neither game object nor component) that records its awake like
// the stand-ins do, and may destroy another object from it.
class AwakeProbe : public Object
{
    DECLARE_OBJECT_CLASS(AwakeProbe, Object, 181)
public:
    AwakeProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    void Awake(int mode) override
    {
        RuleEvents().push_back("AwakeProbe Awake " + std::to_string(mode));
        if (gDestroyOnAwake != 0)
            DeleteObjectLowLevel(Object::IDToPointer(gDestroyOnAwake));
        gDestroyOnAwake = 0;
    }

protected:
    ~AwakeProbe() override = default;
};
} // namespace

IMPLEMENT_OBJECT_CLASS(AwakeProbe)

namespace
{
class AwakeQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool s_Registered = false;
        if (BeginStartupStep(s_Registered))
        {
            RegisterObjectClass<AwakeProbe>();
            EnsureRulesTestsInitialized();
            // The rules' start-up may have run before the probe was listed.
            Object::InitializeAllClasses();
        }
        TakeRuleEvents();
        gDestroyOnAwake = 0;
    }
    void TearDown() override
    {
        for (int id : m_IDs)
            if (Object* object = Object::IDToPointer(id))
                DeleteObjectLowLevel(object);
        TakeRuleEvents();
    }

    // A run-time object (instanceID 0) or one with the given ID.
    template<class T>
    Object& Make(int instanceID = 0)
    {
        Object* object = Object::Produce(T::GetClassIDStatic(), instanceID);
        m_IDs.push_back(object->GetInstanceID());
        return *object;
    }

    std::vector<int> m_IDs;
};
} // namespace

TEST_F(AwakeQueueTest, AssetsFirstThenRigidBodiesThenGameObjectsAndComponentsThenScripts)
{
    AwakeQueue queue;
    queue.Reserve(6);
    queue.Add(Make<Rules::MonoBehaviour>(20));
    queue.Add(Make<Rules::MeshRenderer>(22));
    queue.Add(Make<AwakeProbe>(24), 7, true);
    queue.Add(Make<Quarn::GameObject>(12));
    queue.Add(Make<Rules::Rigidbody>(26));
    queue.Add(Make<Rules::Camera>(14));
    EXPECT_EQ(6, queue.GetCount());
    EXPECT_EQ(7, queue.GetBucketEntries(AwakeQueue::kOtherBucket)[0].value);
    ASSERT_EQ(3u, queue.GetBucketEntries(AwakeQueue::kGameObjectAndComponentBucket).size());
    EXPECT_EQ(12, queue.GetBucketEntries(AwakeQueue::kGameObjectAndComponentBucket)[1].instanceID);

    queue.Awake(kAwakeCreatedAtRunTime);
    // Insertion order within a bucket (the game object records nothing).
    EXPECT_EQ((std::vector<std::string>{ "AwakeProbe Awake 4", "Rigidbody Awake 4", "MeshRenderer Awake 4", "Camera Awake 4", "MonoBehaviour Awake 4" }), TakeRuleEvents());
}

TEST_F(AwakeQueueTest, SortedAwakeOrdersEachBucketByInstanceID)
{
    AwakeQueue queue;
    queue.Add(Make<Rules::MeshRenderer>(40));
    queue.Add(Make<Rules::Camera>(30));
    queue.Add(Make<Rules::Rigidbody>());
    queue.Add(Make<Rules::BoxCollider>());
    queue.Add(Make<AwakeProbe>(50));
    queue.AwakeSorted(kAwakeLoadedFromFile | kAwakeThreadAwakeDone);
    // Run-time IDs are negative: they come first in their bucket.
    EXPECT_EQ((std::vector<std::string>{ "AwakeProbe Awake 3", "Rigidbody Awake 3", "BoxCollider Awake 3", "Camera Awake 3", "MeshRenderer Awake 3" }), TakeRuleEvents());
}

TEST_F(AwakeQueueTest, AnObjectDestroyedByAnEarlierAwakeIsSkipped)
{
    AwakeQueue queue;
    queue.Add(Make<AwakeProbe>(10));
    queue.Add(Make<Rules::MeshRenderer>(12));
    queue.Add(Make<Rules::Camera>(14));
    gDestroyOnAwake = 12;
    queue.Awake(0);
    EXPECT_EQ((std::vector<std::string>{ "AwakeProbe Awake 0", "MeshRenderer Delete", "Camera Awake 0" }), TakeRuleEvents());
}

TEST_F(AwakeQueueTest, BucketsByClass)
{
    EXPECT_EQ(AwakeQueue::kScriptBehaviourBucket, AwakeQueue::GetBucket(114));
    EXPECT_EQ(AwakeQueue::kRigidbodyBucket, AwakeQueue::GetBucket(54));
    EXPECT_EQ(AwakeQueue::kGameObjectAndComponentBucket, AwakeQueue::GetBucket(1));
    EXPECT_EQ(AwakeQueue::kGameObjectAndComponentBucket, AwakeQueue::GetBucket(4));
    EXPECT_EQ(AwakeQueue::kGameObjectAndComponentBucket, AwakeQueue::GetBucket(65));
    EXPECT_EQ(AwakeQueue::kClass156Bucket, AwakeQueue::GetBucket(156));
    EXPECT_EQ(AwakeQueue::kOtherBucket, AwakeQueue::GetBucket(43));
    EXPECT_EQ(AwakeQueue::kOtherBucket, AwakeQueue::GetBucket(181));
    // Unregistered and out-of-range IDs are plain objects.
    EXPECT_EQ(AwakeQueue::kOtherBucket, AwakeQueue::GetBucket(150));
    EXPECT_EQ(AwakeQueue::kOtherBucket, AwakeQueue::GetBucket(5000));
    EXPECT_EQ(AwakeQueue::kOtherBucket, AwakeQueue::GetBucket(-1));

    AwakeObjectFromLoad(Make<AwakeProbe>(4), kAwakeLoadedFromFile);
    EXPECT_EQ((std::vector<std::string>{ "AwakeProbe Awake 1" }), TakeRuleEvents());
}
