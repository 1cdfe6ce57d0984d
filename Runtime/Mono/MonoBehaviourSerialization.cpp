#include "Runtime/Mono/MonoBehaviourSerialization.h"

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/blob.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/reflection.h>

#include <atomic>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace
{
// ECMA-335 field flags: static, init-only, not-serialized; private and the
// access values that contain its bit; family.
const uint32_t kFieldNeverSerialized = 0x10 | 0x20 | 0x80;
const uint32_t kFieldAccessPrivateBit = 0x1;
const uint32_t kFieldAccessFamily = 0x4;
// ECMA-335 type flag of [Serializable] classes.
const uint32_t kClassSerializable = 0x2000;
// Objects nest at most this deep below the script object.
const int kMaximumNestingDepth = 7;
// Elements of a class that stores nothing cannot be bounded by the bytes left:
// a count above this is taken for damage.
const SInt32 kMaximumEmptyElements = 1 << 20;

template<class TransferFunction>
constexpr bool kIsRead = std::is_same_v<TransferFunction, BinaryReadTransfer>;
template<class TransferFunction>
constexpr bool kIsWrite = std::is_same_v<TransferFunction, BinaryWriteTransfer>;
template<class TransferFunction>
constexpr bool kIsRemap = std::is_same_v<TransferFunction, PPtrRemapTransfer>;
template<class TransferFunction>
constexpr bool kIsTypeTree = std::is_same_v<TransferFunction, TypeTreeTransfer>;

// Whether the transfer stores what it found: reads, and remaps that apply their results.
template<class TransferFunction>
bool StoresResults([[maybe_unused]] TransferFunction& transfer)
{
    if constexpr (kIsRead<TransferFunction>)
        return true;
    else if constexpr (kIsRemap<TransferFunction>)
        return transfer.AppliesResult();
    else
        return false;
}

template<class TransferFunction>
bool ForLoadingThread(TransferFunction& transfer)
{
    return (transfer.GetFlags() & kThreadedSerialization) != 0;
}

// A value field's bytes inside owner, at the field's offset: the managed
// engine value types share their native counterparts' layout, so the
// engine's transfers work in place.
template<class T>
T* FieldAddress(MonoObject* owner, uint32_t offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(owner) + offset);
}

MonoObject* GetReferenceField(MonoObject* owner, MonoClassField* field)
{
    MonoObject* value = nullptr;
    mono_field_get_value(owner, field, &value);
    return value;
}


bool IsScriptAssemblyClass(MonoClass* klass)
{
    if ((mono_class_get_flags(klass) & kClassSerializable) == 0)
        return false;
    MonoImage* image = mono_class_get_image(klass);
    if (image == mono_get_corlib())
        return false;
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->GetAssemblyIndex(image) != -1;
}

bool HasFieldAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attribute)
{
    if (attribute == nullptr)
        return false;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_field(klass, field);
    if (info == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(info, attribute) != 0;
    mono_custom_attrs_free(info);
    return has;
}

// A field of a class that a walk transfers, with what the walk asks of it.
struct PlannedField
{
    MonoClassField* field;
    MonoType* type;
    const char* name;
    int typeCode;
    uint32_t offset;
};

// The next field klass itself declares that is stored, in declaration order,
// from iterator (null at the start); false after the last. Never static,
// init-only or not-serialized fields; non-public ones only when the class
// stores private fields or the field is marked to be stored.
bool NextStoredField(MonoClass* klass, bool serializePrivate, const CommonScriptingClasses& common, void*& iterator, PlannedField& out)
{
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        const uint32_t flags = mono_field_get_flags(field);
        if ((flags & kFieldNeverSerialized) != 0)
            continue;
        const bool nonPublic = (flags & kFieldAccessPrivateBit) != 0 || (flags & 0xF) == kFieldAccessFamily;
        if (nonPublic && !serializePrivate && !HasFieldAttribute(klass, field, common.serializeField))
            continue;
        MonoType* type = mono_field_get_type(field);
        const int typeCode = mono_type_get_type(type);
        // Only values are transferred in place, at their offset.
        const bool inPlace = typeCode == MONO_TYPE_BOOLEAN || typeCode == MONO_TYPE_U1 || typeCode == MONO_TYPE_I4 || typeCode == MONO_TYPE_R4 ||
                             typeCode == MONO_TYPE_R8 || typeCode == MONO_TYPE_VALUETYPE;
        out = PlannedField{ field, type, mono_field_get_name(field), typeCode, inPlace ? mono_field_get_offset(field) : 0u };
        return true;
    }
    return false;
}

// Moves on when the scripts reload: what was learnt of the classes before
// is forgotten then, since the classes go away.
std::atomic<uint32_t> gScriptClassGeneration{ 0 };

