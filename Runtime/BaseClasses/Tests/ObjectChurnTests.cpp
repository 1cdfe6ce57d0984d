#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <unordered_set>
#include <vector>

namespace
{
// Enough objects between two threads to pass the map's first growth point
// (65,536 live entries in its initial 131,072 buckets).
const int kObjectsPerThread = 40000;

struct Made
{
    int id;
    Object* object;
};

size_t MapBuckets()
{
    ObjectCreationLock lock;
    return Object::GetInstanceIDMap().BucketCount();
}

size_t MapSize()
{
    ObjectCreationLock lock;
    return Object::GetInstanceIDMap().Size();
}

// Makes objects, checking each one and an earlier one through the locked lookup
// while the other thread changes the map.
void MakeObjects(std::vector<Made>& made, int& failures)
{
    for (int i = 0; i < kObjectsPerThread; ++i)
    {
        Object* object = Object::Produce(i % 2 ? 114 : 2);
        made.push_back(Made{object->GetInstanceID(), object});
        if (Object::IDToPointerThreadSafe(object->GetInstanceID()) != object)
            ++failures;
        const Made& earlier = made[(i * 7919) % made.size()];
        if (Object::IDToPointerThreadSafe(earlier.id) != earlier.object)
            ++failures;
    }
}

// Destroys the objects, making a kept one every 64 destructions so that inserts
// follow erases and the map gets its chances to shrink, and checks that a
// destroyed ID is gone at once.
void DestroyObjects(std::vector<Made>& made, std::vector<Made>& kept, int& failures)
{
    for (size_t i = 0; i < made.size(); ++i)
    {
        DeleteObjectLowLevel(made[i].object);
        if (Object::IDToPointerThreadSafe(made[i].id) != nullptr)
            ++failures;
        if (i % 64 == 0)
        {
            Object* object = Object::Produce(2);
            kept.push_back(Made{object->GetInstanceID(), object});
        }
    }
}
} // namespace

TEST(ObjectChurn, TheMapGrowsAndShrinksUnderTwoThreadsMakingAndDestroyingObjects)
{
    EnsureTestClassesInitialized();
    size_t baseline = MapSize();
    size_t bucketsBefore = MapBuckets();

    std::vector<Made> made[2], kept[2];
    int failures[2] = {0, 0};
    {
        std::thread a(MakeObjects, std::ref(made[0]), std::ref(failures[0]));
        std::thread b(MakeObjects, std::ref(made[1]), std::ref(failures[1]));
        a.join();
        b.join();
    }
    EXPECT_EQ(failures[0] + failures[1], 0);
    EXPECT_EQ(MapSize(), baseline + 2 * kObjectsPerThread);
    size_t grown = MapBuckets();
    EXPECT_GT(grown, bucketsBefore);

    std::unordered_set<int> ids;
    for (const std::vector<Made>& list : made)
        for (const Made& m : list)
        {
            EXPECT_TRUE(ids.insert(m.id).second) << "ID " << m.id << " handed out twice";
            ASSERT_EQ(Object::IDToPointer(m.id), m.object);
        }

    {
        std::thread a(DestroyObjects, std::ref(made[0]), std::ref(kept[0]), std::ref(failures[0]));
        std::thread b(DestroyObjects, std::ref(made[1]), std::ref(kept[1]), std::ref(failures[1]));
        a.join();
        b.join();
    }
    EXPECT_EQ(failures[0] + failures[1], 0);
    EXPECT_EQ(MapSize(), baseline + kept[0].size() + kept[1].size());
    EXPECT_LT(MapBuckets(), grown);

    for (const std::vector<Made>& list : made)
        for (const Made& m : list)
            ASSERT_EQ(Object::IDToPointer(m.id), nullptr);
    for (const std::vector<Made>& list : kept)
        for (const Made& m : list)
        {
            ASSERT_EQ(Object::IDToPointer(m.id), m.object);
            EXPECT_EQ(ids.count(m.id), 0u) << "a destroyed object's ID came back";
            DeleteObjectLowLevel(m.object);
        }
    EXPECT_EQ(MapSize(), baseline);
}
