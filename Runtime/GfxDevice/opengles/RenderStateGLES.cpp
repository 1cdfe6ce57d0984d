// The OpenGL ES 1.1 device's fixed-function render state: blend, depth and
// raster state objects, normals and winding, lighting, material, lights, fog,
// matrices, emulated texture coordinate generation and the immediate mode.

#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/GfxDevice/opengles/GLESVBO.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// Turns the engine's blend, depth, raster, lighting, fog, matrix and immediate-mode settings into
// fixed-function GL calls, usually by way of GLESStateCache, so that repeated values can be
// skipped. State objects are made once per description and then applied by pointer. Many changes
// also raise m_FixedFunctionGeneration. Texture transforms are only recorded when set and reach GL
// just before a draw. When something else changes GL, the cache has to be reset, or calls that are
// needed will be left out. Between operations GL stays in model-view matrix mode.
const int kNoFactor = -1;

// By BlendFactor; kNoFactor where OpenGL ES 1.1 cannot take the factor there.
const int kSourceFactors[kBlendFactorCount] = {
    GL_ZERO, GL_ONE, GL_DST_COLOR, kNoFactor, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, kNoFactor, GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA, kNoFactor, kNoFactor, kNoFactor, kNoFactor,
};
// The gaps differ from the source table because OpenGL ES 1.1 takes the source colour only as a
// destination factor and the destination colour only as a source factor: index 3 is GL_SRC_COLOR
// here and a gap there.
const int kDestinationFactors[kBlendFactorCount] = {
    GL_ZERO, GL_ONE, kNoFactor, GL_SRC_COLOR, kNoFactor, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA, kNoFactor, GL_ONE_MINUS_SRC_ALPHA, kNoFactor, kNoFactor, kNoFactor, kNoFactor,
};

// By CompareFunction; "disabled" maps to always where a function is needed.
const int kCompareFunctions[kFuncCount] = {
    GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
};

// By FogMode.
const int kFogModes[4] = { GL_LINEAR, GL_LINEAR, GL_EXP, GL_EXP2 };

// An index outside the table gives kNoFactor too, so it ends in the same error report as a factor
// GL lacks.
int LookUpFactor(const int (&table)[kBlendFactorCount], int factor)
{
    return factor >= 0 && factor < kBlendFactorCount ? table[factor] : kNoFactor;
}

int GLCompareFunction(int function)
{
    return function >= 0 && function < kFuncCount ? kCompareFunctions[function] : GL_ALWAYS;
}

void SetCapability(GLenum capability, bool on)
{
    if (on)
        gGL.glEnable(capability);
    else
        gGL.glDisable(capability);
}

// Gives GL the normalization asked for while lighting may be on, and none
// while it is off: nothing but lighting reads the normals (texture
// coordinates generated from normals are fed as arrays), yet a change of
// either switch makes the driver build another vertex program even while
// lighting is off, and a start's first frame of unlit sprites paid for one.
void SendNormalization(GLESStateCache& state)
{
    // No mode has been asked for yet, so there is nothing to send.
    if (state.normalization == -1)
        return;
    // Only lighting known to be off suppresses the mode. While lighting is still unknown it may be
    // on, so the requested mode is sent.
    const int mode = state.lighting == 0 ? kNormalizationDisabled : state.normalization;
    if (mode == state.glNormalization)
        return;
    // One mode drives two GL switches: rescale uses GL_RESCALE_NORMAL alone, disabled uses
    // neither, and other modes use GL_NORMALIZE alone. Going from rescale to a normalizing mode
    // therefore flips both.
    auto normalizes = [](int m) { return m != kNormalizationDisabled && m != kNormalizationRescale; };
    // While GL's side is unknown neither switch may be assumed off, so both are sent.
    const bool known = state.glNormalization != -1;
    if (!known || normalizes(mode) != normalizes(state.glNormalization))
        SetCapability(GL_NORMALIZE, normalizes(mode));
    if (!known || (mode == kNormalizationRescale) != (state.glNormalization == kNormalizationRescale))
        SetCapability(GL_RESCALE_NORMAL, mode == kNormalizationRescale);
    state.glNormalization = mode;
}

// The screen manager's orientation; portrait before it exists.
int GetScreenOrientation()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetScreenOrientation() : kPortrait;
}
}

