/*
 * Stores floats, vectors, matrices and texture slots by property name and resolves them for
 * drawing. Value lookups use the device's block for built-in names, otherwise the given table and
 * then the global one, and end at a neutral default. A texture slot takes id, texel scale and mip
 * bias from its texture and keeps its own scale, offset and rotation. PrepareForDevice turns these
 * into a TextureStageSetup, which ApplyTextureStageToUnit sends to a device unit. Slots are linked
 * into their texture's user list, so code that copies or clears a slot must keep that link right.
 */
#include "Runtime/Shaders/PropertyTable.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Matscript
{
namespace
{
// The language's messages name its own sources.
const char kPropertiesSource[] = "External/matscript/Library/properties";
const char kTexEnvSource[] = "External/matscript/Library/texenv";

const float kZeroVector[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

// Not owned here: SetGlobalProperties swaps the pointer and deletes nothing. It is null until a
// table is set, so lookups test it first.
PropertyTable* gGlobalProperties = nullptr;
}

const float (*gBuiltinVectors)[4] = nullptr;

namespace
{
// One shared slot per dimension value, 0 to kTexDimAny inclusive, hence the + 1. GetDefaultTexEnv
// hands them out by reference, so a change made by one caller is seen by the others.
TexEnv gDefaultTexEnvs[kTexDimAny + 1];

BuiltinShaderParams* BuiltinBlock()
{
    // Without a device there is no block; lookups then fall back to zeros, identity or no slot
    // instead of reading through null.
    return gGfxDevice != nullptr ? &gGfxDevice->GetBuiltinParams() : nullptr;
}

TexEnv* BuiltinTexEnv(FastPropertyName name)
{
    // Passes on just the index, so the caller must first make sure that the name is of the texture
    // kind.
    BuiltinShaderParams* block = BuiltinBlock();
    return block != nullptr ? &block->GetTexEnv(name.GetBuiltinIndex()) : nullptr;
}

// A slot fits a wanted dimension when it holds a texture of that dimension,
// or when any dimension is wanted.
TexEnv* Fitting(TexEnv* env, int dimension)
{
    if (env == nullptr)
        return nullptr;
    // The id is tested because a declared slot has its dimension set before it holds a texture: an
    // empty cube slot must not pass for a cube texture. When any dimension is wanted, an empty
    // slot does fit.
    if (dimension == kTexDimAny || (env->GetTextureID() != 0 && env->GetDimension() == dimension))
        return env;
    return nullptr;
}

bool NearlyZero(float value)
{
    return std::fabs(value) < 1e-6f;
}

// Stores (x, y), except that values within 1e-6 of the identity value become
// exactly it; true when something other than the identity was stored.
bool StoreUnlessNearly(float* pair, float x, float y, float identity)
{
    // Both values must be near for the pair to snap: with identity 1, (1.0000005, 1) becomes (1,
    // 1) and returns false, while (1.0000005, 2) is stored as given and returns true.
    if (NearlyZero(x - identity) && NearlyZero(y - identity))
    {
        pair[0] = pair[1] = identity;
        return false;
    }
    pair[0] = x;
    pair[1] = y;
    return true;
}
}

const char* GetTextureDimensionName(int dimension)
{
    // Indexed by dimension value, so the order must follow the kTexDim constants, with "any" last
    // at kTexDimAny.
    static const char* const kNames[] = { "NONE", "1D", "2D", "3D", "cubemap", "any" };
    return dimension >= 0 && dimension <= kTexDimAny ? kNames[dimension] : "unknown";
}

// ---- Values ----

const Matrix4x4f& MatrixValue::Evaluate(const PropertyTable* table) const
{
    // A named matrix wins over the stored one and is looked up at each evaluation, so it follows
    // later changes of the property.
    return property.IsValid() ? PropertyTable::GetMatrix(table, property) : matrix;
}

// ---- TexEnv ----

TexEnv::TexEnv()
    : m_Dimension(kTexDimNone)
    , m_DeclaredDimension(kTexDimAny)
    , m_TextureID(0)
    , m_BoundTextureID(0)
    , m_TexelScaleU(1.0f)
    , m_TexelScaleV(1.0f)
    , m_LODBias(0.0f)
    , m_Scale { 1.0f, 1.0f }
    , m_Offset { 0.0f, 0.0f }
    , m_RotationCenter { 0.0f, 0.0f }
    , m_Rotation(0.0f)
    , m_Identity(1)
    , m_TexGen(kTexGenNone)
{
}

TexEnv::TexEnv(const char* matrixName, const char* defaultTexture, int dimension, int texGen)
    : TexEnv()
{
    m_DefaultTextureName.Init(defaultTexture);
    if (matrixName != nullptr && matrixName[0] != '\0')
    {
        m_Matrix.property.Init(matrixName);
        // The named matrix can hold anything by the time it is read, so the slot must not be
        // flagged as identity.
        m_Identity = 0;
    }
    // The dimension is set while the texture id is still 0. If nothing gets bound before drawing,
    // PrepareForDevice picks a default texture by the declared dimension.
    m_Dimension = dimension;
    m_DeclaredDimension = dimension;
    m_TexGen = texGen;
}

// The user-list node is not copied, so the copy hears of no mip bias changes until its owner links
// it, as PropertyTable's copy constructor does.
TexEnv::TexEnv(const TexEnv& other)
    : m_Dimension(other.m_Dimension)
    , m_DeclaredDimension(other.m_DeclaredDimension)
    , m_TextureID(other.m_TextureID)
    , m_BoundTextureID(other.m_BoundTextureID)
    , m_TexelScaleU(other.m_TexelScaleU)
    , m_TexelScaleV(other.m_TexelScaleV)
    , m_LODBias(other.m_LODBias)
    , m_Matrix(other.m_Matrix)
    , m_Scale { other.m_Scale[0], other.m_Scale[1] }
    , m_Offset { other.m_Offset[0], other.m_Offset[1] }
    , m_RotationCenter { other.m_RotationCenter[0], other.m_RotationCenter[1] }
    , m_Rotation(other.m_Rotation)
    , m_Identity(other.m_Identity)
    , m_TexGen(other.m_TexGen)
    , m_DefaultTextureName(other.m_DefaultTextureName)
{
}

void TexEnv::AssignTexture(int textureID, int dimension, Texture* texture)
{
    m_TextureID = textureID;
    if (textureID != 0)
        m_BoundTextureID = textureID;
    else
    {
        // Nothing assigned: the default texture stands in, when it is bound.
        m_BoundTextureID = 0;
        TexEnv* standIn = nullptr;
        if (m_DefaultTextureName.GetBuiltinKind() == kFastPropertyTextureKind && m_DefaultTextureName.IsValid())
            standIn = BuiltinTexEnv(m_DefaultTextureName);
        else if (gGlobalProperties != nullptr && m_DefaultTextureName.IsValid())
            standIn = gGlobalProperties->GetTexEnv(m_DefaultTextureName);
        if (standIn != nullptr && standIn != this)
            m_BoundTextureID = standIn->m_BoundTextureID;
    }
    m_TexelScaleU = 1.0f;
    m_TexelScaleV = 1.0f;
    m_LODBias = 0.0f;
    m_Dimension = dimension;
    if (texture != nullptr)
    {
        m_TexelScaleU = texture->GetUVScaleX();
        m_TexelScaleV = texture->GetUVScaleY();
        m_LODBias = texture->GetSettings().m_MipBias;
        texture->AddUser(*this);
    }
    else
    {
        // A slot left without a texture is no longer its user: the old
        // texture's mip bias must not reach the stand-in.
        m_UserNode.RemoveFromList();
    }
}

void TexEnv::SetTexture(Texture* texture, float* texelSize)
{
    if (texture == nullptr)
    {
        AssignTexture(0, kTexDimNone, nullptr);
        return;
    }
    const int dimension = texture->GetDimension();
    AssignTexture(texture->GetTextureID(), dimension, texture);
    // The assignment has already happened: a mismatch is logged, not undone. A cube texture in a
    // 2D slot leaves the slot's dimension at cube, so FindTexEnvForDimension passes it over when
    // 2D is wanted.
    if (m_DeclaredDimension != kTexDimAny && m_DeclaredDimension != dimension)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "Error assigning %s texture to %s texture property: Dimensions must match",
            GetTextureDimensionName(dimension), GetTextureDimensionName(m_DeclaredDimension));
        LogDebugMessage(message, 0, kTexEnvSource, __LINE__, kError);
    }
    if (texelSize != nullptr)
    {
        texelSize[0] = texture->GetTexelSizeX();
        texelSize[1] = texture->GetTexelSizeY();
        texelSize[2] = static_cast<float>(texture->GetGLWidth());
        texelSize[3] = static_cast<float>(texture->GetGLHeight());
    }
}

