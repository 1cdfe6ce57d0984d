/*
 * Decides whether a shader pass can run on the device, works out which vertex channels a draw must
 * supply, and sets the pass up for drawing. A normal pass has to get through IsSupported before
 * ApplyPass, because that is where the combiner set handed to the device is made;
 * ComputeChannelBindings completes the bindings that ApplyPass returns. A grab pass uses neither:
 * it fills a pooled render texture and publishes it. The ID of that texture is shared by all grab
 * passes, so each new grab first hands back the previous one's.
 */
#include "Runtime/Shaders/MatscriptPass.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CameraView.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace Matscript
{
namespace
{
// The language's messages name its own sources.
const char kPassSource[] = "External/matscript/Library/pass";

// Indexed by LightMode, so the order must match the enum. A mode added there without a name here
// would leave a null entry for ParseLightMode to compare with.
const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE",
    "FORWARDADD", "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR",
};

// The render texture the last grab pass filled, by instance ID, so that a
// texture destroyed meanwhile is never touched.
int gGrabTextureID = 0;
}

const char* GetLightModeName(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModeNames[lightMode] : "";
}

Pass::Pass(int kind)
    : m_Kind(kind)
{
}

Pass::~Pass()
{
    if (m_Combiners != nullptr)
    {
        // The device forgets the set if it was the last one applied.
        if (gGfxDevice != nullptr)
            gGfxDevice->DeleteTextureCombiners(m_Combiners);
        else
            GfxDevice::FreeTextureCombiners(m_Combiners);
    }
}

void Pass::Release()
{
    // The count starts at 1 for the creator, so a pass retained once takes two releases to go.
    if (--m_References == 0)
        delete this;
}

int Pass::GetTag(int nameID) const
{
    auto found = m_Tags.find(nameID);
    return found != m_Tags.end() ? found->second : -1;
}

int Pass::ParseLightMode()
{
    // Without a tag a lit pass counts as VERTEX and an unlit one as ALWAYS, so the lighting state
    // must be set before this runs.
    int lightMode = m_State.lighting ? kLightModeVertex : kLightModeAlways;
    const int value = GetTag(ShaderTagNameToID("LIGHTMODE"));
    if (value != -1)
    {
        const std::string text = ShaderTagIDToName(value);
        lightMode = -1;
        for (int mode = 0; mode < kLightModeCount && lightMode == -1; ++mode)
        {
            if (StrICmp(text.c_str(), kLightModeNames[mode]) == 0)
                lightMode = mode;
        }
        if (lightMode == -1)
        {
            LogDebugMessageString("Invalid lightMode: " + text, 0, kPassSource, __LINE__, kError);
            lightMode = kLightModeAlways;
        }
    }
    // Overwrites the whole word, so option bits have to be added afterwards. FORWARDBASE (4) gives
    // 0x40000, or 0x40001 with soft vegetation; shifting right by 16 gives 4 again either way.
    m_Flags = lightMode << 16;
    const int options = GetTag(ShaderTagNameToID("REQUIREOPTIONS"));
    if (options != -1 && ToUpper(ShaderTagIDToName(options)).find("SOFTVEGETATION") != std::string::npos)
        m_Flags |= kFlagSoftVegetation;
    return lightMode;
}

bool Pass::IsSupported(const PropertyTable* defaults)
{
    if (m_Kind == kGrabPass)
        return RenderTexture::IsSupported();
    if (!m_State.IsBlendSupported())
        return false;
    if (m_Combiners != nullptr)
        return true;
    // A failed creation leaves the pointer null, so a later call tries again.
    m_Combiners = GfxDevice::CreateTextureCombiners(static_cast<int>(m_Stages.size()), m_Stages.data(), defaults);
    return m_Combiners != nullptr;
}

