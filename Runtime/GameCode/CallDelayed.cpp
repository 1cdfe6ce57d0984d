#include "Runtime/GameCode/CallDelayed.h"

#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/TimeManager.h"

#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace
{
// Bytes per growth step of the pools of calls and of their times.
const int kEntryPoolChunkSize = 0x2000;
const int kIndexPoolChunkSize = 0x800;
} // namespace

template<class T>
T* DelayedCallManager::NodeAllocator<T>::allocate(size_t count)
{
    // The index allocates its nodes one by one, all of one type.
    if (count != 1 || (m_Pool->pool && m_Pool->pool->GetBlockSize() < sizeof(T)))
        return static_cast<T*>(::operator new(count * sizeof(T)));
    if (!m_Pool->pool)
        m_Pool->pool = std::make_unique<MemoryPool>(true, "delayed call times", static_cast<int>(sizeof(T)), kIndexPoolChunkSize);
    return static_cast<T*>(m_Pool->pool->AllocateBlock());
}

template<class T>
void DelayedCallManager::NodeAllocator<T>::deallocate(T* p, size_t count)
{
    if (count != 1 || m_Pool->pool->GetBlockSize() < sizeof(T))
        ::operator delete(p);
    else
        m_Pool->pool->Deallocate(p);
}

// Links a cursor into the manager's list for the lifetime of a walk.
class DelayedCallManager::ScopedCursor
{
public:
    ScopedCursor(DelayedCallManager& manager, Entry* start) : m_Manager(manager)
    {
        m_Cursor.position = start;
        m_Cursor.next = manager.m_Cursors;
        // The cursor lives on the walker's stack; the destructor unlinks it
        // before the stack frame goes, which g++ does not follow (clang, which
        // the fuzz build uses, has no such warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
        manager.m_Cursors = &m_Cursor;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    }
    ~ScopedCursor()
    {
        // Walks end in the reverse order of their start (they nest on the stack).
        m_Manager.m_Cursors = m_Cursor.next;
    }
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;

    Entry*& Position() { return m_Cursor.position; }

private:
    DelayedCallManager& m_Manager;
    Cursor m_Cursor;
};

DelayedCallManager::DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_LastOfTime(TimeIndex::allocator_type(&m_IndexPool))
{
}

IMPLEMENT_OBJECT_CLASS(DelayedCallManager)

DelayedCallManager::~DelayedCallManager()
{
    // The cleanups run after the calls are gone, so one that reaches back
    // into the manager finds nothing left to walk.
    std::vector<std::pair<CleanupUserData*, void*>> cleanups;
    for (Entry* entry = m_First; entry != nullptr;)
    {
        Entry* next = entry->next;
        if (entry->callback.cleanup != nullptr && entry->callback.userData != nullptr)
            cleanups.emplace_back(entry->callback.cleanup, entry->callback.userData);
        entry->~Entry();
        m_EntryPool->Deallocate(entry);
        entry = next;
    }
    m_First = m_Last = nullptr;
    m_Count = 0;
    m_LastOfTime.clear();
    for (const auto& cleanup : cleanups)
        cleanup.first(cleanup.second);
}

void DelayedCallManager::CallDelayed(DelayedCall* call, PPtr<Object> object, float delay, void* userData, float repeatRate, CleanupUserData* cleanup, int flags)
{
    const TimeManager& time = GetTimeManager();
    // Filled in place: a per-frame path (every coroutine continuation).
    Entry* entry = NewEntry();
    Callback& callback = entry->callback;
    callback.time = static_cast<float>(time.GetCurTime()) + (delay == 0.0f ? -1.0f : delay);
    callback.earliestFrame = (flags & kDelayedCallNotThisFrame) != 0 ? time.GetFrameCount() + 1 : -1;
    callback.repeatRate = repeatRate;
    callback.repeating = repeatRate != 0.0f;
    callback.userData = userData;
    callback.call = call;
    callback.cleanup = cleanup;
    callback.object = object;
    callback.objectHash = HashInstanceID(object.GetInstanceID());
    callback.flags = flags;
    callback.schedulingPass = m_PassCounter;
    Link(entry);
    CountFlags(flags);
}

bool DelayedCallManager::CallAgain(DelayedCall* call, void* userData, float delay, int flags)
{
    Entry* entry = m_Spare;
    if (entry == nullptr || entry->callback.call != call || entry->callback.userData != userData)
        return false;
    m_Spare = nullptr;
    *m_SpareCalledAgain = true;
    // A spare exists only while a pass runs its call, so the pass has set this.
    const TimeManager& time = *m_PassTime;
    Callback& callback = entry->callback;
    callback.time = static_cast<float>(time.GetCurTime()) + (delay == 0.0f ? -1.0f : delay);
    callback.earliestFrame = (flags & kDelayedCallNotThisFrame) != 0 ? time.GetFrameCount() + 1 : -1;
    // The spare is still counted under its flags: a step that waits for the
    // same point again (every coroutine step) changes no count.
    if (callback.flags != flags)
    {
        UncountFlags(callback.flags);
        CountFlags(flags);
        callback.flags = flags;
    }
    callback.schedulingPass = m_PassCounter;
    Link(entry);
    return true;
}