void TexEnv::SetGLTexture(int textureID, float texelScaleU, float texelScaleV)
{
    m_BoundTextureID = textureID;
    m_LODBias = 0.0f;
    // A raw id comes without a Texture, so the link to the former one must go, or its next mip
    // bias push would overwrite the 0 just set.
    m_UserNode.RemoveFromList();
    m_TexelScaleU = texelScaleU;
    m_TexelScaleV = texelScaleV;
}

void TexEnv::SetScale(float x, float y)
{
    // The setters clear the flag but do not raise it: going from scale 2 back to 1 gives the right
    // matrix but leaves m_Identity at 0 until ResetTextureTransform.
    if (StoreUnlessNearly(m_Scale, x, y, 1.0f))
        m_Identity = 0;
    UpdateMatrix();
}

void TexEnv::SetOffset(float x, float y)
{
    if (StoreUnlessNearly(m_Offset, x, y, 0.0f))
        m_Identity = 0;
    UpdateMatrix();
}

void TexEnv::SetRotationCenter(float x, float y)
{
    m_RotationCenter[0] = x;
    m_RotationCenter[1] = y;
    // m_Identity is left alone because a center by itself moves nothing: with scale 1 and no
    // rotation, the center terms in UpdateMatrix cancel out.
    UpdateMatrix();
}

