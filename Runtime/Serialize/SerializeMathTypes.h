#pragma once

// The stored form of the math value types: records of floats transferred field
// by field, whose stored form is their memory form (arrays of them move as one
// run of bytes; a swapped stream swaps every 4-byte word).

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/GUID.h"

template<class T>
struct FloatRecordSerializeTraits
{
    typedef T value_type;
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBasicType = true;
    static constexpr int kByteSwapUnit = 4;
    static constexpr int kMinStoredSize = static_cast<int>(sizeof(T));
};

// "Vector2f": float x, y.
template<>
struct SerializeTraits<Vector2f> : FloatRecordSerializeTraits<Vector2f>
{
    static const char* GetTypeString(const void* = nullptr) { return "Vector2f"; }
    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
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

// "Vector4f": float x, y, z, w.
template<>
struct SerializeTraits<Vector4f> : FloatRecordSerializeTraits<Vector4f>
{
    static const char* GetTypeString(const void* = nullptr) { return "Vector4f"; }
    template<class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

// "Matrix4x4f": sixteen floats "e00" ... "e33" row by row (eRC: row R,
// column C), which is not the column-major memory order: arrays of it move
// element by element.
template<>
struct SerializeTraits<Matrix4x4f>
{
    typedef Matrix4x4f value_type;
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBasicType = false;
    static constexpr int kByteSwapUnit = 4;
    static constexpr int kMinStoredSize = 64;
    static const char* GetTypeString(const void* = nullptr) { return "Matrix4x4f"; }
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = { "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33" };
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
        }
    }
};

// "ColorRGBA": one UInt32 "rgba", r in the low byte, which is also the
// memory order of the four bytes.
template<>
struct SerializeTraits<ColorRGBA32>
{
    typedef ColorRGBA32 value_type;
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBasicType = true;
    static constexpr int kByteSwapUnit = 4;
    static constexpr int kMinStoredSize = 4;
    static const char* GetTypeString(const void* = nullptr) { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        UInt32 rgba = UInt32(data.r) | (UInt32(data.g) << 8) | (UInt32(data.b) << 16) | (UInt32(data.a) << 24);
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba", kHideInEditorMask);
        if (transfer.IsReading())
            data = ColorRGBA32(UInt8(rgba), UInt8(rgba >> 8), UInt8(rgba >> 16), UInt8(rgba >> 24));
    }
};

// "Rectf": float x, y, "width", "height" (version 2).
template<>
struct SerializeTraits<Rectf> : FloatRecordSerializeTraits<Rectf>
{
    static const char* GetTypeString(const void* = nullptr) { return "Rectf"; }
    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

// "ColorRGBA": float r, g, b, a; the four-float form of the colour name, told
// from the packed one by its version (1).
template<>
struct SerializeTraits<ColorRGBAf> : FloatRecordSerializeTraits<ColorRGBAf>
{
    static const char* GetTypeString(const void* = nullptr) { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(data.r, "r", kHideInEditorMask);
        transfer.Transfer(data.g, "g", kHideInEditorMask);
        transfer.Transfer(data.b, "b", kHideInEditorMask);
        transfer.Transfer(data.a, "a", kHideInEditorMask);
    }
};
