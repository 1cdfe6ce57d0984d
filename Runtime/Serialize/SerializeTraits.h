#pragma once

// How each kind of value is transferred. A class describes its serialized
// fields once, in a member template that every transfer family instantiates:
//
//     template<class TransferFunction>
//     void Enemy::Transfer(TransferFunction& transfer)
//     {
//         Super::Transfer(transfer);                       // base class's fields first
//         TRANSFER(m_Health);                              // float
//         transfer.Transfer(m_Visible, "m_Visible");       // bool ...
//         transfer.Align();                                // ... so align to 4
//         TRANSFER(m_Name);                                // string: aligns itself
//         TRANSFER(m_Waypoints);                           // vector of a record
//         TRANSFER(m_Loot);                                // map<string, int>
//         transfer.Transfer(m_Target, "m_Target", kStrongPPtrMask); // PPtr<GameObject>
//         transfer.TransferWithTypeString(m_Seed, "m_Seed", "SInt32");
//     }
//
// A record that is not an engine object (an element of a vector, a nested
// struct) says DECLARE_SERIALIZE(Name) in its body and defines the same
// template. SerializeTraits<T> below is what the families call for a value of
// type T; the families themselves are in TransferFunctions/.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/GrowableArray.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Transfers member `x` under its own name.
#define TRANSFER(x) transfer.Transfer(x, #x)

// In the body of a record (not an engine object) with a Transfer template.
#define DECLARE_SERIALIZE(Name)                                                        \
public:                                                                                \
    static const char* GetTypeString() { return #Name; }                               \
    static constexpr bool kMightContainPPtr = true;                                    \
    static constexpr bool kIsBasicType = false;                                        \
    template<class TransferFunction>                                                   \
    void Transfer(TransferFunction& transfer);

// The same for a record that holds no persistent pointer: the remap family skips it.
#define DECLARE_SERIALIZE_NO_PPTR(Name)                                                \
public:                                                                                \
    static const char* GetTypeString() { return #Name; }                               \
    static constexpr bool kMightContainPPtr = false;                                   \
    static constexpr bool kIsBasicType = false;                                        \
    template<class TransferFunction>                                                   \
    void Transfer(TransferFunction& transfer);

// The same for a record of 4-byte fields whose stored form is its memory form
// (no padding, no pointers): arrays of it are read and written as one run of
// bytes, and a swapped stream swaps every 4-byte word.
#define DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(Name)                                      \
public:                                                                                \
    static const char* GetTypeString() { return #Name; }                               \
    static constexpr bool kMightContainPPtr = false;                                   \
    static constexpr bool kIsBasicType = true;                                         \
    template<class TransferFunction>                                                   \
    void Transfer(TransferFunction& transfer);

// Reverses the byte order of a 2, 4 or 8-byte value in place.
template<class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (sizeof(T) == 2)
    {
        UInt16 v;
        memcpy(&v, &value, 2);
        v = __builtin_bswap16(v);
        memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        UInt32 v;
        memcpy(&v, &value, 4);
        v = __builtin_bswap32(v);
        memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        UInt64 v;
        memcpy(&v, &value, 8);
        v = __builtin_bswap64(v);
        memcpy(&value, &v, 8);
    }
}

// Swaps every `unit`-byte word of a run of bytes (unit 2, 4 or 8; 1 does nothing).
void SwapEndianArray(void* data, size_t bytes, int unit);

// The element type a container is read into: a map's pair without const.
template<class Container>
struct NonConstContainerValueType
{
    typedef typename Container::value_type value_type;
};
template<class K, class V, class C, class A>
struct NonConstContainerValueType<std::map<K, V, C, A>>
{
    typedef std::pair<K, V> value_type;
};
template<class K, class V, class C, class A>
struct NonConstContainerValueType<std::multimap<K, V, C, A>>
{
    typedef std::pair<K, V> value_type;
};

// Records: anything with DECLARE_SERIALIZE (or its variants) in its body.
template<class T, class Enable = void>
struct SerializeTraits
{
    typedef T value_type;
    static const char* GetTypeString(const void* = nullptr) { return T::GetTypeString(); }
    static constexpr bool kMightContainPPtr = T::kMightContainPPtr;
    // Arrays of it are moved as one run of bytes.
    static constexpr bool kIsBasicType = T::kIsBasicType;
    // The width of the words a swapped stream swaps in such a run.
    static constexpr int kByteSwapUnit = 4;
    // At least this many stored bytes per element: bounds counts read from a file.
    static constexpr int kMinStoredSize = kIsBasicType ? static_cast<int>(sizeof(T)) : 1;

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// The primitives: bytes copied in the machine's (little-endian) order.
template<class T>
struct BasicSerializeTraits
{
    typedef T value_type;
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBasicType = true;
    static constexpr int kByteSwapUnit = static_cast<int>(sizeof(T));
    static constexpr int kMinStoredSize = static_cast<int>(sizeof(T));

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(data); }
};

#define QUARN_BASIC_SERIALIZE_TRAITS(Type, Name)                                        \
    template<>                                                                         \
    struct SerializeTraits<Type> : BasicSerializeTraits<Type>                           \
    {                                                                                  \
        static const char* GetTypeString(const void* = nullptr) { return Name; }       \
    };

// SInt32 and int are one type here, as are UInt32 and unsigned int: a field that
// must be described as "SInt32" uses TransferWithTypeString.
QUARN_BASIC_SERIALIZE_TRAITS(bool, "bool")
QUARN_BASIC_SERIALIZE_TRAITS(char, "char")
QUARN_BASIC_SERIALIZE_TRAITS(UInt8, "UInt8")
QUARN_BASIC_SERIALIZE_TRAITS(SInt16, "SInt16")
QUARN_BASIC_SERIALIZE_TRAITS(UInt16, "UInt16")
QUARN_BASIC_SERIALIZE_TRAITS(int, "int")
QUARN_BASIC_SERIALIZE_TRAITS(UInt32, "UInt32")
QUARN_BASIC_SERIALIZE_TRAITS(float, "float")
// IEEE 754 binary64, 8 bytes (script fields of type double).
QUARN_BASIC_SERIALIZE_TRAITS(double, "double")
#undef QUARN_BASIC_SERIALIZE_TRAITS

// Containers: an SInt32 "size" then the elements as "data".
template<class Container, class Element>
struct ContainerSerializeTraits
{
    typedef Container value_type;
    static constexpr bool kMightContainPPtr = SerializeTraits<Element>::kMightContainPPtr;
    static constexpr bool kIsBasicType = false;
    static constexpr int kByteSwapUnit = 1;
    static constexpr int kMinStoredSize = 4;
};

// A string: its length and characters (no terminator), then aligned to 4.
template<>
struct SerializeTraits<std::string> : ContainerSerializeTraits<std::string, char>
{
    static const char* GetTypeString(const void* = nullptr) { return "string"; }
    template<class TransferFunction>
    static void Transfer(std::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        transfer.Align();
    }
};

// A vector; a vector of bytes aligns to 4 after its elements.
template<class T, class A>
struct SerializeTraits<std::vector<T, A>> : ContainerSerializeTraits<std::vector<T, A>, T>
{
    static_assert(!std::is_same_v<T, bool>, "a vector of bool has no stored form; use UInt8");
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    template<class TransferFunction>
    static void Transfer(std::vector<T, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        if constexpr (std::is_same_v<T, UInt8>)
            transfer.Align();
    }
};

template<class T>
struct SerializeTraits<GrowableArray<T>> : ContainerSerializeTraits<GrowableArray<T>, T>
{
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    template<class TransferFunction>
    static void Transfer(GrowableArray<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        if constexpr (std::is_same_v<T, UInt8>)
            transfer.Align();
    }
};

// A map: "Array" of "pair" elements; reading keeps a repeated key's first value.
template<class K, class V, class C, class A>
struct SerializeTraits<std::map<K, V, C, A>> : ContainerSerializeTraits<std::map<K, V, C, A>, std::pair<K, V>>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    template<class TransferFunction>
    static void Transfer(std::map<K, V, C, A>& data, TransferFunction& transfer) { transfer.TransferSTLStyleMap(data); }
};

// A multimap: stored like a map; reading keeps every pair, equal keys in the
// order they were read.
template<class K, class V, class C, class A>
struct SerializeTraits<std::multimap<K, V, C, A>> : ContainerSerializeTraits<std::multimap<K, V, C, A>, std::pair<K, V>>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    template<class TransferFunction>
    static void Transfer(std::multimap<K, V, C, A>& data, TransferFunction& transfer) { transfer.TransferSTLStyleMap(data); }
};