// What a walk asks of a class is the same every time it meets the class, and
// walks meet few classes many times (a skin's styles ask it of the same
// handful of classes hundreds of times, a sprite set walks one class for each
// sprite, behaviours of one script are read one after another). Each thread
// keeps the answers until the scripts reload. A class's list of stored fields
// is only made the second time the class is met, so a class walked once
// costs no more than without it.
class ScriptClassFacts
{
public:
    // The facts of the current scripts, the old ones forgotten.
    ScriptClassFacts& Current()
    {
        const uint32_t generation = gScriptClassGeneration.load(std::memory_order_acquire);
        if (generation != m_Generation)
        {
            m_Entries.clear();
            m_Sizes.clear();
            m_Generation = generation;
        }
        return *this;
    }

    bool SerializePrivate(MonoClass* klass, const CommonScriptingClasses& common)
    {
        Entry& entry = m_Entries[klass];
        if (entry.serializePrivate == kUnknown)
            entry.serializePrivate = HasSerializePrivateVariables(klass, common) ? 1 : 0;
        return entry.serializePrivate == 1;
    }

    int ClassID(MonoClass* klass)
    {
        Entry& entry = m_Entries[klass];
        if (entry.classID == kUnknown)
            entry.classID = GetClassIDOfScriptClass(klass);
        return entry.classID;
    }

    MonoMethod* DefaultConstructor(MonoClass* klass)
    {
        Entry& entry = m_Entries[klass];
        if (!entry.constructorKnown)
        {
            entry.constructor = FindDefaultConstructor(klass);
            entry.constructorKnown = true;
        }
        return entry.constructor;
    }

    // The fewest stored bytes of one element of klass at depth, or -1 when
    // not known yet.
    SInt64 MinimalElementSize(MonoClass* klass, int depth) const
    {
        for (const SizeEntry& entry : m_Sizes)
        {
            if (entry.klass == klass && entry.depth == depth)
                return entry.size;
        }
        return -1;
    }

    void KeepMinimalElementSize(MonoClass* klass, int depth, SInt64 size) { m_Sizes.push_back(SizeEntry{ klass, depth, size }); }

    // The stored fields klass declares, from the second time the class is
    // met on; null the first time, when the walk asks the runtime itself. A
    // list handed out stays in place while the walk goes on.
    const std::vector<PlannedField>* StoredFields(MonoClass* klass, bool serializePrivate, const CommonScriptingClasses& common)
    {
        Entry& entry = m_Entries[klass];
        FieldPlan& plan = serializePrivate ? entry.withPrivate : entry.withoutPrivate;
        if (!plan.made)
        {
            if (!plan.met)
            {
                plan.met = true;
                return nullptr;
            }
            void* iterator = nullptr;
            PlannedField field;
            while (NextStoredField(klass, serializePrivate, common, iterator, field))
                plan.fields.push_back(field);
            plan.made = true;
        }
        return &plan.fields;
    }

private:
    // Neither a class ID (-1 for none) nor a flag.
    static constexpr int kUnknown = -2;

    struct FieldPlan
    {
        bool met = false;
        bool made = false;
        std::vector<PlannedField> fields;
    };
    // The table's entries stay in place as it grows, and their lists with them.
    struct Entry
    {
        int classID = kUnknown;
        int serializePrivate = kUnknown;
        MonoMethod* constructor = nullptr;
        bool constructorKnown = false;
        FieldPlan withPrivate;
        FieldPlan withoutPrivate;
    };
    struct SizeEntry
    {
        MonoClass* klass;
        int depth;
        SInt64 size;
    };

    std::unordered_map<MonoClass*, Entry> m_Entries;
    std::vector<SizeEntry> m_Sizes;
    uint32_t m_Generation = 0;
};

thread_local ScriptClassFacts tClassFacts;

ScriptClassFacts& ClassFacts()
{
    return tClassFacts.Current();
}

bool SerializePrivateOf(MonoClass* klass, const CommonScriptingClasses& common)
{
    return ClassFacts().SerializePrivate(klass, common);
}

int ScriptClassIDOf(MonoClass* klass)
{
    return ClassFacts().ClassID(klass);
}

// A new object of klass with its parameterless constructor run (an exception
// is logged and the object kept).
MonoObject* NewConstructedObject(MonoClass* klass)
{
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object != nullptr)
        InvokeConstructorLogged(ClassFacts().DefaultConstructor(klass), object);
    return object;
}

void ReportUnsupportedEnum(const char* fieldName)
{
    ErrorString(Format("Unsupported enum type: %s", fieldName));
}

// ---- Value fields ----

// A value of native type T at the field's address (a temporary while a type
// tree describes a class without an object).
template<class T, class TransferFunction>
void TransferValueInPlace(MonoObject* owner, uint32_t offset, const char* name, TransferFunction& transfer, int metaFlags)
{
    T temporary{};
    T* value = owner != nullptr ? FieldAddress<T>(owner, offset) : &temporary;
    transfer.Transfer(*value, name, metaFlags);
}

// bool, byte and enums over byte: one byte, then the stream aligns.
template<class TransferFunction>
void TransferOneByteField(MonoObject* owner, uint32_t offset, const char* name, TransferFunction& transfer, int metaFlags)
{
    TransferValueInPlace<UInt8>(owner, offset, name, transfer, metaFlags);
    transfer.Align();
}