void Pass::ComputeChannelBindings(ChannelBindings& merged, const PropertyTable* defaults)
{
    // The all-texture-units placeholder of explicit bindings.
    const int kAllTexCoords = 4;
    // Targets are already bound either by the shader or by an earlier call that took the other
    // branch; only the placeholder can still need resolving.
    if (m_Channels.GetTargetMask() != 0)
    {
        if (m_State.GetProgramSet(1) == nullptr)
        {
            const int source = m_Channels.GetSource(kAllTexCoords);
            if (source != kVertexChannelNone)
            {
                for (size_t i = 0; i < m_Stages.size(); ++i)
                {
                    // Only units whose default texture has no generated coordinates take the
                    // source. With three stages of which the second generates its own, units 0 and
                    // 2 are bound.
                    const TexEnv* env = defaults != nullptr ? defaults->GetTexEnv(m_Stages[i].textureProperty) : nullptr;
                    if (env != nullptr && env->GetTexGen() == kTexGenNone)
                        m_Channels.Bind(source, kVertexTargetTexCoord0 + static_cast<int>(i));
                }
            }
        }
        // Dropped even when program set 1 kept it from being spread, so the placeholder never
        // reaches the merged bindings from here.
        m_Channels.Unbind(kAllTexCoords);
    }
    else
    {
        m_Channels.Bind(kVertexChannelVertex, kVertexTargetPosition);
        if (m_State.lighting)
            m_Channels.Bind(kVertexChannelNormal, kVertexTargetNormal);
        if (m_State.colorMaterial != kColorMaterialDisabled)
            m_Channels.Bind(kVertexChannelColor, kVertexTargetColor);
        for (size_t i = 0; i < m_Stages.size(); ++i)
        {
            int dimension = -1;
            int texGen = -1;
            TextureStage::GetDimensionAndTexGen(m_Stages[i], defaults, dimension, texGen);
            // Object-space generation works from the position, which is bound already.
            if (texGen == kTexGenObject)
                continue;
            // These modes are computed from the normal and need no texture coordinates. Every
            // other mode, including an unresolved -1, reads the first coordinate set, whatever the
            // unit.
            if (texGen == kTexGenSphereMap || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal)
                m_Channels.Bind(kVertexChannelNormal, kVertexTargetNormal);
            else
                m_Channels.Bind(kVertexChannelTexCoord0, kVertexTargetTexCoord0 + static_cast<int>(i));
        }
        const ProgramVariantSet* fragment = m_State.GetProgramSet(2);
        if (fragment != nullptr && m_State.GetProgramSet(1) == nullptr)
            fragment->AddTextureChannels(m_Channels, defaults);
    }
    merged.MergeFrom(m_Channels);
}

const ChannelBindings* Pass::ApplyPass(const PropertyTable* table)
{
    if (m_Kind == kGrabPass)
    {
        ApplyGrabPass();
        return nullptr;
    }
    if (gGfxDevice == nullptr)
        return nullptr;
    m_State.Apply(table);
    gGfxDevice->SetTextureCombiners(m_Combiners, table);
    // Points into the pass, so it is valid only while the pass lives.
    return &m_Channels;
}

void Pass::ApplyGrabPass()
{
    Rectf camera;
    RenderBufferManager* pool = GetRenderBufferManager();
    const CameraViewHooks* view = GetCameraViewHooks();
    // Returning here leaves the previous grab texture published and its ID kept.
    if (view == nullptr || !view->getCameraPixelRect(camera) || pool == nullptr)
        return;
    // Adding 0.5 rounds to the nearest pixel: 639.6 becomes 640, where a plain cast would give
    // 639.
    int width = static_cast<int>(camera.width + 0.5f);
    int height = static_cast<int>(camera.height + 0.5f);
    if (RenderTexture* active = RenderTexture::GetActive())
    {
        width = active->GetWidth();
        height = active->GetHeight();
    }
    if (gGrabTextureID != 0)
    {
        pool->ReleaseTempBuffer(dynamic_cast<RenderTexture*>(Object::IDToPointer(gGrabTextureID)));
        // Cleared at once, so that if no new buffer can be had below, the next grab does not
        // release the same texture twice.
        gGrabTextureID = 0;
    }
    RenderTexture* grab = pool->GetTempBuffer(width, height, kDepthFormat24, kRTFormatARGB32, false, false);
    if (grab == nullptr)
        return;
    // Recorded before publishing, so the next grab returns the texture even if the early exit
    // below is taken.
    gGrabTextureID = grab->GetInstanceID();
    grab->GrabFromFramebuffer(static_cast<int>(camera.x), static_cast<int>(camera.y), static_cast<int>(camera.width + 0.5f),
                              static_cast<int>(camera.height + 0.5f));
    grab->SetFilterMode(1);
    TexEnv* env = SetGlobalShaderTexture(grab, FastPropertyName("_GrabTexture"));
    if (env == nullptr)
        return;
    // Clip space to texture space: x and y from -1..1 to 0..1.
    const float kBias[16] = { 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1 };
    const Matrix4x4f bias(kBias);
    Matrix4x4f matrix;
    // Projection first, then bias: after the divide by w, an x of -1 lands on 0, 0 on 0.5 and 1 on
    // 1.
    MultiplyMatrices4x4(&bias, &view->getCameraProjection(), &matrix);
    env->SetMatrix(matrix);
    // Eye-linear generation feeds the matrix eye-space positions, which is why it holds the
    // projection but no object or view transform.
    env->SetTexGenMode(kTexGenEyeLinear);
}

void Pass::ForgetGrabTexture()
{
    gGrabTextureID = 0;
}

int Pass::GetGrabTextureInstanceID()
{
    return gGrabTextureID;
}
} // namespace Matscript