void TexEnv::SetRotation(float degrees)
{
    m_Rotation = degrees;
    if (!NearlyZero(degrees))
        m_Identity = 0;
    UpdateMatrix();
}

void TexEnv::SetScaleOffsetComponent(int index, float value)
{
    if (index < 0 || index > 3)
        return;
    // Cleared without a look at the value, so even writing 1 to a scale drops the flag. Components
    // are ordered scale x, scale y, offset x, offset y: index 3 lands in m_Offset[1].
    m_Identity = 0;
    if (index < 2)
        m_Scale[index] = value;
    else
        m_Offset[index - 2] = value;
    if (m_Rotation != 0.0f)
    {
        UpdateMatrix();
        return;
    }
    float* m = m_Matrix.matrix.GetPtr();
    m[0] = m_Scale[0];
    m[5] = m_Scale[1];
    m[12] = m_Offset[0];
    m[13] = m_Offset[1];
}

void TexEnv::SetMatrix(const Matrix4x4f& matrix)
{
    // Evaluate prefers a valid name, so the old one must go or the given matrix would be ignored.
    // A later SetScale, SetOffset or SetRotation rebuilds the matrix and overwrites this one.
    m_Matrix.property = FastPropertyName();
    m_Matrix.matrix = matrix;
    m_Identity = 0;
}

void TexEnv::SetMatrixProperty(FastPropertyName name)
{
    m_Matrix.property = name;
    m_Identity = 0;
}