DelayedCallManager::Entry* DelayedCallManager::NewEntry()
{
    if (Entry* spare = m_Spare)
    {
        m_Spare = nullptr;
        UncountFlags(spare->callback.flags);
        return spare;
    }
    if (!m_EntryPool)
        m_EntryPool = std::make_unique<MemoryPool>(true, "delayed calls", static_cast<int>(sizeof(Entry)), kEntryPoolChunkSize);
    // Left unfilled: every caller writes the whole callback and Link the links.
    return new (m_EntryPool->AllocateBlock()) Entry;
}

void DelayedCallManager::FreeEntry(Entry* entry)
{
    entry->~Entry();
    m_EntryPool->Deallocate(entry);
}

inline void DelayedCallManager::Link(Entry* entry)
{
    // Most calls go at the end, among the calls scheduled "at once" in the
    // same pass (every coroutine's next step): the last entry of the latest
    // time is the list's last, so nothing is looked up.
    const float time = entry->callback.time;
    if (m_Last != nullptr && m_Last->callback.time == time)
    {
        m_LatestTime->second = entry;
        entry->prev = m_Last;
        entry->next = nullptr;
        m_Last->next = entry;
        m_Last = entry;
        ++m_Count;
        return;
    }
    LinkByTime(entry);
}

void DelayedCallManager::LinkByTime(Entry* entry)
{
    // A NaN time (a NaN delay or rate) has no place in the time order: it
    // would be misplaced and a pass would stop at it, starving every later
    // call. Such a call is never due; it stays until it is cancelled.
    if (std::isnan(entry->callback.time))
        entry->callback.time = std::numeric_limits<float>::infinity();
    const float time = entry->callback.time;

    // After the last call of the same time, else after the last of the
    // nearest earlier time, else first.
    TimeIndex::iterator at = m_Last == nullptr || m_Last->callback.time < time ? m_LastOfTime.end()
        : m_Last->callback.time == time                                         ? m_LatestTime
                                                                                : m_LastOfTime.lower_bound(time);
    Entry* after = nullptr;
    if (at != m_LastOfTime.end() && at->first == time)
    {
        after = at->second;
        at->second = entry;
    }
    else
    {
        if (at != m_LastOfTime.begin())
            after = std::prev(at)->second;
        const TimeIndex::iterator added = m_LastOfTime.emplace_hint(at, time, entry);
        if (at == m_LastOfTime.end())
            m_LatestTime = added;
    }
    entry->prev = after;
    entry->next = after != nullptr ? after->next : m_First;
    if (entry->next != nullptr)
        entry->next->prev = entry;
    else
        m_Last = entry;
    if (after != nullptr)
        after->next = entry;
    else
        m_First = entry;
    ++m_Count;
}

void DelayedCallManager::CountFlags(int flags)
{
    for (uint32_t bits = static_cast<uint32_t>(flags); bits != 0; bits &= bits - 1)
    {
        const int bit = std::countr_zero(bits);
        if (m_PendingWithBit[bit]++ == 0)
            m_BitsPending |= uint32_t(1) << bit;
    }
}

void DelayedCallManager::UncountFlags(int flags)
{
    for (uint32_t bits = static_cast<uint32_t>(flags); bits != 0; bits &= bits - 1)
    {
        const int bit = std::countr_zero(bits);
        if (--m_PendingWithBit[bit] == 0)
            m_BitsPending &= ~(uint32_t(1) << bit);
    }
}

bool DelayedCallManager::NoneRunnableAt(int mask) const
{
    return (m_BitsPending & static_cast<uint32_t>(mask)) == 0;
}

void DelayedCallManager::EraseEntry(Entry* entry)
{
    Unlink(entry);
    UncountFlags(entry->callback.flags);
    FreeEntry(entry);
}

inline void DelayedCallManager::Unlink(Entry* entry)
{
    for (Cursor* cursor = m_Cursors; cursor != nullptr; cursor = cursor->next)
    {
        if (cursor->position == entry)
            cursor->position = entry->next;
    }
    // Only the last of its time is in the index.
    if (entry->next == nullptr || entry->next->callback.time != entry->callback.time)
        UnindexLastOfTime(entry);
    if (entry->prev != nullptr)
        entry->prev->next = entry->next;
    else
        m_First = entry->next;
    if (entry->next != nullptr)
        entry->next->prev = entry->prev;
    else
        m_Last = entry->prev;
    --m_Count;
}

void DelayedCallManager::UnindexLastOfTime(Entry* entry)
{
    // The index goes over to the one before it of the same time, or the time
    // leaves the index.
    if (entry->prev != nullptr && entry->prev->callback.time == entry->callback.time)
        m_LastOfTime.find(entry->callback.time)->second = entry->prev;
    else
    {
        const TimeIndex::iterator following = m_LastOfTime.erase(m_LastOfTime.find(entry->callback.time));
        if (following == m_LastOfTime.end() && following != m_LastOfTime.begin())
            m_LatestTime = std::prev(following);
    }
}