const BlendStateObject* GfxDevice::CreateBlendState(const BlendStateDesc& desc)
{
    // Equal descriptions share one entry, which is what lets ApplyBlendState compare pointers
    // instead of contents. Callers hold on to the returned address, so entries must not move or be
    // erased while in use.
    auto [it, inserted] = m_State->blendStates.try_emplace(desc);
    if (inserted)
    {
        it->second.desc = desc;
        it->second.colorWriteMask = static_cast<uint8_t>(desc.colorWriteMask);
        it->second.glAlphaFunc = GLCompareFunction(desc.alphaTestFunc);
    }
    return &it->second;
}

// Shares objects in the way CreateBlendState does. The GL function is looked up once here, so
// applying the state needs no table.
const DepthStateObject* GfxDevice::CreateDepthState(const DepthStateDesc& desc)
{
    auto [it, inserted] = m_State->depthStates.try_emplace(desc);
    if (inserted)
    {
        it->second.desc = desc;
        it->second.glDepthFunc = GLCompareFunction(desc.depthFunc);
    }
    return &it->second;
}

const RasterStateObject* GfxDevice::CreateRasterState(const RasterStateDesc& desc)
{
    auto [it, inserted] = m_State->rasterStates.try_emplace(desc);
    if (inserted)
    {
        it->second.desc = desc;
        // ApplyRasterState reads these copies and not desc, so a new raster setting has to be
        // copied here as well.
        it->second.cullMode = desc.cullMode;
        it->second.depthBias = desc.depthBias;
        it->second.slopeScaledDepthBias = desc.slopeScaledDepthBias;
    }
    return &it->second;
}

void GfxDevice::ApplyBlendState(const BlendStateObject* object, float alphaRef)
{
    GLESStateCache& state = *m_State;
    // The alpha reference is not part of the object, so the same object with another reference has
    // to go on.
    if (object == state.currentBlendState && alphaRef == state.alphaValue)
        return;
    ++m_FixedFunctionGeneration;
    state.currentBlendState = object;
    // Null only forgets the current object and leaves GL as it is. The next real object is then
    // compared value by value.
    if (object == nullptr)
        return;
    const BlendStateDesc& desc = object->desc;

    // A target without colour forces the mask to 0 whatever the object asks. The mask thus depends
    // on the target too, which is why SetRenderTargets forgets the current blend state.
    const int mask = CanWriteColorToActiveTarget() ? object->colorWriteMask : 0;
    if (mask != state.colorWriteMask)
    {
        gGL.glColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0, (mask & kColorWriteA) != 0);
        state.colorWriteMask = mask;
    }

    const int src = LookUpFactor(kSourceFactors, desc.srcBlend);
    const int dst = LookUpFactor(kDestinationFactors, desc.dstBlend);
    const int srcAlpha = LookUpFactor(kSourceFactors, desc.srcBlendAlpha);
    const int dstAlpha = LookUpFactor(kDestinationFactors, desc.dstBlendAlpha);
    bool blend;
    // The colour factors alone decide whether the mode is possible. If one has no GL counterpart,
    // the error is reported and drawing goes on without blending.
    if (src == kNoFactor || dst == kNoFactor)
    {
        // Factors past kBlendOneMinusSrcAlpha are gaps in both tables, so they get a message of
        // their own before the side at fault is named.
        if (desc.srcBlend > kBlendOneMinusSrcAlpha || desc.dstBlend > kBlendOneMinusSrcAlpha)
            ErrorString("Blend mode with constant color/alpha are not supported by OpenGLES!");
        else if (dst == kNoFactor)
            ErrorString("Blend mode not supported by OpenGLES! Check destination factor");
        else
            ErrorString("Blend mode not supported by OpenGLES! Check source factor");
        blend = false;
    }
    else if (src == GL_ONE && dst == GL_ZERO && srcAlpha == GL_ONE && dstAlpha == GL_ZERO)
        blend = false;
    else
    {
        // Factors are compared and sent only when blending is needed. With blending off GL keeps
        // its earlier function, and the cached factors still describe it.
        if (src != state.srcBlend || dst != state.destBlend || srcAlpha != state.srcBlendAlpha || dstAlpha != state.destBlendAlpha)
        {
            // OpenGL ES 1.1 has one blend function; the alpha factors are only
            // remembered.
            if (src != state.srcBlend || dst != state.destBlend)
                gGL.glBlendFunc(src, dst);
            state.srcBlend = src;
            state.destBlend = dst;
            state.srcBlendAlpha = srcAlpha;
            state.destBlendAlpha = dstAlpha;
        }
        blend = true;
    }
    if (state.blending != (blend ? 1 : 0))
    {
        SetCapability(GL_BLEND, blend);
        state.blending = blend ? 1 : 0;
    }

    int function = desc.alphaTestFunc;
    // With so low a reference the test would reject only almost transparent pixels, so it is
    // switched off: 0.005 disables it, 0.5 keeps it. Comparing as double lets 0.01f count as low
    // too, since that float lies slightly below 0.01.
    if (function == kFuncGreater && static_cast<double>(alphaRef) <= 0.01)
        function = kFuncDisabled;
    if (function == state.alphaFunc && alphaRef == state.alphaValue)
        return;
    if (function != kFuncDisabled)
    {
        const int glFunction = GLCompareFunction(function);
        // What GL holds is cached apart from what was asked for. Switching the test off and later
        // on again with the same function and reference then needs just the enable.
        if (glFunction != state.glAlphaFunc || alphaRef != state.glAlphaRef)
        {
            gGL.glAlphaFunc(glFunction, alphaRef);
            state.glAlphaFunc = glFunction;
            state.glAlphaRef = alphaRef;
        }
        // At or below kFuncDisabled the test is not known to be on, so it has to be enabled. Going
        // from one active function to another skips this.
        if (state.alphaFunc <= kFuncDisabled)
            gGL.glEnable(GL_ALPHA_TEST);
    }
    else if (state.alphaFunc != kFuncDisabled)
        gGL.glDisable(GL_ALPHA_TEST);
    // Stores the function after the replacement above, so it can be kFuncDisabled although the
    // description says greater.
    state.alphaFunc = function;
    state.alphaValue = alphaRef;
}

