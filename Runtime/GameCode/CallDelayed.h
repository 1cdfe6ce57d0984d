#pragma once

// Calls on engine objects at a later time: delayed destruction, coroutine
// continuations and waits, polling of pending requests. The player loop asks
// the manager several times per frame to run what is due, each time with a
// mask that says which point of the frame it is; a call runs only at the
// points its flags name.
//
// Main thread only. Callbacks may schedule and cancel any calls, including the
// one that would run next; a call scheduled during a pass never runs in it.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <cstdint>
#include <map>
#include <memory>

class TimeManager;

// Flags of a call and masks of a pass: the points of the frame.
enum DelayedCallFlags
{
    // The pass at the end of each fixed step, after the fixed-update behaviours.
    kDelayedCallFixedStep = 1,
    // The passes after the update behaviours and after the late-update behaviours.
    kDelayedCallAfterUpdate = 2,
    // The pass early in the frame, after input and before the fixed steps.
    kDelayedCallFrameStart = 4,
    // Not a point: the call skips the frame it was scheduled (or re-queued) in.
    kDelayedCallNotThisFrame = 8,
    // The pass after a level has been loaded.
    kDelayedCallAfterLevelLoad = 16,
    // The pass at the end of the frame, after rendering.
    kDelayedCallEndOfFrame = 32,
};

class DelayedCallManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager, 98)
public:
    // The call: the live object it belongs to and the scheduler's user data.
    typedef void DelayedCall(Object* object, void* userData);
    // Frees the user data; runs once per call that is cancelled, dropped or
    // run once, and for every pending call when the manager goes away (only
    // when both the cleanup and the user data are set).
    typedef void CleanupUserData(void* userData);
    // Chooses, by user data, which calls a cancel removes.
    typedef bool ShouldCancelCall(void* userData, void* cancelData);

    struct Callback
    {
        // Seconds on the time manager's active clock at which the call is due.
        float time;
        // The call does not run before this frame number; -1 for no limit.
        int earliestFrame;
        // Seconds added to the time each time a repeating call runs.
        float repeatRate;
        bool repeating;
        void* userData;
        DelayedCall* call;
        CleanupUserData* cleanup;
        PPtr<Object> object;
        // DelayedCallFlags.
        int flags;
        // The pass counter when the call was scheduled.
        int schedulingPass;
        // HashInstanceID of the object's ID, worked out once when the call
        // is scheduled rather than on every pass that looks the object up.
        uint32_t objectHash;
    };

    DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // Schedules call on object, due delay seconds from now (a delay of exactly
    // 0 counts as already due). A repeat rate other than 0 makes the call run
    // again every repeatRate seconds (-1: every frame) until it is cancelled.
    void CallDelayed(DelayedCall* call, PPtr<Object> object, float delay, void* userData, float repeatRate, CleanupUserData* cleanup, int flags);

    // From inside the one-shot call (call, userData) that a pass is running:
    // schedules that same call (object, user data and cleanup) once more, as
    // CallDelayed with a rate of 0 would, and the run that is ending keeps
    // its cleanup for the new one. False, and nothing scheduled, when no such
    // call is running or its entry went to another schedule meanwhile. Saves
    // a step that reschedules itself every frame (a coroutine) the refill
    // and a cleanup.
    bool CallAgain(DelayedCall* call, void* userData, float delay, int flags);

    // One pass: runs, in time order, the due calls whose flags share a bit with
    // mask. Calls whose object is gone are dropped (their cleanup runs).
    virtual void Update(int mask);

    // Each removes through RemoveEntry, so the cleanups of cancelled calls run.
    void CancelAllCallDelayed(PPtr<Object> object);
    // The calls of object with that callback; with a predicate, only those for
    // which predicate(user data, cancelData) is true. The predicate must not
    // schedule or cancel calls.
    void CancelCallDelayed(PPtr<Object> object, DelayedCall* call, ShouldCancelCall* predicate = nullptr, void* cancelData = nullptr);
    void CancelCallDelayedEither(PPtr<Object> object, DelayedCall* callA, DelayedCall* callB);

    // The number of pending calls.
    size_t GetPendingCount() const { return m_Count; }

protected:
    ~DelayedCallManager() override;