void DelayedCallManager::RemoveEntry(Entry* entry)
{
    CleanupUserData* cleanup = entry->callback.cleanup;
    void* userData = entry->callback.userData;
    EraseEntry(entry);
    if (cleanup != nullptr && userData != nullptr)
        cleanup(userData);
}

void DelayedCallManager::Update(int mask)
{
    const int pass = ++m_PassCounter;
    if (NoneRunnableAt(mask))
        return;
    TimeManager& time = GetTimeManager();
    m_PassTime = &time;
    const float now = static_cast<float>(time.GetCurTime());
    const int frame = time.GetFrameCount();
    // Looked up in place: a call per lookup and per prefetch cost as much as
    // the probe itself, once for every call that runs.
    const InstanceIDToObjectMap& objects = Object::GetInstanceIDMap();

    ScopedCursor cursor(*this, m_First);
    Entry*& next = cursor.Position();
    while (next != nullptr && next->callback.time <= now)
    {
        Entry* const entry = next;
        next = next->next;
        Callback& callback = entry->callback;
        if ((callback.flags & mask) == 0 || callback.schedulingPass == pass || frame < callback.earliestFrame)
            continue;

        // A live object is found without side effects; only one that is not
        // loaded needs the guarded resolve below.
        Object* object = objects.Find(callback.object.GetInstanceID(), callback.objectHash);
        if (object == nullptr)
        {
            // Resolving may load the object, and its waking up may cancel this very call.
            ScopedCursor current(*this, entry);
            object = callback.object.Resolve();
            if (current.Position() != entry)
                continue;
        }
        if (object == nullptr)
        {
            RemoveEntry(entry);
            continue;
        }

        // The next call's object is looked up while this one runs.
        if (next != nullptr)
            objects.PrefetchHash(next->callback.objectHash);

        DelayedCall* call = callback.call;
        void* userData = callback.userData;
        if (callback.repeating && callback.repeatRate < 0.0f)
        {
            // An every-frame call (a wait on a request or a load) stays due
            // where it is. Moving it a second earlier each time, as its rate
            // reads, kept it ahead of the calls scheduled after it, where it
            // already is, at the price of two index updates a frame.
            if ((callback.flags & kDelayedCallNotThisFrame) != 0)
                callback.earliestFrame = frame + 1;
            call(object, userData);
        }
        else if (callback.repeating)
        {
            const float previousTime = callback.time;
            Unlink(entry);
            callback.time += callback.repeatRate;
            // A rate lost to rounding (a small rate at a late time) would put
            // the call at the same time after the cursor again and again, and
            // two such calls would keep this pass from ending.
            if (callback.time == previousTime)
                callback.schedulingPass = pass;
            if ((callback.flags & kDelayedCallNotThisFrame) != 0)
                callback.earliestFrame = frame + 1;
            Link(entry);
            call(object, userData);
        }
        else
        {
            CleanupUserData* cleanup = callback.cleanup;
            Unlink(entry);
            // A spare left by a call further up the stack goes back now.
            if (m_Spare != nullptr)
            {
                UncountFlags(m_Spare->callback.flags);
                FreeEntry(m_Spare);
            }
            bool calledAgain = false;
            m_Spare = entry;
            m_SpareCalledAgain = &calledAgain;
            call(object, userData);
            if (m_Spare == entry)
            {
                m_Spare = nullptr;
                UncountFlags(callback.flags);
                FreeEntry(entry);
            }
            // Called again, the entry is pending once more and its cleanup
            // belongs to that run.
            if (!calledAgain && cleanup != nullptr && userData != nullptr)
                cleanup(userData);
        }
    }
}

template<class Predicate>
void DelayedCallManager::CancelWhere(Predicate predicate)
{
    ScopedCursor cursor(*this, m_First);
    Entry*& next = cursor.Position();
    while (next != nullptr)
    {
        Entry* const entry = next;
        next = next->next;
        if (predicate(entry->callback))
            RemoveEntry(entry);
    }
}

void DelayedCallManager::CancelAllCallDelayed(PPtr<Object> object)
{
    CancelWhere([object](const Callback& callback) { return callback.object == object; });
}

void DelayedCallManager::CancelCallDelayed(PPtr<Object> object, DelayedCall* call, ShouldCancelCall* predicate, void* cancelData)
{
    CancelWhere([&](const Callback& callback) {
        return callback.object == object && callback.call == call && (predicate == nullptr || predicate(callback.userData, cancelData));
    });
}

void DelayedCallManager::CancelCallDelayedEither(PPtr<Object> object, DelayedCall* callA, DelayedCall* callB)
{
    CancelWhere([&](const Callback& callback) {
        return callback.object == object && (callback.call == callA || callback.call == callB);
    });
}

DelayedCallManager& GetDelayedCallManager()
{
    return *static_cast<DelayedCallManager*>(GetManagerFromTable(kDelayedCallManager));
}

void CallDelayed(DelayedCallManager::DelayedCall* call, PPtr<Object> object, float delay, void* userData, float repeatRate,
                 DelayedCallManager::CleanupUserData* cleanup, int flags)
{
    GetDelayedCallManager().CallDelayed(call, object, delay, userData, repeatRate, cleanup, flags);
}
