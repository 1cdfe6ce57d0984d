#include "GLESStateCache.h"

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GLESVBO.h"

namespace
{
const Vector4f kUnsetVector(-1.0f, -1.0f, -1.0f, -1.0f);
}

void TextureUnitState::Reset()
{
    texture = -1;
    combColor = -1;
    combAlpha = -1;
    texGen = -1;
    matrix.SetIdentity();
    bias = 1000000.0f;
    identity = true;
    identityLoaded = false;
    enabled = false;
    usesPositions = false;
    usesNormals = false;
}

GLESStateCache::GLESStateCache()
{
    matDiffuse = matAmbient = matSpecular = matEmissive = ambient = color = clearColor = kUnsetVector;
}

void GLESStateCache::Reset()
{
    alphaValue = -1.0f;
    matDiffuse = matAmbient = matSpecular = matEmissive = ambient = color = kUnsetVector;
    matShininess = -1.0f;
    depthFunc = depthWrite = -1;
    blending = srcBlend = destBlend = srcBlendAlpha = destBlendAlpha = -1;
    alphaFunc = culling = normalization = scissor = lighting = colorMaterial = colorWriteMask = -1;
    offsetFactor = offsetUnits = kUnsetOffset;
    clearColor = kUnsetVector;
    clearDepth = -1.0f;
    clearStencil = -1;

    const int unitCount = gGpuCapabilities.maxTextureUnits < kMaxTextureUnits ? gGpuCapabilities.maxTextureUnits : kMaxTextureUnits;
    for (int unit = 0; unit < unitCount; ++unit)
    {
        gGL.glActiveTexture(GL_TEXTURE0 + unit);
        gGL.glDisable(GL_TEXTURE_2D);
    }
    // Units the GPU lacks are never used, but keep them unset too.
    for (TextureUnitState& unit : textures)
        unit.Reset();
    gGL.glActiveTexture(GL_TEXTURE0);
    texGenPositionMask = 0;
    texGenNormalMask = 0;

    for (int light = 0; light < kMaxLights; ++light)
    {
        gGL.glDisable(GL_LIGHT0 + light);
        lights[light] = LightState();
    }
    gGL.glDisable(GL_LIGHTING);
    activeTextureUnit = -1;

    gGL.glHint(GL_FOG_HINT, GL_NICEST);
    gGL.glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);

    mirrored = false;
    gGL.glFrontFace(GL_CW);

    combiners = nullptr;
    combinerProperties = nullptr;
    currentBlendState = nullptr;
    currentDepthState = nullptr;
    currentRasterState = nullptr;

    worldMatrix.SetIdentity();
    viewMatrix.SetIdentity();
    projectionMatrix.SetIdentity();
    for (int i = 0; i < 4; ++i)
        viewport[i] = scissorRect[i] = 0;
    viewportKnown = false;
    scissorRectKnown = false;

    ResetVertexArrays();
}
