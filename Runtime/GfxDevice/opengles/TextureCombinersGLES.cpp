// The OpenGL ES 1.1 device's texture stages: combiner sets, the GL_COMBINE
// environment of each unit, texture binding, unit disabling, LOD bias,
// texture parameters and texture deletion.

#include "Runtime/GfxDevice/opengles/TextureCombinersGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/Shaders/TextureStage.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// Indexed by two-bit fields of a combiner word, so the order of the entries is part of the word's
// encoding.
const int kSources[4] = { GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR };
// Bit 0 of the index picks alpha over colour and bit 1 picks the inverted form. Setting bit 0
// therefore turns a colour operand into its alpha counterpart and keeps the inversion: 2 (one
// minus colour) becomes 3 (one minus alpha).
const int kOperands[4] = { GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA };
const int kOperations[8] = { GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_SUBTRACT, GL_INTERPOLATE, GL_DOT3_RGB, GL_DOT3_RGBA };

// The GL parameter names of one combiner: RGB (0) or alpha (1).
struct CombinerNames
{
    GLenum combine;
    GLenum source[3];
    GLenum operand[3];
    GLenum scale;
};
const CombinerNames kNames[2] = {
    { GL_COMBINE_RGB, { GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB }, { GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB }, GL_RGB_SCALE },
    { GL_COMBINE_ALPHA, { GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA }, { GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA }, GL_ALPHA_SCALE },
};

bool IsInterpolate(TextureCombinerWord word)
{
    return (word & kCombinerInterpolateBit) != 0;
}

// The operation in bits 8-10; only meaningful without the interpolate bit,
// where those bits hold argument 2 instead.
int Operation(TextureCombinerWord word)
{
    return (word >> 8) & 7;
}

// glTexEnvi acts on the active texture unit, so the unit that owns the mirrored value must be
// active; otherwise the mirror and GL drift apart.
void SetTexEnv(int& mirrored, GLenum name, int value)
{
    if (mirrored == value)
        return;
    gGL.glTexEnvi(GL_TEXTURE_ENV, name, value);
    mirrored = value;
}

// Programs combiner `which` (0 RGB, 1 alpha) from word.
void ApplyCombiner(TexEnvMirror& env, int which, TextureCombinerWord word)
{
    // Word layout: bits 0-1 source 1, 2-3 operand 1, 8-10 the operation, 16-17 source 0, 18-19
    // operand 0, 24 and up the scale. With the interpolate bit clear, 0x02010100 as the RGB word
    // modulates the texture's colour with the previous colour and doubles the result.
    const CombinerNames& names = kNames[which];
    // Alpha combiners, and argument 2 of either, take alpha operands.
    const int alphaBit = which == 1 ? 1 : 0;
    SetTexEnv(env.mode, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    const bool interpolate = IsInterpolate(word);
    SetTexEnv(env.combine[which], names.combine, interpolate ? GL_INTERPOLATE : kOperations[Operation(word)]);
    SetTexEnv(env.source[which][0], names.source[0], kSources[(word >> 16) & 3]);
    SetTexEnv(env.operand[which][0], names.operand[0], kOperands[((word >> 18) | alphaBit) & 3]);
    SetTexEnv(env.source[which][1], names.source[1], kSources[word & 3]);
    SetTexEnv(env.operand[which][1], names.operand[1], kOperands[((word >> 2) | alphaBit) & 3]);
    // Only interpolation reads a third argument. For other operations the unit's old values stay
    // in GL and in the mirror alike, so a later interpolate word is still compared correctly.
    if (interpolate)
    {
        SetTexEnv(env.source[which][2], names.source[2], kSources[(word >> 8) & 3]);
        SetTexEnv(env.operand[which][2], names.operand[2], kOperands[((word >> 10) | 1) & 3]);
    }
    // The top byte is the scale itself, not an index; GL accepts only 1, 2 and 4 here.
    const float scale = static_cast<float>(word >> 24);
    if (env.scale[which] != scale)
    {
        gGL.glTexEnvf(GL_TEXTURE_ENV, names.scale, scale);
        env.scale[which] = scale;
    }
}

int CombinerTextureUnitCount()
{
    // Bounded by the cache's size as well as the GPU's, since the result limits indexes into the
    // cache's unit array.
    return std::min(gGpuCapabilities.maxTextureUnits, static_cast<int>(GLESStateCache::kMaxTextureUnits));
}
}

void ApplyTextureUnitCombiner(TextureUnitState& unit, TextureCombinerWord rgb, TextureCombinerWord alpha)
{
    // RGB and alpha are cached under their own words, so a change to one need not resend the
    // other. The unit must already be active.
    if (unit.combColor != static_cast<int64_t>(rgb))
    {
        ApplyCombiner(unit.texEnv, 0, rgb);
        unit.combColor = rgb;
        if (!IsInterpolate(rgb) && Operation(rgb) > kCombinerInterpolate)
        {
            unit.combAlpha = alpha;
            return;
        }
    }
    if (unit.combAlpha != static_cast<int64_t>(alpha))
    {
        ApplyCombiner(unit.texEnv, 1, alpha);
        unit.combAlpha = alpha;
    }
}

