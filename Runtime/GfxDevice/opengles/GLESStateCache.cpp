/*
 * Brings GL and the device's record of it into one agreed baseline, and loads the texture matrices
 * a draw needs. Reset sends the baseline to GL and marks cached values as unset or unknown, so
 * that later comparisons do not match a stale record. ApplyTextureMatrices visits the units in
 * enabledUnitMask and builds each matrix from the unit's own and, for eye-linear and sphere-map
 * generation, the view and world matrices. Both switch units as they go, so activeTextureUnit has
 * to agree with GL when they return.
 */
#include "GLESStateCache.h"

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/DynamicGLESVBO.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GLESVBO.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
const Vector4f kUnsetVector(-1.0f, -1.0f, -1.0f, -1.0f);

// Caps the reported unit count at the size of the textures array: a GPU with 16 units gives 8, one
// with 2 gives 2.
int TextureUnitCount()
{
    return gGpuCapabilities.maxTextureUnits < GLESStateCache::kMaxTextureUnits ? gGpuCapabilities.maxTextureUnits : GLESStateCache::kMaxTextureUnits;
}
}

void TextureUnitState::Reset()
{
    texture = -1;
    combColor = -1;
    combAlpha = -1;
    texGen = -1;
    // The stored matrix is now the identity, but GL's is not known to be. With identity true and
    // identityLoaded false, the next draw that uses the unit without generation loads the identity
    // once.
    matrix.SetIdentity();
    bias = 1000000.0f;
    identity = true;
    identityLoaded = false;
    enabled = false;
    usesPositions = false;
    usesNormals = false;
    texEnv = TexEnvMirror();
}

ImmediateModeBuffer::ImmediateModeBuffer()
    : current {}
{
    // No operation sets the normal: lit immediate geometry faces the viewer.
    current.nz = 1.0f;
    // Reserved once: a steady frame of immediate drawing allocates nothing.
    vertices.reserve(kQuadCount);
    // 256 quads span vertices 0 to 1023, so the indices fit 16 bits.
    FillQuadIndices(quadIndices, kQuadCount);
}

GLESStateCache::GLESStateCache()
{
    matDiffuse = matAmbient = matSpecular = matEmissive = ambient = color = clearColor = kUnsetVector;
}

// Defined here, where DynamicGLESVBO is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
GLESStateCache::~GLESStateCache() = default;

void GLESStateCache::Reset()
{
    alphaValue = -1.0f;
    matDiffuse = matAmbient = matSpecular = matEmissive = ambient = color = kUnsetVector;
    matShininess = -1.0f;
    depthFunc = depthWrite = -1;
    blending = srcBlend = destBlend = srcBlendAlpha = destBlendAlpha = -1;
    alphaFunc = culling = normalization = scissor = lighting = colorMaterial = colorWriteMask = -1;
    offsetFactor = offsetUnits = kUnsetOffset;
    glAlphaFunc = glDepthFunc = glCullFace = glNormalization = -1;
    glAlphaRef = -1.0f;
    clearColor = kUnsetVector;
    clearDepth = -1.0f;
    clearStencil = -1;

    const int unitCount = TextureUnitCount();
    for (int unit = 0; unit < unitCount; ++unit)
    {
        // Called directly, not through ActivateTextureUnit: the recorded unit may be stale and
        // would suppress the call.
        gGL.glActiveTexture(GL_TEXTURE0 + unit);
        gGL.glDisable(GL_TEXTURE_2D);
    }
    // Units the GPU lacks are never used, but keep them unset too.
    for (TextureUnitState& unit : textures)
        unit.Reset();
    gGL.glActiveTexture(GL_TEXTURE0);
    activeTextureUnit = 0;
    enabledUnitMask = 0;
    texGenPositionMask = 0;
    texGenNormalMask = 0;

    for (int light = 0; light < kMaxLights; ++light)
    {
        gGL.glDisable(GL_LIGHT0 + light);
        lights[light] = LightState();
    }
    gGL.glDisable(GL_LIGHTING);

    gGL.glHint(GL_FOG_HINT, GL_NICEST);
    gGL.glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);

    mirrored = false;
    gGL.glFrontFace(GL_CW);

    dynamicVBO.reset();

    // Only the applied pointers are forgotten. The maps that own the state objects stay, so
    // addresses held elsewhere remain valid.
    combiners = nullptr;
    combinerProperties = nullptr;
    currentBlendState = nullptr;
    currentDepthState = nullptr;
    currentRasterState = nullptr;

    // Every device operation that switches the matrix mode switches back, so
    // between them GL is in the model-view mode; make it so from here.
    gGL.glMatrixMode(GL_MODELVIEW);
    worldMatrix.SetIdentity();
    worldIsIdentity = true;
    viewMatrix.SetIdentity();
    projectionMatrix.SetIdentity();
    modelViewKnown = false;
    for (int i = 0; i < 4; ++i)
        viewport[i] = scissorRect[i] = 0;
    viewportKnown = false;
    scissorRectKnown = false;

    // The order matters: with the mirror invalidated first, ResetVertexArrays sends its disables
    // instead of trusting an old record.
    InvalidateVertexArrayState();
    ResetVertexArrays();
}

