#pragma once

// Materials: a shader and the property values it is drawn with. Files store
// the shader reference and a saved property sheet (named floats, colours and
// texture slots); at run time a material keeps a property table built from
// its shader's defaults overlaid with the saved values, made on first use and
// kept until the shader changes or the material is loaded again. Setters
// change both the sheet (for entries it has) and the table.
//
// Renderers share materials; a renderer that asks for a material of its own
// gets a copy marked with the renderer as its owner. Main thread; materials
// are read on the loading thread, which interns their property names.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

class ChannelBindings;
class Shader;
class Texture;
namespace Matscript
{
class PropertyTable;
}

// A saved texture slot. Only the texture, scale and offset are stored; the
// rotation and its centre exist at run time only.
struct QuarnTexEnv
{
    PPtr<Texture> m_Texture;
    Vector2f m_Scale { 1.0f, 1.0f };
    Vector2f m_Offset { 0.0f, 0.0f };
    Vector2f m_RotationCenter { 0.0f, 0.0f };
    float m_Rotation = 0.0f; // degrees

    DECLARE_SERIALIZE(QuarnTexEnv)
};

template<class TransferFunction>
void QuarnTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Offset, "m_Offset");
}

// A saved colour: four floats "r", "g", "b", "a" (the stored type "ColorRGBA").
struct SavedColor
{
    ColorRGBAf value;

    DECLARE_SERIALIZE_NO_PPTR(ColorRGBA)
};

template<class TransferFunction>
void SavedColor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value.r, "r");
    transfer.Transfer(value.g, "g");
    transfer.Transfer(value.b, "b");
    transfer.Transfer(value.a, "a");
}

// A material's saved values by property name. Reading a map keeps the first
// value of a name given twice.
class QuarnPropertySheet
{
public:
    typedef std::map<FastPropertyName, QuarnTexEnv> TexEnvMap;
    typedef std::map<FastPropertyName, float> FloatMap;
    typedef std::map<FastPropertyName, SavedColor> ColorMap;

    // Overlays the saved values on what table (a shader's defaults) has;
    // saved entries the table lacks are not used (and stay saved).
    void ApplyTo(Matscript::PropertyTable& table) const;
    // Adds what the sheet lacks of a shader's defaults, never overwriting; a
    // texture slot takes the default transform's scale and offset and no
    // texture.
    void AddDefaultsFrom(const Matscript::PropertyTable& defaults);
    // Adds every entry of other whose name the sheet lacks.
    void AddMissingFrom(const QuarnPropertySheet& other);
    void Clear();

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    DECLARE_SERIALIZE(QuarnPropertySheet)

private:
    struct NameOrder
    {
        bool operator()(FastPropertyName a, FastPropertyName b) const { return std::strcmp(a.GetName(), b.GetName()) < 0; }
    };
    // Ids follow the order in which names were first used, which differs
    // between programs: a map is written in the order of its names, so that
    // the same sheet always gives the same bytes.
    template<class Map, class TransferFunction>
    static void TransferByName(Map& map, const char* name, TransferFunction& transfer)
    {
        if (transfer.IsWriting())
        {
            std::map<FastPropertyName, typename Map::mapped_type, NameOrder> ordered(map.begin(), map.end());
            transfer.Transfer(ordered, name);
        }
        else
            transfer.Transfer(map, name);
    }
};

template<class TransferFunction>
void QuarnPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
    {
        // The saved textures are reported, never rewritten.
        for (const auto& entry : m_TexEnvs)
        {
            PPtr<Texture> texture = entry.second.m_Texture;
            transfer.Transfer(texture, "m_Texture");
        }
        return;
    }
    TransferByName(m_TexEnvs, "m_TexEnvs", transfer);
    TransferByName(m_Floats, "m_Floats", transfer);
    TransferByName(m_Colors, "m_Colors", transfer);
}

// Per-draw property values a renderer puts over its material's: entries of
// {property id, kind, value} packed into 192 bytes, 3 words for a float, 6
// for a vector, 18 for a matrix.
struct PropertyOverrideList
{
    enum Kind
    {
        kFloat = 0,
        kVector = 1,
        kMatrix = 2,
    };
    static constexpr int kBufferBytes = 192;

    std::uint32_t words[kBufferBytes / 4] = {};
    int byteCount = 0; // bytes of words in use

