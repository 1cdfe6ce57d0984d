#pragma once

// Runtime values of shader properties, keyed by FastPropertyName: floats,
// four-float vectors (colours too), 4x4 matrices and texture slots (TexEnv).
// Every parsed shader owns a table of its defaults, every material one built
// from those and its saved values, and one process-wide global table holds
// what the engine and scripts set for all shaders.
//
// Lookups made while a pass is applied search in a fixed order: a built-in id
// reads the graphics device's built-in block (BuiltinShaderParams) by its low
// bits, without a search; any other id is looked up in the given table, then
// in the global table, then a neutral default is used. Lookups never fail.
//
// Main thread; a material's table may be filled on the loading thread while
// nothing else sees it.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/LinkedList.h"

#include <cstdint>
#include <map>
#include <vector>

class GfxDevice;
class Texture;

namespace Matscript
{
class PropertyTable;

// The word a message uses for a TextureDimension: "NONE", "1D", "2D", "3D",
// "cubemap", "any".
const char* GetTextureDimensionName(int dimension);

// A float of a pass: a literal, or a float property read when evaluated.
struct FloatValue
{
    float val = 0.0f;
    FastPropertyName property; // -1: the literal

    FloatValue() = default;
    explicit FloatValue(float literal) : val(literal) {}
    void SetProperty(FastPropertyName name) { property = name; }
    float Evaluate(const PropertyTable* table) const;
};

// A four-float value: four floats (each a literal or a float property), or a
// whole vector property.
struct VectorValue
{
    FloatValue components[4];
    FastPropertyName vectorProperty; // -1: use the components

    VectorValue() = default;
    explicit VectorValue(const Vector4f& literal)
        : components { FloatValue(literal.x), FloatValue(literal.y), FloatValue(literal.z), FloatValue(literal.w) } {}
    explicit VectorValue(FastPropertyName name) : vectorProperty(name) {}
    Vector4f Evaluate(const PropertyTable* table) const;
};

// A 4x4 matrix: a literal, or a matrix property read when evaluated.
struct MatrixValue
{
    Matrix4x4f matrix;
    FastPropertyName property; // -1: the literal

    const Matrix4x4f& Evaluate(const PropertyTable* table) const;
};

// What a texture slot hands to one texture unit (PrepareForDevice fills it,
// ApplyTextureStageToUnit sends it).
struct TextureStageSetup
{
    Matrix4x4f matrix;
    // (scale x * texel scale u, scale y * texel scale v, offset x, offset y)
    Vector4f scaleOffset;
    int textureID = 0;
    FastPropertyName property;
    float lodBias = 0.0f;
    std::uint8_t dimensionAndTexGen = 0; // TextureDimension low nibble, TexGenMode high nibble
    std::uint8_t identity = 1;           // bit 0: the matrix is the identity

    TextureDimension GetDimension() const { return static_cast<TextureDimension>(dimensionAndTexGen & 15); }
    TexGenMode GetTexGen() const { return static_cast<TexGenMode>(dimensionAndTexGen >> 4); }
    bool IsIdentity() const { return (identity & 1) != 0; }
};

// A texture slot: the texture bound to a property with its scale, offset,
// rotation, texture-coordinate generation and derived texture matrix. A slot
// given a Texture links into that texture's list of users, which pushes its
// mip bias here when the texture's settings are applied; destroying the slot
// unlinks it.
class TexEnv
{
public:
    // No texture, bound texture 0, dimension 0, accepts "any", identity
    // transform, texel scale 1, 1.
    TexEnv();
    // The slot of a parsed texture property: matrixName (may be empty) names
    // a matrix property that replaces the transform; defaultTexture stands in
    // while no texture is assigned ("white", "bump", ...).
    TexEnv(const char* matrixName, const char* defaultTexture, int dimension, int texGen);
    // Copies everything but the user link (a copy starts unlinked).
    TexEnv(const TexEnv& other);
    TexEnv& operator=(const TexEnv&) = delete;

