/*
 * Binds a texture to a slot and copies its texel scale and mip bias into it. SetTexture reads the
 * id and dimension off the texture and hands them to AssignTexture, which resets the slot first,
 * so no value of the previous texture survives. The same call joins the texture's user list, or
 * leaves the old one when there is no texture.
 */
#include "Runtime/Shaders/MatscriptTexEnv.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace Matscript
{
TexEnv::TexEnv()
    : m_Dimension(kTexDimNone)
    , m_DeclaredDimension(kTexDimAny)
    , m_TextureID(0)
    , m_BoundTextureID(0)
    , m_UserNode(this)
    , m_TexelScaleU(1.0f)
    , m_TexelScaleV(1.0f)
    , m_LODBias(0.0f)
    , m_Matrix { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }
    , m_IdentityMatrix(true)
{
}

void TexEnv::AssignTexture(int textureID, int dimension, Texture* texture)
{
    m_TextureID = textureID;
    m_BoundTextureID = textureID;
    m_TexelScaleU = 1.0f;
    m_TexelScaleV = 1.0f;
    m_LODBias = 0.0f;
    m_Dimension = dimension;
    if (texture == nullptr)
    {
        // Still linked, the slot would go on receiving the old texture's mip bias.
        m_UserNode.RemoveFromList();
        return;
    }
    m_TexelScaleU = texture->GetUVScaleX();
    m_TexelScaleV = texture->GetUVScaleY();
    m_LODBias = texture->GetSettings().m_MipBias;
    texture->AddUser(*this);
}

void TexEnv::SetTexture(Texture* texture, float* texelSize)
{
    if (texture == nullptr)
    {
        AssignTexture(0, kTexDimNone, nullptr);
        return;
    }
    AssignTexture(texture->GetTextureID(), texture->GetDimension(), texture);
    if (texelSize != nullptr)
    {
        texelSize[0] = texture->GetTexelSizeX();
        texelSize[1] = texture->GetTexelSizeY();
        texelSize[2] = static_cast<float>(texture->GetGLWidth());
        texelSize[3] = static_cast<float>(texture->GetGLHeight());
    }
}
} // namespace Matscript
