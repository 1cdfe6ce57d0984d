#pragma once

// Texture slots and property tables of the shader language, as far as the
// graphics device uses them: a table maps property names to texture slots
// (TexEnv) and vectors, and a slot turns into what the device binds on a
// texture unit. Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/LinkedList.h"

#include <map>

class Texture;

namespace Matscript
{
class PropertyTable;

// What the device binds on a unit for one texture slot.
struct PreparedTextureStage
{
    int textureID = 0;
    TextureDimension dimension = kTexDim2D;
    const Matrix4x4f* matrix = &Matrix4x4f::identity; // the slot's; lives as long as it
    TexGenMode texGen = kTexGenNone;
    bool identity = true;
    float bias = 0.0f; // LOD bias
};

// A texture slot: the texture (its device ID and dimension), its texture
// coordinate generation and transform, and its mip bias. A slot given a
// Texture joins the texture's list of users, which pushes its mip bias here
// whenever its settings are applied; the slot is linked by address and so is
// never copied.
class TexEnv
{
public:
    // No texture, dimension "any", the identity transform.
    TexEnv() = default;
    TexEnv(const TexEnv&) = delete;
    TexEnv& operator=(const TexEnv&) = delete;

    // A device texture without a Texture: leaves the texture's user list.
    void SetTexture(int textureID, TextureDimension dimension);
    // Stores textureID (0 for none) and dimension, resets texel scale and mip
    // bias; with a texture, takes its UV scale and mip bias and joins its
    // list of users (leaving any other list).
    void AssignTexture(int textureID, TextureDimension dimension, Texture* texture);
    // Assigns texture (null clears the slot). With a texture and texelSize,
    // writes (texel size x, texel size y, uploaded width, uploaded height).
    void SetTexture(Texture* texture, float* texelSize = nullptr);
    float GetTexelScaleU() const { return m_TexelScaleU; }
    float GetTexelScaleV() const { return m_TexelScaleV; }
    float GetMipBias() const { return m_MipBias; }
    bool IsLinkedToTexture() const { return m_UserNode.IsInList(); }
    ListNode<TexEnv>& GetUserNode() { return m_UserNode; }
    void SetTexGen(TexGenMode texGen) { m_TexGen = texGen; }
    void SetMatrix(const Matrix4x4f& matrix);
    void ResetTextureTransform();
    void SetMipBias(float bias) { m_MipBias = bias; }

    int GetTextureID() const { return m_TextureID; }
    TextureDimension GetDimension() const { return m_Dimension; }
    TexGenMode GetTexGen() const { return m_TexGen; }

    // The slot as the device binds it.
    static PreparedTextureStage PrepareForDevice(const TexEnv& env, FastPropertyName name, const PropertyTable* properties);

private:
    int m_TextureID = 0; // 0: none
    TextureDimension m_Dimension = kTexDimAny;
    TexGenMode m_TexGen = kTexGenNone;
    Matrix4x4f m_Matrix;
    bool m_Identity = true;
    float m_MipBias = 0.0f;
    ListNode<TexEnv> m_UserNode { this };
    float m_TexelScaleU = 1.0f;
    float m_TexelScaleV = 1.0f;
};

// A value of a shader pass: a constant, or a vector property looked up in the
// property table when it is evaluated.
class VectorValue
{
public:
    VectorValue() = default;
    explicit VectorValue(const Vector4f& constant) : m_Constant(constant) {}
    explicit VectorValue(FastPropertyName property) : m_Property(property) {}

    // The property's value, or the constant when there is no such property
    // (or no table).
    static Vector4f Evaluate(const VectorValue& value, const PropertyTable* properties);

private:
    Vector4f m_Constant;
    FastPropertyName m_Property;
};

class PropertyTable
{
public:
    // The slot of name, made when missing. Slots keep their address.
    TexEnv& GetOrCreateTexEnv(FastPropertyName name) { return m_Textures[name]; }
    TexEnv& SetTexture(FastPropertyName name, int textureID, TextureDimension dimension);
    // Null when the table has no such texture property.
    const TexEnv* FindTexEnv(FastPropertyName name) const;

    void SetVector(FastPropertyName name, const Vector4f& value) { m_Vectors[name] = value; }
    // Null when the table has no such vector property.
    const Vector4f* FindVector(FastPropertyName name) const;

private:
    std::map<FastPropertyName, TexEnv> m_Textures;
    std::map<FastPropertyName, Vector4f> m_Vectors;
};
} // namespace Matscript
