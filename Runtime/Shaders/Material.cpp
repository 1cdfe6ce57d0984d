/*
 * Keeps a material's values in two places: a saved sheet, which is the lasting record, and a live
 * property table handed to the shader when a pass is set. The live table is built on demand from
 * the shader's defaults with the sheet laid over them, and dropped whenever it may be out of date.
 * Setters write both, so a rebuild gives the same values for names the sheet holds. Property
 * overrides go to the live table alone and last until it is next released.
 */
#include "Runtime/Shaders/Material.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cstring>

// ---- QuarnPropertySheet ----

void QuarnPropertySheet::ApplyTo(Matscript::PropertyTable& table) const
{
    // Walks the table and not the sheet, so only names the shader declares are applied. Saved
    // values for other names stay in the sheet unused.
    for (const auto& [name, value] : table.GetFloats())
    {
        auto saved = m_Floats.find(name);
        if (saved != m_Floats.end())
            table.SetFloat(name, saved->second);
    }
    for (const auto& [name, value] : table.GetVectors())
    {
        auto saved = m_Colors.find(name);
        if (saved != m_Colors.end())
        {
            // Colors and vectors share one table kind: r, g, b, a become x, y, z, w.
            const ColorRGBAf& c = saved->second.value;
            table.SetVector(name, Vector4f(c.r, c.g, c.b, c.a));
        }
    }
    for (const auto& [name, entry] : table.GetTextures())
    {
        auto saved = m_TexEnvs.find(name);
        if (saved == m_TexEnvs.end())
            continue;
        const QuarnTexEnv& slot = saved->second;
        table.SetTextureFull(name, slot.m_Texture.Resolve(), slot.m_Scale.x, slot.m_Scale.y, slot.m_Offset.x, slot.m_Offset.y,
                             slot.m_RotationCenter.x, slot.m_RotationCenter.y, slot.m_Rotation);
    }
}

void QuarnPropertySheet::AddDefaultsFrom(const Matscript::PropertyTable& defaults)
{
    // emplace leaves an existing entry as it is, so values already saved win over the shader's
    // defaults.
    for (const auto& [name, value] : defaults.GetFloats())
        m_Floats.emplace(name, value);
    for (const auto& [name, value] : defaults.GetVectors())
        m_Colors.emplace(name, SavedColor { ColorRGBAf(value.x, value.y, value.z, value.w) });
    for (const auto& [name, entry] : defaults.GetTextures())
    {
        if (m_TexEnvs.count(name) != 0 || entry.texEnv == nullptr)
            continue;
        // Elements 0 and 5 are the x and y scale on the matrix diagonal, 12 and 13 the
        // translation. The texture itself is not copied into the new slot.
        const float* m = entry.texEnv->GetMatrixValue().matrix.GetPtr();
        QuarnTexEnv slot;
        slot.m_Scale = Vector2f(m[0], m[5]);
        slot.m_Offset = Vector2f(m[12], m[13]);
        m_TexEnvs.emplace(name, slot);
    }
}

void QuarnPropertySheet::AddMissingFrom(const QuarnPropertySheet& other)
{
    // Inserting a range skips names that are already present, so this sheet's own values are kept.
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}

void QuarnPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}

// ---- PropertyOverrideList ----

namespace
{
// Appends one record: the name's id, the kind, then count floats. A float takes 3 words, a vector
// 6 and a matrix 18, the same sizes ApplyPropertyOverrides steps by.
bool AddOverride(PropertyOverrideList& list, FastPropertyName name, int kind, const float* values, int count)
{
    const int first = list.byteCount / 4;
    // A record that does not fit is refused before anything is written, so the list never ends in
    // half a record.
    if (list.byteCount < 0 || first + 2 + count > PropertyOverrideList::kBufferBytes / 4)
        return false;
    list.words[first] = static_cast<std::uint32_t>(name.index);
    list.words[first + 1] = static_cast<std::uint32_t>(kind);
    std::memcpy(&list.words[first + 2], values, sizeof(float) * static_cast<size_t>(count));
    list.byteCount += (2 + count) * 4;
    return true;
}
}

bool PropertyOverrideList::AddFloat(FastPropertyName name, float value)
{
    return AddOverride(*this, name, kFloat, &value, 1);
}

bool PropertyOverrideList::AddVector(FastPropertyName name, const Vector4f& value)
{
    return AddOverride(*this, name, kVector, &value.x, 4);
}

bool PropertyOverrideList::AddMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    return AddOverride(*this, name, kMatrix, value.GetPtr(), 16);
}

// ---- Material ----

