#pragma once

// The root of every engine object, the class registry and the instance-ID map.
//
// Every engine class derives from Object, is declared with DECLARE_OBJECT_CLASS
// and registered with IMPLEMENT_OBJECT_CLASS (ObjectDefines.h). Objects are made
// only through the registry's factories (Object::Produce) and destroyed only
// explicitly (DeleteObjectLowLevel); there is no reference counting. Each live
// object has an instance ID under which the process-wide map finds it; other
// objects and other threads hold that ID (PPtr.h), never a bare pointer that
// could outlive the object.

#include "Runtime/Utilities/DynamicBitset.h"

#include <cstdint>
#include <string>
#include <vector>

class BaseAllocator;
class InstanceIDToObjectMap;
class Object;
struct RTTI;

// The transfer families through which a class's one Transfer function reads,
// writes, remaps and describes its fields; defined with the serialization code.
class TypeTreeTransfer;
class BinaryWriteTransfer;
class BinaryReadTransfer;
class PPtrRemapTransfer;

// The managed wrapper of an engine object. Opaque here: only the scripting
// bridge looks inside it (the same name as the managed runtime's own type).
typedef struct _MonoObject MonoObject;

// How Object::Produce and every factory treat the instance-ID map.
enum ObjectCreationMode
{
    // The map is updated under the object-creation lock.
    kCreateObjectDefault = 0,
    // Made on a loading thread: a given instance ID is stored in the object but
    // not entered into the map; the loader enters it later on the main thread.
    kCreateObjectOnLoadingThread = 1,
    // The caller already holds the object-creation lock.
    kCreateObjectNoLock = 2,
};

// Bits of the argument of Object::Awake: why the object has just become usable.
enum AwakeMode
{
    kAwakeDefault = 0,          // attached to an inactive game object, default managers
    kAwakeLoadedFromFile = 1,   // read from its file on the main thread
    kAwakeThreadAwakeDone = 2,  // with 1: read on the loading thread, ThreadAwake already ran
    kAwakeCreatedAtRunTime = 4, // created from code or cloned
    kAwakeActivated = 8,        // its game object became active
};

// The flags word of an object: bit 0 persistent, bits 1-4 the hide flags, bits
// 5-12 the unused-asset collector's temporary mark, bit 13 being read.
typedef std::uint16_t ObjectFlagsWord;

// Hide-flag values the engine gives its own objects.
enum
{
    kHideFlagsDontSave = 4,         // not saved, survives level loads
    kHideFlagsHideAndDontSave = 13, // also hidden: the engine's built-in run-time objects
};

class Object
{
public:
    typedef Object* (*FactoryFunction)(BaseAllocator* allocator, ObjectCreationMode mode);
    typedef void (*ClassCallback)();
    typedef Object ThisType;

    // Every class constructor takes these two and passes them down; the mode is
    // for the classes (for example to skip work on a loading thread).
    Object(BaseAllocator* allocator, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // ---- Identity and flags ----

    // 0 until assigned; negative even IDs for run-time objects, positive ones for
    // objects that belong to files.
    int GetInstanceID() const { return m_InstanceID; }
    // Stores the ID without touching the map: for the object model and the loader.
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    BaseAllocator* GetAllocator() const { return m_Allocator; }

    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    int GetHideFlags() const { return (m_Flags >> kHideFlagsShift) & kHideFlagsMask; }
    // The unused-asset collector's 8-bit mark.
    int GetTemporaryMark() const { return (m_Flags >> kMarkShift) & kMarkMask; }
    void SetTemporaryMark(int mark);
    // Set by the loader from the object's production until its read ended:
    // a read that fails deletes the object, so a reference that finds it
    // meanwhile must not keep its address (CachedPPtr keeps its ID instead).
    bool IsBeingRead() const { return (m_Flags & kBeingReadBit) != 0; }
    void SetIsBeingRead(bool beingRead);

    // ---- The virtual interface every engine class overrides in part ----

    // Main thread, after the object became usable; mode is a set of AwakeMode bits.
    virtual void Awake(int mode) { (void)mode; }
    // Loading thread, right after the object's data was read.
    virtual void ThreadAwake() {}
    // Repairs references after loading.
    virtual void CheckConsistency() {}
    // Writes every serialized property's default value.
    virtual void SetDefaults() {}
    // Defaults that depend on the sibling components.
    virtual void FitDefaultsToGameObject() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) { (void)name; }
    // Drops links to other objects (and the hide flags) before a copy is read in.
    virtual void ClearLinks();
    // True makes the unused-asset collection skip this object's references.
    virtual bool SkipsReferenceWalk() const { return false; }
    virtual int GetClassIDVirtual() const { return GetClassIDStatic(); }
    // Keeps flags & 15.
    virtual void SetHideFlags(int flags);
    virtual int GetReportedByteSize() const { return 0; }
    virtual bool IsScriptBehaviour() const { return false; }
    // One entry per transfer family; each class's entries run its Transfer.
    virtual void TransferTypeTree(TypeTreeTransfer& transfer) { (void)transfer; }
    virtual void TransferBinaryWrite(BinaryWriteTransfer& transfer) { (void)transfer; }
    virtual void TransferBinaryReadSwapped(BinaryReadTransfer& transfer) { (void)transfer; }
    virtual void TransferBinaryRead(BinaryReadTransfer& transfer) { (void)transfer; }
    // metaFlags are the referring field's; a class pushes them when non-zero.
    virtual void TransferPPtrRemap(PPtrRemapTransfer& transfer, int metaFlags) { (void)transfer; (void)metaFlags; }

