#include "Runtime/BaseClasses/BaseObject.h"

#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/ObjectHooks.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>

int Object::ms_MaxClassID = 0;
constinit DynamicBitset Object::ms_IsDerivedFromMatrix;
constinit DynamicBitset Object::ms_IsRegisteredClass;

namespace
{
struct ClassCallbacks
{
    Object::ClassCallback registerClass = nullptr;
    Object::ClassCallback postInitialize = nullptr;
    Object::ClassCallback cleanup = nullptr;

    bool IsTaken() const { return registerClass != nullptr || postInitialize != nullptr || cleanup != nullptr; }
    bool operator==(const ClassCallbacks&) const = default;
};

struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

typedef std::map<int, RTTI> RTTIMap;
// Keys point at the names inside the RTTI records, which never move.
typedef std::map<const char*, int, CStringLess> ClassNameMap;

// Created on first use, so that no start-up order between source files matters.
RTTIMap& GetRTTIMap()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static RTTIMap* const gRTTI = new RTTIMap();
    return *gRTTI;
}

ClassNameMap& GetClassNameMap()
{
    // Never destroyed, as above.
    static ClassNameMap* const map = new ClassNameMap();
    return *map;
}

// The records of the small class IDs by index: every object produced or read
// from a file looks its class up. Filled as classes register (before any
// thread that reads them runs); records never move.
const int kDirectRTTICount = 1024;
const RTTI* gRTTIByClassID[kDirectRTTICount] = {};

std::unique_ptr<std::vector<ClassCallbacks>> gClassCallbacks;

// The instance-ID map starts with room for 65,536 objects before it first grows.
const std::size_t kInitialInstanceIDBuckets = 0x20000;

InstanceIDToObjectMap& GetIDMap()
{
    // Never destroyed: objects still alive when the process ends (loaded
    // assets that only the map holds) stay reachable, and nothing that runs
    // during exit finds a dead map.
    static InstanceIDToObjectMap* map = new InstanceIDToObjectMap(kInitialInstanceIDBuckets);
    return *map;
}

// Counts the live objects derived from classID; out (when not null) gets what
// pick makes of each one's map entry.
template<class Result, class Pick>
int CollectDerivedObjects(int classID, std::vector<Result>* out, Pick pick)
{
    int count = 0;
    for (const InstanceIDToObjectMap::Bucket& entry : GetIDMap())
    {
        if (!entry.value->IsDerivedFrom(classID))
            continue;
        ++count;
        if (out != nullptr)
            out->push_back(pick(entry));
    }
    return count;
}

constinit Mutex gObjectCreationMutex;
// The last run-time ID handed out; guarded by the object-creation lock.
int gLowestInstanceID = -10;
const int kResetInstanceIDCounter = -10000;

bool gDisallowDestroyImmediate = false;

std::atomic<const PersistentManagerHooks*> gPersistentManagerHooks{nullptr};
std::atomic<const ScriptingObjectHooks*> gScriptingObjectHooks{nullptr};
} // namespace

// ---- Hooks ----

void SetPersistentManagerHooks(const PersistentManagerHooks* hooks)
{
    gPersistentManagerHooks.store(hooks, std::memory_order_release);
}

const PersistentManagerHooks* GetPersistentManagerHooks()
{
    return gPersistentManagerHooks.load(std::memory_order_acquire);
}

void SetScriptingObjectHooks(const ScriptingObjectHooks* hooks)
{
    gScriptingObjectHooks.store(hooks, std::memory_order_release);
}

const ScriptingObjectHooks* GetScriptingObjectHooks()
{
    return gScriptingObjectHooks.load(std::memory_order_acquire);
}

// ---- Object ----

Object::Object(BaseAllocator* allocator, ObjectCreationMode mode)
    : m_Allocator(allocator), m_InstanceID(0), m_Flags(0), m_ScriptHandle(0), m_ScriptObject(nullptr)
{
    (void)mode;
}

Object::~Object()
{
    // Only this object's own entry goes: an object that never entered the map
    // (a loading-thread object, or one refused under a taken ID) must not take
    // another object's entry with it.
    if (m_InstanceID != 0)
    {
        InstanceIDToObjectMap& map = GetIDMap();
        if (map.Find(m_InstanceID) == this)
            map.Erase(m_InstanceID);
    }
    if (m_ScriptHandle != 0)
        SetScriptObject(nullptr);
    m_InstanceID = 0;
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentBit;
    else
        m_Flags &= ~kPersistentBit;
}

