/*
 * Turns a parse result into the runtime's shader objects, working down from ParseShader through
 * subshaders, passes and program sets to single programs. Property references arrive as indices,
 * because the parser numbers names through the table at the end. The build steps allocate their
 * results and hand them to the step above. Once the parse has succeeded, a subshader that cannot
 * be completed is dropped on its own, and the shader fails only when none is left after the
 * fallback step.
 */
#include "Runtime/Shaders/ShaderConstruction.h"

#include "External/matscript/Library/MatscriptScanner.h"
#include "External/matscript/Library/ShaderMessageList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

// The language numbers render state and channels as the device does (its
// enumerations and the device's are distinct types, compared as numbers).
constexpr bool SameNumber(int language, int device)
{
    return language == device;
}
// Build and ConvertChannelBindings hand the language's numbers to the device types without a
// mapping. If a checked value is renumbered on one side, compilation stops here instead of, say, a
// depth test selecting another comparison.
static_assert(SameNumber(Matscript::kParserCompareDisabled, kFuncDisabled) && SameNumber(Matscript::kParserCompareLEqual, kFuncLEqual));
static_assert(SameNumber(Matscript::kParserCullBack, kCullBack));
static_assert(SameNumber(Matscript::kParserBlendZero, kBlendZero) && SameNumber(Matscript::kParserBlendOne, kBlendOne));
static_assert(SameNumber(Matscript::kParserColorWriteAll, kColorWriteAll));
static_assert(SameNumber(Matscript::kParserTexGenNone, kTexGenNone) && SameNumber(Matscript::kParserTexDimAny, kTexDimAny));
static_assert(SameNumber(Matscript::kParserChannelNone, kVertexChannelNone) && SameNumber(Matscript::kParserChannelVertex, kVertexChannelVertex)
    && SameNumber(Matscript::kParserChannelNormal, kVertexChannelNormal) && SameNumber(Matscript::kParserChannelColor, kVertexChannelColor)
    && SameNumber(Matscript::kParserChannelTexCoord0, kVertexChannelTexCoord0) && SameNumber(Matscript::kParserChannelTexCoord1, kVertexChannelTexCoord1)
    && SameNumber(Matscript::kParserChannelTangent, kVertexChannelTangent) && SameNumber(Matscript::kParserChannelCount, kVertexChannelCount));
static_assert(SameNumber(Matscript::kParserTargetPosition, kVertexTargetPosition) && SameNumber(Matscript::kParserTargetColor, kVertexTargetColor)
    && SameNumber(Matscript::kParserTargetNormal, kVertexTargetNormal));