    // The root has no serialized fields; a class's Transfer calls its Super's first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { (void)transfer; }

    // ---- Class registry ----
    // Filled on the main thread at start-up before any other thread exists; read
    // without locks from any thread afterwards.

    static constexpr int GetClassIDStatic() { return 0; }
    static constexpr const char* GetClassStringStatic() { return "Object"; }
    // Registers the root: (0, base -1, "Object", no factory, abstract).
    static void RegisterClass();

    // Stores a class's start-up callbacks at classID (each may be null). A second
    // registration of one ID logs an error and wins.
    static void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback postInitialize, ClassCallback cleanup);
    // Enters a class record; an ID already present is ignored. The base must be
    // registered first (the generated RegisterClass functions see to that).
    static void RegisterClassRTTI(int classID, int baseClassID, const char* className, int size, FactoryFunction factory, bool isAbstract);
    // Runs every register callback in class-ID order and builds the derivation
    // matrix. Once, after the start-up list stored the callbacks.
    static void InitializeAllClasses();
    // The post-initialize callbacks in class-ID order, once the graphics device exists.
    static void CallPostInitializeClasses();
    // The cleanup callbacks in class-ID order; then forgets the callback table,
    // the class records and the matrix's side, so that the next start
    // registers its own classes afresh.
    static void CleanupAllClasses();

    // The side of the derivation matrix: above every class ID. The start-up list
    // sets it before registering; left at 0 it becomes the highest ID + 1.
    static int GetMaxClassID() { return ms_MaxClassID; }
    static void SetMaxClassID(int maxClassID) { ms_MaxClassID = maxClassID; }

    // Null when classID is not registered.
    static const RTTI* ClassIDToRTTI(int classID);
    // The registered name ("GameObject" for Quarn::GameObject), or "" when unknown.
    static const std::string& ClassIDToString(int classID);
    const std::string& GetClassName() const { return ClassIDToString(GetClassIDVirtual()); }
    // -1 when no class has that name.
    static int StringToClassID(const char* name);
    static int StringToClassID(const std::string& name) { return StringToClassID(name.c_str()); }
    // The base class's ID, 0 for the root and for unregistered IDs.
    static int GetSuperClassID(int classID);

    // Whether base is derived or one of its ancestors. False for IDs that are not
    // registered or lie outside the matrix.
    static bool IsDerivedFromClassID(int derived, int base)
    {
        unsigned side = static_cast<unsigned>(ms_MaxClassID);
        if (static_cast<unsigned>(derived) >= side || static_cast<unsigned>(base) >= side)
            return false;
        return ms_IsDerivedFromMatrix.Test(static_cast<std::size_t>(derived) * side + static_cast<std::size_t>(base));
    }
    bool IsDerivedFrom(int classID) const { return IsDerivedFromClassID(GetClassIDVirtual(), classID); }

    // Appends, in ascending class ID, every registered class derived from
    // baseClassID (itself included), skipping abstract ones when asked.
    static void FindAllDerivedClasses(int baseClassID, std::vector<int>* out, bool onlyNonAbstract);
    // Counts, and appends when out is given, every live object derived from
    // classID, in map order. Main thread only; takes no lock.
    static int FindAllDerivedObjects(int classID, std::vector<Object*>* out);
    static int FindAllDerivedObjectIDs(int classID, std::vector<int>* out);

    // ---- Production ----

    // A new object of classID from allocator (the default allocator when null),
    // or null for unknown and abstract classes. With instanceID 0 it gets a new
    // run-time ID; otherwise it takes instanceID. See ObjectCreationMode for the
    // map. Awake and SetDefaults are the caller's. Any thread in mode 1.
    static Object* Produce(int classID, int instanceID = 0, BaseAllocator* allocator = nullptr, ObjectCreationMode mode = kCreateObjectDefault);

    // ---- Instance IDs ----

    // Gives object the next run-time ID (counting down by 2 from -12) and enters
    // it into the map. Returns object.
    static Object* AllocateAndAssignInstanceID(Object* object);
    static Object* AllocateAndAssignInstanceIDNoLock(Object* object);
    // Enters object under its current ID. A present ID keeps its first object;
    // false then.
    static bool RegisterInstanceID(Object* object);
    static bool RegisterInstanceIDNoLock(Object* object);
    // Moves the run-time counter down to -10000 unless it is lower already.
    static void ResetInstanceIDCounter();

    // The live object with instanceID, or null; never loads. Main thread or with
    // the object-creation lock held.
    static Object* IDToPointer(int instanceID);
    // The same under the lock, for any thread.
    static Object* IDToPointerThreadSafe(int instanceID);
    // The map itself, for bulk walks. Main thread or with the lock held.
    static const InstanceIDToObjectMap& GetInstanceIDMap();

    // ---- The managed wrapper (main thread) ----
    // The wrapper is held through a GC handle of the scripting bridge
    // (ScriptingObjectHooks in ObjectHooks.h); nothing here looks inside it.

    MonoObject* GetScriptObject() const { return m_ScriptObject; }
    std::uint32_t GetScriptHandle() const { return m_ScriptHandle; }
    // With a wrapper: holds it through a new pinned handle (bind only unbound
    // objects). With null and a handle: clears the wrapper's native address,
    // frees the handle and forgets both.
    void SetScriptObject(MonoObject* wrapper);
    // Before an unused-asset collection: keeps the wrapper only through a weak
    // handle, so that only scripts can keep it alive.
    void WeakenScriptObject();
    // After it: binds the wrapper again when it survived (strong handle, and
    // its cached native address set to this object again); false when it did
    // not or there was no handle.
    bool StrengthenScriptObject();

