#pragma once

// How the fields of a script's managed object travel through the four
// transfer families, after the behaviour's own fields (MonoBehaviour::Transfer):
//
//   - the class walk: base classes first (up to the class right below the
//     managed MonoBehaviour or ScriptableObject), then the fields each class
//     declares, in declaration order. A field is stored when it is neither
//     static, read-only nor marked not-serialized, and is public, or marked
//     SerializeField, or declared by a class marked SerializePrivateVariables;
//   - value fields transferred in place in the managed object: bool and byte
//     (one byte, then padding to 4), int, float, double, string, enums over
//     byte and int, the engine value types (Vector2/3/4, Quaternion, Rect,
//     Matrix4x4, Color, LayerMask) and AnimationCurve;
//   - arrays and the core library's List<T> of those kinds, stored as the
//     engine's arrays (count, then the elements);
//   - references to engine objects (fields whose class is an engine class or
//     a script class), stored as the engine's persistent pointers;
//   - nested [Serializable] classes of the script assemblies, inline, at most
//     8 levels below the script object.
//
// The stored form carries no field names, types or sizes: it is read in walk
// order and fits only the class layout it was written with. Every family, the
// writing and describing ones included, fills null nested objects, lists,
// array elements of nested classes and curves with new objects on its way.
//
// Nothing about a class's layout is cached: each walk asks the runtime again.
// Threads: the thread that runs the transfer (the loading thread for reads
// with kThreadedSerialization, which must be attached to the runtime).

#include "Runtime/Serialize/SerializeTraits.h"

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <string>

struct CommonScriptingClasses;
template<class T>
class AnimationCurveTpl;
typedef AnimationCurveTpl<float> AnimationCurve;

// Meta flags of script data: every script field carries kScriptFieldFlags,
// bool fields and arrays kScriptBoolFieldFlags.
enum
{
    kScriptFieldFlags = 0x800,
    kScriptBoolFieldFlags = 0x900,
};

// One walk over one managed class.
struct ScriptTransferContext
{
    // The object whose fields are transferred; null only while a type tree
    // describes the element class of an array or list.
    MonoObject* instance = nullptr;
    // The class walked: the object's class or one of its bases.
    MonoClass* klass = nullptr;
    // The walked class carries SerializePrivateVariables.
    bool serializePrivate = false;
    const CommonScriptingClasses* commonClasses = nullptr;
    // 0 for a behaviour's script object, one more per nested object or element level.
    int depth = 0;
};

// An array or list of nested serializable objects.
struct ScriptArrayContext
{
    MonoArray* array = nullptr; // may be null
    MonoClass* elementClass = nullptr;
    const CommonScriptingClasses* commonClasses = nullptr;
    // The array field, and the object that holds it (a list for a list).
    MonoClassField* field = nullptr;
    MonoObject* owner = nullptr;
    // The list's element count, inside the list object; null for an array.
    SInt32* listCount = nullptr;
    int depth = 0;
};

// The walk's place in a ScriptArrayContext's array.
struct ScriptArrayCursor
{
    MonoArray* array = nullptr;
    int index = 0;
    // The current element's walk.
    ScriptTransferContext element;
};

// One reference during a transfer: the instance ID (0 for none) and the
// declared class of the field or element. Only type trees fill the type name
// ("PPtr<$" + class name + ">").
struct ScriptPPtrProxy
{
    int instanceID = 0;
    std::string typeName;
    MonoClass* klass = nullptr;
};

template<>
struct SerializeTraits<ScriptPPtrProxy>
{
    typedef ScriptPPtrProxy value_type;
    static const char* GetTypeString(const void* data = nullptr)
    {
        const ScriptPPtrProxy* proxy = static_cast<const ScriptPPtrProxy*>(data);
        return proxy != nullptr && !proxy->typeName.empty() ? proxy->typeName.c_str() : "PPtr<$>";
    }
    static constexpr bool kMightContainPPtr = true;
    static constexpr bool kIsBasicType = false;
    static constexpr int kByteSwapUnit = 1;
    static constexpr int kMinStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(ScriptPPtrProxy& data, TransferFunction& transfer)
    {
        PPtr<Object> pptr = PPtr<Object>::FromInstanceID(data.instanceID);
        transfer.TransferPPtr(pptr);
        data.instanceID = pptr.GetInstanceID();
    }
};

// "PPtr<$" + the class's simple name + ">", however long the name.
std::string MakeScriptPPtrTypeName(MonoClass* klass);

// ---- The class walk ----

// Walks context.klass's bases, then its own fields, with transfer. Explicitly
// instantiated for the four transfer families.
template<class TransferFunction>
void TransferScriptClass(const ScriptTransferContext& context, TransferFunction& transfer);

// Whether klass itself (not a base) carries SerializePrivateVariables.
bool HasSerializePrivateVariables(MonoClass* klass, const CommonScriptingClasses& common);

// What the transfers learnt of the script classes (on every thread) is
// forgotten: the scripts are about to reload.
void ForgetScriptClassFacts();

// The context of the nested object in field (of class klass) of owner, made
// when the field is null (constructed and stored) or, without an owner, made
// unconstructed for a type tree only. False when klass is not a [Serializable]
// class of a loaded script assembly (the engine's included).
bool PrepareNestedScriptObject(MonoClassField* field, MonoClass* klass, MonoObject* owner, ScriptTransferContext& out, int depth,
                               const CommonScriptingClasses& common);

// After a walk that read or applied remapped references: "Apply" on a
// GUIStyle, so that it takes the values it was given.
void ApplyGUIStyleAfterTransfer(const ScriptTransferContext& context);

// ---- Value fields ----

// The native curve behind an AnimationCurve field of owner, after a null
// field got a new curve; null without an owner.
AnimationCurve* GetOrCreateScriptAnimationCurve(MonoClassField* field, MonoObject* owner, const CommonScriptingClasses& common);

// ---- Arrays and lists ----

// For a field of type code 0x1D (array) or 0x15 (generic instance): true for
// arrays and the core library's List<T>. For a list, field and owner become
// the list's backing-array field and the list (made when the field is null;
// owner stays null without one) and listCount its count; elementClass and
// elementTypeCode describe the elements.
bool ClassifyScriptArrayField(int typeCode, MonoType* fieldType, MonoClassField*& field, MonoObject*& owner, MonoClass*& elementClass,
                              int& elementTypeCode, SInt32*& listCount);

// True, with out filled, when elementClass is a [Serializable] class of a
// loaded script assembly. Nothing is made.
bool PrepareNestedScriptArray(MonoClassField* field, MonoClass* elementClass, MonoObject* owner, ScriptArrayContext& out, SInt32* listCount,
                              int depth, const CommonScriptingClasses& common);

// A new array of count elements in the field when it holds none or one of
// another length; a list's count becomes count in any case.
void ResizeScriptArray(ScriptArrayContext& context, int count);

// The element at the cursor, a new constructed one stored in its slot when
// the slot is null; fills the cursor's element context but for its
// serialize-private flag, which the caller sets once for the array.
MonoObject* GetOrCreateScriptArrayElement(ScriptArrayCursor& cursor, const ScriptArrayContext& context);