namespace Quarn
{
namespace
{
// Made on first use by GetDefaultMaterial and cleared by the destructor of the material it points
// to.
Material* gDefaultMaterial = nullptr;

// Gives the shader's own table, not a copy, so callers here only read from it.
Matscript::PropertyTable& DefaultsOf(Shader& shader)
{
    return shader.GetParsedShader().GetDefaultProperties();
}
}

Material::Material(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
{
}

Material::~Material()
{
    ReleaseProperties();
    // Without this, GetDefaultMaterial would go on returning a destroyed object.
    if (gDefaultMaterial == this)
        gDefaultMaterial = nullptr;
}

void Material::Awake(int mode)
{
    Super::Awake(mode);
    // Loading may have replaced the shader or the sheet, so the table is dropped and the next
    // GetProperties builds a new one.
    ReleaseProperties();
}

void Material::SetDefaults()
{
    ReleaseProperties();
    // The sheet is emptied first because AddDefaultsFrom does not replace existing entries.
    m_SavedProperties.Clear();
    m_SavedProperties.AddDefaultsFrom(DefaultsOf(*GetShader()));
    BuildProperties();
}

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader.Resolve();
    return shader != nullptr ? shader : Shader::GetDefault();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    if (shader != nullptr)
    {
        // Only adds names the sheet lacks. Values saved under the previous shader remain, so
        // switching back finds them again.
        m_SavedProperties.AddDefaultsFrom(DefaultsOf(*shader));
        BuildProperties();
    }
    else if ((m_RenderQueue & kCustomRenderQueueBit) == 0)
        m_RenderQueue = static_cast<std::uint32_t>(Shader::GetDefault()->GetParsedShader().GetRenderQueue());
}

// The order matters: the old table goes first, then the shader's defaults are copied, then the
// sheet overwrites them. The queue is taken from the shader unless the custom bit marks it as set
// by hand.
void Material::BuildProperties()
{
    ReleaseProperties();
    Shader* shader = GetShader();
    if ((m_RenderQueue & kCustomRenderQueueBit) == 0)
        m_RenderQueue = static_cast<std::uint32_t>(shader->GetParsedShader().GetRenderQueue());
    m_Properties = shader->MakeDefaultPropertyTable();
    m_SavedProperties.ApplyTo(*m_Properties);
}

void Material::ReleaseProperties()
{
    if (m_Properties == nullptr)
        return;
    // The device may remember this table as the last one applied.
    if (gGfxDevice != nullptr)
        gGfxDevice->InvalidateTexEnvCache();
    delete m_Properties;
    m_Properties = nullptr;
}

// The reference holds only until the table is next released, for example by Awake or SetShader, so
// it should not be stored.
Matscript::PropertyTable& Material::GetProperties()
{
    if (m_Properties == nullptr)
        BuildProperties();
    return *m_Properties;
}

int Material::GetRenderQueue()
{
    // Called for its side effect: building the table also brings m_RenderQueue up to date with the
    // shader.
    GetProperties();
    return static_cast<int>(m_RenderQueue & ~kCustomRenderQueueBit);
}

void Material::SetCustomRenderQueue(int queue)
{
    // The bit tells BuildProperties and SetShader to leave this value alone; GetRenderQueue strips
    // it again.
    m_RenderQueue = (static_cast<std::uint32_t>(queue) & ~kCustomRenderQueueBit) | kCustomRenderQueueBit;
}

int Material::GetPassCount()
{
    const Matscript::IntShader& parsed = GetShader()->GetParsedShader();
    // Counts the passes of subshader 0, the one SetPass uses. A shader left without subshaders has
    // no passes, so SetPass then returns null for any index.
    return parsed.GetSubShaderCount() > 0 ? parsed.GetSubShader(0).GetPassCount() : 0;
}

const ChannelBindings* Material::SetPass(int pass)
{
    if (pass < 0 || pass >= GetPassCount())
        return nullptr;
    return SetPassWithShader(pass, GetShader(), 0);
}

const ChannelBindings* Material::SetPassWithShader(int pass, Shader* shader, int subShader)
{
    // The given shader may differ from the material's own, but the values still come from this
    // material's table.
    return shader != nullptr ? shader->SetPass(subShader, pass, &GetProperties()) : nullptr;
}

bool Material::HasProperty(FastPropertyName name)
{
    return GetProperties().HasProperty(name);
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    // Reads the live table, so property overrides show here. A name that is absent gives all
    // zeros.
    const auto& vectors = GetProperties().GetVectors();
    auto found = vectors.find(name);
    if (found == vectors.end())
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    return ColorRGBAf(found->second.x, found->second.y, found->second.z, found->second.w);
}

Texture* Material::GetTexture(FastPropertyName name) const
{
    // Reads the sheet and not the live table, which lets the method be const and never trigger a
    // build.
    auto found = m_SavedProperties.m_TexEnvs.find(name);
    return found != m_SavedProperties.m_TexEnvs.end() ? found->second.m_Texture.Resolve() : nullptr;
}

void Material::SetFloat(FastPropertyName name, float value)
{
    // A name missing from the sheet is not added: the value then lives in the live table alone and
    // is lost when that is rebuilt. The other setters follow the same rule.
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    GetProperties().SetFloat(name, value);
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second.value = color;
    GetProperties().SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
}

void Material::SetColorIndexed(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(name);
    // Indexes from r, relying on r, g, b and a lying side by side; component 2 is b.
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.value.r)[component] = value;
    GetProperties().SetVectorComponent(name, component, value);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture;
    GetProperties().SetTexture(name, texture);
}

