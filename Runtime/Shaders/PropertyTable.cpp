#include "Runtime/Shaders/PropertyTable.h"

namespace Matscript
{
void TexEnv::SetTexture(int textureID, TextureDimension dimension)
{
    m_TextureID = textureID;
    m_Dimension = dimension;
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
    // A slot without a texture binds the default texture of its dimension,
    // which comes with the built-in textures; until they exist, none.
    stage.textureID = env.m_TextureID;
    stage.dimension = env.m_Dimension == kTexDimAny ? kTexDim2D : env.m_Dimension;
    stage.matrix = env.m_Matrix;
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