    // Stores textureID (0: none) and dimension; without a texture the bound
    // texture comes from the default texture name. Texel scale and LOD bias
    // come from texture (1, 1 and 0 without), and the slot joins its users.
    void AssignTexture(int textureID, int dimension, Texture* texture);
    // Assigns texture (null clears); logs a dimension the declared one does
    // not accept (the texture stays). With texture and texelSize, writes
    // (texel size x, y, uploaded width, height) there.
    void SetTexture(Texture* texture, float* texelSize = nullptr);
    // Binds a device texture that has no Texture (the texture ID stays).
    void SetGLTexture(int textureID, float texelScaleU, float texelScaleV);

    // Each recomputes the texture matrix; values within 1e-6 of the identity
    // transform leave the identity flag as it is.
    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    void SetRotationCenter(float x, float y);
    void SetRotation(float degrees);
    // index 0 scale x, 1 scale y, 2 offset x, 3 offset y. Without rotation
    // the matrix is patched in place, ignoring the rotation centre.
    void SetScaleOffsetComponent(int index, float value);
    void SetMatrix(const Matrix4x4f& matrix);
    // A matrix property that replaces the transform when the slot is bound.
    void SetMatrixProperty(FastPropertyName name);
    void SetTexGenMode(int texGen) { m_TexGen = texGen; }
    // Back to the identity transform without texture-coordinate generation:
    // scale 1, no offset, rotation or matrix (a matrix property included).
    void ResetTextureTransform();
    // Texture matrix = R * S * (p - centre) + centre + offset.
    void UpdateMatrix();

    // Fills setup for a texture unit. A slot with nothing bound takes the
    // device's default texture of its declared dimension (2D for none or
    // "any") and keeps it. A valid stageMatrix (the stage's own matrix
    // property) replaces the slot's transform in setup only.
    void PrepareForDevice(FastPropertyName stageProperty, const PropertyTable* table, TextureStageSetup& setup,
                          FastPropertyName stageMatrix = FastPropertyName());

    // The texture a stage binds from the slot when the slot leaves texture
    // coordinates as they come (identity, no matrix property, texel scale 1,
    // no generation): what PrepareForDevice would hand over with the identity.
    // 0 when the stage needs PrepareForDevice.
    int GetPlainTextureID() const
    {
        const bool plain = (m_Identity & 1) != 0 && !m_Matrix.property.IsValid() && m_TexelScaleU == 1.0f && m_TexelScaleV == 1.0f &&
                           m_TexGen == kTexGenNone;
        return plain ? m_BoundTextureID : 0;
    }
    int GetDimension() const { return m_Dimension; }
    int GetDeclaredDimension() const { return m_DeclaredDimension; }
    void SetDimensions(int dimension, int declared)
    {
        m_Dimension = dimension;
        m_DeclaredDimension = declared;
    }
    int GetTextureID() const { return m_TextureID; }
    int GetBoundTextureID() const { return m_BoundTextureID; }
    int GetTexGen() const { return m_TexGen; }
    float GetTexelScaleU() const { return m_TexelScaleU; }
    float GetTexelScaleV() const { return m_TexelScaleV; }
    float GetMipBias() const { return m_LODBias; }
    void SetMipBias(float bias) { m_LODBias = bias; }
    // The linked texture's UV scale, which it pushes here when it changes.
    void SetTexelScale(float u, float v)
    {
        m_TexelScaleU = u;
        m_TexelScaleV = v;
    }
    const MatrixValue& GetMatrixValue() const { return m_Matrix; }
    bool IsIdentity() const { return (m_Identity & 1) != 0; }
    FastPropertyName GetDefaultTextureName() const { return m_DefaultTextureName; }
    float GetScaleX() const { return m_Scale[0]; }
    float GetScaleY() const { return m_Scale[1]; }
    float GetOffsetX() const { return m_Offset[0]; }
    float GetOffsetY() const { return m_Offset[1]; }
    float GetRotation() const { return m_Rotation; }
    bool IsLinkedToTexture() const { return m_UserNode.IsInList(); }
    ListNode<TexEnv>& GetUserNode() { return m_UserNode; }

private:
    int m_Dimension;
    int m_DeclaredDimension;
    int m_TextureID;
    int m_BoundTextureID;
    ListNode<TexEnv> m_UserNode { this };
    float m_TexelScaleU;
    float m_TexelScaleV;
    float m_LODBias;
    MatrixValue m_Matrix;
    float m_Scale[2];
    float m_Offset[2];
    float m_RotationCenter[2];
    float m_Rotation;
    std::uint8_t m_Identity;
    int m_TexGen;
    FastPropertyName m_DefaultTextureName;
};

class PropertyTable
{
public:
    // A texture property: its slot (owned) and the four-float texel-size
    // vector it writes, in the device's block or in this table, or null.
    struct TextureEntry
    {
        TexEnv* texEnv = nullptr;
        float* texelSize = nullptr;
    };

