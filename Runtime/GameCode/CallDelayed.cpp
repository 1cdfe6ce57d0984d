#include "Runtime/GameCode/CallDelayed.h"

#include "Runtime/BaseClasses/TimeManager.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Bytes per growth step of the node pool.
const int kNodePoolChunkSize = 0x2000;
} // namespace

template<class T>
T* DelayedCallManager::NodeAllocator<T>::allocate(size_t count)
{
    // The tree allocates its nodes one by one, all of one type.
    if (count != 1 || (m_Pool->pool && m_Pool->pool->GetBlockSize() < sizeof(T)))
        return static_cast<T*>(::operator new(count * sizeof(T)));
    if (!m_Pool->pool)
        m_Pool->pool = std::make_unique<MemoryPool>(true, "delayed calls", static_cast<int>(sizeof(T)), kNodePoolChunkSize);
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
    ScopedCursor(DelayedCallManager& manager, iterator start) : m_Manager(manager)
    {
        m_Cursor.position = start;
        m_Cursor.next = manager.m_Cursors;
        manager.m_Cursors = &m_Cursor;
    }
    ~ScopedCursor()
    {
        // Walks end in the reverse order of their start (they nest on the stack).
        m_Manager.m_Cursors = m_Cursor.next;
    }
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;

    iterator& Position() { return m_Cursor.position; }

private:
    DelayedCallManager& m_Manager;
    Cursor m_Cursor;
};

DelayedCallManager::DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Calls(Container::allocator_type(&m_NodePool))
{
}

IMPLEMENT_OBJECT_CLASS(DelayedCallManager)

DelayedCallManager::~DelayedCallManager()
{
    // The cleanups run after the tree is emptied, so one that reaches back
    // into the manager finds nothing left to walk.
    Container pending(std::move(m_Calls));
    m_Calls.clear();
    for (auto& entry : pending)
    {
        const Callback& callback = entry.second;
        if (callback.cleanup != nullptr && callback.userData != nullptr)
            callback.cleanup(callback.userData);
    }
}

void DelayedCallManager::CallDelayed(DelayedCall* call, PPtr<Object> object, float delay, void* userData, float repeatRate, CleanupUserData* cleanup, int flags)
{
    TimeManager& time = GetTimeManager();
    Callback callback;
    callback.time = static_cast<float>(time.GetCurTime()) + (delay == 0.0f ? -1.0f : delay);
    callback.earliestFrame = (flags & kDelayedCallNotThisFrame) != 0 ? time.GetFrameCount() + 1 : -1;
    callback.repeatRate = repeatRate;
    callback.repeating = repeatRate != 0.0f;
    callback.userData = userData;
    callback.call = call;
    callback.cleanup = cleanup;
    callback.object = object;
    callback.flags = flags;
    callback.schedulingPass = m_PassCounter;
    Insert(callback);
}

void DelayedCallManager::Insert(Callback& callback)
{
    // A NaN time (a NaN delay or rate) has no place in the time order: the tree
    // would misplace it and a pass would stop at it, starving every later call.
    // Such a call is never due; it stays until it is cancelled.
    if (std::isnan(callback.time))
        callback.time = std::numeric_limits<float>::infinity();
    m_Calls.insert(std::make_pair(callback.time, callback));
}

void DelayedCallManager::EraseEntry(iterator it)
{
    for (Cursor* cursor = m_Cursors; cursor != nullptr; cursor = cursor->next)
    {
        if (cursor->position == it)
            ++cursor->position;
    }
    m_Calls.erase(it);
}

void DelayedCallManager::RemoveEntry(iterator it)
{
    CleanupUserData* cleanup = it->second.cleanup;
    void* userData = it->second.userData;
    EraseEntry(it);
    if (cleanup != nullptr && userData != nullptr)
        cleanup(userData);
}

void DelayedCallManager::Update(int mask)
{
    TimeManager& time = GetTimeManager();
    const float now = static_cast<float>(time.GetCurTime());
    const int frame = time.GetFrameCount();
    const int pass = ++m_PassCounter;

    ScopedCursor cursor(*this, m_Calls.begin());
    iterator& next = cursor.Position();
    while (next != m_Calls.end() && next->first <= now)
    {
        const iterator it = next++;
        Callback& callback = it->second;
        if ((callback.flags & mask) == 0 || callback.schedulingPass == pass || frame < callback.earliestFrame)
            continue;

        Object* object;
        {
            // Resolving may load the object, and its waking up may cancel this very call.
            ScopedCursor current(*this, it);
            object = callback.object.Resolve();
            if (current.Position() != it)
                continue;
        }
        if (object == nullptr)
        {
            RemoveEntry(it);
            continue;
        }

        DelayedCall* call = callback.call;
        void* userData = callback.userData;
        if (callback.repeating)
        {
            Callback again = callback;
            again.time += again.repeatRate;
            // A rate lost to rounding (a small rate at a late time) would put
            // the copy at the same time after the cursor again and again, and
            // two such calls would keep this pass from ending.
            if (again.time == callback.time)
                again.schedulingPass = pass;
            if ((again.flags & kDelayedCallNotThisFrame) != 0)
                again.earliestFrame = frame + 1;
            Insert(again);
            EraseEntry(it);
            call(object, userData);
        }
        else
        {
            CleanupUserData* cleanup = callback.cleanup;
            EraseEntry(it);
            call(object, userData);
            if (cleanup != nullptr && userData != nullptr)
                cleanup(userData);
        }
    }
}

template<class Predicate>
void DelayedCallManager::CancelWhere(Predicate predicate)
{
    ScopedCursor cursor(*this, m_Calls.begin());
    iterator& next = cursor.Position();
    while (next != m_Calls.end())
    {
        const iterator it = next++;
        if (predicate(it->second))
            RemoveEntry(it);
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
