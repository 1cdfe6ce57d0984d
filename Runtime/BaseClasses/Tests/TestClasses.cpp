/*
 * Registers the small class hierarchy used by the object tests, and provides two observers for
 * them. One collects log messages through a process-wide callback into a locked list, the other
 * counts allocations and recognises pointers it did not hand out.
 */
#include "Runtime/BaseClasses/Tests/TestClasses.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdlib>

std::atomic<int> TestComponent::s_Live{0};

IMPLEMENT_OBJECT_CLASS(TestExtension)
IMPLEMENT_OBJECT_CLASS(TestComponent)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(TestBehaviour)
IMPLEMENT_OBJECT_CLASS(TestScript)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(TestRenderer)
IMPLEMENT_OBJECT_CLASS(TestMeshRenderer)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(TestNamedObject)
IMPLEMENT_OBJECT_CLASS(TestMesh)

const std::vector<TestClassInfo> kTestClasses = {
    {0, true}, {2, false}, {8, true}, {18, false}, {23, false}, {25, true}, {43, false}, {114, false}, {130, true},
};

void EnsureTestClassesInitialized()
{
    static bool initialized = false;
    SetUpTestClassesOnce(initialized, [] {
        // Bases are registered by their subclasses; only leaves need an entry,
        // but listing a base as well must do no harm.
        RegisterObjectClass<TestScript>();
        RegisterObjectClass<TestMeshRenderer>();
        RegisterObjectClass<TestMesh>();
        RegisterObjectClass<TestComponent>();
    }, kSetUpRegistryOnly);
}

namespace
{
// Guards gCaptured, which the log callback may reach from another thread while a test reads it.
Mutex gCaptureMutex;
std::vector<std::string> gCaptured;

void CaptureLog(const std::string& message, const std::string&, LogType)
{
    Mutex::AutoLock lock(gCaptureMutex);
    gCaptured.push_back(message);
}
} // namespace

// Empties the list before installing the callback, so messages start with this object. List and
// callback are shared, so only one should live at a time.
MessageLog::MessageLog()
{
    Mutex::AutoLock lock(gCaptureMutex);
    gCaptured.clear();
    SetLogCallback(&CaptureLog, true);
}

MessageLog::~MessageLog()
{
    SetLogCallback(nullptr, false);
}

std::vector<std::string> MessageLog::Messages() const
{
    // The copy is made under the lock, so the caller can read it while logging goes on.
    Mutex::AutoLock lock(gCaptureMutex);
    return gCaptured;
}

void* CountingAllocator::Allocate(size_t size)
{
    void* p = std::malloc(size);
    m_Live.insert(p);
    ++m_Allocations;
    return p;
}

void CountingAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    ++m_Deallocations;
    // A pointer freed twice is no longer in the set, so the second call counts as foreign and does
    // not reach free.
    if (m_Live.erase(p) == 0)
    {
        ++m_ForeignFrees; // leaked rather than freed: it is not ours
        return;
    }
    std::free(p);
}