    PropertyTable() = default;
    // Deep copy: the copies of slots that a texture lists join its users.
    PropertyTable(const PropertyTable& other);
    PropertyTable& operator=(const PropertyTable&) = delete;
    ~PropertyTable();

    // This table only (not the global one).
    bool HasProperty(FastPropertyName name) const;
    const Matrix4x4f* FindMatrix(FastPropertyName name) const;
    TexEnv* GetTexEnv(FastPropertyName name) const;

    void SetFloat(FastPropertyName name, float value) { m_Floats[name] = value; }
    void SetVector(FastPropertyName name, const Vector4f& value) { VectorSlot(name) = value; }
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value) { m_Matrices[name] = value; }
    // component 0..3; a missing vector starts as zeros.
    void SetVectorComponent(FastPropertyName name, int component, float value);
    // The entry of name; a missing one gets a new default slot and no
    // texel-size vector.
    TextureEntry& GetOrAddTexEnv(FastPropertyName name);
    // Binds texture (null clears the slot and its texel-size link) and
    // writes the texel-size vector; logs a dimension mismatch.
    TexEnv* SetTexture(FastPropertyName name, Texture* texture);
    // SetTexture, then offset, scale, rotation centre and rotation (degrees)
    // for a texture; a null texture only clears.
    TexEnv* SetTextureFull(FastPropertyName name, Texture* texture, float scaleX, float scaleY, float offsetX, float offsetY, float centerX, float centerY, float rotation);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int index, float value);
    void SetTextureRotation(FastPropertyName name, float degrees);
    // Links entry to the vector named name + "_TexelSize" (a built-in one,
    // else this table's, made as (1, 1, 0, 0) when missing); once per entry.
    void UpdateTexelSize(FastPropertyName name, TextureEntry& entry);
    // UpdateTexelSize and the source's four values; a source without a
    // texel-size vector leaves entry without one.
    void CopyTexelSize(FastPropertyName name, TextureEntry& entry, const TextureEntry* source);

    // Lookups in the fixed order (table may be null or the global table).
    // Nothing found: 0, the zero vector, the identity.
    static float GetFloat(const PropertyTable* table, FastPropertyName name);
    static const float* GetVector(const PropertyTable* table, FastPropertyName name);
    static const float* FindVectorWithFallback(const PropertyTable* table, FastPropertyName name);
    static const Matrix4x4f& GetMatrix(const PropertyTable* table, FastPropertyName name);
    // -1 and -1 when no slot is found.
    static void GetTextureDimensionAndTexGen(const PropertyTable* table, FastPropertyName name, int& dimension, int& texGen);
    // The slot a texture stage binds for a wanted dimension (5: any); never
    // null, the default slot of the dimension at worst.
    static TexEnv* FindTexEnvForDimension(const PropertyTable* table, FastPropertyName name, int dimension);

    const std::map<FastPropertyName, float>& GetFloats() const { return m_Floats; }
    const std::map<FastPropertyName, Vector4f>& GetVectors() const { return m_Vectors; }
    const std::map<FastPropertyName, Matrix4x4f>& GetMatrices() const { return m_Matrices; }
    const std::map<FastPropertyName, TextureEntry>& GetTextures() const { return m_Textures; }