template<class TransferFunction>
void TransferStringField(MonoObject* owner, MonoClassField* field, const char* name, TransferFunction& transfer)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;
    std::string text;
    if constexpr (kIsWrite<TransferFunction>)
        text = ScriptStringToStdString(reinterpret_cast<MonoString*>(GetReferenceField(owner, field)));
    transfer.Transfer(text, name, kScriptFieldFlags);
    // Always assigned: an empty stored string gives an empty string, not null.
    if constexpr (kIsRead<TransferFunction>)
        mono_field_set_value(owner, field, StdStringToScriptString(text));
}

template<class TransferFunction>
void TransferCurveField(MonoObject* owner, MonoClassField* field, const char* name, TransferFunction& transfer, const CommonScriptingClasses& common)
{
    AnimationCurve* curve = GetOrCreateScriptAnimationCurve(field, owner, common);
    // A curve object whose native half is missing still consumes its bytes.
    AnimationCurve temporary;
    transfer.Transfer(curve != nullptr ? *curve : temporary, name, kScriptFieldFlags);
}

template<class T>
struct TypeTag
{
    typedef T type;
};

// Calls visit with the TypeTag of the native type of an engine value type's
// managed struct, found by class identity; false for other structs.
template<class Visit>
bool VisitEngineValueType(MonoClass* klass, const CommonScriptingClasses& common, Visit&& visit)
{
    if (klass == common.vector3)
        visit(TypeTag<Vector3f>());
    else if (klass == common.vector2)
        visit(TypeTag<Vector2f>());
    else if (klass == common.vector4)
        visit(TypeTag<Vector4f>());
    else if (klass == common.rect)
        visit(TypeTag<Rectf>());
    else if (klass == common.quaternion)
        visit(TypeTag<Quaternionf>());
    else if (klass == common.matrix4x4)
        visit(TypeTag<Matrix4x4f>());
    else if (klass == common.color)
        visit(TypeTag<ColorRGBAf>());
    else if (klass == common.layerMask)
        visit(TypeTag<BitField>());
    else
        return false;
    return true;
}

// The type code of an enum's base type.
int EnumBaseTypeCode(MonoClass* enumClass)
{
    MonoType* base = mono_class_enum_basetype(enumClass);
    return base != nullptr ? mono_type_get_type(base) : 0;
}

// ---- References ----

int InstanceIDOfWrapper(MonoObject* wrapper)
{
    return wrapper != nullptr ? GetScriptObjectInstanceID(wrapper) : 0;
}

// A single reference field: its instance ID travels as the engine's PPtr.
template<class TransferFunction>
void TransferReferenceField(MonoObject* owner, MonoClassField* field, const char* name, MonoClass* declaredClass, int classID,
                            TransferFunction& transfer, int metaFlags)
{
    ScriptPPtrProxy proxy;
    proxy.klass = declaredClass;
    if constexpr (kIsTypeTree<TransferFunction>)
    {
        proxy.typeName = MakeScriptPPtrTypeName(declaredClass);
        transfer.Transfer(proxy, name, metaFlags);
        return;
    }
    if constexpr (!kIsRead<TransferFunction>)
        proxy.instanceID = InstanceIDOfWrapper(GetReferenceField(owner, field));
    transfer.Transfer(proxy, name, metaFlags);
    // Assigned even when the ID did not change, and when it names nothing.
    if (StoresResults(transfer))
        mono_field_set_value(owner, field, InstanceIDToScriptObject(proxy.instanceID, declaredClass, classID, ForLoadingThread(transfer)));
}

