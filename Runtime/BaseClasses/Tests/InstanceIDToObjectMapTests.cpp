#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
// The map never dereferences its values, so any distinct addresses will do.
Object* FakeObject(std::int32_t id)
{
    return reinterpret_cast<Object*>(static_cast<std::uintptr_t>(0x100000) + static_cast<std::uint32_t>(id) * 8u);
}

std::int32_t RuntimeID(int n) { return -12 - 2 * n; }

// count IDs from first, step apart.
std::vector<std::int32_t> IDRun(std::int32_t first, std::int32_t step, int count)
{
    std::vector<std::int32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(first + step * i);
    return ids;
}

std::vector<std::int32_t> Joined(std::vector<std::int32_t> a, const std::vector<std::int32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(InstanceIDToObjectMap, SizesAndThresholds)
{
    struct Case
    {
        std::size_t wanted, buckets, grow, shrink;
    };
    const Case cases[] = {
        {0, 32, 16, 4},
        {33, 64, 32, 8},
        {0x20000, 131072, 65536, 16384},
    };
    for (const Case& c : cases)
    {
        InstanceIDToObjectMap map(c.wanted);
        EXPECT_EQ(map.BucketCount(), c.buckets) << c.wanted;
        EXPECT_EQ(map.GrowThreshold(), c.grow) << c.wanted;
        EXPECT_EQ(map.ShrinkThreshold(), c.shrink) << c.wanted;
    }
    EXPECT_EQ(InstanceIDToObjectMap::MinimumSize(16, 0), 64u);
    EXPECT_EQ(InstanceIDToObjectMap::MinimumSize(15, 0), 32u);
    EXPECT_EQ(InstanceIDToObjectMap::MinimumSize(1000, 4096), 4096u);
}

TEST(InstanceIDToObjectMap, MarkerKeysAndZeroAreNeverFound)
{
    InstanceIDToObjectMap map;
    map.Insert(-12, FakeObject(-12));
    map.Erase(-12); // leaves an erased bucket behind
    for (std::int32_t id : {0, -1, -2})
        EXPECT_EQ(map.Find(id), nullptr) << id;
    EXPECT_FALSE(map.Insert(-1, FakeObject(1)));
    EXPECT_FALSE(map.Insert(-2, FakeObject(2)));
    EXPECT_EQ(map.Erase(-1), 0u);
    EXPECT_EQ(map.Erase(-2), 0u);
    EXPECT_EQ(map.DeletedCount(), 1u);
}

TEST(InstanceIDToObjectMap, InsertingAPresentKeyKeepsTheFirstObject)
{
    InstanceIDToObjectMap map;
    EXPECT_TRUE(map.Insert(-12, FakeObject(1)));
    EXPECT_FALSE(map.Insert(-12, FakeObject(2)));
    EXPECT_EQ(map.Find(-12), FakeObject(1));
    EXPECT_EQ(map.Size(), 1u);
}

TEST(InstanceIDToObjectMap, GrowsOnlyWhenAnInsertPassesHalfFull)
{
    InstanceIDToObjectMap map(0x20000);
    for (int n = 0; n < 65536; ++n)
        map.Insert(RuntimeID(n), FakeObject(RuntimeID(n)));
    EXPECT_EQ(map.BucketCount(), 131072u);
    map.Insert(RuntimeID(65536), FakeObject(RuntimeID(65536)));
    EXPECT_EQ(map.BucketCount(), 262144u);
    EXPECT_EQ(map.Size(), 65537u);
    for (int n = 0; n <= 65536; ++n)
        ASSERT_EQ(map.Find(RuntimeID(n)), FakeObject(RuntimeID(n))) << n;
}

TEST(InstanceIDToObjectMap, ShrinksAtTheFirstInsertAfterAnErase)
{
    InstanceIDToObjectMap map(0x20000);
    for (int n = 0; n < 1001; ++n)
        map.Insert(RuntimeID(n), FakeObject(RuntimeID(n)));
    map.Erase(RuntimeID(1000));
    EXPECT_EQ(map.BucketCount(), 131072u) << "erase alone never shrinks";
    map.Insert(2, FakeObject(2));
    EXPECT_EQ(map.BucketCount(), 4096u);
    EXPECT_EQ(map.DeletedCount(), 0u);
    EXPECT_EQ(map.Size(), 1001u);
    EXPECT_EQ(map.Find(RuntimeID(1000)), nullptr);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(map.Find(RuntimeID(n)), FakeObject(RuntimeID(n))) << n;
}

TEST(InstanceIDToObjectMap, KeepsRoomForWhatItHeldButDropsTheErasedBuckets)
{
    // 1,000 kept entries and a level of 20,000: 65,536 buckets.
    InstanceIDToObjectMap map;
    for (int n = 0; n < 21000; ++n)
        map.Insert(RuntimeID(n), FakeObject(RuntimeID(n)));
    ASSERT_EQ(map.BucketCount(), 65536u);
    EXPECT_EQ(map.PeakSize(), 21000u);
    for (int n = 1000; n < 21000; ++n)
        map.Erase(RuntimeID(n));
    map.Insert(2, FakeObject(2));
    EXPECT_EQ(map.BucketCount(), 65536u) << "room for the level to come back";
    EXPECT_EQ(map.DeletedCount(), 0u) << "its erased buckets are dropped";
    EXPECT_EQ(map.Size(), 1001u);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(map.Find(RuntimeID(n)), FakeObject(RuntimeID(n))) << n;

    // Since that rebuild the table has held no more than 1,001: the next
    // erase and insert shrink it to where those fill less than a quarter.
    map.Erase(RuntimeID(0));
    map.Insert(4, FakeObject(4));
    EXPECT_EQ(map.BucketCount(), 4096u);
    EXPECT_EQ(map.Size(), 1001u);
}

// A level's objects leave the table and the next level's take their place:
// the table keeps its size instead of shrinking and growing back each time.
TEST(InstanceIDToObjectMap, ALevelUnloadedAndLoadedAgainNeitherShrinksNorRegrowsTheTable)
{
    struct Case
    {
        const char* name;
        int kept;  // objects that stay (assets, managers)
        int level; // objects of each level
    };
    const Case cases[] = {
        { "as many level objects as kept ones", 20000, 20000 },
        { "a level smaller than the kept objects", 30000, 2000 },
        { "the same in a small table", 3000, 3000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstanceIDToObjectMap map;
        int next = 0;
        for (; next < c.kept; ++next)
            map.Insert(RuntimeID(next), FakeObject(RuntimeID(next)));
        std::vector<std::int32_t> level;
        for (int i = 0; i < c.level; ++i, ++next)
        {
            level.push_back(RuntimeID(next));
            map.Insert(level.back(), FakeObject(level.back()));
        }
        const std::size_t loaded = map.BucketCount();
        for (int round = 0; round < 3; ++round)
        {
            for (std::int32_t id : level)
                map.Erase(id);
            level.clear();
            for (int i = 0; i < c.level; ++i, ++next)
            {
                level.push_back(RuntimeID(next));
                map.Insert(level.back(), FakeObject(level.back()));
                ASSERT_EQ(map.BucketCount(), loaded) << "round " << round << ", object " << i;
            }
        }
        EXPECT_EQ(map.Size(), static_cast<std::size_t>(c.kept + c.level));
    }
}

// Run-time and file IDs side by side, in blocks that share start buckets once
// the table is small. At every stage (grown from the smallest table, part of
// a block erased, the erased IDs back in erased buckets that their probes
// pass, shrunk) each ID ever stored is found with its object or not at all,
// and a walk visits each live entry once.
TEST(InstanceIDToObjectMap, MixedBlocksOfIDsThroughGrowthErasureReuseAndShrink)
{
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> kept;
        std::vector<std::int32_t> level;
    };
    const Case cases[] = {
        { "run-time and file IDs from the start", IDRun(-12, -2, 1500), IDRun(2, 2, 1500) },
        { "both after the counters' reset", IDRun(-10002, -2, 1000), IDRun(10002, 2, 3000) },
        { "a level block with local IDs 2^15 apart", IDRun(-12, -2, 2000), IDRun(10004, 2 << 15, 2000) },
        { "odd IDs beside even ones", IDRun(2, 2, 1000), IDRun(3, 2, 1000) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstanceIDToObjectMap map;
        std::map<std::int32_t, Object*> expected;
        const std::vector<std::int32_t> everyID = Joined(c.kept, c.level);
        auto expectContents = [&](const char* stage) {
            for (std::int32_t id : everyID)
            {
                const auto found = expected.find(id);
                ASSERT_EQ(map.Find(id), found != expected.end() ? found->second : nullptr) << stage << ": " << id;
            }
            ASSERT_EQ(map.Size(), expected.size()) << stage;
            std::map<std::int32_t, Object*> walked;
            for (const InstanceIDToObjectMap::Bucket& entry : map)
                ASSERT_TRUE(walked.emplace(entry.key, entry.value).second) << stage << ": " << entry.key;
            ASSERT_EQ(walked, expected) << stage;
        };
        auto insert = [&](std::int32_t id, Object* object) {
            ASSERT_TRUE(map.Insert(id, object)) << id;
            expected[id] = object;
        };
        auto erase = [&](std::int32_t id) {
            ASSERT_EQ(map.Erase(id), 1u) << id;
            expected.erase(id);
        };

        // The two blocks arrive interleaved, so that each grows the table
        // while the other is in it.
        for (std::size_t i = 0; i < std::max(c.kept.size(), c.level.size()); ++i)
        {
            if (i < c.kept.size())
                insert(c.kept[i], FakeObject(c.kept[i]));
            if (i < c.level.size())
                insert(c.level[i], FakeObject(c.level[i]));
        }
        expectContents("filled");
        const std::size_t grown = map.BucketCount();

        for (std::size_t i = 0; i < c.level.size(); i += 2)
            erase(c.level[i]);
        expectContents("every other level ID erased");
        for (std::size_t i = 0; i < c.level.size(); i += 2)
            insert(c.level[i], FakeObject(c.level[i] + 1));
        EXPECT_EQ(map.BucketCount(), grown);
        EXPECT_LT(map.DeletedCount(), c.level.size() / 2) << "no erased bucket reused";
        expectContents("erased IDs back");

        // The level leaves with most of the kept objects: the next insert
        // drops the erased buckets, and once the table has held no more than
        // the rest, the insert after an erase shrinks it around them.
        for (std::int32_t id : c.level)
            erase(id);
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            if (i % 16 != 0)
                erase(c.kept[i]);
        insert(c.level.front(), FakeObject(1));
        EXPECT_EQ(map.BucketCount(), grown);
        EXPECT_EQ(map.DeletedCount(), 0u);
        expectContents("level gone");
        erase(c.level.front());
        insert(c.level.back(), FakeObject(2));
        EXPECT_LT(map.BucketCount(), grown);
        expectContents("shrunk");
    }
}

TEST(InstanceIDToObjectMap, ReinsertReusesTheErasedBucketWhenTheTableDoesNotShrink)
{
    InstanceIDToObjectMap map;
    for (int n = 0; n < 5; ++n)
        map.Insert(RuntimeID(n), FakeObject(RuntimeID(n)));
    map.Erase(RuntimeID(2));
    EXPECT_EQ(map.DeletedCount(), 1u);
    map.Insert(RuntimeID(2), FakeObject(7));
    EXPECT_EQ(map.BucketCount(), 32u);
    EXPECT_EQ(map.DeletedCount(), 0u);
    EXPECT_EQ(map.Size(), 5u);
    EXPECT_EQ(map.Find(RuntimeID(2)), FakeObject(7));
}

// Random inserts and erases, checked against a reference after every step, so
// that any lost, duplicated or misplaced entry through growth, shrink and
// erased-bucket reuse shows up where it happens.
TEST(InstanceIDToObjectMap, AgreesWithAReferenceMapUnderRandomChurn)
{
    InstanceIDToObjectMap map;
    std::unordered_map<std::int32_t, Object*> reference;
    std::mt19937 random(1234);
    std::size_t largest = 0, smallestAfterLargest = ~std::size_t(0);
    for (int step = 0; step < 300000; ++step)
    {
        // Phases of mostly inserting and mostly erasing make the table grow
        // and shrink (below an eighth live, and below what it held before,
        // which takes a long erasing phase).
        bool filling = (step / 50000) % 2 == 0;
        std::int32_t id = static_cast<std::int32_t>(random() % 20000) * 2 - 20000;
        if (id == 0 || id == -2)
            continue;
        if (random() % 50 < (filling ? 40u : 1u))
        {
            bool inserted = map.Insert(id, FakeObject(id));
            ASSERT_EQ(inserted, reference.emplace(id, FakeObject(id)).second) << step;
        }
        else
        {
            ASSERT_EQ(map.Erase(id), reference.erase(id)) << step;
        }
        ASSERT_EQ(map.Size(), reference.size()) << step;
        ASSERT_EQ(map.Find(id), reference.count(id) ? reference[id] : nullptr) << step;
        largest = std::max(largest, map.BucketCount());
        if (map.BucketCount() < largest)
            smallestAfterLargest = std::min(smallestAfterLargest, map.BucketCount());
        // A walk visits the live entries once each at every stage (small,
        // grown, shrunk, erased buckets reused), not only at the end.
        if (step % 5000 == 0)
        {
            std::map<std::int32_t, Object*> walked;
            for (const InstanceIDToObjectMap::Bucket& entry : map)
                ASSERT_TRUE(walked.emplace(entry.key, entry.value).second) << step;
            ASSERT_EQ(walked, (std::map<std::int32_t, Object*>(reference.begin(), reference.end()))) << step;
        }
    }
    EXPECT_LT(smallestAfterLargest, largest) << "the churn never shrank the table";

    std::map<std::int32_t, Object*> visited;
    for (const InstanceIDToObjectMap::Bucket& entry : map)
        EXPECT_TRUE(visited.emplace(entry.key, entry.value).second);
    EXPECT_EQ(visited, (std::map<std::int32_t, Object*>(reference.begin(), reference.end())));
}

// Erased buckets sit in the probe paths of the keys stored past them, and on
// a large table a probe passes other keys' buckets with the same tag: every
// key must still be found, every absent one not, before and after the erased
// keys come back. The largest case (2,097,152 buckets, past 16 MiB) is
// probed through the tags; the others through the buckets.
TEST(InstanceIDToObjectMap, FindsEveryKeyPastErasedBucketsAtEveryTableSize)
{
    struct Case
    {
        int entries;
        std::size_t buckets;
    };
    const Case cases[] = {{1000, 2048}, {70000, 262144}, {600000, 2097152}};
    for (const Case& c : cases)
    {
        InstanceIDToObjectMap map;
        for (int n = 0; n < c.entries; ++n)
            map.Insert(RuntimeID(n), FakeObject(RuntimeID(n)));
        ASSERT_EQ(map.BucketCount(), c.buckets);
        for (int n = 0; n < c.entries; n += 3)
            ASSERT_EQ(map.Erase(RuntimeID(n)), 1u) << c.entries << " " << n;
        ASSERT_EQ(map.BucketCount(), c.buckets) << c.entries;
        ASSERT_GT(map.DeletedCount(), 0u) << c.entries;

        auto expectContents = [&](bool erasedBack) {
            for (int n = 0; n < c.entries; ++n)
            {
                Object* expected = n % 3 != 0 ? FakeObject(RuntimeID(n)) : erasedBack ? FakeObject(n) : nullptr;
                ASSERT_EQ(map.Find(RuntimeID(n)), expected) << c.entries << " " << n;
                // IDs never stored (odd, and positive even ones).
                ASSERT_EQ(map.Find(RuntimeID(n) + 1), nullptr) << c.entries << " " << n;
                ASSERT_EQ(map.Find(2 + 2 * n), nullptr) << c.entries << " " << n;
            }
            EXPECT_EQ(map.Find(InstanceIDToObjectMap::kEmptyKey), nullptr) << c.entries;
            EXPECT_EQ(map.Find(InstanceIDToObjectMap::kDeletedKey), nullptr) << c.entries;
        };
        expectContents(false);
        for (int n = 0; n < c.entries; n += 3)
            ASSERT_TRUE(map.Insert(RuntimeID(n), FakeObject(n))) << c.entries << " " << n;
        EXPECT_EQ(map.Size(), static_cast<std::size_t>(c.entries)) << c.entries;
        expectContents(true);
    }
}