template<class T, class C, class A>
struct SerializeTraits<std::set<T, C, A>> : ContainerSerializeTraits<std::set<T, C, A>, T>
{
    static const char* GetTypeString(const void* = nullptr) { return "set"; }
    template<class TransferFunction>
    static void Transfer(std::set<T, C, A>& data, TransferFunction& transfer) { transfer.TransferSTLStyleSet(data); }
};

// A pair: "first" then "second".
template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    typedef std::pair<First, Second> value_type;
    static const char* GetTypeString(const void* = nullptr) { return "pair"; }
    static constexpr bool kMightContainPPtr = SerializeTraits<First>::kMightContainPPtr || SerializeTraits<Second>::kMightContainPPtr;
    static constexpr bool kIsBasicType = false;
    static constexpr int kByteSwapUnit = 1;
    static constexpr int kMinStoredSize = SerializeTraits<First>::kMinStoredSize + SerializeTraits<Second>::kMinStoredSize;

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// A persistent pointer: SInt32 "m_FileID" and SInt32 "m_PathID" in the stream,
// an instance ID in memory. The type name "PPtr<" + class name + ">" is built
// once per pointer type and kept for the process's lifetime.
template<class T>
struct SerializeTraits<PPtr<T>>
{
    typedef PPtr<T> value_type;
    static const char* GetTypeString(const void* = nullptr)
    {
        // Appended in place: GCC 12 sees a write past the buffer in the
        // temporary that "PPtr<" + name + ">" moves from, which is not there.
        static const std::string s_TypeString = [] {
            std::string name("PPtr<");
            name += T::GetClassStringStatic();
            name += '>';
            return name;
        }();
        return s_TypeString.c_str();
    }
    static constexpr bool kMightContainPPtr = true;
    static constexpr bool kIsBasicType = false;
    static constexpr int kByteSwapUnit = 1;
    static constexpr int kMinStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

template<class T>
template<class TransferFunction>
void PPtr<T>::Transfer(TransferFunction& transfer)
{
    transfer.TransferPPtr(*this);
}