void TexEnv::ResetTextureTransform()
{
    m_Scale[0] = m_Scale[1] = 1.0f;
    m_Offset[0] = m_Offset[1] = 0.0f;
    m_RotationCenter[0] = m_RotationCenter[1] = 0.0f;
    m_Rotation = 0.0f;
    m_Matrix.property = FastPropertyName();
    m_Matrix.matrix.SetIdentity();
    // Raised by hand, together with the identity matrix, since nothing derives the flag from the
    // values. The texture, the declared dimension and the default texture name stay as they are.
    m_Identity = 1;
    m_TexGen = kTexGenNone;
}

void TexEnv::UpdateMatrix()
{
    float s = 0.0f;
    float c = 1.0f;
    if (m_Rotation != 0.0f)
    {
        // Degrees to radians: 90 / 360 * 2 * pi is about 1.5708.
        const float angle = m_Rotation / 360.0f * 2.0f * 3.1415927f;
        s = std::sin(angle);
        c = std::cos(angle);
    }
    const float sx = m_Scale[0], sy = m_Scale[1];
    const float ox = m_Offset[0], oy = m_Offset[1];
    const float cx = m_RotationCenter[0], cy = m_RotationCenter[1];
    float* m = m_Matrix.matrix.GetPtr();
    m[0] = sx * c;
    m[1] = -(sx * s);
    m[2] = 0.0f;
    m[3] = 0.0f;
    m[4] = sy * s;
    m[5] = sy * c;
    m[6] = 0.0f;
    m[7] = 0.0f;
    m[8] = 0.0f;
    m[9] = 0.0f;
    m[10] = 1.0f;
    m[11] = 0.0f;
    // With u' = m[0]u + m[4]v + m[12] and v' = m[1]u + m[5]v + m[13], the translation makes the
    // rotation center land on itself plus the offset. For scale 1, center (0.5, 0.5), offset 0 and
    // 90 degrees, m[12] is 0.5 - 0 - 0.5 = 0 and m[13] is 0.5 + 0.5 - 0 = 1, so (u, v) becomes (v,
    // 1 - u) and (0.5, 0.5) stays put.
    m[12] = cx + ox - cx * (sx * c) - sy * s * cy;
    m[13] = cy + oy + s * sx * cx - cy * (sy * c);
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void TexEnv::PrepareForDevice(FastPropertyName stageProperty, const PropertyTable* table, TextureStageSetup& setup, FastPropertyName stageMatrix)
{
    if (m_BoundTextureID == 0)
    {
        m_BoundTextureID = GetDefaultTextureID(m_DeclaredDimension);
        if (m_Dimension == kTexDimNone || m_Dimension == kTexDimAny)
            m_Dimension = kTexDim2D;
    }
    setup.textureID = m_BoundTextureID;
    setup.property = stageProperty;
    // A valid stage matrix replaces the slot's own. The setup holds a copy, so the texel scaling
    // below does not pile up in the slot from call to call.
    setup.matrix = stageMatrix.IsValid() ? PropertyTable::GetMatrix(table, stageMatrix) : m_Matrix.Evaluate(table);
    setup.identity = m_Identity & 1;
    // The contents of a named matrix are not examined, so it counts as a real transform even when
    // it happens to be the identity.
    if (m_Matrix.property.IsValid() || stageMatrix.IsValid())
        setup.identity = 0;
    setup.scaleOffset = Vector4f(m_Scale[0], m_Scale[1], m_Offset[0], m_Offset[1]);
    if (m_TexelScaleU != 1.0f || m_TexelScaleV != 1.0f)
    {
        setup.identity = 0;
        float* m = setup.matrix.GetPtr();
        // Entries 0, 4, 8 and 12 produce u, and 1, 5, 9 and 13 produce v, so the texel scale
        // applies after the slot's transform. With m_TexelScaleU 0.5, scale 2, offset 0.5 and no
        // center or rotation, m[0] becomes 1 and m[12] becomes 0.25.
        for (int i : { 0, 4, 8, 12 })
            m[i] *= m_TexelScaleU;
        for (int i : { 1, 5, 9, 13 })
            m[i] *= m_TexelScaleV;
        setup.scaleOffset.x *= m_TexelScaleU;
        setup.scaleOffset.y *= m_TexelScaleV;
    }
    // Two values of 0 to 15 share one byte, dimension in the low half and texgen in the high half:
    // dimension 2 with texgen 3 gives 2 + 48 = 50.
    setup.dimensionAndTexGen = static_cast<std::uint8_t>((m_Dimension & 15) | (m_TexGen & 15) << 4);
    setup.lodBias = m_LODBias;
}

// ---- PropertyTable ----

void PropertyTable::VectorIndex::Add(int id, Vector4f* value)
{
    // Kept at most half full, so that a miss ends at an empty slot soon.
    if ((m_Count + 1) * 2 > m_Ids.size())
    {
        // With 16 slots the ninth entry gets here (9 * 2 = 18 > 16) and the table grows to 32. The
        // count restarts at 0, so the nested Add calls fit and do not grow it again.
        std::vector<int> ids = std::move(m_Ids);
        std::vector<Vector4f*> values = std::move(m_Values);
        const size_t capacity = ids.empty() ? 16 : ids.size() * 2;
        m_Ids.assign(capacity, kEmpty);
        m_Values.assign(capacity, nullptr);
        m_Count = 0;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            if (ids[i] != kEmpty)
                Add(ids[i], values[i]);
        }
    }
    // The size is 16 doubled some number of times, a power of two, so a mask can pick the slot: id
    // 17 in 16 slots starts at 1 and steps on past other ids, wrapping at the end. An id already
    // present gets its pointer replaced and is not counted twice.
    const size_t mask = m_Ids.size() - 1;
    size_t slot = static_cast<size_t>(id) & mask;
    while (m_Ids[slot] != kEmpty && m_Ids[slot] != id)
        slot = (slot + 1) & mask;
    if (m_Ids[slot] == kEmpty)
        ++m_Count;
    m_Ids[slot] = id;
    m_Values[slot] = value;
}

