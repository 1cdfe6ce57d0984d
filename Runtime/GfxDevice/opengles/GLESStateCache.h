#pragma once

// The device's mirror of the OpenGL ES state it has set. Every setter of the
// device compares with it first and calls GL only for a change. -1, -1.0 (and
// -1000.0 for the polygon offset and spot angles) mean "unset": no real value
// equals them, so the first setting after Reset always reaches GL.
//
// Owned by the device; main thread only, except the texture-ID counter.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>

struct BlendStateObject;
struct DepthStateObject;
struct RasterStateObject;
struct TextureCombinerSet;
namespace Matscript { class PropertyTable; }

// What the cache knows of one texture unit.
struct TextureUnitState
{
    int texture = 0;         // GL name bound on the unit; -1 unset
    int combColor = -1;      // RGB combiner word last programmed; -1 unset
    int combAlpha = -1;      // alpha combiner word last programmed; -1 unset
    int texGen = -1;         // TexGenMode; -1 unset
    Matrix4x4f matrix;       // the unit's texture matrix
    float bias = 1000000.0f; // LOD bias last set; 1000000.0 unset
    bool identity = true;        // the matrix is the identity
    bool identityLoaded = false; // GL's texture matrix is known to be the identity
    bool enabled = false;        // GL_TEXTURE_2D is enabled on the unit
    bool usesPositions = false;  // texgen 2 or 3
    bool usesNormals = false;    // texgen 1

    void Reset();
};

struct LightState
{
    int enabled = -1;
    float attenuationQuad = -1.0f;
    float spotAngle = -1000.0f;
};

class GLESStateCache
{
public:
    static constexpr int kMaxTextureUnits = 8;
    static constexpr int kMaxLights = 8;
    static constexpr float kUnsetOffset = -1000.0f;

    GLESStateCache();
    GLESStateCache(const GLESStateCache&) = delete;
    GLESStateCache& operator=(const GLESStateCache&) = delete;

    // Forgets what is cached and puts GL into the device's baseline: texture
    // units and lights off, unit 0 active, clockwise front faces, client arrays
    // off. Needs the context current. Keeps the framebuffer object and the
    // texture-ID counter.
    void Reset();

    // The device's framebuffer object for render targets; 0 until first needed.
    unsigned framebuffer = 0;
    // The last texture ID handed out; IDs start at 1.
    std::atomic<int> textureIDCounter { 0 };

    int depthFunc = -1;  // CompareFunction, 0 = depth test off
    int depthWrite = -1;
    int blending = -1;
    int srcBlend = -1;   // GL blend factors
    int destBlend = -1;
    int srcBlendAlpha = -1;
    int destBlendAlpha = -1;
    int alphaFunc = -1;  // CompareFunction
    float alphaValue = -1.0f;
    int culling = -1;    // CullMode
    bool mirrored = false;
    int normalization = -1;
    int scissor = -1;
    int lighting = -1;
    Vector4f matDiffuse, matAmbient, matSpecular, matEmissive;
    Vector4f ambient;    // light-model ambient
    float matShininess = -1.0f;
    int colorMaterial = -1;
    float offsetFactor = kUnsetOffset;
    float offsetUnits = kUnsetOffset;
    int colorWriteMask = -1; // 8 red, 4 green, 2 blue, 1 alpha
    Vector4f color;          // current colour

    TextureUnitState textures[kMaxTextureUnits];
    int activeTextureUnit = -1;
    unsigned texGenPositionMask = 0; // bit n = unit n
    unsigned texGenNormalMask = 0;

    LightState lights[kMaxLights];

    // Zero after a reset, as is the stored rectangle; the known flags say
    // whether GL holds the stored rectangle.
    int viewport[4] = { 0, 0, 0, 0 };
    int scissorRect[4] = { 0, 0, 0, 0 };
    bool viewportKnown = false;
    bool scissorRectKnown = false;

    // The clear values last sent, so a frame that clears alike sets nothing.
    Vector4f clearColor;
    float clearDepth = -1.0f;
    int clearStencil = -1;

    // Applied fixed-function state (set by the render-state and texture-stage
    // code); null = none or forgotten.
    const TextureCombinerSet* combiners = nullptr;
    const Matscript::PropertyTable* combinerProperties = nullptr;
    const BlendStateObject* currentBlendState = nullptr;
    const DepthStateObject* currentDepthState = nullptr;
    const RasterStateObject* currentRasterState = nullptr;

    Matrix4x4f viewMatrix;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
};