// An array or list of references: a vector of proxies through the engine's
// array transfers.
template<class TransferFunction>
void TransferReferenceArray(MonoObject* owner, MonoClassField* field, const char* name, MonoClass* elementClass, int classID,
                            TransferFunction& transfer, SInt32* listCount, int metaFlags)
{
    if constexpr (kIsTypeTree<TransferFunction>)
    {
        ScriptPPtrProxy element;
        element.klass = elementClass;
        element.typeName = MakeScriptPPtrTypeName(elementClass);
        SInt32 size = 0;
        transfer.BeginTransfer(name, "vector", nullptr, metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", size, kNoTransferFlags);
        transfer.Transfer(element, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
        return;
    }
    std::vector<ScriptPPtrProxy> proxies;
    MonoArray* array = nullptr;
    if constexpr (!kIsRead<TransferFunction>)
    {
        array = reinterpret_cast<MonoArray*>(GetReferenceField(owner, field));
        int count = ScriptArrayLengthOrZero(array);
        if (listCount != nullptr && *listCount < count)
            count = *listCount;
        proxies.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            proxies[static_cast<size_t>(i)].instanceID = InstanceIDOfWrapper(mono_array_get(array, MonoObject*, i));
    }
    transfer.Transfer(proxies, name, metaFlags);
    if (!StoresResults(transfer))
        return;
    const int count = static_cast<int>(proxies.size());
    // A read always makes a new array; a remap keeps the one there is, and
    // puts an empty one in place of none.
    if (kIsRead<TransferFunction> || array == nullptr)
        array = mono_array_new(mono_domain_get(), elementClass, static_cast<uintptr_t>(count));
    if (array == nullptr)
        return;
    const bool loadingThread = ForLoadingThread(transfer);
    const int length = ScriptArrayLength(array);
    for (int i = 0; i < count && i < length; ++i)
        mono_array_setref(array, i, InstanceIDToScriptObject(proxies[static_cast<size_t>(i)].instanceID, elementClass, classID, loadingThread));
    mono_field_set_value(owner, field, array);
    if (listCount != nullptr)
        *listCount = count;
}

// ---- Arrays and lists of values ----

template<class T, class TransferFunction>
void TransferValueArray(MonoObject* owner, MonoClassField* field, const char* name, MonoClass* elementClass, TransferFunction& transfer,
                        SInt32* listCount, int metaFlags)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;
    std::vector<T> values;
    if constexpr (kIsWrite<TransferFunction>)
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(GetReferenceField(owner, field));
        int count = ScriptArrayLengthOrZero(array);
        if (listCount != nullptr && *listCount < count)
            count = *listCount;
        values.resize(static_cast<size_t>(count));
        const int stride = mono_class_array_element_size(elementClass);
        if constexpr (std::is_same_v<T, std::string>)
        {
            for (int i = 0; i < count; ++i)
                values[static_cast<size_t>(i)] = ScriptStringToStdString(mono_array_get(array, MonoString*, i));
        }
        else if (count != 0 && stride == static_cast<int>(sizeof(T)))
            std::memcpy(static_cast<void*>(values.data()), mono_array_addr_with_size(array, stride, 0), sizeof(T) * static_cast<size_t>(count));
        else
        {
            for (int i = 0; i < count; ++i)
                std::memcpy(static_cast<void*>(&values[static_cast<size_t>(i)]), mono_array_addr_with_size(array, stride, i), sizeof(T));
        }
    }
    transfer.Transfer(values, name, metaFlags);
    if constexpr (kIsRead<TransferFunction>)
    {
        const int count = static_cast<int>(values.size());
        MonoArray* array = mono_array_new(mono_domain_get(), elementClass, static_cast<uintptr_t>(count));
        if (array == nullptr)
            return;
        const int stride = mono_class_array_element_size(elementClass);
        if constexpr (std::is_same_v<T, std::string>)
        {
            for (int i = 0; i < count; ++i)
                mono_array_setref(array, i, StdStringToScriptString(values[static_cast<size_t>(i)]));
        }
        else if (count != 0 && stride == static_cast<int>(sizeof(T)))
            std::memcpy(mono_array_addr_with_size(array, stride, 0), values.data(), sizeof(T) * static_cast<size_t>(count));
        else
        {
            for (int i = 0; i < count; ++i)
                std::memcpy(mono_array_addr_with_size(array, stride, i), &values[static_cast<size_t>(i)], sizeof(T));
        }
        mono_field_set_value(owner, field, array);
        if (listCount != nullptr)
            *listCount = count;
    }
}

// ---- Arrays and lists of nested objects ----

// The fewest bytes one element of elementClass stores: its type tree's size,
// or 4 when it holds an array or string (whose count is 4 bytes).
SInt64 MinimalStoredElementSize(MonoClass* elementClass, const CommonScriptingClasses& common, int depth)
{
    const SInt64 known = ClassFacts().MinimalElementSize(elementClass, depth);
    if (known != -1)
        return known;
    TypeTree tree;
    TypeTreeTransfer transfer(tree, kNoTransferOptions, nullptr, 0);
    transfer.BeginTransfer("data", "Generic Mono", nullptr, kScriptFieldFlags);
    ScriptTransferContext element;
    element.klass = elementClass;
    element.serializePrivate = SerializePrivateOf(elementClass, common);
    element.commonClasses = &common;
    element.depth = depth;
    TransferScriptClass(element, transfer);
    transfer.EndTransfer();
    const SInt64 size = tree.m_ByteSize == -1 ? 4 : tree.m_ByteSize;
    ClassFacts().KeepMinimalElementSize(elementClass, depth, size);
    return size;
}

// Reads the element count of a nested array; false (the array left as it
// is) when the stored form holds none or a damaged one.
bool ReadNestedArraySize(BinaryReadTransfer& transfer, const ScriptArrayContext& context, SInt32& size)
{
    CacheWrapReader& reader = transfer.GetCachedReader();
    // Like every array read, one stored in a selected resource image is
    // consumed as its reference and leaves the array as it was.
    if (reader.GetSelectedResourceImage() != nullptr)
    {
        UInt32 imageSize = 0;
        UInt32 imageOffset = 0;
        transfer.TransferBasicData(imageSize);
        transfer.TransferBasicData(imageOffset);
        reader.FetchResourceImageData(imageOffset, 0);
        reader.SetSelectedResourceImage(nullptr);
        return false;
    }
    transfer.TransferBasicData(size);
    if (reader.HasFailed())
        return false;
    const SInt64 elementSize = size > 0 ? MinimalStoredElementSize(context.elementClass, *context.commonClasses, context.depth) : 1;
    // A negative count fails the reader with its corruption report.
    if (elementSize == 0 && size > kMaximumEmptyElements)
        size = -1;
    return reader.CheckAvailable(size, elementSize);
}