private:
    // Storage of the time index's nodes: the manager's own pool, made on the
    // first allocation with the node's size.
    struct NodePool
    {
        std::unique_ptr<MemoryPool> pool;
    };
    template<class T>
    struct NodeAllocator
    {
        typedef T value_type;
        NodePool* m_Pool;

        explicit NodeAllocator(NodePool* pool) : m_Pool(pool) {}
        template<class U>
        NodeAllocator(const NodeAllocator<U>& other) : m_Pool(other.m_Pool) {}

        T* allocate(size_t count);
        void deallocate(T* p, size_t count);
        template<class U>
        bool operator==(const NodeAllocator<U>& other) const { return m_Pool == other.m_Pool; }
        template<class U>
        bool operator!=(const NodeAllocator<U>& other) const { return m_Pool != other.m_Pool; }
    };

    // One pending call, linked into the list of all calls in time order
    // (equal times in scheduling order).
    struct Entry
    {
        Callback callback;
        Entry* prev;
        Entry* next;
    };
    // The last entry of each time that some call has: a new call goes right
    // after the last of its time, found without walking the list. Many calls
    // share a time (everything scheduled "at once" in one pass), so a steady
    // frame adds and removes a handful of index nodes, whatever the number of calls.
    typedef std::map<float, Entry*, std::less<float>, NodeAllocator<std::pair<const float, Entry*>>> TimeIndex;

    // A walk over the calls that may outlive removals made by the calls and
    // cleanups it runs: removing the entry a cursor points at moves the cursor
    // to the following one. Cursors live on the stack of the walking function.
    struct Cursor
    {
        Entry* position;
        Cursor* next;
    };
    class ScopedCursor;

    // A new entry, not linked; its callback is to be filled. The entry of the
    // one-shot call that is running, when there is one, is taken first: a
    // call that schedules its own follow-up (every coroutine step) reuses it.
    Entry* NewEntry();
    // Returns an unlinked entry to the pool.
    void FreeEntry(Entry* entry);
    // Enters a filled entry after every call of an earlier or equal time.
    void Link(Entry* entry);
    // Link where the entry does not go right after the last call.
    void LinkByTime(Entry* entry);
    // Removes one entry, then calls its cleanup when both cleanup and user data are set.
    void RemoveEntry(Entry* entry);
    // Removes one entry without its cleanup.
    void EraseEntry(Entry* entry);
    // Takes one entry out of the list and the time index; it stays allocated.
    void Unlink(Entry* entry);
    // Unlink's part for the last entry of its time, which the index holds.
    void UnindexLastOfTime(Entry* entry);
    template<class Predicate>
    void CancelWhere(Predicate predicate);
    // The pending calls counted by their flags, so that a pass can tell
    // without a walk that none of them could run in it. The running
    // one-shot call's spare entry stays counted until it is called again,
    // reused or freed; a relinked repeating call keeps its count.
    void CountFlags(int flags);
    void UncountFlags(int flags);
    bool NoneRunnableAt(int mask) const;

    NodePool m_IndexPool;
    std::unique_ptr<MemoryPool> m_EntryPool;
    Entry* m_First = nullptr;
    Entry* m_Last = nullptr;
    size_t m_Count = 0;
    TimeIndex m_LastOfTime;
    // The index's latest time, that of m_Last; valid while there are calls.
    // Where nearly every call goes, so it is kept rather than looked up.
    TimeIndex::iterator m_LatestTime;
    int m_PassCounter = 0;
    // The time manager of the latest pass, which a call it runs reads when
    // it is called again.
    TimeManager* m_PassTime = nullptr;
    // Pending calls per flag bit, and a bit of m_BitsPending for each bit
    // that any has: a pass runs only calls whose flags share a bit with its
    // mask. A steady frame often holds only calls of one point (a request's
    // every-frame wait runs after the updates), and the other passes then
    // skip the walk over them.
    uint32_t m_BitsPending = 0;
    Cursor* m_Cursors = nullptr;
    // The unlinked entry of the one-shot call now running, until NewEntry
    // takes it or the call returns.
    Entry* m_Spare = nullptr;
    // While m_Spare is set: the running pass's flag that CallAgain took it.
    bool* m_SpareCalledAgain = nullptr;
    // Kept last: 128 bytes of counters between the list's fields would
    // spread a pass's reads over more cache lines.
    uint32_t m_PendingWithBit[32] = {};
};

// The manager in its manager-table slot.
DelayedCallManager& GetDelayedCallManager();

// Schedules a call through the manager (see DelayedCallManager::CallDelayed).
// Defaults: due at once, no user data, no repetition, no cleanup, runnable at
// the frame start, after the updates and at the end of fixed steps.
void CallDelayed(DelayedCallManager::DelayedCall* call, PPtr<Object> object, float delay = -1.0f, void* userData = nullptr, float repeatRate = 0.0f,
                 DelayedCallManager::CleanupUserData* cleanup = nullptr,
                 int flags = kDelayedCallFixedStep | kDelayedCallAfterUpdate | kDelayedCallFrameStart);