void Material::SetTextureRotation(FastPropertyName name, float degrees)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Rotation = degrees;
    GetProperties().SetTextureRotation(name, degrees);
}

void Material::SetTextureScaleOffsetIndexed(FastPropertyName name, int index, float value)
{
    if (index < 0 || index > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        // Index 0 and 1 are the scale's x and y, 2 and 3 the offset's. Index 3 picks the offset,
        // and being odd, its y.
        Vector2f& pair = index < 2 ? saved->second.m_Scale : saved->second.m_Offset;
        (index % 2 == 0 ? pair.x : pair.y) = value;
    }
    GetProperties().SetTextureScaleOffsetComponent(name, index, value);
}

void Material::ApplyPropertyOverrides(const PropertyOverrideList& overrides)
{
    Matscript::PropertyTable& table = GetProperties();
    // Held to the buffer size so that a larger byteCount cannot lead to reads past the words. A
    // negative one gives an end of 0 or less, and the loop does not run.
    const int end = std::min(overrides.byteCount, PropertyOverrideList::kBufferBytes) / 4;
    const std::uint32_t* words = overrides.words;
    for (int at = 0; at + 2 <= end;)
    {
        FastPropertyName name;
        name.index = static_cast<int>(words[at]);
        const std::uint32_t kind = words[at + 1];
        float values[16];
        // Copies as many words as remain, up to a matrix's 16, before the kind is known. The
        // length test in each branch makes sure that only values really copied are used.
        std::memcpy(values, &words[at + 2], sizeof(float) * static_cast<size_t>(std::min(16, end - at - 2)));
        if (kind == PropertyOverrideList::kFloat && at + 3 <= end)
        {
            table.SetFloat(name, values[0]);
            at += 3;
        }
        else if (kind == PropertyOverrideList::kVector && at + 6 <= end)
        {
            table.SetVector(name, Vector4f(values[0], values[1], values[2], values[3]));
            at += 6;
        }
        else if (kind == PropertyOverrideList::kMatrix && at + 18 <= end)
        {
            table.SetMatrix(name, Matrix4x4f(values));
            at += 18;
        }
        else
            return;
    }
}

Material* Material::Create(int awakeMode)
{
    Material* material = static_cast<Material*>(Object::AllocateAndAssignInstanceID(ProduceObject<Material>(&GetDefaultAllocator(), kCreateObjectDefault)));
    // Fills the sheet before the object is awoken. Awake then releases the table built here, so a
    // new material leaves this method with no live table.
    material->SetDefaults();
    material->Awake(awakeMode);
    return material;
}

Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = Create(kAwakeCreatedAtRunTime);
    material->SetHideFlags(hideFlags);
    // The default shader stands in for the name and the defaults, while m_Shader keeps the null it
    // was given; GetShader makes the same substitution later.
    Shader* named = shader != nullptr ? shader : Shader::GetDefault();
    material->SetName(named->GetName());
    material->m_Shader = shader;
    material->m_SavedProperties.AddDefaultsFrom(DefaultsOf(*named));
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialCopy(const Material& source, int hideFlags)
{
    Material* material = Create(kAwakeCreatedAtRunTime);
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    return material;
}

Material* Material::GetInstantiatedMaterial(Material* material, Object* renderer, bool quiet)
{
    (void)quiet;
    if (material == nullptr)
        material = GetBuiltinMaterial("Default-Diffuse.mat");
    // Without the default resources the copy is made of the default material.
    if (material == nullptr)
        material = GetDefaultMaterial();
    const int owner = renderer != nullptr ? renderer->GetInstanceID() : 0;
    // A material already made for this renderer is returned as it is, so repeated calls do not
    // pile up copies or " (Instance)" suffixes.
    if (material->m_Owner == owner)
        return material;
    Material* copy = Create(kAwakeCreatedAtRunTime);
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_Owner = owner;
    // Copying the live table carries over values that are not in the sheet, such as overrides.
    // Nothing leaks by the assignment, because Create left the copy without a table. If the source
    // has none, the copy builds its own on first use.
    if (material->m_Properties != nullptr)
        copy->m_Properties = new Matscript::PropertyTable(*material->m_Properties);
    // Copied with its custom bit, so a queue set by hand survives in the instance.
    copy->m_RenderQueue = material->m_RenderQueue;
    copy->m_SavedProperties = material->m_SavedProperties;
    return copy;
}

Material* Material::GetDefaultMaterial()
{
    if (gDefaultMaterial == nullptr)
    {
        // No shader is assigned, so GetShader falls back to the default one.
        gDefaultMaterial = Create(kAwakeCreatedAtRunTime);
        gDefaultMaterial->SetHideFlags(kHideFlagsHideAndDontSave);
    }
    return gDefaultMaterial;
}

IMPLEMENT_OBJECT_CLASS(Material)
} // namespace Quarn

Quarn::Material* GetBuiltinMaterial(const std::string& name)
{
    return GetBuiltinResource<Quarn::Material>(name);
}
