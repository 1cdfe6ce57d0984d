#pragma once

// The device's mirror of the OpenGL ES state it has set. Every setter of the
// device compares with it first and calls GL only for a change. -1, -1.0 (and
// -1000.0 for the polygon offset and spot angles) mean "unset": no real value
// equals them, so the first setting after Reset always reaches GL.
//
// Beside the values the engine speaks of (a compare function, a combiner
// word) the cache keeps a few GL-side values of its own (the GL alpha
// function, the cull face, each unit's texture environment): a change that
// leaves part of the GL state as it was then sends only the part that moved.
//
// Owned by the device; main thread only, except the texture-ID counter.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct TextureCombinerSet;
class DynamicGLESVBO;
namespace Matscript { class PropertyTable; }

// The GL texture environment of one unit as the device last set it: the
// GL_COMBINE parameters of the RGB (index 0) and alpha (index 1) combiners.
// -1 = unknown.
struct TexEnvMirror
{
    int mode = -1;
    int combine[2] = { -1, -1 };
    int source[2][3] = { { -1, -1, -1 }, { -1, -1, -1 } };
    int operand[2][3] = { { -1, -1, -1 }, { -1, -1, -1 } };
    float scale[2] = { -1.0f, -1.0f };
};

// What the cache knows of one texture unit.
struct TextureUnitState
{
    int texture = 0;         // GL name bound on the unit; -1 unset
    int64_t combColor = -1;  // RGB combiner word last programmed; -1 unset
    int64_t combAlpha = -1;  // alpha combiner word last programmed; -1 unset
    int texGen = -1;         // TexGenMode; -1 unset
    Matrix4x4f matrix;       // the unit's texture matrix
    float bias = 1000000.0f; // LOD bias last set; 1000000.0 unset
    bool identity = true;        // the matrix is the identity
    bool identityLoaded = false; // GL's texture matrix is known to be the identity
    bool enabled = false;        // GL_TEXTURE_2D is enabled on the unit
    bool usesPositions = false;  // texgen 2 or 3
    bool usesNormals = false;    // texgen 1
    TexEnvMirror texEnv;

    void Reset();
};

struct LightState
{
    int enabled = -1;
    float attenuationQuad = -1.0f;
    float spotAngle = -1000.0f;
    float spotExponent = -1.0f; // as sent; a light that stops being a spot keeps it
};

// The fixed-function state objects: a description and what it turns into in
// GL terms. Owned by the cache's maps for the device's whole life, so their
// addresses are stable and applying one compares pointers.
struct BlendStateObject
{
    BlendStateDesc desc;
    uint8_t colorWriteMask;
    int glAlphaFunc; // GL compare function of desc.alphaTestFunc
};

struct DepthStateObject
{
    DepthStateDesc desc;
    int glDepthFunc;
};

struct RasterStateObject
{
    RasterStateDesc desc;
    int cullMode;
    int depthBias;
    float slopeScaledDepthBias;
};

// One vertex of the immediate mode, the layout handed to GL (92 bytes).
struct ImmediateVertexGLES
{
    float x, y, z;
    float nx, ny, nz;
    uint8_t color[4]; // R, G, B, A
    float texCoords[8][2];
};
static_assert(sizeof(ImmediateVertexGLES) == 92, "the immediate vertex layout is what GL reads");

struct ImmediateModeBuffer
{
    // Flushed at about 252 vertices, so the quad index table always suffices.
    static constexpr int kQuadCount = 256;

    ImmediateModeBuffer();

    std::vector<ImmediateVertexGLES> vertices;
    ImmediateVertexGLES current;
    int mode = kPrimitiveTriangles; // ImmediatePrimitive
    // For quad q with base b = 4q: b+1, b+2, b, b+2, b+3, b.
    uint16_t quadIndices[kQuadCount * 6];
};

class GLESStateCache
{
public:
    static constexpr int kMaxTextureUnits = 8;
    static constexpr int kMaxLights = 8;
    static constexpr float kUnsetOffset = -1000.0f;

    GLESStateCache();
    ~GLESStateCache();
    GLESStateCache(const GLESStateCache&) = delete;
    GLESStateCache& operator=(const GLESStateCache&) = delete;

    // Forgets what is cached and puts GL into the device's baseline: texture
    // units and lights off, unit 0 active, clockwise front faces, client arrays
    // off, the model-view matrix mode. Needs the context current. Keeps the
    // framebuffer object, the texture-ID counter and the state objects.
    void Reset();

    // Loads each enabled unit's texture matrix (with the emulated texture
    // coordinate generation) before a draw. Leaves GL in the model-view mode.
    void ApplyTextureMatrices();

    // Makes `unit` the active texture unit, calling GL only on a change.
    void ActivateTextureUnit(int unit);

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
    float matShininess = -1.0f; // clamped to 0..1, as sent
    int colorMaterial = -1;
    float offsetFactor = kUnsetOffset;
    float offsetUnits = kUnsetOffset;
    int colorWriteMask = -1; // 8 red, 4 green, 2 blue, 1 alpha
    Vector4f color;          // current colour

    // GL-side values that outlive the switch they belong to being off.
    int glAlphaFunc = -1;
    float glAlphaRef = -1.0f;
    int glDepthFunc = -1;
    // The normalization GL has (NormalizationMode): the one asked for while
    // lighting is on or unknown, none while it is off. Only lighting reads
    // normals, and the driver builds a vertex program per normalization
    // whether lighting is on or not.
    int glNormalization = -1;
    int glCullFace = -1;

    TextureUnitState textures[kMaxTextureUnits];
    int activeTextureUnit = -1;
    unsigned enabledUnitMask = 0;    // bit n: unit n is enabled
    unsigned texGenPositionMask = 0; // bit n = unit n
    unsigned texGenNormalMask = 0;

    LightState lights[kMaxLights];

    // The device's dynamic vertex buffer; made on first request, dropped by Reset.
    std::unique_ptr<DynamicGLESVBO> dynamicVBO;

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

    // Every state object the device made, by description.
    std::map<BlendStateDesc, BlendStateObject> blendStates;
    std::map<DepthStateDesc, DepthStateObject> depthStates;
    std::map<RasterStateDesc, RasterStateObject> rasterStates;

    ImmediateModeBuffer immediate;

    Matrix4x4f viewMatrix;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    // GL's model-view is view x world as loaded by the device; until then
    // (after an invalidation) nothing is known of it.
    bool modelViewKnown = false;
    // worldMatrix is the identity: the render loop sets Matrix4x4f::identity
    // before every object it draws, and this answers it without comparing.
    bool worldIsIdentity = true;
};
