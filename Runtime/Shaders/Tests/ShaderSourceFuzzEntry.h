#pragma once

// Shader source of arbitrary bytes into the runtime's shader construction:
// the shader language's front end with the runtime's name registries, then
// the build of the parse result into subshaders, passes, device state,
// program sets, use passes and fallbacks, and the post-parse choice of a
// subshader per rendering path. Shared by the libFuzzer target
// (fuzz/fuzz_matscript.cpp) and the test that replays its saved corpus.
// Whatever the bytes: no crash, no read outside them, nothing kept; the
// result is 0.

#include "External/matscript/Library/ShaderMessageList.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

inline int FuzzShaderSource(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    SetUpShaderTestClasses();
    static const bool s_Properties = (InitializeGlobalShaderProperties(), true);
    (void)s_Properties;
    // Exactly the source's bytes on the heap, so that the sanitizer sees any read past them.
    const std::vector<char> text(data, data + size);
    ShaderMessageList messages;
    std::unique_ptr<Matscript::ParserShader> parsed;
    std::unique_ptr<Matscript::IntShader> shader(Matscript::ParseShader(text.data(), static_cast<int>(text.size()), parsed, messages));
    if (shader != nullptr)
        shader->PostParse();
    return 0;
}