void Object::SetIsBeingRead(bool beingRead)
{
    if (beingRead)
        m_Flags |= kBeingReadBit;
    else
        m_Flags &= ~kBeingReadBit;
}

void Object::SetHideFlags(int flags)
{
    m_Flags = static_cast<ObjectFlagsWord>((m_Flags & ~(kHideFlagsMask << kHideFlagsShift)) | ((static_cast<unsigned>(flags) & kHideFlagsMask) << kHideFlagsShift));
}

void Object::SetTemporaryMark(int mark)
{
    m_Flags = static_cast<ObjectFlagsWord>((m_Flags & ~(kMarkMask << kMarkShift)) | ((static_cast<unsigned>(mark) & kMarkMask) << kMarkShift));
}

void Object::ClearLinks()
{
    m_Flags = static_cast<ObjectFlagsWord>(m_Flags & ~(kHideFlagsMask << kHideFlagsShift));
}

// ---- Class registry ----

void Object::RegisterClass()
{
    RegisterClassRTTI(GetClassIDStatic(), -1, GetClassStringStatic(), sizeof(Object), nullptr, true);
}

void Object::RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback postInitialize, ClassCallback cleanup)
{
    if (classID < 0)
    {
        ErrorString(Format("ClassID: %d is not a valid class ID", classID));
        return;
    }
    if (!gClassCallbacks)
        gClassCallbacks = std::make_unique<std::vector<ClassCallbacks>>();
    std::vector<ClassCallbacks>& table = *gClassCallbacks;
    if (table.size() < static_cast<std::size_t>(classID) + 1)
        table.resize(static_cast<std::size_t>(classID) + 1);
    const ClassCallbacks callbacks{registerClass, postInitialize, cleanup};
    // The same class registered again (a test's class set-up after a player
    // in its process, or the other way round) is no second class under its ID.
    if (table[classID].IsTaken() && !(table[classID] == callbacks))
        LogDebugMessageString(Format("ClassID: %d is already registered. ClassID's have to be unique", classID), 0, __FILE__, __LINE__, kSeriousError);
    table[classID] = callbacks;
}

void Object::RegisterClassRTTI(int classID, int baseClassID, const char* className, int size, FactoryFunction factory, bool isAbstract)
{
    RTTIMap& rtti = GetRTTIMap();
    if (rtti.find(classID) != rtti.end())
        return;
    RTTIMap::const_iterator base = rtti.find(baseClassID);
    RTTI& record = rtti[classID];
    record.base = base != rtti.end() ? &base->second : nullptr;
    record.factory = factory;
    record.classID = classID;
    record.className = className;
    record.size = size;
    record.isAbstract = isAbstract;
    GetClassNameMap().emplace(record.className.c_str(), classID);
    if (classID >= 0 && classID < kDirectRTTICount)
        gRTTIByClassID[classID] = &record;
}

void Object::InitializeAllClasses()
{
    if (gClassCallbacks)
    {
        for (const ClassCallbacks& callbacks : *gClassCallbacks)
            if (callbacks.registerClass != nullptr)
                callbacks.registerClass();
    }

    const RTTIMap& rtti = GetRTTIMap();
    if (!rtti.empty())
    {
        int highest = rtti.rbegin()->first;
        if (ms_MaxClassID == 0)
            ms_MaxClassID = highest + 1;
        else if (ms_MaxClassID < highest + 1)
            LogDebugMessage("ms_MaxClassID < (--gRTTI.end ())->first + 1", 0, __FILE__, __LINE__, kError);
    }

    // Every class derives from itself and from each class on its base chain;
    // classes outside the matrix get no bits.
    const std::size_t side = static_cast<std::size_t>(ms_MaxClassID > 0 ? ms_MaxClassID : 0);
    ms_IsDerivedFromMatrix = DynamicBitset(side * side);
    ms_IsRegisteredClass = DynamicBitset(side);
    for (const auto& [classID, record] : rtti)
    {
        if (classID < 0 || static_cast<std::size_t>(classID) >= side)
            continue;
        ms_IsRegisteredClass[classID] = true;
        for (const RTTI* ancestor = &record; ancestor != nullptr; ancestor = ancestor->base)
        {
            if (ancestor->classID >= 0 && static_cast<std::size_t>(ancestor->classID) < side)
                ms_IsDerivedFromMatrix[static_cast<std::size_t>(classID) * side + ancestor->classID] = true;
        }
    }
}

