#include "Runtime/Shaders/PropertyTable.h"

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"

namespace Matscript
{
void TexEnv::SetTexture(int textureID, TextureDimension dimension)
{
    m_TextureID = textureID;
    m_Dimension = dimension;
    m_UserNode.RemoveFromList();
}

void TexEnv::AssignTexture(int textureID, TextureDimension dimension, Texture* texture)
{
    m_TextureID = textureID;
    m_Dimension = dimension;
    m_TexelScaleU = 1.0f;
    m_TexelScaleV = 1.0f;
    m_MipBias = 0.0f;
    if (texture == nullptr)
    {
        m_UserNode.RemoveFromList();
        return;
    }
    m_TexelScaleU = texture->GetUVScaleX();
    m_TexelScaleV = texture->GetUVScaleY();
    m_MipBias = texture->GetSettings().m_MipBias;
    texture->AddUser(*this);
}

void TexEnv::SetTexture(Texture* texture, float* texelSize)
{
    if (texture == nullptr)
    {
        AssignTexture(0, kTexDimNone, nullptr);
        return;
    }
    AssignTexture(texture->GetTextureID(), static_cast<TextureDimension>(texture->GetDimension()), texture);
    if (texelSize != nullptr)
    {
        texelSize[0] = texture->GetTexelSizeX();
        texelSize[1] = texture->GetTexelSizeY();
        texelSize[2] = static_cast<float>(texture->GetGLWidth());
        texelSize[3] = static_cast<float>(texture->GetGLHeight());
    }
}

void TexEnv::SetMatrix(const Matrix4x4f& matrix)
{
    m_Matrix = matrix;
    m_Identity = false;
}

void TexEnv::ResetTextureTransform()
{
    m_Matrix.SetIdentity();
    m_Identity = true;
}

PreparedTextureStage TexEnv::PrepareForDevice(const TexEnv& env, FastPropertyName, const PropertyTable*)
{
    PreparedTextureStage stage;
    // A slot without a texture binds the default texture of its dimension.
    stage.textureID = env.m_TextureID != 0 ? env.m_TextureID : GetDefaultTextureID(env.m_Dimension);
    stage.dimension = env.m_Dimension == kTexDimAny || env.m_Dimension == kTexDimNone ? kTexDim2D : env.m_Dimension;
    stage.matrix = &env.m_Matrix;
    stage.texGen = env.m_TexGen;
    stage.identity = env.m_Identity;
    stage.bias = env.m_MipBias;
    return stage;
}

Vector4f VectorValue::Evaluate(const VectorValue& value, const PropertyTable* properties)
{
    if (properties && value.m_Property.IsValid())
    {
        if (const Vector4f* found = properties->FindVector(value.m_Property))
            return *found;
    }
    return value.m_Constant;
}

TexEnv& PropertyTable::SetTexture(FastPropertyName name, int textureID, TextureDimension dimension)
{
    TexEnv& env = m_Textures[name];
    env.SetTexture(textureID, dimension);
    return env;
}

const TexEnv* PropertyTable::FindTexEnv(FastPropertyName name) const
{
    auto found = m_Textures.find(name);
    return found != m_Textures.end() ? &found->second : nullptr;
}

const Vector4f* PropertyTable::FindVector(FastPropertyName name) const
{
    auto found = m_Vectors.find(name);
    return found != m_Vectors.end() ? &found->second : nullptr;
}
} // namespace Matscript