protected:
    // Destroyed only through DeleteObjectLowLevel / DeleteObjectInternal, which
    // hold the object-creation lock across the destructor chain.
    virtual ~Object();

private:
    friend void DeleteObjectInternal(Object* object);

    enum : unsigned
    {
        kPersistentBit = 1u,
        kHideFlagsShift = 1,
        kHideFlagsMask = 0xFu,
        kMarkShift = 5,
        kMarkMask = 0xFFu,
        kBeingReadBit = 1u << 13,
    };

    BaseAllocator* m_Allocator;
    int m_InstanceID;
    ObjectFlagsWord m_Flags;
    std::uint32_t m_ScriptHandle;
    MonoObject* m_ScriptObject;

    static int ms_MaxClassID;
    static DynamicBitset ms_IsDerivedFromMatrix;
    static DynamicBitset ms_IsRegisteredClass;
};

// One registered class. Records live in a node-based map and never move.
struct RTTI
{
    const RTTI* base;              // null for Object
    Object::FactoryFunction factory; // null for abstract classes
    int classID;
    std::string className;
    int size;                      // bytes of one instance
    bool isAbstract;
};

// Destroys one object: detaches it from its file when it is persistent, then
// runs the destructors under the object-creation lock and returns the memory to
// the object's allocator. Null does nothing. The object's ID is never reused.
void DeleteObjectLowLevel(Object* object);
// The destructors and the memory, with the object-creation lock already held.
void DeleteObjectInternal(Object* object);

// The one recursive lock that guards the instance-ID map and the run-time ID
// counter, and that object destruction, cloning and the loader's integration hold.
void LockObjectCreation();
void UnlockObjectCreation();

// Holds the object-creation lock for its lifetime.
class ObjectCreationLock
{
public:
    ObjectCreationLock() { LockObjectCreation(); }
    ~ObjectCreationLock() { UnlockObjectCreation(); }
    ObjectCreationLock(const ObjectCreationLock&) = delete;
    ObjectCreationLock& operator=(const ObjectCreationLock&) = delete;
};

// Raised by the physics code while its contact and trigger callbacks run; the
// immediate-destroy path refuses while it is set. Main thread.
void SetDisallowDestroyImmediate(bool disallow);
bool GetDisallowDestroyImmediate();