int NestedElementCount(const ScriptArrayContext& context)
{
    const int length = ScriptArrayLengthOrZero(context.array);
    if (context.listCount == nullptr)
        return length;
    return *context.listCount < length ? *context.listCount : length;
}

template<class TransferFunction>
void TransferNestedArray(ScriptArrayContext& context, const char* name, TransferFunction& transfer)
{
    if constexpr (kIsTypeTree<TransferFunction>)
    {
        SInt32 size = 0;
        transfer.BeginTransfer(name, mono_class_get_name(context.elementClass), nullptr, kScriptFieldFlags);
        transfer.BeginArrayTransfer("Array", "Array", size, kNoTransferFlags);
        transfer.BeginTransfer("data", "Generic Mono", nullptr, kNoTransferFlags);
        ScriptTransferContext element;
        element.klass = context.elementClass;
        element.serializePrivate = SerializePrivateOf(context.elementClass, *context.commonClasses);
        element.commonClasses = context.commonClasses;
        element.depth = context.depth;
        TransferScriptClass(element, transfer);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
        return;
    }
    else
    {
        if constexpr (kIsRead<TransferFunction>)
        {
            SInt32 size = 0;
            if (!ReadNestedArraySize(transfer, context, size))
                return;
            ResizeScriptArray(context, size);
        }
        const int count = NestedElementCount(context);
        if constexpr (kIsWrite<TransferFunction>)
        {
            SInt32 size = count;
            transfer.TransferBasicData(size);
        }
        if constexpr (kIsRemap<TransferFunction>)
            transfer.PushMetaFlag(kScriptFieldFlags);
        ScriptArrayCursor cursor;
        cursor.array = context.array;
        // Every element is of the same class: its flag is asked once.
        cursor.element.serializePrivate = SerializePrivateOf(context.elementClass, *context.commonClasses);
        for (cursor.index = 0; cursor.index < count; ++cursor.index)
        {
            if constexpr (kIsRead<TransferFunction>)
            {
                if (transfer.DidReadFail())
                    break;
            }
            if (GetOrCreateScriptArrayElement(cursor, context) != nullptr)
                TransferScriptClass(cursor.element, transfer);
        }
        if constexpr (kIsRemap<TransferFunction>)
            transfer.PopMetaFlag();
    }
}

// ---- The class walk ----

// The field of an array or list type; false when the walk of the current
// class must end here (the depth limit).
template<class TransferFunction>
bool TransferArrayField(const ScriptTransferContext& context, MonoClassField* field, MonoType* type, int typeCode, const char* name,
                        TransferFunction& transfer)
{
    const CommonScriptingClasses& common = *context.commonClasses;
    MonoObject* owner = context.instance;
    MonoClassField* arrayField = field;
    MonoClass* elementClass = nullptr;
    int elementTypeCode = 0;
    SInt32* listCount = nullptr;
    if (!ClassifyScriptArrayField(typeCode, type, arrayField, owner, elementClass, elementTypeCode, listCount))
        return true;

    switch (elementTypeCode)
    {
    case MONO_TYPE_I4:
        TransferValueArray<int>(owner, arrayField, name, elementClass, transfer, listCount, kScriptFieldFlags);
        break;
    case MONO_TYPE_R4:
        TransferValueArray<float>(owner, arrayField, name, elementClass, transfer, listCount, kScriptFieldFlags);
        break;
    case MONO_TYPE_U1:
        TransferValueArray<UInt8>(owner, arrayField, name, elementClass, transfer, listCount, kScriptFieldFlags);
        break;
    case MONO_TYPE_STRING:
        TransferValueArray<std::string>(owner, arrayField, name, elementClass, transfer, listCount, kScriptFieldFlags);
        break;
    case MONO_TYPE_BOOLEAN:
        TransferValueArray<UInt8>(owner, arrayField, name, elementClass, transfer, listCount, kScriptBoolFieldFlags);
        break;
    case MONO_TYPE_VALUETYPE:
        if (VisitEngineValueType(elementClass, common, [&](auto tag) {
                TransferValueArray<typename decltype(tag)::type>(owner, arrayField, name, elementClass, transfer, listCount, kScriptFieldFlags);
            }))
            break;
        if (!mono_class_is_enum(elementClass))
            return true;
        switch (EnumBaseTypeCode(elementClass))
        {
        case MONO_TYPE_U1:
            TransferValueArray<UInt8>(owner, arrayField, name, elementClass, transfer, listCount, kScriptFieldFlags);
            break;
        case MONO_TYPE_I4:
            TransferValueArray<int>(owner, arrayField, name, elementClass, transfer, listCount, kScriptFieldFlags);
            break;
        default:
            ReportUnsupportedEnum(name);
            break;
        }
        break;
    case MONO_TYPE_CLASS:
    {
        const int classID = ScriptClassIDOf(elementClass);
        if (classID != -1)
        {
            TransferReferenceArray(owner, arrayField, name, elementClass, classID, transfer, listCount, kScriptFieldFlags);
            break;
        }
        if (context.depth > kMaximumNestingDepth)
            return false;
        ScriptArrayContext nested;
        if (!PrepareNestedScriptArray(arrayField, elementClass, owner, nested, listCount, context.depth + 1, common))
            return true;
        TransferNestedArray(nested, name, transfer);
        break;
    }
    default:
        return true;
    }

    // A list made for a null field goes into it.
    if (owner != context.instance && context.instance != nullptr)
        mono_field_set_value(context.instance, field, owner);
    return true;
}