TextureCombinerSet* GfxDevice::CreateTextureCombiners(int count, const Matscript::TextureStage* stages, const Matscript::PropertyTable* properties)
{
    // Zero stages is a valid set and may come with a null pointer.
    if (count < 0 || count > gGpuCapabilities.maxTextureUnits || (count > 0 && stages == nullptr))
        return nullptr;
    // All stages are checked before anything is allocated, so a refusal has nothing to release.
    for (int i = 0; i < count; ++i)
    {
        const Matscript::TextureStage& stage = stages[i];
        // Bits 13-14 of an interpolate word would be argument 2's operand bits
        // the device has no operand for.
        if (IsInterpolate(stage.colorCombiner) && (stage.colorCombiner & (3u << 13)) != 0)
            return nullptr;
        int dimension = -1;
        int texGen = -1;
        // The properties take part here, so whether a stage is supported can depend on the values
        // given at creation.
        Matscript::TextureStage::GetDimensionAndTexGen(stage, properties, dimension, texGen);
        if (!Matscript::TextureStage::IsDimensionSupported(stage, dimension, texGen))
            return nullptr;
    }
    return new TextureCombinerSet { count, stages };
}

void GfxDevice::DeleteTextureCombiners(TextureCombinerSet*& set)
{
    // A later set could be allocated at the same address and pass for the one already applied, so
    // the remembered pointer is dropped before the memory is freed.
    if (m_State->combiners == set)
        m_State->combiners = nullptr;
    FreeTextureCombiners(set);
    set = nullptr;
}

void GfxDevice::FreeTextureCombiners(TextureCombinerSet* set)
{
    delete set;
}

void GfxDevice::SetTextureCombiners(const TextureCombinerSet* set, const Matscript::PropertyTable* properties)
{
    GLESStateCache& state = *m_State;
    // Compares addresses, not contents: new property values in the same table go unnoticed on this
    // path until InvalidateTexEnvCache is called. A null set never takes the shortcut.
    if (!(m_ReuseCombiners && set != nullptr && set == state.combiners && properties == state.combinerProperties))
    {
        state.combiners = set;
        state.combinerProperties = properties;
        // A null set counts as zero stages, so the loop below is skipped and every enabled unit is
        // turned off.
        const int count = set ? std::min(set->count, CombinerTextureUnitCount()) : 0;
        for (int unit = 0; unit < count; ++unit)
        {
            const Matscript::TextureStage& stage = set->stages[unit];
            Matscript::TexEnv& env = Matscript::TextureStage::GetTexEnv(stage, properties);
            // A stage with a matrix property needs its transform worked out, so it is sent down
            // the full setup path by treating it as having no plain texture.
            const int plainTexture = stage.matrixProperty.IsValid() ? 0 : env.GetPlainTextureID();
            TextureUnitState& cached = state.textures[unit];
            if (plainTexture != 0)
            {
                // Most stages sample a texture as it comes: then the unit's
                // cached binding, transform and bias answer without a setup.
                if (cached.enabled && cached.texture == plainTexture)
                    state.ActivateTextureUnit(unit);
                else
                    SetTexture(unit, plainTexture, kTexDim2D);
                // The unit may still carry the transform or texture generation of an earlier
                // stage, which a plain texture must not inherit.
                if (!cached.identity || cached.texGen != kTexGenNone)
                    SetTextureTransform(unit, kTexDim2D, kTexGenNone, true, nullptr);
                if (cached.bias != env.GetMipBias())
                    SetTextureLodBias(unit, env.GetMipBias());
            }
            else
            {
                Matscript::TextureStageSetup setup;
                env.PrepareForDevice(stage.textureProperty, properties, setup, stage.matrixProperty);
                ApplyTextureStageToUnit(*this, unit, setup);
            }
            if (stage.hasConstantColor)
            {
                const Vector4f color = stage.constantColor.Evaluate(properties);
                // Sent on every full pass, since no cached copy is compared. It goes to the unit
                // activated by the steps above and feeds combiner arguments whose source is
                // GL_CONSTANT.
                gGL.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, &color.x);
            }
            ApplyTextureUnitCombiner(state.textures[unit], stage.colorCombiner, stage.alphaCombiner);
        }
        // Walks the set bits in a copy of the mask, as DisableTextureUnit changes the original.
        // With units 0, 1 and 3 enabled and count 1, the shifted mask is binary 101: the lowest
        // bit gives unit 1, clearing it leaves 100, and that gives unit 3.
        for (unsigned units = state.enabledUnitMask >> count; units != 0; units &= units - 1)
            DisableTextureUnit(count + __builtin_ctz(units));
    }
    // Also reached when the set was reused, so unit 0 is active on return either way.
    state.ActivateTextureUnit(0);
}

