#pragma once

// The stored form of the math value types: records of floats transferred field
// by field, whose stored form is their memory form (arrays of them move as one
// run of bytes; a swapped stream swaps every 4-byte word).

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

template<class T>
struct FloatRecordSerializeTraits
{
    typedef T value_type;
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBasicType = true;
    static constexpr int kByteSwapUnit = 4;
    static constexpr int kMinStoredSize = static_cast<int>(sizeof(T));
};

// "Vector3f": float x, y, z.
template<>
struct SerializeTraits<Vector3f> : FloatRecordSerializeTraits<Vector3f>
{
    static const char* GetTypeString(const void* = nullptr) { return "Vector3f"; }
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

// "Quaternionf": float x, y, z, w.
template<>
struct SerializeTraits<Quaternionf> : FloatRecordSerializeTraits<Quaternionf>
{
    static const char* GetTypeString(const void* = nullptr) { return "Quaternionf"; }
    template<class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

// "AABB": Vector3f m_Center, Vector3f m_Extent.
template<>
struct SerializeTraits<AABB> : FloatRecordSerializeTraits<AABB>
{
    static const char* GetTypeString(const void* = nullptr) { return "AABB"; }
    template<class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};