void Object::CallPostInitializeClasses()
{
    if (!gClassCallbacks)
        return;
    for (const ClassCallbacks& callbacks : *gClassCallbacks)
        if (callbacks.postInitialize != nullptr)
            callbacks.postInitialize();
}

void Object::CleanupAllClasses()
{
    if (gClassCallbacks)
    {
        for (const ClassCallbacks& callbacks : *gClassCallbacks)
            if (callbacks.cleanup != nullptr)
                callbacks.cleanup();
        gClassCallbacks.reset();
    }
    // The records go with the start that registered them: a record kept would
    // stand in for the class that a later start (of other classes, in the same
    // process) registers under its ID, and its size left the matrix's side
    // fixed. The matrix itself stays, for what outlives the clean-up, until
    // the next start builds it again.
    GetClassNameMap().clear();
    GetRTTIMap().clear();
    std::fill(std::begin(gRTTIByClassID), std::end(gRTTIByClassID), nullptr);
    ms_MaxClassID = 0;
}

const RTTI* Object::ClassIDToRTTI(int classID)
{
    if (classID >= 0 && classID < kDirectRTTICount)
        return gRTTIByClassID[classID];
    const RTTIMap& rtti = GetRTTIMap();
    RTTIMap::const_iterator it = rtti.find(classID);
    return it != rtti.end() ? &it->second : nullptr;
}

const std::string& Object::ClassIDToString(int classID)
{
    static const std::string empty;
    const RTTI* record = ClassIDToRTTI(classID);
    return record != nullptr ? record->className : empty;
}

int Object::StringToClassID(const char* name)
{
    if (name == nullptr)
        return -1;
    const ClassNameMap& names = GetClassNameMap();
    ClassNameMap::const_iterator it = names.find(name);
    return it != names.end() ? it->second : -1;
}

int Object::GetSuperClassID(int classID)
{
    const RTTI* record = ClassIDToRTTI(classID);
    return record != nullptr && record->base != nullptr ? record->base->classID : 0;
}

void Object::FindAllDerivedClasses(int baseClassID, std::vector<int>* out, bool onlyNonAbstract)
{
    for (const auto& [classID, record] : GetRTTIMap())
    {
        if (IsDerivedFromClassID(classID, baseClassID) && !(onlyNonAbstract && record.isAbstract))
            out->push_back(classID);
    }
}

int Object::FindAllDerivedObjects(int classID, std::vector<Object*>* out)
{
    return CollectDerivedObjects(classID, out, [](const InstanceIDToObjectMap::Bucket& entry) { return entry.value; });
}

int Object::FindAllDerivedObjectIDs(int classID, std::vector<int>* out)
{
    return CollectDerivedObjects(classID, out, [](const InstanceIDToObjectMap::Bucket& entry) { return entry.key; });
}

// ---- Production ----

Object* Object::Produce(int classID, int instanceID, BaseAllocator* allocator, ObjectCreationMode mode)
{
    const RTTI* record = ClassIDToRTTI(classID);
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    if (allocator == nullptr)
        allocator = &GetDefaultAllocator();

    // Allocation and constructors run without the lock; only the map update takes it.
    Object* object = record->factory(allocator, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        if (mode == kCreateObjectDefault)
            RegisterInstanceID(object);
        else if (mode == kCreateObjectNoLock)
            RegisterInstanceIDNoLock(object);
    }
    else if (mode == kCreateObjectNoLock)
        AllocateAndAssignInstanceIDNoLock(object);
    else
        AllocateAndAssignInstanceID(object);
    return object;
}

// ---- Instance IDs ----

Object* Object::AllocateAndAssignInstanceID(Object* object)
{
    ObjectCreationLock lock;
    return AllocateAndAssignInstanceIDNoLock(object);
}

Object* Object::AllocateAndAssignInstanceIDNoLock(Object* object)
{
    gLowestInstanceID -= 2;
    object->m_InstanceID = gLowestInstanceID;
    GetIDMap().Insert(gLowestInstanceID, object);
    return object;
}