void GfxDevice::ApplyDepthState(const DepthStateObject* object)
{
    GLESStateCache& state = *m_State;
    if (object == state.currentDepthState)
        return;
    ++m_FixedFunctionGeneration;
    state.currentDepthState = object;
    if (object == nullptr)
        return;
    const int function = object->desc.depthFunc;
    if (function != state.depthFunc)
    {
        // A disabled function switches the test off and leaves GL's comparison alone, so
        // glDepthFunc in the cache stays true for when the test returns.
        if (function != kFuncDisabled)
        {
            if (object->glDepthFunc != state.glDepthFunc)
            {
                gGL.glDepthFunc(object->glDepthFunc);
                state.glDepthFunc = object->glDepthFunc;
            }
            if (state.depthFunc <= kFuncDisabled)
                gGL.glEnable(GL_DEPTH_TEST);
        }
        else
            gGL.glDisable(GL_DEPTH_TEST);
        state.depthFunc = function;
    }
    // The mask is handled apart from the test. While the test is off GL writes no depth, even with
    // the mask on.
    const int write = object->desc.depthWrite ? 1 : 0;
    if (write != state.depthWrite)
    {
        gGL.glDepthMask(static_cast<GLboolean>(write));
        state.depthWrite = write;
    }
}

void GfxDevice::ApplyRasterState(const RasterStateObject* object)
{
    GLESStateCache& state = *m_State;
    // Null does not leave here: each call with null goes on to raise the generation, even if no
    // object was current.
    if (object == state.currentRasterState && object != nullptr)
        return;
    ++m_FixedFunctionGeneration;
    state.currentRasterState = object;
    if (object == nullptr)
        return;

    if (object->cullMode != state.culling)
    {
        // False both for culling that is off and for a culling mode not yet known, so GL_CULL_FACE
        // is enabled in either case.
        const bool wasCulling = state.culling == kCullFront || state.culling == kCullBack;
        if (object->cullMode == kCullFront || object->cullMode == kCullBack)
        {
            // Which triangles count as front faces is decided by the winding that
            // SetNormalizationAndWinding sets.
            const int face = object->cullMode == kCullFront ? GL_FRONT : GL_BACK;
            if (face != state.glCullFace)
            {
                gGL.glCullFace(face);
                state.glCullFace = face;
            }
            if (!wasCulling)
                gGL.glEnable(GL_CULL_FACE);
        }
        else if (object->cullMode == kCullOff && state.culling != kCullOff)
            gGL.glDisable(GL_CULL_FACE);
        state.culling = object->cullMode;
    }

    // GL scales the factor by the polygon's depth slope and the units by the smallest depth step
    // the buffer can resolve, hence this pairing with the two biases.
    const float factor = object->slopeScaledDepthBias;
    const float units = static_cast<float>(object->depthBias);
    if (factor != state.offsetFactor || units != state.offsetUnits)
    {
        // While the cached offset is still kUnsetOffset, wasOn says nothing about GL, so the
        // switch is sent whatever its new value is.
        const bool known = state.offsetFactor != GLESStateCache::kUnsetOffset;
        const bool wasOn = state.offsetFactor != 0.0f || state.offsetUnits != 0.0f;
        const bool on = factor != 0.0f || units != 0.0f;
        gGL.glPolygonOffset(factor, units);
        if (!known || wasOn != on)
            SetCapability(GL_POLYGON_OFFSET_FILL, on);
        state.offsetFactor = factor;
        state.offsetUnits = units;
    }
}

