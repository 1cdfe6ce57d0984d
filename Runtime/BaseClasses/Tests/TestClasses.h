#pragma once

// A small class hierarchy shaped like the engine's (a component branch with
// abstract bases, a renderer with a second base in front of its Object part, an
// asset branch), registered once per test process.

#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class TestExtension : public Object
{
    DECLARE_OBJECT_CLASS(TestExtension, Object, 18)
public:
    TestExtension(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};

class TestComponent : public TestExtension
{
    DECLARE_OBJECT_CLASS(TestComponent, TestExtension, 2)
public:
    TestComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode), m_CreationMode(mode) { ++s_Live; }
    ObjectCreationMode m_CreationMode;
    static std::atomic<int> s_Live;

protected:
    ~TestComponent() override { --s_Live; }
};

class TestBehaviour : public TestComponent
{
    DECLARE_OBJECT_CLASS(TestBehaviour, TestComponent, 8)
public:
    TestBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};

class TestScript : public TestBehaviour
{
    DECLARE_OBJECT_CLASS(TestScript, TestBehaviour, 114)
public:
    TestScript(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    bool IsScriptBehaviour() const override { return true; }
};

// Something a renderer also is, laid out before its Object part.
struct TestSceneNodeOwner
{
    virtual ~TestSceneNodeOwner() = default;
    virtual int GetLayer() const = 0;
    std::uint64_t m_Node[3] = {};
};

class TestRenderer : public TestSceneNodeOwner, public TestComponent
{
    DECLARE_OBJECT_CLASS(TestRenderer, TestComponent, 25)
public:
    TestRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};

class TestMeshRenderer : public TestRenderer
{
    DECLARE_OBJECT_CLASS(TestMeshRenderer, TestRenderer, 23)
public:
    TestMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    int GetLayer() const override { return 5; }
};

class TestNamedObject : public TestExtension
{
    DECLARE_OBJECT_CLASS(TestNamedObject, TestExtension, 130)
public:
    TestNamedObject(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        ++m_TransferCalls;
    }

    std::string m_Name;
    int m_TransferCalls = 0;
};

class TestMesh : public TestNamedObject
{
    DECLARE_OBJECT_CLASS(TestMesh, TestNamedObject, 43)
public:
    TestMesh(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
};

// The registered test classes (ID, abstract), ascending.
struct TestClassInfo
{
    int classID;
    bool isAbstract;
};
extern const std::vector<TestClassInfo> kTestClasses;

// Registers the classes above with a 200-wide matrix, builds it and records the
// calling thread as the main thread. Once per process.
void EnsureTestClassesInitialized();

// Collects the messages logged while it lives (from any thread).
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();
    std::vector<std::string> Messages() const;
};

// The heap, remembering which blocks it handed out.
class CountingAllocator : public BaseAllocator
{
public:
    void* Allocate(size_t size) override;
    void Deallocate(void* p) override;
    std::set<void*> m_Live;
    int m_Allocations = 0;
    int m_Deallocations = 0;
    int m_ForeignFrees = 0; // pointers it never handed out
};