bool Object::RegisterInstanceID(Object* object)
{
    ObjectCreationLock lock;
    return RegisterInstanceIDNoLock(object);
}

bool Object::RegisterInstanceIDNoLock(Object* object)
{
    return GetIDMap().Insert(object->m_InstanceID, object);
}

void Object::ResetInstanceIDCounter()
{
    ObjectCreationLock lock;
    if (gLowestInstanceID > kResetInstanceIDCounter)
        gLowestInstanceID = kResetInstanceIDCounter;
}

Object* Object::IDToPointer(int instanceID)
{
    return GetIDMap().Find(instanceID);
}

void PrefetchInstanceIDLookup(std::int32_t instanceID)
{
    GetIDMap().Prefetch(instanceID);
}

Object* Object::IDToPointerThreadSafe(int instanceID)
{
    ObjectCreationLock lock;
    return GetIDMap().Find(instanceID);
}

const InstanceIDToObjectMap& Object::GetInstanceIDMap()
{
    return GetIDMap();
}

// ---- The managed wrapper ----

void Object::SetScriptObject(MonoObject* wrapper)
{
    const ScriptingObjectHooks* hooks = GetScriptingObjectHooks();
    if (wrapper != nullptr)
    {
        // A wrapper exists only once the scripting bridge is up.
        AssertIf(hooks == nullptr);
        if (hooks == nullptr)
            return;
        m_ScriptHandle = hooks->newStrongHandle(wrapper);
        m_ScriptObject = wrapper;
        return;
    }
    if (m_ScriptHandle == 0)
        return;
    if (hooks != nullptr)
    {
        if (m_ScriptObject != nullptr)
            hooks->clearNativeObject(m_ScriptObject);
        hooks->freeHandle(m_ScriptHandle);
    }
    m_ScriptHandle = 0;
    m_ScriptObject = nullptr;
}

void Object::WeakenScriptObject()
{
    const ScriptingObjectHooks* hooks = GetScriptingObjectHooks();
    if (m_ScriptHandle == 0 || hooks == nullptr)
        return;
    std::uint32_t weak = hooks->newWeakHandle(hooks->getTarget(m_ScriptHandle));
    SetScriptObject(nullptr);
    m_ScriptHandle = weak;
}

bool Object::StrengthenScriptObject()
{
    const ScriptingObjectHooks* hooks = GetScriptingObjectHooks();
    if (m_ScriptHandle == 0 || hooks == nullptr)
        return false;
    MonoObject* target = hooks->getTarget(m_ScriptHandle);
    hooks->freeHandle(m_ScriptHandle);
    m_ScriptHandle = 0;
    if (target == nullptr)
        return false;
    // Weakening cleared the wrapper's native address; bound again, the
    // wrapper leads straight to this object once more, so its conversions
    // need no instance-ID lookup and a script behaviour's instance counts as
    // alive.
    SetScriptObject(target);
    hooks->setNativeObject(target, this);
    return true;
}

// ---- Destruction and the lock ----

void DeleteObjectLowLevel(Object* object)
{
    if (object == nullptr)
        return;
    // The persistent manager takes its own locks, which come before the
    // object-creation lock, so this happens outside it.
    if (object->IsPersistent())
    {
        const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
        if (hooks != nullptr)
            hooks->makeObjectUnpersistent(object->GetInstanceID(), 1);
        object->SetIsPersistent(false);
    }
    ObjectCreationLock lock;
    DeleteObjectInternal(object);
}

void DeleteObjectInternal(Object* object)
{
    if (object == nullptr)
        return;
    BaseAllocator* allocator = object->m_Allocator;
    // The allocation starts at the most derived object, which is not where the
    // Object part sits in a class with a second base before it.
    void* memory = dynamic_cast<void*>(object);
    object->~Object();
    if (allocator != nullptr)
        allocator->Deallocate(memory);
}

void LockObjectCreation()
{
    gObjectCreationMutex.Lock();
}

void UnlockObjectCreation()
{
    gObjectCreationMutex.Unlock();
}

void SetDisallowDestroyImmediate(bool disallow)
{
    gDisallowDestroyImmediate = disallow;
}

bool GetDisallowDestroyImmediate()
{
    return gDisallowDestroyImmediate;
}