void GfxDevice::SetNormalizationAndWinding(int mode, bool mirrored)
{
    GLESStateCache& state = *m_State;
    if (mode != state.normalization)
    {
        state.normalization = mode;
        SendNormalization(state);
    }
    // A mirroring transform reverses the winding of triangles on screen. The front face has to
    // flip with it, or culling would remove the side that should be seen.
    if (mirrored != state.mirrored)
    {
        state.mirrored = mirrored;
        gGL.glFrontFace(mirrored ? GL_CCW : GL_CW);
    }
}

void GfxDevice::SetLighting(bool on, int colorMaterial)
{
    GLESStateCache& state = *m_State;
    if (state.lighting != (on ? 1 : 0))
    {
        SetCapability(GL_LIGHTING, on);
        state.lighting = on ? 1 : 0;
        // Has to follow the assignment to state.lighting, which SendNormalization reads. Turning
        // lighting on sends the mode that was remembered while it was off.
        SendNormalization(state);
        ++m_FixedFunctionGeneration;
    }
    if (colorMaterial == state.colorMaterial)
        return;
    ++m_FixedFunctionGeneration;
    // Reports the mode but carries on: GL_COLOR_MATERIAL is enabled all the same and acts as
    // ambient and diffuse, the one mode GL ES has.
    if (colorMaterial != kColorMaterialDisabled && colorMaterial != kColorMaterialAmbientAndDiffuse)
        ErrorString("Unsupported color material mode (only AmbientAndDiffuse is supported by OpenGLES)!");
    if (colorMaterial != kColorMaterialDisabled)
    {
        if (state.colorMaterial <= kColorMaterialDisabled)
            gGL.glEnable(GL_COLOR_MATERIAL);
    }
    else
    {
        gGL.glDisable(GL_COLOR_MATERIAL);
        // GL may have changed them while colour material was on.
        state.matAmbient = state.matDiffuse = Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
    }
    state.colorMaterial = colorMaterial;
}

void GfxDevice::SetMaterial(const Vector4f& ambient, const Vector4f& diffuse, const Vector4f& specular, const Vector4f& emission, float shininess)
{
    GLESStateCache& state = *m_State;
    // Holds references to the argument and to its cache entry, so one loop serves four colours and
    // the assignment to cached writes straight into the state cache.
    struct Colour
    {
        GLenum name;
        const Vector4f& value;
        Vector4f& cached;
    };
    const Colour colours[] = {
        { GL_AMBIENT, ambient, state.matAmbient },
        { GL_DIFFUSE, diffuse, state.matDiffuse },
        { GL_SPECULAR, specular, state.matSpecular },
        { GL_EMISSION, emission, state.matEmissive },
    };
    for (const Colour& colour : colours)
    {
        if (colour.value != colour.cached)
        {
            gGL.glMaterialfv(GL_FRONT_AND_BACK, colour.name, &colour.value.x);
            colour.cached = colour.value;
            ++m_FixedFunctionGeneration;
        }
    }
    // Maps the engine's 0..1 to GL's exponent range 0..128: 0.5 gives 64, while 2.0 is clamped to
    // 1 and gives 128. A value above 128 would be a GL error.
    const float clamped = std::clamp(shininess, 0.0f, 1.0f);
    if (clamped != state.matShininess)
    {
        ++m_FixedFunctionGeneration;
        state.matShininess = clamped;
        gGL.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, clamped * 128.0f);
    }
    // With colour material on, GL ES replaces ambient and diffuse by the
    // current colour (it has no other colour-material mode), so the cache
    // cannot vouch for them; with it off (mode 0) it can.
    if (state.colorMaterial != kColorMaterialDisabled)
    {
        // -1 in each channel marks the colours as unknown, so the next SetMaterial sends both
        // again.
        state.matAmbient = state.matDiffuse = Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
        ++m_FixedFunctionGeneration;
    }
}