// The class-typed field; false when the walk of the current class must end here.
template<class TransferFunction>
bool TransferClassField(const ScriptTransferContext& context, MonoClassField* field, MonoType* type, const char* name, TransferFunction& transfer)
{
    const CommonScriptingClasses& common = *context.commonClasses;
    MonoClass* klass = mono_type_get_class(type);
    const int classID = ScriptClassIDOf(klass);
    if (classID != -1)
    {
        TransferReferenceField(context.instance, field, name, klass, classID, transfer, kScriptFieldFlags);
        return true;
    }
    if (klass == common.animationCurve)
    {
        TransferCurveField(context.instance, field, name, transfer, common);
        return true;
    }
    if (klass == context.klass)
        return true;
    if (context.depth > kMaximumNestingDepth)
        return false;
    ScriptTransferContext nested;
    if (!PrepareNestedScriptObject(field, klass, context.instance, nested, context.depth, common))
        return true;
    if constexpr (kIsTypeTree<TransferFunction>)
    {
        transfer.BeginTransfer(name, mono_class_get_name(klass), nullptr, kScriptFieldFlags);
        TransferScriptClass(nested, transfer);
        transfer.EndTransfer();
    }
    else if constexpr (kIsRemap<TransferFunction>)
    {
        transfer.PushMetaFlag(kScriptFieldFlags);
        TransferScriptClass(nested, transfer);
        transfer.PopMetaFlag();
    }
    else
        TransferScriptClass(nested, transfer);
    return true;
}

