#pragma once

// The order in which objects that become usable together (a file's objects
// integrated after a threaded read, the copies a clone made) get their
// Object::Awake: assets and other non-component objects first, then rigid
// bodies, then game objects and their components, script behaviours last.
//
//     AwakeQueue queue;
//     queue.Reserve(count);
//     for (Object* object : objects)
//         queue.Add(*object);
//     queue.AwakeSorted(kAwakeLoadedFromFile | kAwakeThreadAwakeDone);
//
// The queue holds instance IDs, not pointers: an object that an earlier
// object's awake destroyed is skipped. Main thread.

#include <vector>

class Object;

class AwakeQueue
{
public:
    // The buckets, in the order they are awoken.
    enum Bucket
    {
        kOtherBucket = 0,          // neither a game object nor a component
        kRigidbodyBucket,          // class 54
        kGameObjectAndComponentBucket, // class 1 and classes derived from 2, but 54, 114 and 156
        kClass156Bucket,           // class 156 (no registered class has it)
        kScriptBehaviourBucket,    // class 114
        kBucketCount,
    };

    struct Entry
    {
        int instanceID;
        int classID;
        // The caller's values; the awake passes do not use them.
        int value;
        bool flag;
    };

    // Room for count entries in every bucket.
    void Reserve(int count);
    // Appends object to its class's bucket.
    void Add(Object& object, int value = 0, bool flag = false);
    // Calls each object's CheckConsistency in awake order, skipping those
    // that no longer exist. Loading runs it before Awake so that awake code
    // sees repaired objects.
    void CheckConsistency();
    // Walks the buckets in order and each in its present order, calling
    // Object::Awake (mode, a set of AwakeMode bits) on every object that still exists.
    void Awake(int mode);
    // Orders every bucket by ascending instance ID.
    void SortByInstanceID();
    // SortByInstanceID, then Awake.
    void AwakeSorted(int mode);

    static Bucket GetBucket(int classID);
    const std::vector<Entry>& GetBucketEntries(Bucket bucket) const { return m_Buckets[bucket]; }
    int GetCount() const;

private:
    std::vector<Entry> m_Buckets[kBucketCount];
};

// Object::Awake (mode) of one object loaded, reloaded or integrated on its own.
void AwakeObjectFromLoad(Object& object, int mode);
