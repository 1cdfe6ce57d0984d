#pragma once

// A texture slot of the shader language: the texture bound to one texture
// property, with what the texture lends it (texel scale, LOD bias). What
// exists so far is texture assignment with the texture's list of users, and
// the fields a device texture stage reads; transforms, texgen and the
// preparation for a device stage come with the rest of the shader language.
//
// Main thread.

#include "Runtime/Utilities/LinkedList.h"

class Texture;

namespace Matscript
{
class TexEnv
{
public:
    // No texture, bound texture 0, dimension 0, declared dimension 5 ("any"),
    // texel scale (1, 1), LOD bias 0, identity transform.
    TexEnv();
    // A slot is linked into its texture's user list by address: never copied.
    TexEnv(const TexEnv&) = delete;
    TexEnv& operator=(const TexEnv&) = delete;

    // Stores textureID (0 for none) as the texture to bind, resets texel scale
    // and LOD bias and takes dimension. With a texture: takes its UV scale and
    // mip bias and joins its list of users (leaving any other list).
    void AssignTexture(int textureID, int dimension, Texture* texture);
    // Assigns texture (null clears the slot). With a texture and texelSize,
    // writes (texel size x, texel size y, uploaded width, uploaded height)
    // there.
    void SetTexture(Texture* texture, float* texelSize = nullptr);

    // The texture pushes its mip bias here when its settings are applied.
    void SetLODBias(float bias) { m_LODBias = bias; }

    int GetDimension() const { return m_Dimension; }
    int GetDeclaredDimension() const { return m_DeclaredDimension; }
    int GetTextureID() const { return m_TextureID; }
    int GetBoundTextureID() const { return m_BoundTextureID; }
    float GetTexelScaleU() const { return m_TexelScaleU; }
    float GetTexelScaleV() const { return m_TexelScaleV; }
    float GetLODBias() const { return m_LODBias; }
    bool IsLinkedToTexture() const { return m_UserNode.IsInList(); }
    ListNode<TexEnv>& GetUserNode() { return m_UserNode; }

private:
    int m_Dimension;
    int m_DeclaredDimension;
    int m_TextureID;
    int m_BoundTextureID;
    ListNode<TexEnv> m_UserNode;
    float m_TexelScaleU;
    float m_TexelScaleV;
    float m_LODBias;
    float m_Matrix[16];
    bool m_IdentityMatrix;
};
} // namespace Matscript
