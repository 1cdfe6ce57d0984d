#pragma once

// The Matscript front end: source text in, parse result out. The result is a
// plain description of the shader (name, property declarations with defaults,
// subshaders with their passes, fallback and dependencies) that the shader
// construction turns into runtime objects; it refers to nothing else and its
// owner deletes it.
//
// Render state is collected on a stack of ParserState records while parsing,
// so that state written in an outer block (a "Category", a "SubShader") is
// inherited by the inner blocks: every ParserPass holds a complete copy.
//
// Main thread: the scanner and parser keep their state in globals, so one
// parse runs at a time and a parse is not re-entrant.

#include "Runtime/GfxDevice/ChannelBindings.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/TextureStage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ShaderMessageList;

namespace Matscript
{
// The render state being collected; the defaults are those of the root state.
struct ParserState
{
    std::string name; // upper-cased on assignment
    int zTest = kFuncLEqual; // CompareFunction; 0 = depth test off
    int alphaTest = kFuncDisabled;
    FloatValue alphaRef;
    FloatValue shininess;
    int cull = kCullBack;
    bool zWrite = true;
    bool lighting = false;
    bool alphaToMask = false;
    int srcBlend = kBlendOne;
    int dstBlend = kBlendZero;
    int srcBlendAlpha = kBlendOne;
    int dstBlendAlpha = kBlendZero;
    int colorMask = kColorWriteAll; // 8 R, 4 G, 2 B, 1 A
    VectorValue color { Vector4f(0.0f, 0.0f, 0.0f, 1.0f) };
    VectorValue diffuse { Vector4f(0.0f, 0.0f, 0.0f, 1.0f) };
    VectorValue ambient { Vector4f(0.0f, 0.0f, 0.0f, 1.0f) };
    VectorValue specular { Vector4f(0.0f, 0.0f, 0.0f, 1.0f) };
    VectorValue emission { Vector4f(0.0f, 0.0f, 0.0f, 1.0f) };
    bool separateSpecular = false;
    // The global fog properties unless a Fog block says otherwise.
    FloatValue fogStart;
    FloatValue fogEnd;
    FloatValue fogDensity;
    VectorValue fogColor;
    int fogMode = -1; // FogMode; -1: the render settings' mode applies
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;
    int colorMaterial = 0; // 0 none, 1 emission, 2 ambient and diffuse
    ChannelBindings channels;
    ShaderTagMap tags;
    int lod = 0;

    // The root state.
    ParserState();
};

// A texture property's default: the "Matrix" option's property name (empty
// when none), the texture that stands in ("white", "bump", ...), its
// TextureDimension (5 any) and TexGenMode.
struct ParserTextureDefault
{
    std::string matrixName;
    std::string defaultTexture;
    int dimension = kTexDimAny;
    int texGen = kTexGenNone;
};

struct ParserProperty
{
    enum Kind
    {
        kColor = 0,
        kVector = 1,
        kFloat = 2,
        kRange = 3,
        kTexture = 4,
    };

    std::string name; // "_Color"
    std::string description;
    int kind = kColor;
    // colour and vector: x, y, z, w; float: the value first; range: default,
    // minimum, maximum.
    float values[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    ParserTextureDefault texture;
};

struct ParserVectorParam
{
    std::string name;
    int index;
    int componentCount;
};

struct ParserMatrixParam
{
    std::string name;
    int index;
    int rowCount;
};

struct ParserTextureParam
{
    std::string name;
    int unit;
    int dimension; // TextureDimension
};

struct ParserConstantBuffer
{
    std::string name;
    std::vector<ParserVectorParam> vectorParams;
    std::vector<ParserMatrixParam> matrixParams;
    int size = 0;
};

// One "SubProgram" block of a "Program".
struct ParserSubProgram
{
    std::string source;
    ChannelBindings channels;
    std::uint32_t keywordMask = 0; // bit i for keyword index i below 32
    std::vector<ParserVectorParam> vectorParams;
    std::vector<ParserMatrixParam> matrixParams;
    std::vector<ParserTextureParam> textureParams;
    std::vector<ParserConstantBuffer> constantBuffers;
    std::vector<std::pair<std::string, int>> constantBufferBindings;

    ParserSubProgram();
};

typedef std::vector<std::unique_ptr<ParserSubProgram>> ParserSubProgramList;

struct ParserBasePass
{
    enum Kind
    {
        kPass = 0,
        kUsePass = 1,
        kGrabPass = 2,
    };

    explicit ParserBasePass(int passKind) : kind(passKind) {}
    virtual ~ParserBasePass() = default;

    int kind;
};

struct ParserPass : ParserBasePass
{
    enum ProgramType
    {
        kProgramVertex = 1,
        kProgramFragment = 2,
        kProgramSlotCount = 3, // slot 0 is never filled
    };

    ParserPass() : ParserBasePass(kPass) {}

    ParserState state;
    std::vector<TextureStage> stages; // in source order
    std::unique_ptr<ParserSubProgramList> programs[kProgramSlotCount];
};

// "UsePass": a shader name, a slash and a pass name.
struct ParserUsePass : ParserBasePass
{
    explicit ParserUsePass(std::string passName) : ParserBasePass(kUsePass), name(std::move(passName)) {}
    std::string name;
};

struct ParserGrabPass : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kGrabPass) {}
    std::string name; // upper-cased
    ShaderTagMap tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    ShaderTagMap tags;
    int lod = 0;
};

struct ParserShader
{
    std::vector<ParserProperty> properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    std::string name;
    std::string fallbackName; // empty when none
    std::vector<std::pair<std::string, std::string>> dependencies; // (dependency name, shader name)
    bool fallbackOff = false; // "Fallback Off"
};

// Parses length bytes of text. Errors and warnings go to messages (which is
// not cleared); a syntax error ends the parse and gives null. A result may
// still come with errors in messages (a bad program block, an invalid channel
// binding): the caller treats any error as a failed parse.
// rendererType: the graphics device's renderer type (7 on this device); a
// named "SubProgram" for another renderer is skipped.
std::unique_ptr<ParserShader> ParseShaderSource(const char* text, int length, int rendererType, ShaderMessageList& messages);

// The name the last parse read after "Shader" (empty when it read none). The
// shader asset reads it after every parse, also a failed one; a nested parse
// saves and restores it with SetCurrentShaderName.
const std::string& GetCurrentShaderName();
void SetCurrentShaderName(const std::string& name);

// Channel bindings as the source states them. A pair the table of valid
// pairs refuses adds "Invalid channel binding (%d to %d)" at line 0.
bool IsValidChannelBinding(int source, int target, ShaderMessageList& messages);
// Sets target's source unless validate is set and the pair is invalid. A
// source of -1 (a name that is no channel) marks the target used without a
// source.
void AddChannelBinding(ChannelBindings& bindings, int source, int target, bool validate, ShaderMessageList& messages);
} // namespace Matscript