// An index outside the cache is ignored. Position and colours are sent on each call, while the
// enable, the attenuation and the cone go out only on a change.
void GfxDevice::SetLight(int index, const LightParams& light)
{
    if (index < 0 || index >= GLESStateCache::kMaxLights)
        return;
    LightState& cached = m_State->lights[index];
    const GLenum name = GL_LIGHT0 + index;
    if (cached.enabled != 1)
    {
        gGL.glEnable(name);
        cached.enabled = 1;
    }
    // A w of 0 means a directional light. GL transforms the position by the model-view matrix
    // loaded at this moment, so it cannot be compared with an earlier one, and the matrix that
    // fits the light's space must be loaded beforehand.
    if (light.position.w != 0.0f)
        gGL.glLightfv(name, GL_POSITION, &light.position.x);
    else
    {
        // A directional light shines along its direction; GL wants the
        // direction towards the light.
        const float towards[4] = { -light.position.x, -light.position.y, -light.position.z, 0.0f };
        gGL.glLightfv(name, GL_POSITION, towards);
    }
    // A spotAngle of -1 means the light has no cone, and its direction does not matter then.
    if (light.spotAngle != -1.0f)
        gGL.glLightfv(name, GL_SPOT_DIRECTION, &light.spotDirection.x);
    static const float kBlack[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    gGL.glLightfv(name, GL_DIFFUSE, &light.color.x);
    gGL.glLightfv(name, GL_SPECULAR, &light.color.x);
    // Lights add no ambient of their own; the scene's ambient comes from SetAmbient through the
    // light model.
    gGL.glLightfv(name, GL_AMBIENT, kBlack);
    if (light.quadAtten != cached.attenuationQuad)
    {
        // Nothing else sets the constant term: once after a reset is enough.
        if (cached.attenuationQuad == -1.0f)
            gGL.glLightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
        gGL.glLightf(name, GL_QUADRATIC_ATTENUATION, light.quadAtten);
        cached.attenuationQuad = light.quadAtten;
    }
    if (light.spotAngle != cached.spotAngle)
    {
        // 180 is GL's special cutoff for light in all directions. The exponent is left alone, so
        // its cached value stays right for the next spot.
        if (light.spotAngle == -1.0f)
            gGL.glLightf(name, GL_SPOT_CUTOFF, 180.0f);
        else
        {
            // GL takes half the cone's angle. A 60 degree spot gets a cutoff of 30 and an exponent
            // of 18 - 6 = 12, and a wider cone gets a lower exponent, which spreads its light more
            // evenly.
            gGL.glLightf(name, GL_SPOT_CUTOFF, light.spotAngle * 0.5f);
            const float exponent = 18.0f - 0.1f * light.spotAngle;
            if (exponent != cached.spotExponent)
            {
                gGL.glLightf(name, GL_SPOT_EXPONENT, exponent);
                cached.spotExponent = exponent;
            }
        }
        cached.spotAngle = light.spotAngle;
    }
}

void GfxDevice::DisableLights(int firstIndex)
{
    static const float kBlack[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    // Stops at the smaller of the device's light count and the cache's size, so neither GL nor the
    // array is given an index it lacks.
    const int end = std::min(gGpuCapabilities.maxLights, static_cast<int>(GLESStateCache::kMaxLights));
    for (int index = std::max(firstIndex, 0); index < end; ++index)
    {
        LightState& cached = m_State->lights[index];
        // Only a light known to be off is skipped; one whose state is still unknown gets disabled.
        if (cached.enabled == 0)
            continue;
        gGL.glLightfv(GL_LIGHT0 + index, GL_DIFFUSE, kBlack);
        gGL.glDisable(GL_LIGHT0 + index);
        cached.enabled = 0;
    }
}

void GfxDevice::SetAmbient(const Vector4f& color)
{
    if (color == m_State->ambient)
        return;
    gGL.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, &color.x);
    m_State->ambient = color;
}

void GfxDevice::SetColor(const Vector4f& color)
{
    if (color == m_State->color)
        return;
    ++m_FixedFunctionGeneration;
    gGL.glColor4f(color.x, color.y, color.z, color.w);
    m_State->color = color;
    // Immediate-mode vertices bring their own colour array, which replaces GL's current colour, so
    // the colour has to be copied there as well.
    ImmediateColor(color.x, color.y, color.z, color.w);
}

void GfxDevice::EnableFog(const FogParams& fog)
{
    // The generation rises once per call, however many of the values differ.
    if (fog.fogMode != m_Fog.mode || fog.start != m_Fog.start || fog.end != m_Fog.end || fog.density != m_Fog.density || fog.color != m_Fog.color)
        ++m_FixedFunctionGeneration;
    if (fog.fogMode != m_Fog.mode)
    {
        const int glMode = fog.fogMode >= 0 && fog.fogMode < 4 ? kFogModes[fog.fogMode] : GL_LINEAR;
        // The first two engine modes both map to GL_LINEAR, and DisableFog keeps GL's mode.
        // Caching the GL value apart spares a glFogx in both cases.
        if (glMode != m_GLFogMode)
        {
            gGL.glFogx(GL_FOG_MODE, glMode);
            m_GLFogMode = glMode;
        }
        if (m_Fog.mode <= kFogDisabled)
            gGL.glEnable(GL_FOG);
        m_Fog.mode = fog.fogMode;
    }
    if (fog.start != m_Fog.start)
    {
        gGL.glFogf(GL_FOG_START, fog.start);
        m_Fog.start = fog.start;
    }
    if (fog.end != m_Fog.end)
    {
        gGL.glFogf(GL_FOG_END, fog.end);
        m_Fog.end = fog.end;
    }
    if (fog.density != m_Fog.density)
    {
        gGL.glFogf(GL_FOG_DENSITY, fog.density);
        m_Fog.density = fog.density;
    }
    if (fog.color != m_Fog.color)
    {
        gGL.glFogfv(GL_FOG_COLOR, &fog.color.x);
        m_Fog.color = fog.color;
    }
}

void GfxDevice::DisableFog()
{
    if (m_Fog.mode == kFogDisabled)
        return;
    ++m_FixedFunctionGeneration;
    // Density goes to 0 along with the switch, as in InvalidateState, so fog that is off looks the
    // same in the cache whichever of the two turned it off.
    if (m_Fog.density != 0.0f)
        gGL.glFogf(GL_FOG_DENSITY, 0.0f);
    gGL.glDisable(GL_FOG);
    m_Fog.mode = kFogDisabled;
    // Follows what GL was just given: fog enabled later with density 0.02 differs from 0 and is
    // sent again.
    m_Fog.density = 0.0f;
}

void GfxDevice::SetViewMatrix(const float matrix[16])
{
    GLESStateCache& state = *m_State;
    // GL is in the model-view mode between device operations.
    gGL.glLoadMatrixf(matrix);
    // Setting the view discards the world matrix, because GL now holds the view alone. World
    // matrices therefore have to be set after the view.
    state.worldMatrix.SetIdentity();
    state.worldIsIdentity = true;
    state.viewMatrix = Matrix4x4f(matrix);
    state.modelViewKnown = true;
}

void GfxDevice::SetWorldMatrix(const float matrix[16])
{
    GLESStateCache& state = *m_State;
    // The render loop sets the identity before every object it draws; a
    // batched run of them would otherwise load one model-view per object.
    const bool identity = matrix == Matrix4x4f::identity.GetPtr();
    // The shared identity is recognized by its address, other matrices by comparing 64 bytes.
    // Bitwise, 0.0 and -0.0 differ, which can cost a needless load but cannot skip a needed one.
    if (state.modelViewKnown && ((identity && state.worldIsIdentity) || std::memcmp(state.worldMatrix.GetPtr(), matrix, sizeof(float) * 16) == 0))
    {
        // A matrix that matched by its bits and is the shared identity earns the mark here, so the
        // next call with it needs no comparison.
        state.worldIsIdentity = state.worldIsIdentity || identity;
        return;
    }
    state.worldMatrix = Matrix4x4f(matrix);
    // Only the shared identity is marked; another identity's bits are caught
    // by the comparison.
    state.worldIsIdentity = identity;
    // GL ES keeps one model-view matrix, so view and world are combined on the CPU. The view is
    // kept separately because each new world matrix needs it again.
    Matrix4x4f modelView;
    MultiplyMatrices4x4(&state.viewMatrix, &state.worldMatrix, &modelView);
    gGL.glLoadMatrixf(modelView.GetPtr());
    state.modelViewKnown = true;
}

void GfxDevice::SetProjectionMatrix(const float matrix[16])
{
    // Stored without the screen's turn, so GetProjectionMatrix gives back exactly what was set.
    m_State->projectionMatrix = Matrix4x4f(matrix);
    gGL.glMatrixMode(GL_PROJECTION);
    float angle = 0.0f;
    // Only drawing to the window is turned. A render texture keeps its upright picture and gets
    // turned when it is later drawn to the window.
    if (RenderTexture::GetActive() == nullptr)
    {
        // The window's pixels stay in portrait order; a turned screen turns
        // the picture instead.
        switch (GetScreenOrientation())
        {
        case kLandscapeRight: angle = 90.0f; break;
        case kLandscapeLeft: angle = -90.0f; break;
        case kPortraitUpsideDown: angle = 180.0f; break;
        default: break;
        }
    }
    if (angle != 0.0f)
    {
        // GL multiplies on the right, so a vertex meets the projection first and the rotation
        // last: the finished picture is turned about the z axis.
        gGL.glLoadIdentity();
        gGL.glRotatef(angle, 0.0f, 0.0f, 1.0f);
        gGL.glMultMatrixf(matrix);
    }
    else
        gGL.glLoadMatrixf(matrix);
    // SetViewMatrix and SetWorldMatrix load without choosing a mode. Left in projection mode, GL
    // would let them overwrite the projection.
    gGL.glMatrixMode(GL_MODELVIEW);
}

const float* GfxDevice::GetViewMatrix() const
{
    return m_State->viewMatrix.GetPtr();
}

const float* GfxDevice::GetWorldMatrix() const
{
    return m_State->worldMatrix.GetPtr();
}

const float* GfxDevice::GetProjectionMatrix() const
{
    return m_State->projectionMatrix.GetPtr();
}

// Records the transform without calling GL; ApplyTextureMatrices deals with it before the draw. A
// unit out of range is ignored.
void GfxDevice::SetTextureTransform(int unit, TextureDimension, TexGenMode texGen, bool identity, const float matrix[16])
{
    if (unit < 0 || unit >= GLESStateCache::kMaxTextureUnits)
        return;
    GLESStateCache& state = *m_State;
    TextureUnitState& cached = state.textures[unit];
    // OpenGL ES 1.1 cannot generate texture coordinates itself. These flags tell the vertex setup
    // to feed positions or normals as the unit's coordinates.
    cached.usesPositions = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    cached.usesNormals = texGen == kTexGenSphereMap;
    cached.texGen = texGen;
    // A null matrix counts as the identity. Otherwise sixteen floats are copied, so the caller's
    // matrix need not outlive the call.
    if (identity || matrix == nullptr)
    {
        if (!cached.identity)
            cached.matrix.SetIdentity();
        cached.identity = true;
    }
    else
    {
        cached.matrix = Matrix4x4f(matrix);
        cached.identity = false;
    }
    const unsigned bit = 1u << unit;
    // Changes just this unit's bit: unit 2 has bit 4, so a mask of 1 becomes 5 when the unit
    // starts using positions and 1 again when it stops.
    state.texGenPositionMask = cached.usesPositions ? state.texGenPositionMask | bit : state.texGenPositionMask & ~bit;
    state.texGenNormalMask = cached.usesNormals ? state.texGenNormalMask | bit : state.texGenNormalMask & ~bit;
}

// An out-of-range unit gives false. The unit must also be enabled, so a generation mode left on an
// unused unit does not count.
bool GfxDevice::IsTexGenPositionUnit(int unit) const
{
    return unit >= 0 && unit < GLESStateCache::kMaxTextureUnits && m_State->textures[unit].enabled && m_State->textures[unit].usesPositions;
}

bool GfxDevice::IsTexGenNormalUnit(int unit) const
{
    return unit >= 0 && unit < GLESStateCache::kMaxTextureUnits && m_State->textures[unit].enabled && m_State->textures[unit].usesNormals;
}

// Tests the mask that SetTextureTransform fills without looking at whether a unit is enabled.
// IsTexGenPositionUnit gives the exact answer for one unit.
bool GfxDevice::HasTexGenPositionUnits() const
{
    return m_State->texGenPositionMask != 0;
}

bool GfxDevice::HasTexGenNormalUnits() const
{
    return m_State->texGenNormalMask != 0;
}

// Brings the recorded texture transforms to GL, so it has to come after the last
// SetTextureTransform and before the draw. ImmediateEnd does this step itself.
void GfxDevice::BeforeDrawCall()
{
    m_State->ApplyTextureMatrices();
}

void GfxDevice::ImmediateBegin(int type)
{
    ImmediateModeBuffer& immediate = m_State->immediate;
    immediate.mode = type;
    // Vertices of a batch that was never ended are dropped, while the current colour and texture
    // coordinates carry over.
    immediate.vertices.clear();
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeBuffer& immediate = m_State->immediate;
    std::vector<ImmediateVertexGLES>& vertices = immediate.vertices;
    const size_t count = vertices.size();
    // A batch may be split only between whole primitives. The first count above 251 is 252, which
    // divides by 3 and by 4, so triangles, quads, strips and lines all split there, when vertex
    // 253 arrives.
    const size_t boundary = immediate.mode == kPrimitiveTriangles ? 3 : 4;
    if (count > 251 && count % boundary == 0)
    {
        if (immediate.mode == kPrimitiveTriangleStrip)
        {
            // A strip goes on from its last two vertices. The batch holds an
            // even number of vertices, so the next one starts on an even
            // triangle and the winding holds.
            const ImmediateVertexGLES last[2] = { vertices[count - 2], vertices[count - 1] };
            // Draws the batch and empties the buffer, which is why the last two vertices were
            // copied out before. They then open the next batch, so the strip loses no triangle at
            // the seam.
            ImmediateEnd();
            vertices.assign(last, last + 2);
        }
        else
        {
            // Copied before ImmediateEnd so that the next batch starts with the same primitive
            // type.
            const int mode = immediate.mode;
            ImmediateEnd();
            ImmediateBegin(mode);
        }
    }
    immediate.current.x = x;
    immediate.current.y = y;
    immediate.current.z = z;
    // Pushes a copy of current, so colour and texture coordinates set earlier hold for following
    // vertices until they are changed.
    vertices.push_back(immediate.current);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    uint8_t* color = m_State->immediate.current.color;
    const float channels[4] = { r, g, b, a };
    // Clamping comes first because converting a float beyond the byte's range is undefined. The
    // fraction is cut off, not rounded: 0.5 gives 127.5 and is stored as 127.
    for (int i = 0; i < 4; ++i)
        color[i] = static_cast<uint8_t>(std::clamp(channels[i], 0.0f, 1.0f) * 255.0f);
}

void GfxDevice::ImmediateTexCoordAll(float u, float v)
{
    // Binds to each unit's pair by reference, so the writes reach the current vertex and all units
    // get the same coordinates.
    for (float(&pair)[2] : m_State->immediate.current.texCoords)
    {
        pair[0] = u;
        pair[1] = v;
    }
}

void GfxDevice::ImmediateEnd()
{
    GLESStateCache& state = *m_State;
    ImmediateModeBuffer& immediate = state.immediate;
    std::vector<ImmediateVertexGLES>& vertices = immediate.vertices;
    if (vertices.empty())
        return;
    const ImmediateVertexGLES* first = vertices.data();
    const GLsizei stride = sizeof(ImmediateVertexGLES);
    // The vertices lie in client memory. A bound vertex array object would capture the pointers
    // set below, and a bound array buffer would make GL read them as offsets, so both are unbound
    // first.
    BindVertexArray(0);
    BindArrayBuffer(0);
    SetClientArray(kVertexTargetPosition, true);
    SetClientArrayPointer(kVertexTargetPosition, 3, GL_FLOAT, stride, &first->x);
    SetClientArray(kVertexTargetNormal, true);
    SetClientArrayPointer(kVertexTargetNormal, 3, GL_FLOAT, stride, &first->nx);
    SetClientArray(kVertexTargetColor, true);
    SetClientArrayPointer(kVertexTargetColor, 4, GL_UNSIGNED_BYTE, stride, first->color);
    // Limited by the units the device offers as well as those the cache can hold; each one gets
    // its own pair from the vertex.
    const int unitCount = std::min(gGpuCapabilities.maxTextureUnits, static_cast<int>(GLESStateCache::kMaxTextureUnits));
    for (int unit = 0; unit < unitCount; ++unit)
    {
        SetClientArray(kVertexTargetTexCoord0 + unit, true);
        SetClientArrayPointer(kVertexTargetTexCoord0 + unit, 2, GL_FLOAT, stride, first->texCoords[unit]);
    }
    state.ApplyTextureMatrices();

    const GLsizei count = static_cast<GLsizei>(vertices.size());
    switch (immediate.mode)
    {
    case kPrimitiveTriangles: gGL.glDrawArrays(GL_TRIANGLES, 0, count); break;
    case kPrimitiveTriangleStrip: gGL.glDrawArrays(GL_TRIANGLE_STRIP, 0, count); break;
    // GL ES has no quads, so each is drawn as two triangles, six indices for four vertices: 8
    // vertices give 8 / 2 * 3 = 12 indices.
    case kPrimitiveQuads: gGL.glDrawElements(GL_TRIANGLES, (count / 2) * 3, GL_UNSIGNED_SHORT, immediate.quadIndices); break;
    case kPrimitiveLines: gGL.glDrawArrays(GL_LINES, 0, count); break;
    default: break;
    }
    // The arrays still point into the vertex storage, which later vertices may overwrite or
    // reallocate. They are disabled before the buffer is reused, so that no other draw reads
    // through them.
    ResetVertexArrays();
    vertices.clear();
}
