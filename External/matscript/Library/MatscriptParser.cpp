/*
 * Runs one parse from source text to result. ParseShaderSource fills the shared globals and puts a
 * root render state on the stack. It then opens the scan, runs the grammar, closes the scan and
 * empties the globals again, whatever the outcome. The grammar's actions work on the same globals
 * through Parser() and the state stack functions, so the stack needs an entry before they run. The
 * remaining functions filter subprograms by renderer and check channel bindings.
 */
#include "External/matscript/Library/MatscriptParser.h"

#include "External/matscript/Library/MatscriptScanner.h"
#include "External/matscript/Library/ParserInternal.h"

#include <cstdio>
#include <cstring>

namespace Matscript
{
namespace
{
ParserGlobals gParser;
// Kept apart from gParser so that the name outlives the cleanup at the end of a parse.
std::string gCurrentShaderName;
}

ParserSubProgram::ParserSubProgram()
{
    vectorParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

ParserFloat ToFloatValue(const ParsedFloat& parsed)
{
    ParserFloat value;
    value.value = parsed.val;
    value.property = parsed.property;
    return value;
}

ParserVector ToVectorValue(const ParsedVector& parsed)
{
    ParserVector value;
    // The components are converted even when a whole-vector property is set.
    for (int i = 0; i < 4; ++i)
        value.components[i] = ToFloatValue(parsed.components[i]);
    value.property = parsed.property;
    return value;
}

ParserGlobals& Parser()
{
    return gParser;
}

ParserState& TopParserState()
{
    return *gParser.states.back();
}

void PushParserState()
{
    // The new top starts as a full copy of the old one, so inner blocks inherit its values and
    // their changes vanish on the pop. The stack must not be empty.
    gParser.states.push_back(new ParserState(*gParser.states.back()));
}

void PopParserState()
{
    // The bottom entry is the driver's root state, which the stack does not own.
    if (gParser.states.size() > 1)
        delete gParser.states.back();
    gParser.states.pop_back();
}

bool SkipsSubProgram(const char* name, int rendererType)
{
    const char* platform = nullptr;
    switch (rendererType)
    {
        case 0: platform = "opengl"; break;
        case 1: platform = "d3d9"; break;
        case 2: platform = "d3d11"; break;
        case 3: platform = "ps3"; break;
        case 5: return true;
        case 6: platform = "xbox360"; break;
        case 8: platform = "gles"; break;
        default: return false; // 4, 7: every subprogram applies
    }
    // A case-sensitive substring test: for renderer 2, "d3d11" is kept and "d3d9" skipped. A null
    // name counts as empty and is skipped here.
    return std::strstr(name != nullptr ? name : "", platform) == nullptr;
}

std::unique_ptr<ParserShader> ParseShaderSource(const char* text, int length, int rendererType, const ParserNames& names,
    ShaderMessageList& messages)
{
    // Lives in this call's frame, so its pointer must leave the stack before returning.
    ParserState root;
    root.fogStart.property = names.propertyID("quarn_FogStart");
    root.fogEnd.property = names.propertyID("quarn_FogEnd");
    root.fogDensity.property = names.propertyID("quarn_FogDensity");
    root.fogColor.property = names.propertyID("quarn_FogColor");
    auto shader = std::make_unique<ParserShader>();
    gParser.names = &names;
    gParser.rendererType = rendererType;
    gParser.states.clear();
    gParser.states.push_back(&root);
    gParser.messages = &messages;
    gCurrentShaderName.clear();
    gParser.shader = shader.get();

    BeginScan(text, length, &messages);
    const bool accepted = matscriptparse() == 0;
    EndScan();

    gParser.shader = nullptr;
    gParser.messages = nullptr;
    gParser.names = nullptr;
    // A parse that stopped inside nested blocks leaves copies above the root; these are deleted
    // here, then clear() drops the root's pointer.
    while (gParser.states.size() > 1)
        PopParserState();
    gParser.states.clear();
    // What a failed parse left half-built.
    for (auto& slot : gParser.programs)
        slot.reset();
    gParser.program.reset();
    gParser.subProgram.reset();
    gParser.subShader.reset();
    gParser.grabPass.reset();
    gParser.stages.clear();
    gParser.tagBlock.clear();

    // Tested only after the cleanup, so a failed parse also leaves nothing for the next one. The
    // partial shader is freed on return.
    if (!accepted)
        return nullptr;
    return shader;
}

const std::string& GetCurrentShaderName()
{
    return gCurrentShaderName;
}

void SetCurrentShaderName(const std::string& name)
{
    gCurrentShaderName = name;
}

bool IsValidChannelBinding(int source, int target, ShaderMessageList& messages)
{
    bool valid = false;
    // These targets take any source, even -1. Otherwise the pair must match: 0 to 1 passes, 0 to 2
    // is refused.
    if (target >= 13 && target <= 28)
        valid = true;
    else if (source == kParserChannelVertex)
        valid = target == kParserTargetPosition;
    else if (source == kParserChannelNormal)
        valid = target == kParserTargetNormal;
    else if (source == kParserChannelColor)
        valid = target == kParserTargetColor;
    else if (source == kParserChannelTexCoord0 || source == kParserChannelTexCoord1 || source == kParserChannelTangent)
        valid = target >= 4 && target <= 12;
    if (!valid)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Invalid channel binding (%d to %d)", source, target);
        messages.AddError(message, 0, false);
    }
    return valid;
}

void AddChannelBinding(ParserChannelBindings& bindings, int source, int target, bool validate, ShaderMessageList& messages)
{
    if (validate && !IsValidChannelBinding(source, target, messages))
        return;
    // Appends without looking for an earlier entry for the same target, so duplicates stay in
    // source order.
    bindings.emplace_back(source, target);
}

int GetVertexChannelByName(const char* name)
{
    // The position in this table is the returned channel number, so the order must follow the
    // kParserChannel constants.
    static const char* const kChannelNames[kParserChannelCount] = {
        "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT",
    };
    if (name == nullptr)
        return kParserChannelNone;
    char upper[16];
    const std::size_t length = std::strlen(name);
    // Leaves room for the terminator, which the loop below copies too. Longer names are refused,
    // not cut.
    if (length >= sizeof(upper))
        return kParserChannelNone;
    for (std::size_t i = 0; i <= length; ++i)
    {
        const char c = name[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (int channel = 0; channel < kParserChannelCount; ++channel)
    {
        if (std::strcmp(upper, kChannelNames[channel]) == 0)
            return channel;
    }
    return kParserChannelNone;
}
} // namespace Matscript