private:
    // An open-addressed index of the vectors by id: draws read vectors by
    // name far more often than materials add them, and ids are handed out in
    // sequence, so an id's low bits nearly always find it at the first probe.
    class VectorIndex
    {
    public:
        void Add(int id, Vector4f* value);
        Vector4f* Find(int id) const
        {
            if (m_Ids.empty())
                return nullptr;
            const size_t mask = m_Ids.size() - 1;
            for (size_t slot = static_cast<size_t>(id) & mask;; slot = (slot + 1) & mask)
            {
                if (m_Ids[slot] == id)
                    return m_Values[slot];
                if (m_Ids[slot] == kEmpty)
                    return nullptr;
            }
        }
        void Clear()
        {
            m_Ids.clear();
            m_Values.clear();
            m_Count = 0;
        }

    private:
        static constexpr int kEmpty = -1; // no property has the id -1
        std::vector<int> m_Ids;
        std::vector<Vector4f*> m_Values;
        size_t m_Count = 0;
    };

    // transform: scale x, y, offset x, y, centre x, y, rotation; null keeps the slot's.
    TexEnv* SetTextureFull(FastPropertyName name, Texture* texture, const float* transform);
    // The vector of name, made as zeros and indexed when missing.
    Vector4f& VectorSlot(FastPropertyName name);
    const float* FindVector(FastPropertyName name) const
    {
        const Vector4f* value = m_VectorIndex.Find(name.index);
        return value != nullptr ? &value->x : nullptr;
    }

    std::map<FastPropertyName, float> m_Floats;
    // Node-based: texel-size links and the index point at values, which
    // never move.
    std::map<FastPropertyName, Vector4f> m_Vectors;
    VectorIndex m_VectorIndex;
    std::map<FastPropertyName, Matrix4x4f> m_Matrices;
    std::map<FastPropertyName, TextureEntry> m_Textures;
};

// The vectors of the device's built-in block while a device exists, else
// null; the device registers its block when it is made. Read inline by
// GetVector, the lookup a draw makes most.
extern const float (*gBuiltinVectors)[4];

inline const float* PropertyTable::GetVector(const PropertyTable* table, FastPropertyName name)
{
    if ((name.index & kFastPropertyKindMask) == kFastPropertyVectorKind && gBuiltinVectors != nullptr)
        return gBuiltinVectors[name.index & kFastPropertyIndexMask];
    return FindVectorWithFallback(table, name);
}

// Inline: a pass evaluates its values on every apply, and most are literals.
inline float FloatValue::Evaluate(const PropertyTable* table) const
{
    return property.IsValid() ? PropertyTable::GetFloat(table, property) : val;
}

inline Vector4f VectorValue::Evaluate(const PropertyTable* table) const
{
    if (vectorProperty.IsValid())
    {
        const float* v = PropertyTable::GetVector(table, vectorProperty);
        return Vector4f(v[0], v[1], v[2], v[3]);
    }
    return Vector4f(components[0].Evaluate(table), components[1].Evaluate(table), components[2].Evaluate(table), components[3].Evaluate(table));
}

// The global table (null before InitializeGlobalShaderProperties and after
// the language's clean-up) and the six default slots, one per
// TextureDimension, which never hold a texture.
PropertyTable* GetGlobalProperties();
void SetGlobalProperties(PropertyTable* table);
TexEnv& GetDefaultTexEnv(int dimension);
} // namespace Matscript

// SetTexture on the global table.
Matscript::TexEnv* SetGlobalShaderTexture(Texture* texture, FastPropertyName name);

// Sends a prepared slot to a texture unit: the texture, the texture transform
// (units 0..7) and the LOD bias.
void ApplyTextureStageToUnit(GfxDevice& device, int unit, const Matscript::TextureStageSetup& setup);