Vector4f& PropertyTable::VectorSlot(FastPropertyName name)
{
    // A new vector starts as zeros. The index keeps the address of the value, so an insertion into
    // m_Vectors needs a matching Add, and the stored values must not move.
    auto [it, inserted] = m_Vectors.try_emplace(name, 0.0f, 0.0f, 0.0f, 0.0f);
    if (inserted)
        m_VectorIndex.Add(name.index, &it->second);
    return it->second;
}

PropertyTable::PropertyTable(const PropertyTable& other)
    : m_Floats(other.m_Floats)
    , m_Vectors(other.m_Vectors)
    , m_Matrices(other.m_Matrices)
{
    // The index is rebuilt, not copied, because the source's pointers lead into the source's own
    // vectors.
    for (auto& [name, value] : m_Vectors)
        m_VectorIndex.Add(name.index, &value);
    for (const auto& [name, source] : other.m_Textures)
    {
        TextureEntry& entry = m_Textures[name];
        entry.texEnv = new TexEnv(*source.texEnv);
        // The copy shares the source's texture, so it is told of its mip bias too.
        if (source.texEnv->IsLinkedToTexture())
            entry.texEnv->GetUserNode().InsertBefore(source.texEnv->GetUserNode());
        CopyTexelSize(name, entry, &source);
    }
}

PropertyTable::~PropertyTable()
{
    for (auto& entry : m_Textures)
        delete entry.second.texEnv; // unlinks from its texture
}

bool PropertyTable::HasProperty(FastPropertyName name) const
{
    return m_Floats.count(name) != 0 || m_Vectors.count(name) != 0 || m_Matrices.count(name) != 0 || m_Textures.count(name) != 0;
}

const Matrix4x4f* PropertyTable::FindMatrix(FastPropertyName name) const
{
    auto found = m_Matrices.find(name);
    return found != m_Matrices.end() ? &found->second : nullptr;
}