void GfxDevice::InvalidateTexEnvCache()
{
    // Forces the next non-null set through a full pass. The per-unit mirrors are kept, so that
    // pass still sends GL only the combiner values that differ.
    m_State->combiners = nullptr;
    m_State->combinerProperties = nullptr;
}

void GfxDevice::SetTexture(int unit, int textureID, TextureDimension)
{
    if (unit < 0 || unit >= CombinerTextureUnitCount())
        return;
    GLESStateCache& state = *m_State;
    // Comes before the early return because callers go on to issue GL calls for this unit even
    // when the texture is already bound.
    state.ActivateTextureUnit(unit);
    TextureUnitState& cached = state.textures[unit];
    if (cached.enabled && cached.texture == textureID)
        return;
    // Enabling and binding are tracked apart: a disabled unit keeps its binding, so turning it on
    // again with the same texture needs no glBindTexture.
    if (!cached.enabled)
        gGL.glEnable(GL_TEXTURE_2D);
    if (cached.texture != textureID)
        gGL.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureID));
    cached.enabled = true;
    state.enabledUnitMask |= 1u << unit;
    cached.texture = textureID;
    const unsigned bit = 1u << unit;
    // Disabling a unit clears its bits in these masks but not its usesPositions and usesNormals
    // flags, from which the bits are restored here.
    state.texGenPositionMask = cached.usesPositions ? state.texGenPositionMask | bit : state.texGenPositionMask & ~bit;
    state.texGenNormalMask = cached.usesNormals ? state.texGenNormalMask | bit : state.texGenNormalMask & ~bit;
}

void GfxDevice::DisableTextureUnit(int unit)
{
    if (unit < 0 || unit >= CombinerTextureUnitCount())
        return;
    GLESStateCache& state = *m_State;
    TextureUnitState& cached = state.textures[unit];
    // Returns before activating, so a call for a disabled unit leaves the active unit as it was.
    if (!cached.enabled)
        return;
    state.ActivateTextureUnit(unit);
    gGL.glDisable(GL_TEXTURE_2D);
    cached.enabled = false;
    state.enabledUnitMask &= ~(1u << unit);
    state.texGenPositionMask &= ~(1u << unit);
    state.texGenNormalMask &= ~(1u << unit);
}

void GfxDevice::SetTextureLodBias(int unit, float bias)
{
    if (unit < 0 || unit >= CombinerTextureUnitCount())
        return;
    TextureUnitState& cached = m_State->textures[unit];
    if (cached.bias == bias)
        return;
    // Unlike SetTexture, this does not activate the unit, and glTexEnvf reaches the active one;
    // the caller must have activated it.
    if (gGpuCapabilities.hasMipLevelBias)
        gGL.glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, bias);
    // Recorded even without GPU support, so the same bias is not handled again on each pass.
    cached.bias = bias;
}

void GfxDevice::SetTextureParams(int textureID, TextureDimension dimension, int filter, int wrap, int anisotropy, bool hasMips)
{
    // glTexParameteri works on the bound texture, so the texture is bound to unit 0 and stays
    // bound and enabled there afterwards.
    SetTexture(0, textureID, dimension);
    if (gGpuCapabilities.hasAnisoFilter)
        gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, gGpuCapabilities.maxAnisotropy));

    // Wrap 0 repeats and 1 clamps; any other value logs an error and still clamps.
    GLint glWrap = GL_CLAMP_TO_EDGE;
    if (wrap == 0)
        glWrap = GL_REPEAT;
    else if (wrap != 1)
        ErrorString("Wrap mode not supported by OpenGLES!");
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap);

    GLint magnify, minify;
    if (!hasMips && filter == 2)
        magnify = minify = GL_LINEAR;
    else
    {
        magnify = filter == 0 ? GL_NEAREST : GL_LINEAR;
        // Without mips the minifying filter must not be a mipmap one, or GL treats the texture as
        // incomplete. With mips, filter 1 uses the nearest level and filter 2 blends two levels;
        // magnifying has no mipmap modes.
        if (hasMips)
            minify = filter == 0 ? GL_NEAREST_MIPMAP_NEAREST : filter == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
        else
            minify = filter == 0 ? GL_NEAREST : GL_LINEAR;
    }
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnify);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minify);
}

void GfxDevice::DeleteTexture(int textureID)
{
    const GLuint name = static_cast<GLuint>(textureID);
    gGL.glDeleteTextures(1, &name);
    for (int unit = 0; unit < CombinerTextureUnitCount(); ++unit)
    {
        // GL unbinds a deleted texture and changes nothing else of the unit
        // (it stays enabled, its environment stays): only the binding is
        // forgotten, so the next bind of the ID reaches GL.
        TextureUnitState& cached = m_State->textures[unit];
        // One texture can be bound to several units, so the scan does not stop at a match. GL may
        // hand out the same number again for a new texture, and a stale entry would make
        // SetTexture skip that bind.
        if (cached.texture == textureID)
            cached.texture = -1;
    }
}