namespace Matscript
{
namespace
{
// The use-pass string's shader part had to fit a 256-byte buffer.
const size_t kMaxUsePassShaderName = 255;

// A plain function, since the parser's name table holds function pointers. BuildIntShader numbers
// its defaults through the same registry, so a reference in a pass and the property's default meet
// at one index.
int RuntimePropertyID(const char* name)
{
    return FastPropertyName(name).index;
}

void MergeTags(ShaderTagMap& into, const ShaderTagMap& from)
{
    for (const auto& tag : from)
        into.insert(tag);
}
}

// An index of -1 marks a literal. Property -1 with value 0.5 gives 0.5 and index -1; property 7
// gives 0 and index 7, whatever parsed.value holds.
FloatValue ConvertFloatValue(const ParserFloat& parsed)
{
    FloatValue value(parsed.property != -1 ? 0.0f : parsed.value);
    value.property.index = parsed.property;
    return value;
}

// A vector can refer to one property as a whole and to another in each component; both kinds of
// index are carried over, and no choice between them is made here.
VectorValue ConvertVectorValue(const ParserVector& parsed)
{
    VectorValue value;
    for (int i = 0; i < 4; ++i)
        value.components[i] = ConvertFloatValue(parsed.components[i]);
    value.vectorProperty.index = parsed.property;
    return value;
}

ChannelBindings ConvertChannelBindings(const ParserChannelBindings& parsed)
{
    ChannelBindings bindings;
    for (const auto& [source, target] : parsed)
        bindings.SetTarget(source, target);
    return bindings;
}

void MergeChannelBindings(ChannelBindings& bindings, const ChannelBindings& other)
{
    for (int target = 0; target < kVertexTargetCount; ++target)
    {
        if (other.GetSource(target) != kVertexChannelNone)
            bindings.SetTarget(other.GetSource(target), target);
    }
}

void CopyChannelBindings(ChannelBindings& destination, const ChannelBindings& source)
{
    destination = source;
    destination.RecalculateDirect();
}

// Fixed-function values are stored as literals or property indices, which Apply evaluates against
// each draw's table. Depth, raster and blend go through the setters, not straight into the
// members, because the setters zero the device serial that makes the next Apply fetch matching
// device objects.
void ShaderState::Build(const ParserState& state)
{
    shininess = ConvertFloatValue(state.shininess);
    lighting = state.lighting;
    alphaToMask = state.alphaToMask;
    color = ConvertVectorValue(state.color);
    diffuse = ConvertVectorValue(state.diffuse);
    ambient = ConvertVectorValue(state.ambient);
    specular = ConvertVectorValue(state.specular);
    emission = ConvertVectorValue(state.emission);
    separateSpecular = state.separateSpecular;
    fogStart = ConvertFloatValue(state.fogStart);
    fogEnd = ConvertFloatValue(state.fogEnd);
    fogDensity = ConvertFloatValue(state.fogDensity);
    fogColor = ConvertVectorValue(state.fogColor);
    fogMode = state.fogMode;
    colorMaterial = state.colorMaterial;
    alphaRef = ConvertFloatValue(state.alphaRef);

    DepthStateDesc depth;
    depth.depthWrite = state.zWrite;
    depth.depthFunc = state.zTest;
    SetDepth(depth);

    RasterStateDesc raster;
    raster.cullMode = state.cull;
    // Offsets are whole units; a value beyond the int range stops at it.
    raster.depthBias = TruncateToInt(state.offsetUnits);
    raster.slopeScaledDepthBias = state.offsetFactor;
    SetRaster(raster);

    BlendStateDesc blend;
    blend.srcBlend = state.srcBlend;
    blend.dstBlend = state.dstBlend;
    blend.srcBlendAlpha = state.srcBlendAlpha;
    blend.dstBlendAlpha = state.dstBlendAlpha;
    blend.colorWriteMask = state.colorMask;
    blend.alphaTestFunc = state.alphaTest;
    blend.flag = state.alphaToMask;
    SetBlend(blend);
}

void AddProgramParameters(Program& program, const std::vector<ParserVectorParam>& vectors, const std::vector<ParserMatrixParam>& matrices)
{
    GpuProgramParameters& parameters = program.GetParameters();
    for (const ParserVectorParam& param : vectors)
        parameters.AddVectorParam(param.name.c_str(), param.index, param.componentCount);
    for (const ParserMatrixParam& param : matrices)
        parameters.AddMatrixParam(param.index, param.name.c_str(), param.rowCount, 4);
}

Program* BuildProgram(const ParserSubProgram& subProgram, ShaderMessageList& messages)
{
    if (!IsGpuProgramStringUnrecognized(subProgram.source))
        return nullptr;
    // The device's program record reports the unrecognised source.
    Program* program = new Program();
    program->Create(subProgram.source, messages);
    // Bindings present after Create win; those stated with the subprogram are used only when no
    // target is bound.
    if (program->GetChannels().GetTargetMask() == 0)
        CopyChannelBindings(program->GetChannels(), ConvertChannelBindings(subProgram.channels));
    AddProgramParameters(*program, subProgram.vectorParams, subProgram.matrixParams);
    if (!subProgram.constantBuffers.empty())
        AddProgramParameters(*program, subProgram.constantBuffers.front().vectorParams, subProgram.constantBuffers.front().matrixParams);
    for (const ParserTextureParam& param : subProgram.textureParams)
        program->GetParameters().AddTextureParam(param.unit, param.name.c_str(), param.dimension);
    // Too many textures for the device would mark the device's program
    // record unsupported; this device makes no records.
    return program;
}

ProgramVariantSet* BuildProgramSet(const ParserSubProgramList& programs, ShaderMessageList& messages)
{
    ProgramVariantSet* set = new ProgramVariantSet(static_cast<int>(programs.size()));
    // BuildProgram can answer null, and that null is still passed on with its keyword mask.
    for (const auto& subProgram : programs)
        set->AddProgram(BuildProgram(*subProgram, messages), subProgram->keywordMask);
    return set;
}

Pass* BuildPass(const ParserPass& parsed, ShaderMessageList& messages)
{
    Pass* pass = new Pass(Pass::kNormalPass);
    pass->GetState().Build(parsed.state);
    // Must come before the program sets are attached: SetProgramSet merges each set's bindings
    // into these channels, and a copy made afterwards would overwrite them.
    CopyChannelBindings(pass->GetChannels(), ConvertChannelBindings(parsed.state.channels));
    MergeTags(pass->GetTags(), parsed.state.tags);
    pass->SetName(parsed.state.name);
    for (int type = 0; type < ParserPass::kProgramSlotCount; ++type)
    {
        // SetProgramSet takes a null set as a reason to flag the state unsupported, so a slot
        // without programs has to be skipped.
        if (parsed.programs[type] == nullptr)
            continue;
        ProgramVariantSet* set = BuildProgramSet(*parsed.programs[type], messages);
        pass->GetState().SetProgramSet(type, set, pass->GetChannels());
        // Gives up the reference BuildProgramSet returned. If the state accepted the set, it holds
        // its own through Retain; if it refused, this was the last one and the set goes, while the
        // pass stays with its state flagged unsupported.
        set->Release();
    }
    std::vector<TextureStage>& stages = pass->GetStages();
    stages.reserve(parsed.stages.size());
    for (const ParserTextureStage& source : parsed.stages)
    {
        TextureStage stage;
        stage.textureProperty.index = source.textureProperty;
        stage.matrixProperty.index = source.matrixProperty;
        stage.colorCombiner = source.colorCombiner;
        stage.alphaCombiner = source.alphaCombiner;
        if (source.hasConstantColor)
        {
            stage.constantColor = ConvertVectorValue(source.constantColor);
            stage.hasConstantColor = true;
        }
        stages.push_back(stage);
    }
    return pass;
}

Pass* BuildGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = new Pass(Pass::kGrabPass);
    pass->SetName(parsed.name);
    MergeTags(pass->GetTags(), parsed.tags);
    return pass;
}

