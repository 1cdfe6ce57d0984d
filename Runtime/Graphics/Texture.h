#pragma once

// The abstract base of every texture asset (two-dimensional textures, cube
// maps, volume textures, render textures): its sampling settings, the device
// texture it is bound through, the texel size and UV scale shaders read, and
// the shader texture slots that currently use it. Also the two global texture
// options of the quality level: the anisotropic mode and the master texture
// limit.
//
// A texture takes its device texture name when it is constructed (any thread:
// the loading thread constructs textures too); only an upload fills it.
// Everything else runs on the main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Utilities/LinkedList.h"

class ImageReference;
namespace Matscript
{
class TexEnv;
}

class Texture : public NamedObject
{
    DECLARE_OBJECT_CLASS(Texture, NamedObject, 27)
public:
    Texture(BaseAllocator* allocator, ObjectCreationMode mode);

    // The TextureDimension to bind with.
    virtual int GetDimension() const = 0;
    // Copies image imageIndex into destination, scaled to its size.
    virtual bool ExtractImage(ImageReference& destination, int imageIndex = 0) const = 0;
    // Size of the source data in pixels.
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    // The device texture to bind.
    virtual int GetTextureID() const { return m_TexID; }
    // The uploaded size; a texture uploaded padded answers the padded size.
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    // Sends the settings to the device texture, then the mip bias to the users.
    virtual void ApplySettings();
    virtual bool HasMipMap() const { return false; }
    // Uploads the texture again (after the master texture limit changed).
    virtual void ReloadToGfxDevice() = 0;

    void CheckConsistency() override;
    bool SkipsReferenceWalk() const override { return true; }

    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    // Store the mode and apply the settings, only when the mode changes.
    void SetWrapMode(int mode);
    void SetFilterMode(int mode);

    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }

    // The shader texture slots that use this texture. A slot joins through
    // Matscript::TexEnv::AssignTexture and leaves when it is given another
    // texture or is destroyed; the texture unlinks the rest when it dies.
    void AddUser(Matscript::TexEnv& user);
    int GetUserCount();
    // Every user receives the current mip bias.
    void NotifyMipBiasChanged();
    // Every user receives the current UV scale.
    void NotifyUVScaleChanged();

    // The global anisotropic mode (initially 1): 0 off, 1 per texture, 2
    // forced (at least 9). A change resets the anisotropy limits and
    // re-applies the settings of every live texture.
    static void SetAnisotropicMode(int mode);
    static int GetAnisotropicMode();
    // How many top mip levels uploads skip (initially 0). A change uploads
    // every live texture again.
    static void SetMasterTextureLimit(int limit);
    static int GetMasterTextureLimit();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

protected:
    ~Texture() override;
    // The main device texture name; a texture made while no device existed
    // has 0 and takes a name at its first upload.
    int GetMainTextureID() const { return m_TexID; }
    int EnsureMainTextureID();
    // The users keep their own copy: NotifyUVScaleChanged brings it up to date.
    void SetUVScale(float x, float y)
    {
        m_UVScaleX = x;
        m_UVScaleY = y;
    }

    TextureSettings m_TextureSettings;

private:
    int m_TexID;
    float m_UVScaleX;
    float m_UVScaleY;
    float m_TexelSizeX;
    float m_TexelSizeY;
    List<Matscript::TexEnv> m_Users;
};

// A new device texture name, or 0 when there is no device yet.
int CreateTextureIDIfDevice();
