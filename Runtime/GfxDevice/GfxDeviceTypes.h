#pragma once

// The vocabulary that shaders, render loops and textures share with the
// graphics device: the enumerations of fixed-function state (their values are
// stored in shader passes and serialized data, so they never change), the
// description records of blend, depth and raster state, and the light and fog
// parameters the render loops hand over.

#include "Runtime/Math/Vector4.h"

#include <bit>
#include <compare>
#include <cstdint>

enum CompareFunction
{
    kFuncDisabled = 0, // the test is off
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
    kFuncCount
};

enum BlendFactor
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
    // 11..14: the constant colour and alpha forms; OpenGL ES 1.1 has none.
    kBlendConstantColor,
    kBlendOneMinusConstantColor,
    kBlendConstantAlpha,
    kBlendOneMinusConstantAlpha,
    kBlendFactorCount
};

enum CullMode
{
    kCullOff = 0,
    kCullFront,
    kCullBack
};

enum FogMode
{
    kFogDisabled = 0,
    kFogLinear,
    kFogExp,
    kFogExp2
};

enum TexGenMode
{
    kTexGenNone = 0,
    kTexGenSphereMap,
    kTexGenObject,
    kTexGenEyeLinear,
    kTexGenCubeReflect,
    kTexGenCubeNormal
};

// What a texture is bound as. Every texture on this device binds as 2D; the
// value still travels with textures and texture stages.
enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D,
    kTexDim2D,
    kTexDim3D,
    kTexDimCube,
    kTexDimAny
};

// How normals are kept unit length after the world matrix scales them.
enum NormalizationMode
{
    kNormalizationDisabled = 0,
    kNormalizationNormalize,
    kNormalizationRescale
};

// Which material colours follow the current colour while lighting. Only 0
// and 2 exist on OpenGL ES; 1 (emission) is named because a material set
// under it cannot vouch for the emission.
enum ColorMaterialMode
{
    kColorMaterialDisabled = 0,
    kColorMaterialEmission = 1,
    kColorMaterialAmbientAndDiffuse = 2
};

// Primitives of the immediate mode.
enum ImmediatePrimitive
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip,
    kPrimitiveQuads,
    kPrimitiveLines
};

// Colour write mask bits of BlendStateDesc::colorWriteMask.
enum ColorWriteMask
{
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15
};

// Descriptions of fixed-function state, built once per shader pass and turned
// into state objects by the device. As keys they compare field by field,
// floats by their bit patterns.
struct BlendStateDesc
{
    int srcBlend = kBlendOne;      // BlendFactor
    int dstBlend = kBlendZero;
    int srcBlendAlpha = kBlendOne;
    int dstBlendAlpha = kBlendZero;
    int colorWriteMask = kColorWriteAll;
    int alphaTestFunc = kFuncDisabled; // CompareFunction
    bool flag = false;             // part of the key; no effect on this device

    auto operator<=>(const BlendStateDesc&) const = default;
};

struct DepthStateDesc
{
    bool depthWrite = true;
    int depthFunc = kFuncLess; // CompareFunction; 0 turns the depth test off

    auto operator<=>(const DepthStateDesc&) const = default;
};

struct RasterStateDesc
{
    int cullMode = kCullBack;
    int depthBias = 0;                 // polygon offset units
    float slopeScaledDepthBias = 0.0f; // polygon offset factor

    bool operator==(const RasterStateDesc& other) const { return Key() == other.Key(); }
    bool operator<(const RasterStateDesc& other) const { return Key() < other.Key(); }

private:
    struct KeyFields
    {
        int cullMode;
        int depthBias;
        uint32_t slope;
        auto operator<=>(const KeyFields&) const = default;
    };
    KeyFields Key() const { return { cullMode, depthBias, std::bit_cast<uint32_t>(slopeScaledDepthBias) }; }
};

// One light as the render loops hand it to the device.
struct LightParams
{
    Vector4f position;      // w = 0: a directional light shining along xyz
    Vector4f spotDirection;
    Vector4f color;
    float range = 0.0f;     // world units
    float quadAtten = 0.0f; // quadratic attenuation
    float spotAngle = -1.0f; // degrees; -1 = not a spot light
    int type = 2;           // 0 spot, 1 directional, 2 point
};

struct FogParams
{
    int fogMode = kFogDisabled; // FogMode
    Vector4f color;
    float start = 0.0f;
    float end = 300.0f;
    float density = 0.01f;
};

// One combiner of a texture stage (its RGB or its alpha combiner) in the
// terms of GL_COMBINE, packed as shader passes store it:
//   bits 0-1   source of argument 1        bits 2-7   its operand
//   bits 8-14  operation (bit 15 clear)
//   bit 15     interpolate: the operation is GL_INTERPOLATE and
//              bits 8-9 are argument 2's source, bits 10-12 its operand
//   bits 16-17 source of argument 0        bits 18-23 its operand
//   bits 24-31 scale: 1, 2 or 4
// Operands of alpha combiners, and argument 2's, are always alpha operands.
typedef uint32_t TextureCombinerWord;

enum CombinerSource
{
    kCombinerPrevious = 0,
    kCombinerTexture,
    kCombinerConstant,
    kCombinerPrimaryColor
};

// Bit 0 selects alpha, bit 1 the one-minus form.
enum CombinerOperand
{
    kCombinerSrcColor = 0,
    kCombinerSrcAlpha,
    kCombinerOneMinusSrcColor,
    kCombinerOneMinusSrcAlpha
};

enum CombinerOperation
{
    kCombinerReplace = 0,
    kCombinerModulate,
    kCombinerAdd,
    kCombinerAddSigned,
    kCombinerSubtract,
    kCombinerInterpolate,
    kCombinerDot3RGB,
    kCombinerDot3RGBA
};

constexpr uint32_t kCombinerInterpolateBit = 1u << 15;

constexpr TextureCombinerWord MakeCombinerWord(int operation, int source0, int operand0, int source1, int operand1, int scale = 1)
{
    return static_cast<uint32_t>(source1 & 3) | static_cast<uint32_t>(operand1 & 63) << 2 | static_cast<uint32_t>(operation & 127) << 8
        | static_cast<uint32_t>(source0 & 3) << 16 | static_cast<uint32_t>(operand0 & 63) << 18 | static_cast<uint32_t>(scale & 255) << 24;
}

// argument 0 * argument 2 + argument 1 * (1 - argument 2).
constexpr TextureCombinerWord MakeInterpolateCombinerWord(int source0, int operand0, int source1, int operand1, int source2, int operand2, int scale = 1)
{
    return static_cast<uint32_t>(source1 & 3) | static_cast<uint32_t>(operand1 & 63) << 2 | kCombinerInterpolateBit
        | static_cast<uint32_t>(source2 & 3) << 8 | static_cast<uint32_t>(operand2 & 7) << 10
        | static_cast<uint32_t>(source0 & 3) << 16 | static_cast<uint32_t>(operand0 & 63) << 18 | static_cast<uint32_t>(scale & 255) << 24;
}

// Colour formats of render targets; GpuCapabilities::renderTargetFormatSupported
// says which the device takes.
enum RenderTargetFormat
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatDepthLike = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7, // as an argument only: the format of the current target
    kRTFormatCount = 8
};

inline bool IsDepthRenderTargetFormat(int format)
{
    return format == kRTFormatDepth || format == kRTFormatDepthLike;
}

// Depth buffers of render targets.
enum DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2
};
