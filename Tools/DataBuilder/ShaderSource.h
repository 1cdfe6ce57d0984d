#pragma once

// Shader assets from their .shader sources. The build checks every source the
// way the player will use it: parsed and constructed by the engine's own
// shader code on an OpenGL ES 1.1 device (headless, on a pbuffer), with every
// other shader of the build findable by name. Any message, a warning
// included, fails the build with the file and line; so does a fallback,
// dependency or use pass that names no shader of the build.

#include <string>
#include <vector>

class Shader;
class ScriptMapper;

// Makes the device the checks run on, once per process (it stays). False with
// error set when no OpenGL ES 1.1 context can be made.
bool EnsureShaderCheckDevice(std::string& error);

// One shader source as the parser reads it on its own.
struct ShaderSourceInfo
{
    std::string path;  // in the content folder, as messages name it
    std::string name;  // the name after "Shader"
    // The shaders it names: (what names it, the shader name), e.g.
    // ("Fallback", "VertexLit"), ("UsePass \"Hidden/Glow/BASE\"", "Hidden/Glow").
    std::vector<std::pair<std::string, std::string>> references;
};

// Parses text on its own: info's name and references; the parser's messages
// are appended to errors as "path:line: message". False when the source does
// not parse or a message came.
bool ReadShaderSource(const std::string& path, const std::string& text, ShaderSourceInfo& info, std::vector<std::string>& errors);

// Lists each shader under its name in mapper, installs mapper as the name map
// for the time of the parse, and parses every shader (those it names first);
// then checks that every reference resolves. Appends errors as above; true
// when there were none.
bool ParseShaders(const std::vector<Shader*>& shaders, const std::vector<ShaderSourceInfo>& infos, ScriptMapper& mapper,
                  std::vector<std::string>& errors);
