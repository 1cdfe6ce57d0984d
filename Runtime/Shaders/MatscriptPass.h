#pragma once

// One rendering pass of a parsed shader: its fixed-function state, texture
// stages and combiners, the vertex channels a draw must supply, its tags and
// light mode. The shader construction builds passes; rendering applies one
// with the property table of the thing being drawn.
//
// A grab pass is the other kind: applying it copies the current camera's
// picture into a temporary render texture and publishes it to every shader as
// "_GrabTexture".
//
// Passes are reference counted: subshaders share them (fallback copies, use
// passes), and the last release deletes the pass. Main thread.

#include "Runtime/GfxDevice/ChannelBindings.h"
#include "Runtime/Shaders/ShaderState.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/TextureStage.h"

#include <string>
#include <vector>

struct TextureCombinerSet;

namespace Matscript
{
// From the pass's "LightMode" tag (compared ignoring case), in this order.
enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrePassBase,
    kLightModePrePassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeCount
};

// The tag name a light mode's text is compared with: "ALWAYS", "VERTEX", ...
const char* GetLightModeName(int lightMode);

class Pass
{
public:
    enum Kind
    {
        kNormalPass = 0,
        kGrabPass = 2,
    };
    // Bits of the flags word below the light mode (which is in bits 16 and up).
    enum
    {
        kFlagSoftVegetation = 1,
    };

    // Default state, no stages, no tags, one reference.
    explicit Pass(int kind = kNormalPass);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { ++m_References; }
    // The last release deletes the pass.
    void Release();
    int GetReferenceCount() const { return m_References; }

    // The light mode from the tags (logging an unknown one, which counts as
    // ALWAYS); also sets the flags word.
    int ParseLightMode();
    // Whether the device can run the pass; checked against the shader's
    // default table, which decides the stages' texture dimensions. The
    // combiner set is made on the first success and kept.
    bool IsSupported(const PropertyTable* defaults);
    // Completes the pass's own channel bindings (once; later calls find them
    // complete) and merges them into merged.
    void ComputeChannelBindings(ChannelBindings& merged, const PropertyTable* defaults);
    // Sets the pass up on the graphics device with table; the channels the
    // draw must supply, or null for a grab pass (and without a device).
    const ChannelBindings* ApplyPass(const PropertyTable* table);

    // Forgets the texture the last grab pass filled, without handing it back
    // (final object destruction, after every temporary is gone).
    static void ForgetGrabTexture();
    // The instance ID of that texture, 0 when none.
    static int GetGrabTextureInstanceID();

    int GetKind() const { return m_Kind; }
    ShaderState& GetState() { return m_State; }
    const ShaderState& GetState() const { return m_State; }
    ChannelBindings& GetChannels() { return m_Channels; }
    const ChannelBindings& GetChannels() const { return m_Channels; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    std::vector<TextureStage>& GetStages() { return m_Stages; }
    const std::vector<TextureStage>& GetStages() const { return m_Stages; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    // The value id of a tag name id, -1 when the pass lacks the tag.
    int GetTag(int nameID) const;
    int GetFlags() const { return m_Flags; }
    int GetLightMode() const { return m_Flags >> 16; }
    const TextureCombinerSet* GetCombinerSet() const { return m_Combiners; }

private:
    ~Pass();
    void ApplyGrabPass();

    ShaderState m_State;
    ChannelBindings m_Channels;
    std::string m_Name;
    int m_Kind;
    std::vector<TextureStage> m_Stages; // never resized once the combiner set exists
    TextureCombinerSet* m_Combiners = nullptr;
    int m_References = 1;
    int m_Flags = 0;
    ShaderTagMap m_Tags;
};
} // namespace Matscript