TexEnv* PropertyTable::GetTexEnv(FastPropertyName name) const
{
    auto found = m_Textures.find(name);
    return found != m_Textures.end() ? found->second.texEnv : nullptr;
}

void PropertyTable::SetVectorComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    // A missing vector is created here: setting component 2 to 3 on a new name gives (0, 0, 3, 0).
    Vector4f& v = VectorSlot(name);
    (&v.x)[component] = value;
}

PropertyTable::TextureEntry& PropertyTable::GetOrAddTexEnv(FastPropertyName name)
{
    TextureEntry& entry = m_Textures[name];
    // A fresh map entry has a null texEnv, which marks the slot as still to be made. The table
    // owns it from here and deletes it in its destructor.
    if (entry.texEnv == nullptr)
        entry.texEnv = new TexEnv();
    return entry;
}

TexEnv* PropertyTable::SetTexture(FastPropertyName name, Texture* texture)
{
    return SetTextureFull(name, texture, nullptr);
}

TexEnv* PropertyTable::SetTextureFull(FastPropertyName name, Texture* texture, float scaleX, float scaleY, float offsetX, float offsetY, float centerX, float centerY, float rotation)
{
    const float transform[7] = { scaleX, scaleY, offsetX, offsetY, centerX, centerY, rotation };
    return SetTextureFull(name, texture, transform);
}

TexEnv* PropertyTable::SetTextureFull(FastPropertyName name, Texture* texture, const float* transform)
{
    TextureEntry& entry = GetOrAddTexEnv(name);
    TexEnv& env = *entry.texEnv;
    if (texture == nullptr)
    {
        // The slot and its transform remain for the next texture. With the pointer dropped,
        // UpdateTexelSize looks the size vector up again then.
        env.AssignTexture(0, kTexDimNone, nullptr);
        entry.texelSize = nullptr;
        return &env;
    }
    const int dimension = texture->GetDimension();
    env.AssignTexture(texture->GetTextureID(), dimension, texture);
    // A null transform keeps what the slot already has. The setters each rebuild the matrix from
    // the stored values, so the last call leaves the complete result.
    if (transform != nullptr)
    {
        env.SetOffset(transform[2], transform[3]);
        env.SetScale(transform[0], transform[1]);
        env.SetRotationCenter(transform[4], transform[5]);
        env.SetRotation(transform[6]);
    }
    // Must come before the writes, since the pointer may still be null. They go straight into the
    // vector that lookups by the texel size name return.
    UpdateTexelSize(name, entry);
    entry.texelSize[0] = texture->GetTexelSizeX();
    entry.texelSize[1] = texture->GetTexelSizeY();
    entry.texelSize[2] = static_cast<float>(texture->GetGLWidth());
    entry.texelSize[3] = static_cast<float>(texture->GetGLHeight());
    if (env.GetDeclaredDimension() != kTexDimAny && env.GetDeclaredDimension() != dimension)
    {
        char message[256];
        std::snprintf(message, sizeof(message), "Error assigning %s texture to %s texture property '%s': Dimensions must match",
            GetTextureDimensionName(dimension), GetTextureDimensionName(env.GetDeclaredDimension()), name.GetName());
        LogDebugMessage(message, 0, kPropertiesSource, __LINE__, kError);
    }
    return &env;
}

void PropertyTable::SetTextureScaleOffsetComponent(FastPropertyName name, int index, float value)
{
    GetOrAddTexEnv(name).texEnv->SetScaleOffsetComponent(index, value);
}

void PropertyTable::SetTextureRotation(FastPropertyName name, float degrees)
{
    GetOrAddTexEnv(name).texEnv->SetRotation(degrees);
}

