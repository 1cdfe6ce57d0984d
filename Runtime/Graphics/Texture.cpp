#include "Runtime/Graphics/Texture.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Utilities/StartupSteps.h"

#include <vector>

namespace
{
const int kDefaultAnisotropicMode = 1;
const int kDefaultMasterTextureLimit = 0;
int gAnisotropicMode = kDefaultAnisotropicMode;
int gMasterTextureLimit = kDefaultMasterTextureLimit;

// The process-wide texture settings are the quality level's that an engine
// start applied: they end with that start, and the next one in the process
// begins with those of a fresh process, as it does without a quality level or
// until its own is applied. Left standing, a forced anisotropy (at least 9)
// filtered every later texture, also one sampled point by point, and a texture
// limit halved every later upload.
bool gSettingsChanged = false;

void RestoreSettings()
{
    gAnisotropicMode = kDefaultAnisotropicMode;
    TextureSettings::SetAnisoLimits(1, 16);
    gMasterTextureLimit = kDefaultMasterTextureLimit;
}

void NoteSettingsChanged()
{
    BeginStartupStep(gSettingsChanged, &RestoreSettings);
}
} // namespace

int CreateTextureIDIfDevice()
{
    return gGfxDevice != nullptr ? gGfxDevice->CreateTextureID() : 0;
}

Texture::Texture(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_TexID(CreateTextureIDIfDevice())
    , m_UVScaleX(1.0f)
    , m_UVScaleY(1.0f)
    , m_TexelSizeX(1.0f)
    , m_TexelSizeY(1.0f)
{
}

// The user list unlinks the slots as it dies: they outlive the texture and
// only lose the link.
Texture::~Texture() = default;

int Texture::EnsureMainTextureID()
{
    if (m_TexID == 0)
        m_TexID = CreateTextureIDIfDevice();
    return m_TexID;
}

void Texture::ApplySettings()
{
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap());
    NotifyMipBiasChanged();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::AddUser(Matscript::TexEnv& user)
{
    m_Users.push_back(user.GetUserNode());
}

int Texture::GetUserCount()
{
    int count = 0;
    for (auto i = m_Users.begin(); i != m_Users.end(); ++i)
        ++count;
    return count;
}

void Texture::NotifyMipBiasChanged()
{
    for (auto i = m_Users.begin(); i != m_Users.end(); ++i)
        (**i).SetMipBias(m_TextureSettings.m_MipBias);
}

void Texture::NotifyUVScaleChanged()
{
    for (auto i = m_Users.begin(); i != m_Users.end(); ++i)
        (**i).SetTexelScale(m_UVScaleX, m_UVScaleY);
}

void Texture::SetAnisotropicMode(int mode)
{
    if (mode == gAnisotropicMode)
        return;
    NoteSettingsChanged();
    gAnisotropicMode = mode;
    if (mode == 0)
        TextureSettings::SetAnisoLimits(1, 1);
    else if (mode == 2)
        TextureSettings::SetAnisoLimits(9, 16);
    else
        TextureSettings::SetAnisoLimits(1, 16);

    std::vector<Object*> textures;
    Object::FindAllDerivedObjects(Texture::GetClassIDStatic(), &textures);
    for (Object* texture : textures)
        static_cast<Texture*>(texture)->ApplySettings();
}

int Texture::GetAnisotropicMode()
{
    return gAnisotropicMode;
}

void Texture::SetMasterTextureLimit(int limit)
{
    if (limit == gMasterTextureLimit)
        return;
    NoteSettingsChanged();
    gMasterTextureLimit = limit;

    // By ID: reloading one texture may read objects and change the map.
    std::vector<int> ids;
    Object::FindAllDerivedObjectIDs(Texture::GetClassIDStatic(), &ids);
    for (int id : ids)
    {
        Texture* texture = PPtr<Texture>::FromInstanceID(id);
        if (texture != nullptr)
            texture->ReloadToGfxDevice();
    }
}

int Texture::GetMasterTextureLimit()
{
    return gMasterTextureLimit;
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Texture)