// Passes are added in source order, and a use pass may add several at its place. One failing use
// pass gives up the whole subshader, but instance IDs already put in usedShaders stay there.
SubShader* BuildSubShader(const ParserSubShader& parsed, std::vector<int>& usedShaders, ShaderMessageList& messages)
{
    SubShader* subShader = new SubShader();
    for (const auto& base : parsed.passes)
    {
        switch (base->kind)
        {
        case ParserBasePass::kPass:
            subShader->AddPass(BuildPass(static_cast<const ParserPass&>(*base), messages));
            break;
        case ParserBasePass::kGrabPass:
            subShader->AddPass(BuildGrabPass(static_cast<const ParserGrabPass&>(*base)));
            break;
        case ParserBasePass::kUsePass:
        {
            const std::string& text = static_cast<const ParserUsePass&>(*base).name;
            // The last slash splits the text, since shader names contain slashes themselves:
            // "Transparent/Diffuse/BASE" has it at 19, giving shader "Transparent/Diffuse" and
            // pass "BASE". A slash at 0 would leave the shader name empty.
            const size_t slash = text.rfind('/');
            if (slash == std::string::npos || slash == 0 || slash > kMaxUsePassShaderName)
            {
                messages.AddError("UsePass: unable to separate shader/passname part in '" + text + "'", -1);
                delete subShader;
                return nullptr;
            }
            int instanceID = 0;
            int added = 0;
            // The lookup may have to parse the other shader first. The parser is not re-entrant,
            // so this relies on ParseShaderSource having returned for the current shader before
            // building starts.
            const IntShader* shader = FindParsedShaderByName(text.substr(0, slash), &instanceID);
            if (shader != nullptr)
            {
                if (instanceID != 0)
                    usedShaders.push_back(instanceID);
                if (shader->GetSubShaderCount() > 0)
                    added = shader->GetSubShader(0).AddPassesNamed(text.substr(slash + 1), *subShader);
            }
            // Zero covers three cases alike: no shader of that name, a shader without subshaders,
            // and no matching pass in its first subshader, the only one searched.
            if (added == 0)
            {
                delete subShader;
                return nullptr;
            }
            break;
        }
        default:
            break;
        }
    }
    MergeTags(subShader->GetTags(), parsed.tags);
    subShader->SetLOD(parsed.lod);
    return subShader;
}