void PropertyTable::UpdateTexelSize(FastPropertyName name, TextureEntry& entry)
{
    if (entry.texelSize != nullptr)
        return;
    // A texture "_MainTex" gets "_MainTex_TexelSize". If that names a built-in vector and a device
    // exists, the sizes live in the device's block; otherwise in a vector of this table, which
    // starts at (1, 1, 0, 0).
    const std::string texelName = std::string(name.GetName()) + "_TexelSize";
    int builtin = 0;
    BuiltinShaderParams* block = BuiltinBlock();
    if (IsBuiltinVectorName(texelName.c_str(), &builtin) && block != nullptr)
    {
        entry.texelSize = block->GetVector(builtin);
        return;
    }
    const FastPropertyName texelProperty(texelName.c_str());
    auto [it, inserted] = m_Vectors.try_emplace(texelProperty, 1.0f, 1.0f, 0.0f, 0.0f);
    if (inserted)
        m_VectorIndex.Add(texelProperty.index, &it->second);
    entry.texelSize = &it->second.x;
}

void PropertyTable::CopyTexelSize(FastPropertyName name, TextureEntry& entry, const TextureEntry* source)
{
    if (source == nullptr || source->texelSize == nullptr)
    {
        entry.texelSize = nullptr;
        return;
    }
    // The entry needs a pointer to its own table's vector before the values are copied; taking
    // over the source's pointer would tie it to the other table's storage.
    UpdateTexelSize(name, entry);
    for (int i = 0; i < 4; ++i)
        entry.texelSize[i] = source->texelSize[i];
}

float PropertyTable::GetFloat(const PropertyTable* table, FastPropertyName name)
{
    if (name.index == -1)
        return 0.0f;
    // For a built-in name the first component of its vector serves as the float.
    if (name.IsBuiltin())
        return GetVector(table, name)[0];
    if (table != nullptr)
    {
        auto found = table->m_Floats.find(name);
        if (found != table->m_Floats.end())
            return found->second;
    }
    if (gGlobalProperties != nullptr)
    {
        auto found = gGlobalProperties->m_Floats.find(name);
        if (found != gGlobalProperties->m_Floats.end())
            return found->second;
    }
    return 0.0f;
}

const float* PropertyTable::FindVectorWithFallback(const PropertyTable* table, FastPropertyName name)
{
    if (name.index == -1)
        return kZeroVector;
    if (name.IsBuiltin())
    {
        BuiltinShaderParams* block = BuiltinBlock();
        // The block is asked by index alone, so a built-in name of another kind gets zeros, not an
        // unrelated vector.
        if (block == nullptr || name.GetBuiltinKind() != kFastPropertyVectorKind)
            return kZeroVector;
        return block->GetVector(name.GetBuiltinIndex());
    }
    if (table != nullptr)
    {
        if (const float* found = table->FindVector(name))
            return found;
    }
    if (gGlobalProperties != nullptr)
    {
        if (const float* found = gGlobalProperties->FindVector(name))
            return found;
    }
    // A miss ends in shared zeros instead of null, so the caller can read four components without
    // a test.
    return kZeroVector;
}

const Matrix4x4f& PropertyTable::GetMatrix(const PropertyTable* table, FastPropertyName name)
{
    if (name.index == -1)
        return Matrix4x4f::identity;
    if (name.IsBuiltin())
    {
        BuiltinShaderParams* block = BuiltinBlock();
        if (block == nullptr || name.GetBuiltinKind() != kFastPropertyMatrixKind)
            return Matrix4x4f::identity;
        // Refers to the block's live matrix, not to a copy: a caller that needs the value later
        // must copy it.
        return *reinterpret_cast<const Matrix4x4f*>(block->GetMatrix(name.GetBuiltinIndex()));
    }
    if (table != nullptr)
    {
        if (const Matrix4x4f* found = table->FindMatrix(name))
            return *found;
    }
    if (gGlobalProperties != nullptr)
    {
        if (const Matrix4x4f* found = gGlobalProperties->FindMatrix(name))
            return *found;
    }
    return Matrix4x4f::identity;
}