    // False, nothing added, when the entry does not fit.
    bool AddFloat(FastPropertyName name, float value);
    bool AddVector(FastPropertyName name, const Vector4f& value);
    bool AddMatrix(FastPropertyName name, const Matrix4x4f& value);
    void Clear() { byteCount = 0; }
};

namespace Quarn
{
class Material : public NamedObject
{
    DECLARE_OBJECT_CLASS(Material, NamedObject, 21)
public:
    // The render queue word's flag for a queue chosen for the material.
    static constexpr std::uint32_t kCustomRenderQueueBit = 0x80000000u;

    Material(BaseAllocator* allocator, ObjectCreationMode mode);

    // Drops the property table, rebuilt on first use from the loaded values.
    void Awake(int mode) override;
    // An empty sheet given the defaults of the shader; the table rebuilt.
    void SetDefaults() override;

    // The shader, or the default shader when there is none (or it is gone).
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    // With a shader: the sheet takes what it lacks of the shader's defaults
    // and the table is rebuilt. With null: no shader; the table stays.
    void SetShader(Shader* shader);

    // (Re)builds the table: the shader's defaults, then the saved values.
    void BuildProperties();
    void ReleaseProperties();
    // The table, built first when missing.
    Matscript::PropertyTable& GetProperties();
    bool HasBuiltProperties() const { return m_Properties != nullptr; }

    // The queue (the shader's unless one was chosen for the material).
    int GetRenderQueue();
    // Chooses the queue for the material; it no longer follows the shader.
    void SetCustomRenderQueue(int queue);
    std::uint32_t GetRenderQueueWord() const { return m_RenderQueue; }

    // The passes of the shader's first subshader that render.
    int GetPassCount();
    // Applies pass of the first subshader with the material's table; the
    // channels the draw supplies (null for a grab pass or an invalid pass).
    const ChannelBindings* SetPass(int pass);
    // The same with another shader's subshader (replacement rendering).
    const ChannelBindings* SetPassWithShader(int pass, Shader* shader, int subShader);

    bool HasProperty(FastPropertyName name);
    // The table's own vector (no global fallback); zeros when absent.
    ColorRGBAf GetColor(FastPropertyName name);
    // The saved slot's texture; null without a slot.
    Texture* GetTexture(FastPropertyName name) const;
    void SetFloat(FastPropertyName name, float value);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    // component 0 to 3 (r, g, b, a).
    void SetColorIndexed(FastPropertyName name, int component, float value);
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureRotation(FastPropertyName name, float degrees);
    // index 0 scale x, 1 scale y, 2 offset x, 3 offset y.
    void SetTextureScaleOffsetIndexed(FastPropertyName name, int index, float value);
    // Writes the entries into the table in order; an entry of an unknown
    // kind ends the walk.
    void ApplyPropertyOverrides(const PropertyOverrideList& overrides);

    // The renderer this material was instantiated for; 0 when shared.
    int GetOwner() const { return m_Owner; }
    QuarnPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const QuarnPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

    // A new run-time material, reset and awoken with awakeMode.
    static Material* Create(int awakeMode);
    // A material for shader (null: the default shader), named after it.
    static Material* CreateMaterial(Shader* shader, int hideFlags);
    // A material with source's name, shader and saved values.
    static Material* CreateMaterialCopy(const Material& source, int hideFlags);
    // renderer's own copy of material ("<name> (Instance)"), or material
    // itself when it already is renderer's (or is shared and no renderer
    // asks). A null material means the built-in "Default-Diffuse.mat".
    // quiet changes nothing: the player is always playing.
    static Material* GetInstantiatedMaterial(Material* material, Object* renderer, bool quiet);
    // The material of the default shader (hide flags 13), made on first call.
    static Material* GetDefaultMaterial();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~Material() override;

private:
    PPtr<Shader> m_Shader;
    Matscript::PropertyTable* m_Properties = nullptr;
    std::uint32_t m_RenderQueue = 2000;
    int m_Owner = 0;
    QuarnPropertySheet m_SavedProperties;
};

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader", kDontRemapMask);
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}
} // namespace Quarn

// The built-in material of the default resources named name
// ("Default-Diffuse.mat"), or null.
Quarn::Material* GetBuiltinMaterial(const std::string& name);
