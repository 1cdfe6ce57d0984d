#pragma once

// Shaders. What exists so far: the global shader properties and the built-in
// default shader's life cycle that engine start-up and shutdown need, and a
// shader as a list of fixed-function passes with the texture properties it
// declares, which is what materials draw with. The shader language's parser
// and the built-in shader resources from their file come with the shader
// subsystem; until then the built-in shaders the engine itself draws with are
// made here. Main thread.

#include "Runtime/Shaders/FastPropertyName.h"

#include <memory>
#include <string>
#include <vector>

namespace Matscript
{
class Pass;
}

class Shader
{
public:
    explicit Shader(std::string name = std::string());
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // The built-in default shader, made on first use; lives until
    // CleanupDefaultShader.
    static Shader* GetDefault();
    // Frees the default shader and then the shader language's globals
    // (CleanupShaderLanguageGlobals); engine clean-up only.
    static void CleanupDefaultShader();

    const std::string& GetName() const { return m_Name; }
    int GetPassCount() const { return static_cast<int>(m_Passes.size()); }
    Matscript::Pass& GetPass(int index) { return *m_Passes[index]; }
    Matscript::Pass& AddPass();
    // The texture properties the shader declares.
    const std::vector<FastPropertyName>& GetTextureProperties() const { return m_TextureProperties; }
    void AddTextureProperty(FastPropertyName name) { m_TextureProperties.push_back(name); }

private:
    std::string m_Name;
    std::vector<std::unique_ptr<Matscript::Pass>> m_Passes;
    std::vector<FastPropertyName> m_TextureProperties;
};

// Once (later calls do nothing): the global maximum level of detail, the
// global property table and the six default texture slots.
void InitializeGlobalShaderProperties();
// Releases the globals: the global table, the interned property names, the
// tags and the keywords. Nothing of the shader language is used after it.
void CleanupShaderLanguageGlobals();

// The level of detail a parsed shader without its own maximum uses;
// 2147483647 once the globals are initialised.
int GetGlobalMaximumShaderLOD();

// A built-in shader by its resource file name ("Internal-BlitCopy.shader");
// null for a name that is none. Made on first use and kept.
Shader* GetBuiltinShader(const char* name);
