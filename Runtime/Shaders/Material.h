#pragma once

// Materials: a shader with the property values it is drawn with. What exists
// so far is what the engine's own full-screen drawing needs: a material made
// at run time for a shader, its texture properties, and setting one of its
// passes up on the device. Materials as stored assets (their saved
// properties, the script API) come with the shader subsystem. Main thread.

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertyTable.h"

class Shader;
class Texture;

namespace Quarn
{
class Material
{
public:
    // A new material using shader, with the shader's texture properties
    // empty. The caller owns it. hideFlags: the object's hide flags.
    static Material* CreateMaterial(Shader* shader, int hideFlags);

    bool HasProperty(FastPropertyName name) const;
    void SetTexture(FastPropertyName name, Texture* texture);
    // The shader's passes.
    int GetPassCount() const;
    // Sets pass up on the graphics device; false for a pass that is not there
    // or that the device cannot run.
    bool SetPass(int pass);

    Shader* GetShader() const { return m_Shader; }
    int GetHideFlags() const { return m_HideFlags; }
    Matscript::PropertyTable& GetProperties() { return m_Properties; }

private:
    Material(Shader* shader, int hideFlags) : m_Shader(shader), m_HideFlags(hideFlags) {}

    Shader* m_Shader;
    int m_HideFlags;
    Matscript::PropertyTable m_Properties;
};
} // namespace Quarn
