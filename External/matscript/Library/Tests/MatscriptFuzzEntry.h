#pragma once

// Random bytes as shader source through the whole front end: the scanner's
// states and directives, the grammar and its actions, the parse driver's
// clean-up after an error. Shared by the fuzz target and the corpus replay.

#include "External/matscript/Library/MatscriptParser.h"
#include "External/matscript/Library/ShaderMessageList.h"
#include "External/matscript/Library/Tests/TestNames.h"

#include <cstddef>
#include <cstdint>

inline int FuzzMatscriptSource(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    ShaderMessageList messages;
    auto shader = Matscript::ParseShaderSource(reinterpret_cast<const char*>(data), static_cast<int>(size), 7, MatscriptTest::Names(), messages);
    // A result that parsed has a name set from its source.
    if (shader != nullptr && Matscript::GetCurrentShaderName() != shader->name)
        __builtin_trap();
    return 0;
}
