#pragma once

// The Matscript front end: source text in, parse result out. The result is a
// plain description of the shader (name, property declarations with defaults,
// subshaders with their passes, fallback and dependencies) in the library's
// own types, from which the runtime builds its shader objects
// (Runtime/Shaders/ShaderConstruction.h); it refers to nothing else and its
// owner deletes it. The names the source uses (properties, tags, keywords)
// are numbered by the caller (ParserNames), in the order the parse meets them.
//
// Render state is collected on a stack of ParserState records while parsing,
// so that state written in an outer block (a "Category", a "SubShader") is
// inherited by the inner blocks: every ParserPass holds a complete copy.
//
// Main thread: the scanner and parser keep their state in globals, so one
// parse runs at a time and a parse is not re-entrant.

#include "External/matscript/Library/ShaderMessageList.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Matscript
{
// How the caller numbers the names the source uses. Each is asked at every
// mention, in source order.
struct ParserNames
{
    // A shader property ("_MainTex", "quarn_FogStart"): its id, 0 or more.
    int (*propertyID)(const char* name);
    // A tag name or value ("Queue", "Transparent"): its id.
    int (*tagID)(const std::string& name);
    // A keyword ("LIGHTMAP_ON"): its bit in a subprogram's keyword mask (an
    // index outside 0..31 sets no bit).
    int (*keywordIndex)(const std::string& name);
};

// Render state values as the language's words give them (the graphics
// device numbers them alike).
enum
{
    kParserCompareDisabled = 0, // CompareFunction: the test is off
    kParserCompareLEqual = 4,
    kParserCullBack = 2,        // CullMode
    kParserBlendZero = 0,       // BlendFactor
    kParserBlendOne = 1,
    kParserColorWriteAll = 15,  // ColorMask: 8 R, 4 G, 2 B, 1 A
    kParserTexGenNone = 0,      // TexGenMode
    kParserTexDimAny = 5,       // TextureDimension
};

// The mesh channels and the pass inputs that "Bind" and "BindChannels" name,
// by number (the graphics device's VertexChannel and VertexTarget).
enum
{
    kParserChannelNone = -1,
    kParserChannelVertex = 0,    // "VERTEX"
    kParserChannelNormal = 1,    // "NORMAL"
    kParserChannelColor = 2,     // "COLOR"
    kParserChannelTexCoord0 = 3, // "TEXCOORD"
    kParserChannelTexCoord1 = 4, // "TEXCOORD1"
    kParserChannelTangent = 5,   // "TANGENT"
    kParserChannelCount = 6,
    kParserTargetPosition = 1,
    kParserTargetColor = 2,
    kParserTargetNormal = 3,
};

// A float of a pass: a literal, or a float property read when the pass is
// applied.
struct ParserFloat
{
    float value = 0.0f;
    int property = -1; // a property id; -1: the literal
};

// Four floats (each a literal or a float property), or a whole vector
// property.
struct ParserVector
{
    ParserFloat components[4];
    int property = -1; // a vector property id; -1: the components
};

inline ParserVector ParserLiteralVector(float x, float y, float z, float w)
{
    ParserVector vector;
    vector.components[0].value = x;
    vector.components[1].value = y;
    vector.components[2].value = z;
    vector.components[3].value = w;
    return vector;
}

// The channel bindings as the source states them, in order: (source channel,
// target input). A source of -1, a name that is no channel, marks the target
// used without a source.
typedef std::vector<std::pair<int, int>> ParserChannelBindings;

// Tag name id to tag value id (ParserNames::tagID).
typedef std::map<int, int> ParserTagMap;

// One "SetTexture" of a pass: the texture property it samples, an optional
// matrix property, how its colour and alpha combine (a combiner word, laid
// out as Runtime/Shaders/TextureStage.h tells) and an optional constant
// colour.
struct ParserTextureStage
{
    int textureProperty = -1;
    int matrixProperty = -1; // -1: none
    // The texture alone, in colour and in alpha.
    std::uint32_t colorCombiner = 0x01010000u;
    std::uint32_t alphaCombiner = 0x01050004u;
    ParserVector constantColor;
    bool hasConstantColor = false;
};

// The render state being collected; the defaults are those of the root state
// (whose fog properties the parse names first).
struct ParserState
{
    std::string name; // upper-cased on assignment
    int zTest = kParserCompareLEqual; // CompareFunction; 0 = depth test off
    int alphaTest = kParserCompareDisabled;
    ParserFloat alphaRef;
    ParserFloat shininess;
    int cull = kParserCullBack;
    bool zWrite = true;
    bool lighting = false;
    bool alphaToMask = false;
    int srcBlend = kParserBlendOne;
    int dstBlend = kParserBlendZero;
    int srcBlendAlpha = kParserBlendOne;
    int dstBlendAlpha = kParserBlendZero;
    int colorMask = kParserColorWriteAll; // 8 R, 4 G, 2 B, 1 A
    ParserVector color = ParserLiteralVector(0.0f, 0.0f, 0.0f, 1.0f);
    ParserVector diffuse = ParserLiteralVector(0.0f, 0.0f, 0.0f, 1.0f);
    ParserVector ambient = ParserLiteralVector(0.0f, 0.0f, 0.0f, 1.0f);
    ParserVector specular = ParserLiteralVector(0.0f, 0.0f, 0.0f, 1.0f);
    ParserVector emission = ParserLiteralVector(0.0f, 0.0f, 0.0f, 1.0f);
    bool separateSpecular = false;
    // The global fog properties ("quarn_FogStart", "quarn_FogEnd",
    // "quarn_FogDensity", "quarn_FogColor") unless a Fog block says otherwise.
    ParserFloat fogStart;
    ParserFloat fogEnd;
    ParserFloat fogDensity;
    ParserVector fogColor;
    int fogMode = -1; // FogMode; -1: the render settings' mode applies
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;
    int colorMaterial = 0; // 0 none, 1 emission, 2 ambient and diffuse
    ParserChannelBindings channels;
    ParserTagMap tags;
    int lod = 0;
};

// A texture property's default: the "Matrix" option's property name (empty
// when none), the texture that stands in ("white", "bump", ...), its
// TextureDimension (5 any) and TexGenMode.
struct ParserTextureDefault
{
    std::string matrixName;
    std::string defaultTexture;
    int dimension = kParserTexDimAny;
    int texGen = kParserTexGenNone;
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
    ParserChannelBindings channels;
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
    std::vector<ParserTextureStage> stages; // in source order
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
    ParserTagMap tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    ParserTagMap tags;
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
std::unique_ptr<ParserShader> ParseShaderSource(const char* text, int length, int rendererType, const ParserNames& names,
    ShaderMessageList& messages);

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
void AddChannelBinding(ParserChannelBindings& bindings, int source, int target, bool validate, ShaderMessageList& messages);
// The channel of a name from shader source, matched without regard to case;
// -1 for anything else.
int GetVertexChannelByName(const char* name);
} // namespace Matscript