IntShader* BuildIntShader(const ParserShader& parsed, ShaderMessageList& messages)
{
    IntShader* shader = new IntShader();
    // A shader "Glow" with the fallback "Glow" gets a warning and no fallback name, so it is never
    // sent to look itself up. Two empty names are equal as well, but the first test lets them
    // through without a message.
    if (parsed.fallbackName.empty() || parsed.fallbackName != parsed.name)
        shader->SetFallbackName(parsed.fallbackName);
    else
        messages.AddError("can't fallback to the same shader name '" + parsed.name + "'", 0, true);
    shader->GetDependencies() = parsed.dependencies;

    PropertyTable& defaults = shader->GetDefaultProperties();
    for (const ParserProperty& property : parsed.properties)
    {
        const FastPropertyName id(property.name.c_str());
        switch (property.kind)
        {
        case ParserProperty::kColor:
        case ParserProperty::kVector:
            defaults.SetVector(id, Vector4f(property.values[0], property.values[1], property.values[2], property.values[3]));
            break;
        case ParserProperty::kFloat:
        case ParserProperty::kRange:
            defaults.SetFloat(id, property.values[0]);
            break;
        case ParserProperty::kTexture:
        {
            PropertyTable::TextureEntry& entry = defaults.GetOrAddTexEnv(id);
            // A name declared twice finds its earlier entry here. The old TexEnv is freed before
            // its pointer is replaced, and the later declaration wins.
            delete entry.texEnv;
            const ParserTextureDefault& texture = property.texture;
            entry.texEnv = new TexEnv(texture.matrixName.c_str(), texture.defaultTexture.c_str(), texture.dimension, texture.texGen);
            entry.texelSize = nullptr;
            break;
        }
        default:
            break;
        }
    }

    for (const auto& parsedSubShader : parsed.subShaders)
    {
        if (SubShader* subShader = BuildSubShader(*parsedSubShader, shader->GetUsedShaders(), messages))
            shader->GetSubShaders().push_back(subShader);
    }
    // Runs once the shader's own subshaders are listed and before ParseShader tests for an empty
    // list, so a fallback can still supply subshaders when the shader's own were all dropped.
    shader->AppendFallback();
    shader->ResolveDependencies();
    return shader;
}

IntShader* ParseShader(const char* text, int length, std::unique_ptr<ParserShader>& parsed, ShaderMessageList& messages)
{
    messages.Clear();
    const int renderer = gGfxDevice != nullptr ? gGfxDevice->GetRendererKind() : GfxDevice::kRendererOpenGLES;
    parsed = ParseShaderSource(text, length, renderer, GetRuntimeParserNames(), messages);
    // Warnings alone let the build go on. The test precedes the build, so an error added later by
    // a malformed use pass costs that subshader, not the whole shader.
    if (parsed == nullptr || messages.HasErrors())
        return nullptr;
    IntShader* shader = BuildIntShader(*parsed, messages);
    if (shader->GetSubShaders().empty())
    {
        if (!parsed->fallbackOff)
            messages.AddError("No subshaders can run on this graphics card", -1, true);
        delete shader;
        return nullptr;
    }
    return shader;
}
// The entries are matched by position: property, tag, keyword. The table is a function-local
// static, so the returned reference does not dangle after the call.
const ParserNames& GetRuntimeParserNames()
{
    static const ParserNames kNames = { &RuntimePropertyID, &ShaderTagNameToID, &GetShaderKeywordIndex };
    return kNames;
}
} // namespace Matscript