void PropertyTable::GetTextureDimensionAndTexGen(const PropertyTable* table, FastPropertyName name, int& dimension, int& texGen)
{
    // A -1 left in both tells the caller that no slot was found. A slot without a texture still
    // reports its own values.
    dimension = -1;
    texGen = -1;
    const TexEnv* env = nullptr;
    if (name.index != -1 && name.GetBuiltinKind() == kFastPropertyTextureKind)
        env = BuiltinTexEnv(name);
    else
    {
        if (table != nullptr)
            env = table->GetTexEnv(name);
        if (env == nullptr && gGlobalProperties != nullptr)
            env = gGlobalProperties->GetTexEnv(name);
    }
    if (env != nullptr)
    {
        dimension = env->GetDimension();
        texGen = env->GetTexGen();
    }
}

TexEnv* PropertyTable::FindTexEnvForDimension(const PropertyTable* table, FastPropertyName name, int dimension)
{
    // A built-in name has one candidate, the device's slot; if that does not fit, the tables are
    // skipped and the default is returned.
    if (name.index != -1 && name.GetBuiltinKind() == kFastPropertyTextureKind)
    {
        if (TexEnv* env = Fitting(BuiltinTexEnv(name), dimension))
            return env;
    }
    else
    {
        TexEnv* own = table != nullptr ? table->GetTexEnv(name) : nullptr;
        if (TexEnv* env = Fitting(own, dimension))
            return env;
        if (own != nullptr)
        {
            // The slot's stand-in, by its default texture name.
            const FastPropertyName standIn = own->GetDefaultTextureName();
            TexEnv* env = nullptr;
            if (standIn.index != -1 && standIn.GetBuiltinKind() == kFastPropertyTextureKind)
                env = BuiltinTexEnv(standIn);
            else if (gGlobalProperties != nullptr && standIn.IsValid())
                env = gGlobalProperties->GetTexEnv(standIn);
            if ((env = Fitting(env, dimension)) != nullptr)
                return env;
        }
        if (gGlobalProperties != nullptr)
        {
            if (TexEnv* env = Fitting(gGlobalProperties->GetTexEnv(name), dimension))
                return env;
        }
    }
    return &GetDefaultTexEnv(dimension);
}

// ---- Globals ----

PropertyTable* GetGlobalProperties()
{
    return gGlobalProperties;
}

void SetGlobalProperties(PropertyTable* table)
{
    gGlobalProperties = table;
}

TexEnv& GetDefaultTexEnv(int dimension)
{
    // An unknown dimension gets the "any" slot, which keeps the index inside the array.
    if (dimension < 0 || dimension > kTexDimAny)
        dimension = kTexDimAny;
    return gDefaultTexEnvs[dimension];
}
} // namespace Matscript

Matscript::TexEnv* SetGlobalShaderTexture(Texture* texture, FastPropertyName name)
{
    // Without a global table nothing is set and null comes back. With one, a null texture empties
    // the slot, and its transform is reset all the same.
    Matscript::PropertyTable* global = Matscript::GetGlobalProperties();
    Matscript::TexEnv* env = global != nullptr ? global->SetTexture(name, texture) : nullptr;
    // Whoever set the slot before (a grab pass's eye-linear projection, say)
    // does not decide how this texture is mapped.
    if (env != nullptr)
        env->ResetTextureTransform();
    return env;
}

void ApplyTextureStageToUnit(GfxDevice& device, int unit, const Matscript::TextureStageSetup& setup)
{
    const TextureDimension dimension = setup.GetDimension();
    device.SetTexture(unit, setup.textureID, dimension);
    // Unit 7 still gets a transform; units from 8 up get just the texture and the LOD bias.
    if (unit < 8)
        device.SetTextureTransform(unit, dimension, setup.GetTexGen(), setup.IsIdentity(), setup.matrix.GetPtr());
    device.SetTextureLodBias(unit, setup.lodBias);
}
