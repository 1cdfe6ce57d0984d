#pragma once

// The sampling settings every texture carries, and the global anisotropy
// limits that the quality level sets. Main thread.

#include "Runtime/Serialize/SerializeTraits.h"

struct TextureSettings
{
    DECLARE_SERIALIZE_NO_PPTR(GLTextureSettings)

    int m_FilterMode;  // FilterMode
    int m_Aniso;       // requested anisotropy; 0 is off
    float m_MipBias;   // reaches the shader texture slots, not the device texture
    int m_WrapMode;    // TextureWrapMode

    TextureSettings() { Reset(); }

    // Filter bilinear, aniso 1, mip bias 0, wrap repeat.
    void Reset();
    // Clamps stored modes into range after loading; aniso and mip bias stay.
    void CheckConsistency();
    // Sends filter, wrap and the effective anisotropy to the device texture;
    // nothing when the device has no texture of that id yet (the upload
    // applies the settings then).
    void Apply(int textureID, int dimension, bool hasMipMaps) const;
    // The anisotropy the device gets: 1 when off or point filtered, else the
    // request held within the global limits.
    int GetEffectiveAniso() const;

    // The global limits (initially 1 and 16). A minimum below 1 or a maximum
    // above 16 is reported, and kept.
    static void SetAnisoLimits(int minimum, int maximum);
    static int GetUserMinAniso();
    static int GetUserMaxAniso();
};

template<class TransferFunction>
void TextureSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_FilterMode);
    TRANSFER(m_Aniso);
    TRANSFER(m_MipBias);
    TRANSFER(m_WrapMode);
}
