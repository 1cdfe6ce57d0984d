#include "Runtime/Shaders/Material.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>

namespace Quarn
{
Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = new Material(shader, hideFlags);
    if (shader)
    {
        for (FastPropertyName name : shader->GetTextureProperties())
            material->m_Properties.GetOrAddTexEnv(name);
    }
    return material;
}

bool Material::HasProperty(FastPropertyName name) const
{
    if (m_Shader == nullptr)
        return false;
    const std::vector<FastPropertyName>& names = m_Shader->GetTextureProperties();
    return std::find(names.begin(), names.end(), name) != names.end();
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    m_Properties.SetTexture(name, texture);
}

int Material::GetPassCount() const
{
    return m_Shader ? m_Shader->GetPassCount() : 0;
}

bool Material::SetPass(int pass)
{
    if (gGfxDevice == nullptr || pass < 0 || pass >= GetPassCount())
        return false;
    return m_Shader->GetPass(pass).ApplyPass(*gGfxDevice, m_Properties);
}
} // namespace Quarn