void GLESStateCache::ActivateTextureUnit(int unit)
{
    if (activeTextureUnit == unit)
        return;
    gGL.glActiveTexture(GL_TEXTURE0 + unit);
    activeTextureUnit = unit;
}

void GLESStateCache::ApplyTextureMatrices()
{
    bool textureMode = false;
    auto load = [&](int unit, const float* matrix) {
        ActivateTextureUnit(unit);
        if (!textureMode)
        {
            gGL.glMatrixMode(GL_TEXTURE);
            textureMode = true;
        }
        if (matrix)
            gGL.glLoadMatrixf(matrix);
        else
            gGL.glLoadIdentity();
    };

    for (unsigned units = enabledUnitMask; units != 0; units &= units - 1)
    {
        const int unit = __builtin_ctz(units);
        TextureUnitState& state = textures[unit];
        switch (state.texGen)
        {
        case kTexGenSphereMap:
        {
            state.identityLoaded = false;
            // The normals arrive as texture coordinates: bring them to eye
            // space without translation, undo the matrix's scale, and map
            // -1..1 to 0..1 in s and t.
            Matrix4x4f modelView;
            MultiplyMatrices4x4(&viewMatrix, &worldMatrix, &modelView);
            modelView.Get(0, 3) = modelView.Get(1, 3) = modelView.Get(2, 3) = 0.0f;
            const float x = modelView.Get(0, 0), y = modelView.Get(1, 0), z = modelView.Get(2, 0);
            // Half the inverse length of the first column, which assumes a uniform scale. With
            // scale 2, s is 0.25: a normal component of 1 becomes 2, then 0.5, and the offset of
            // 0.5 below makes it 1.
            const float s = 0.5f / std::sqrt(x * x + y * y + z * z);
            Matrix4x4f toUnitSquare;
            toUnitSquare.SetScale(Vector3f(s, s, 0.0f));
            toUnitSquare.Get(0, 3) = 0.5f;
            toUnitSquare.Get(1, 3) = 0.5f;
            Matrix4x4f sphere, texture;
            MultiplyMatrices4x4(&toUnitSquare, &modelView, &sphere);
            // The unit's own matrix comes leftmost, so it acts on the finished 0..1 coordinates.
            MultiplyMatrices4x4(&state.matrix, &sphere, &texture);
            load(unit, texture.GetPtr());
            break;
        }
        case kTexGenEyeLinear:
        {
            state.identityLoaded = false;
            Matrix4x4f modelView, texture;
            MultiplyMatrices4x4(&viewMatrix, &worldMatrix, &modelView);
            MultiplyMatrices4x4(&state.matrix, &modelView, &texture);
            load(unit, texture.GetPtr());
            break;
        }
        case kTexGenCubeReflect:
        case kTexGenCubeNormal:
            load(unit, nullptr);
            state.identityLoaded = true;
            ErrorString("TexGen cube modes are not supported by OpenGLES!");
            break;
        default: // none, object linear (and unset)
            // A matrix other than the identity is loaded for every draw, as the cache does not
            // record which one GL holds.
            if (state.identity && state.identityLoaded)
                break;
            load(unit, state.identity ? nullptr : state.matrix.GetPtr());
            state.identityLoaded = state.identity;
            break;
        }
    }
    if (textureMode)
        gGL.glMatrixMode(GL_MODELVIEW);
}