// The fields that context.klass itself declares; false when the depth limit
// ended the walk early.
template<class TransferFunction>
bool TransferDeclaredFields(const ScriptTransferContext& context, TransferFunction& transfer)
{
    const CommonScriptingClasses& common = *context.commonClasses;
    MonoObject* instance = context.instance;
    // The class's kept list when there is one, else the runtime's fields.
    const std::vector<PlannedField>* stored = ClassFacts().StoredFields(context.klass, context.serializePrivate, common);
    size_t index = 0;
    void* iterator = nullptr;
    PlannedField planned;
    for (;;)
    {
        if (stored != nullptr)
        {
            if (index == stored->size())
                break;
            planned = (*stored)[index++];
        }
        else if (!NextStoredField(context.klass, context.serializePrivate, common, iterator, planned))
            break;
        MonoClassField* field = planned.field;
        MonoType* type = planned.type;
        const int typeCode = planned.typeCode;
        const char* name = planned.name;
        switch (typeCode)
        {
        case MONO_TYPE_BOOLEAN:
        case MONO_TYPE_U1:
            TransferOneByteField(instance, planned.offset, name, transfer, kScriptBoolFieldFlags);
            break;
        case MONO_TYPE_I4:
            TransferValueInPlace<int>(instance, planned.offset, name, transfer, kScriptFieldFlags);
            break;
        case MONO_TYPE_R4:
            TransferValueInPlace<float>(instance, planned.offset, name, transfer, kScriptFieldFlags);
            break;
        case MONO_TYPE_R8:
            TransferValueInPlace<double>(instance, planned.offset, name, transfer, kScriptFieldFlags);
            break;
        case MONO_TYPE_STRING:
            TransferStringField(instance, field, name, transfer);
            break;
        case MONO_TYPE_VALUETYPE:
        {
            MonoClass* klass = mono_type_get_class(type);
            const bool engineValue = VisitEngineValueType(klass, common, [&](auto tag) {
                TransferValueInPlace<typename decltype(tag)::type>(instance, planned.offset, name, transfer, kScriptFieldFlags);
            });
            if (engineValue || !mono_class_is_enum(klass))
                break;
            switch (EnumBaseTypeCode(klass))
            {
            case MONO_TYPE_U1:
                TransferOneByteField(instance, planned.offset, name, transfer, kScriptFieldFlags);
                break;
            case MONO_TYPE_I4:
                TransferValueInPlace<int>(instance, planned.offset, name, transfer, kScriptFieldFlags);
                break;
            default:
                ReportUnsupportedEnum(name);
                break;
            }
            break;
        }
        case MONO_TYPE_CLASS:
            if (!TransferClassField(context, field, type, name, transfer))
                return false;
            break;
        case MONO_TYPE_GENERICINST:
        case MONO_TYPE_SZARRAY:
            if (!TransferArrayField(context, field, type, typeCode, name, transfer))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}
} // namespace

void ForgetScriptClassFacts()
{
    gScriptClassGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::string MakeScriptPPtrTypeName(MonoClass* klass)
{
    return std::string("PPtr<$") + (klass != nullptr ? mono_class_get_name(klass) : "") + ">";
}

namespace
{
template<class TransferFunction>
void WalkScriptClass(const ScriptTransferContext& context, TransferFunction& transfer)
{
    const CommonScriptingClasses& common = *context.commonClasses;
    MonoClass* parent = mono_class_get_parent(context.klass);
    // The root class declares no fields: walking it would find nothing.
    if (parent != nullptr && parent != common.monoBehaviour && parent != common.scriptableObject && parent != mono_get_object_class())
    {
        ScriptTransferContext base = context;
        base.klass = parent;
        base.serializePrivate = SerializePrivateOf(parent, common);
        WalkScriptClass(base, transfer);
    }
    if (TransferDeclaredFields(context, transfer) && StoresResults(transfer))
        ApplyGUIStyleAfterTransfer(context);
}
} // namespace

template<class TransferFunction>
void TransferScriptClass(const ScriptTransferContext& context, TransferFunction& transfer)
{
    WalkScriptClass(context, transfer);
}

bool HasSerializePrivateVariables(MonoClass* klass, const CommonScriptingClasses& common)
{
    if (common.serializePrivateVariables == nullptr)
        return false;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_class(klass);
    if (info == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(info, common.serializePrivateVariables) != 0;
    mono_custom_attrs_free(info);
    return has;
}

bool PrepareNestedScriptObject(MonoClassField* field, MonoClass* klass, MonoObject* owner, ScriptTransferContext& out, int depth,
                               const CommonScriptingClasses& common)
{
    if (!IsScriptAssemblyClass(klass))
        return false;
    MonoObject* value = nullptr;
    if (owner != nullptr)
    {
        value = GetReferenceField(owner, field);
        if (value == nullptr)
        {
            value = NewConstructedObject(klass);
            if (value != nullptr)
                mono_field_set_value(owner, field, value);
        }
    }
    else
        value = mono_object_new(mono_domain_get(), klass);
    out.instance = value;
    out.klass = klass;
    out.serializePrivate = SerializePrivateOf(klass, common);
    out.commonClasses = &common;
    out.depth = depth + 1;
    return value != nullptr;
}

void ApplyGUIStyleAfterTransfer(const ScriptTransferContext& context)
{
    if (context.klass != nullptr && context.klass == context.commonClasses->guiStyle && context.instance != nullptr)
        CallScriptMethodByName(context.instance, "Apply", nullptr);
}

AnimationCurve* GetOrCreateScriptAnimationCurve(MonoClassField* field, MonoObject* owner, const CommonScriptingClasses& common)
{
    if (owner == nullptr || common.animationCurve == nullptr)
        return nullptr;
    MonoObject* curve = GetReferenceField(owner, field);
    if (curve == nullptr)
    {
        curve = NewConstructedObject(common.animationCurve);
        if (curve == nullptr)
            return nullptr;
        mono_field_set_value(owner, field, curve);
    }
    return static_cast<AnimationCurve*>(GetFirstFieldPointer(curve, common.animationCurve));
}

namespace
{
// The count of Debian's corlib List<T> lies after a reference field that is
// not the backing array, so its place is asked of the runtime by name and type.
bool FindListCountOffset(MonoClass* listClass, uint32_t& offset)
{
    MonoClassField* size = mono_class_get_field_from_name(listClass, "_size");
    if (size == nullptr || mono_type_get_type(mono_field_get_type(size)) != MONO_TYPE_I4 || (mono_field_get_flags(size) & 0x10) != 0)
        return false;
    offset = mono_field_get_offset(size);
    return true;
}
} // namespace

bool ClassifyScriptArrayField(int typeCode, MonoType* fieldType, MonoClassField*& field, MonoObject*& owner, MonoClass*& elementClass,
                              int& elementTypeCode, SInt32*& listCount)
{
    listCount = nullptr;
    MonoType* arrayType = fieldType;
    if (typeCode == MONO_TYPE_GENERICINST)
    {
        MonoClass* listClass = mono_class_from_mono_type(fieldType);
        if (listClass == nullptr || std::strcmp(mono_class_get_name(listClass), "List`1") != 0 || mono_class_get_image(listClass) != mono_get_corlib())
            return false;
        // The backing array is the second field the class declares.
        void* iterator = nullptr;
        mono_class_get_fields(listClass, &iterator);
        MonoClassField* items = mono_class_get_fields(listClass, &iterator);
        uint32_t countOffset = 0;
        if (items == nullptr || mono_type_get_type(mono_field_get_type(items)) != MONO_TYPE_SZARRAY || !FindListCountOffset(listClass, countOffset))
            return false;
        MonoObject* list = nullptr;
        if (owner != nullptr)
        {
            list = GetReferenceField(owner, field);
            if (list == nullptr)
                list = NewConstructedObject(listClass);
            if (list == nullptr)
                return false;
            listCount = reinterpret_cast<SInt32*>(reinterpret_cast<char*>(list) + countOffset);
        }
        field = items;
        owner = list;
        arrayType = mono_field_get_type(items);
    }
    else if (typeCode != MONO_TYPE_SZARRAY)
        return false;
    elementClass = mono_type_get_class(arrayType);
    if (elementClass == nullptr)
        return false;
    elementTypeCode = mono_type_get_type(mono_class_get_type(elementClass));
    return true;
}

bool PrepareNestedScriptArray(MonoClassField* field, MonoClass* elementClass, MonoObject* owner, ScriptArrayContext& out, SInt32* listCount,
                              int depth, const CommonScriptingClasses& common)
{
    if (!IsScriptAssemblyClass(elementClass))
        return false;
    out.array = owner != nullptr ? reinterpret_cast<MonoArray*>(GetReferenceField(owner, field)) : nullptr;
    out.elementClass = elementClass;
    out.commonClasses = &common;
    out.field = field;
    out.owner = owner;
    out.listCount = listCount;
    out.depth = depth;
    return true;
}

void ResizeScriptArray(ScriptArrayContext& context, int count)
{
    if (context.array == nullptr || ScriptArrayLength(context.array) != count)
    {
        MonoArray* array = mono_array_new(mono_domain_get(), context.elementClass, static_cast<uintptr_t>(count));
        if (array != nullptr)
        {
            mono_field_set_value(context.owner, context.field, array);
            context.array = array;
        }
    }
    if (context.listCount != nullptr)
        *context.listCount = ScriptArrayLengthOrZero(context.array) < count ? ScriptArrayLengthOrZero(context.array) : count;
}

MonoObject* GetOrCreateScriptArrayElement(ScriptArrayCursor& cursor, const ScriptArrayContext& context)
{
    MonoObject* element = mono_array_get(cursor.array, MonoObject*, cursor.index);
    if (element == nullptr)
    {
        element = NewConstructedObject(context.elementClass);
        if (element != nullptr)
            mono_array_setref(cursor.array, cursor.index, element);
    }
    cursor.element.instance = element;
    cursor.element.klass = context.elementClass;
    cursor.element.commonClasses = context.commonClasses;
    cursor.element.depth = context.depth;
    return element;
}

// ---- The behaviour's transfer ----

template<class TransferFunction>
void MonoBehaviour::TransferEngineFields(TransferFunction& transfer, PPtr<MonoScript>& script)
{
    Super::Transfer(transfer);
    script = m_Script;
    transfer.Transfer(script, "m_Script", 0x22);
    // The string's own transfer pads the stream to 4.
    transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
}

template<class TransferFunction>
void MonoBehaviour::TransferScriptFields(TransferFunction& transfer)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoObject* instance = GetInstance();
    MonoClass* klass = m_ScriptClass != nullptr ? m_ScriptClass : (instance != nullptr ? mono_object_get_class(instance) : nullptr);
    if (manager == nullptr || instance == nullptr || klass == nullptr)
        return;
    ScriptTransferContext context;
    context.instance = instance;
    context.klass = klass;
    context.commonClasses = &manager->GetCommonClasses();
    context.serializePrivate = SerializePrivateOf(klass, *context.commonClasses);
    context.depth = 0;
    TransferScriptClass(context, transfer);
}

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    PPtr<MonoScript> script;
    TransferEngineFields(transfer, script);
    // The instance is rebuilt (or kept, for the same script) before any
    // script field is read into it.
    if (StoresResults(transfer))
        SetScript(script);
    if (GetInstance() != nullptr)
        TransferScriptFields(transfer);
}

#define QUARN_INSTANTIATE_SCRIPT_TRANSFER(TransferFunction)                                         \
    template void TransferScriptClass<TransferFunction>(const ScriptTransferContext&, TransferFunction&); \
    template void MonoBehaviour::Transfer<TransferFunction>(TransferFunction&);
QUARN_INSTANTIATE_SCRIPT_TRANSFER(TypeTreeTransfer)
QUARN_INSTANTIATE_SCRIPT_TRANSFER(BinaryWriteTransfer)
QUARN_INSTANTIATE_SCRIPT_TRANSFER(BinaryReadTransfer)
QUARN_INSTANTIATE_SCRIPT_TRANSFER(PPtrRemapTransfer)
#undef QUARN_INSTANTIATE_SCRIPT_TRANSFER
