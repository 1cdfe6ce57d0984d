// Texture stages through the recording layer: which passes the device
// refuses, the GL_COMBINE environment each combiner word programs (and only
// what changes), texture binding and disabling, LOD bias, texture parameters
// and deletion.

#include "Runtime/GfxDevice/Tests/DeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/GfxDevice/opengles/TextureCombinersGLES.h"
#include "Runtime/Shaders/TextureStage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace
{
// Tests use this word both as colour and as alpha word. Its operands name the colour in either
// role; turning them into GL_SRC_ALPHA for the alpha half is left to the code that applies it.
const TextureCombinerWord kModulate = MakeCombinerWord(kCombinerModulate, kCombinerTexture, kCombinerSrcColor, kCombinerPrevious, kCombinerSrcColor);

// Builds the text the recorder gives for an integer GL_TEXTURE_ENV call, so expected lists can be
// compared as strings.
std::string Env(GLenum name, int value)
{
    return Call("glTexEnvi", GL_TEXTURE_ENV, name, value);
}

// The scales go through the float entry point. The recorded text carries the function's name, so a
// scale written with Env would not match.
std::string EnvScale(GLenum name, float value)
{
    return Call("glTexEnvf", GL_TEXTURE_ENV, name, value);
}

class TextureStageTest : public DeviceTest
{
protected:
    // The calls of one combiner application on unit 0 of a fresh device,
    // after `before` (if any) was applied.
    std::vector<std::string> CombinerCalls(TextureCombinerWord rgb, TextureCombinerWord alpha, const TextureCombinerWord* before = nullptr)
    {
        // Forgetting the cached state makes a word program its full list of calls. Without it, the
        // result would depend on what an earlier call in the same test had left in the cache.
        Device().InvalidateState();
        TextureUnitState& unit = Device().GetStateCache().textures[0];
        // Runs ahead of the recorder: the cache then holds these words, but their calls stay out
        // of the returned list. before[0] is the colour word, before[1] the alpha word.
        if (before)
            ApplyTextureUnitCombiner(unit, before[0], before[1]);
        GLESRecorder recorder;
        ApplyTextureUnitCombiner(unit, rgb, alpha);
        return recorder.GetTexts();
    }

    FastPropertyName m_MainTex { "_MainTex" };
    FastPropertyName m_Detail { "_Detail" };
};
}

TEST_F(TextureStageTest, PassesTheGPUCannotRunGetNoCombiners)
{
    // With two units, a set of two stages is the largest that fits and three is the first count to
    // be refused.
    gGpuCapabilities.maxTextureUnits = 2;
    // The third stage stays unnamed; it serves the request that has one stage too many.
    Matscript::TextureStage stages[3];
    stages[0].textureProperty = m_MainTex;
    stages[1].textureProperty = m_Detail;
    // The table starts empty, so texture dimensions play no part until the cube and volume checks
    // add an entry for m_Detail.
    Matscript::PropertyTable properties;
    TextureCombinerSet* set = Device().CreateTextureCombiners(2, stages, &properties);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 2);
    // This compares addresses: the set refers to the caller's array instead of copying it, so the
    // array has to outlive the set.
    EXPECT_EQ(set->stages, stages);
    Device().DeleteTextureCombiners(set);
    // Deletion also clears the caller's pointer.
    EXPECT_EQ(set, nullptr);

    EXPECT_EQ(Device().CreateTextureCombiners(3, stages, &properties), nullptr) << "three stages on two units";

    // Interpolation whose argument 2 uses bits 13-14 has no GL form here;
    // the alpha word is not checked.
    stages[1].colorCombiner = MakeInterpolateCombinerWord(kCombinerTexture, 0, kCombinerPrevious, 0, kCombinerPrimaryColor, 1) | (1u << 13);
    EXPECT_EQ(Device().CreateTextureCombiners(2, stages, &properties), nullptr);
    stages[1].colorCombiner = kModulate;
    // Setting all bits includes bits 13 and 14, which had the colour word refused above. Here
    // creation must still succeed.
    stages[1].alphaCombiner = 0xFFFFFFFFu;
    set = Device().CreateTextureCombiners(2, stages, &properties);
    EXPECT_NE(set, nullptr);
    Device().DeleteTextureCombiners(set);

    // Cube and volume textures need the GPU to sample them.
    for (TextureDimension dimension : { kTexDimCube, kTexDim3D })
    {
        SCOPED_TRACE(dimension);
        // No texture 5 was ever created; the dimension stored beside the id is what decides the
        // refusal.
        properties.GetOrAddTexEnv(m_Detail).texEnv->AssignTexture(5, dimension, nullptr);
        EXPECT_EQ(Device().CreateTextureCombiners(2, stages, &properties), nullptr);
    }
    gGpuCapabilities.hasCubeMaps = true;
    // The loop above left a volume texture in the entry, so the cube texture has to be assigned
    // again before the new capability can let the pass through.
    properties.GetOrAddTexEnv(m_Detail).texEnv->AssignTexture(5, kTexDimCube, nullptr);
    set = Device().CreateTextureCombiners(2, stages, &properties);
    EXPECT_NE(set, nullptr);
    Device().DeleteTextureCombiners(set);
}

TEST_F(TextureStageTest, CombinerWordsProgramGLCombine)
{
    // CombinerCalls invalidates first, so the switch to GL_COMBINE leads the lists below, except
    // those that start from `before`.
    const std::string mode = Env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // texture * previous, scale 1, in colour; the same word as alpha word
    // takes the alphas.
    EXPECT_EQ(CombinerCalls(kModulate, kModulate), (std::vector<std::string> {
        mode, Env(GL_COMBINE_RGB, GL_MODULATE), Env(GL_SRC0_RGB, GL_TEXTURE), Env(GL_OPERAND0_RGB, GL_SRC_COLOR),
        Env(GL_SRC1_RGB, GL_PREVIOUS), Env(GL_OPERAND1_RGB, GL_SRC_COLOR), EnvScale(GL_RGB_SCALE, 1.0f),
        Env(GL_COMBINE_ALPHA, GL_MODULATE), Env(GL_SRC0_ALPHA, GL_TEXTURE), Env(GL_OPERAND0_ALPHA, GL_SRC_ALPHA),
        Env(GL_SRC1_ALPHA, GL_PREVIOUS), Env(GL_OPERAND1_ALPHA, GL_SRC_ALPHA), EnvScale(GL_ALPHA_SCALE, 1.0f) }));

    // Dot-3 fills alpha itself: the alpha combiner is left alone.
    const TextureCombinerWord dot3 = MakeCombinerWord(kCombinerDot3RGBA, kCombinerTexture, kCombinerSrcColor, kCombinerPrimaryColor, kCombinerSrcColor, 4);
    // Seven calls instead of the thirteen above: the mode and six for colour, then nothing for
    // alpha. The word's scale of 4 arrives as GL_RGB_SCALE 4.0.
    EXPECT_EQ(CombinerCalls(dot3, kModulate), (std::vector<std::string> {
        mode, Env(GL_COMBINE_RGB, GL_DOT3_RGBA), Env(GL_SRC0_RGB, GL_TEXTURE), Env(GL_OPERAND0_RGB, GL_SRC_COLOR),
        Env(GL_SRC1_RGB, GL_PRIMARY_COLOR), Env(GL_OPERAND1_RGB, GL_SRC_COLOR), EnvScale(GL_RGB_SCALE, 4.0f) }));
    // The cache takes over the alpha word although no alpha call was sent for it.
    EXPECT_EQ(Device().GetStateCache().textures[0].combAlpha, static_cast<int64_t>(kModulate));

    // Interpolation by the primary colour's alpha. Argument 2's source and
    // operand sit where the operation would: an operand with its alpha bit
    // and a source of 2 or 3 must not read as dot-3, so alpha is programmed.
    const TextureCombinerWord lerp = MakeInterpolateCombinerWord(kCombinerTexture, kCombinerSrcColor, kCombinerPrevious, kCombinerOneMinusSrcColor,
        kCombinerPrimaryColor, kCombinerSrcAlpha, 2);
    // Replace needs just its first argument, but the second is programmed as well, so the alpha
    // half still makes six calls. With the mode and eight calls for the interpolation, the list
    // has fifteen.
    const TextureCombinerWord replaceAlpha = MakeCombinerWord(kCombinerReplace, kCombinerConstant, kCombinerSrcColor, kCombinerPrevious, kCombinerSrcColor);
    EXPECT_EQ(CombinerCalls(lerp, replaceAlpha), (std::vector<std::string> {
        mode, Env(GL_COMBINE_RGB, GL_INTERPOLATE), Env(GL_SRC0_RGB, GL_TEXTURE), Env(GL_OPERAND0_RGB, GL_SRC_COLOR),
        Env(GL_SRC1_RGB, GL_PREVIOUS), Env(GL_OPERAND1_RGB, GL_ONE_MINUS_SRC_COLOR), Env(GL_SRC2_RGB, GL_PRIMARY_COLOR),
        Env(GL_OPERAND2_RGB, GL_SRC_ALPHA), EnvScale(GL_RGB_SCALE, 2.0f),
        Env(GL_COMBINE_ALPHA, GL_REPLACE), Env(GL_SRC0_ALPHA, GL_CONSTANT), Env(GL_OPERAND0_ALPHA, GL_SRC_ALPHA),
        Env(GL_SRC1_ALPHA, GL_PREVIOUS), Env(GL_OPERAND1_ALPHA, GL_SRC_ALPHA), EnvScale(GL_ALPHA_SCALE, 1.0f) }));

    // Only what differs from the last programmed word reaches GL.
    const TextureCombinerWord before[2] = { kModulate, kModulate };
    const TextureCombinerWord add = MakeCombinerWord(kCombinerAdd, kCombinerTexture, kCombinerSrcColor, kCombinerPrevious, kCombinerSrcColor);
    // add and kModulate differ in the operation alone. Sources, operands, scale, the alpha half
    // and the mode all match the cache, which leaves one call.
    EXPECT_EQ(CombinerCalls(add, kModulate, before), (std::vector<std::string> { Env(GL_COMBINE_RGB, GL_ADD) }));
    EXPECT_TRUE(CombinerCalls(kModulate, kModulate, before).empty());
}

TEST_F(TextureStageTest, SetTextureCombinersBindsEachStageAndDisablesTheRest)
{
    Matscript::TextureStage stages[2];
    stages[0].textureProperty = m_MainTex;
    stages[1].textureProperty = m_Detail;
    // The first stage has no constant colour, so glTexEnvfv can come from unit 1 alone.
    stages[1].hasConstantColor = true;
    stages[1].constantColor = Matscript::VectorValue(Vector4f(0.5f, 0.5f, 0.5f, 1.0f));
    Matscript::PropertyTable properties;
    // Ids 11 and 12 are made up; the checks look at the recorded calls, not at texture contents.
    properties.GetOrAddTexEnv(m_MainTex).texEnv->AssignTexture(11, kTexDim2D, nullptr);
    properties.GetOrAddTexEnv(m_Detail).texEnv->AssignTexture(12, kTexDim2D, nullptr);
    // GetTexEnv finds the entry that GetOrAddTexEnv made just above. Unit 0 keeps a bias of 0, so
    // the two units can be told apart by the value sent.
    properties.GetTexEnv(m_Detail)->SetMipBias(-0.5f);
    TextureCombinerSet* two = Device().CreateTextureCombiners(2, stages, &properties);
    // Both sets share the stages array. The smaller one covers its first element, so switching
    // from `two` to `one` changes nothing on unit 0.
    TextureCombinerSet* one = Device().CreateTextureCombiners(1, stages, &properties);
    ASSERT_TRUE(two && one);

    // The reset comes before the recorder, which keeps its own calls, such as switching units off,
    // out of the lists below.
    Device().InvalidateState();
    GLESRecorder recorder;
    Device().SetTextureCombiners(two, &properties);
    std::vector<std::string> calls = StateTexts(recorder);
    // The list opens without glActiveTexture, as unit 0 is already the active one after the reset.
    const std::vector<std::string> firstUnit(calls.begin(), calls.begin() + 4);
    EXPECT_EQ(firstUnit, (std::vector<std::string> {
        Call("glEnable", GL_TEXTURE_2D), Call("glBindTexture", GL_TEXTURE_2D, 11), Call("glTexEnvf", GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, 0.0f), Env(GL_TEXTURE_ENV_MODE, GL_COMBINE) }));
    // Gives the index of a call's first occurrence. A call that is missing gives calls.size(), the
    // value the LOD bias check further down compares against.
    auto find = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    EXPECT_LT(find(Call("glActiveTexture", GL_TEXTURE1)), find(Call("glBindTexture", GL_TEXTURE_2D, 12)));
    // Unit 1's constant colour comes after its texture and before its combiners.
    const long color = find(Call("glTexEnvfv", GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, "ptr"));
    EXPECT_LT(find(Call("glBindTexture", GL_TEXTURE_2D, 12)), color);
    EXPECT_EQ(calls[color + 1], Call("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE));
    EXPECT_NE(find(Call("glTexEnvf", GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, -0.5f)), static_cast<long>(calls.size()));
    // SetTextureCombiners leaves unit 0 active, whichever unit it touched last.
    EXPECT_EQ(calls.back(), Call("glActiveTexture", GL_TEXTURE0));
    EXPECT_EQ(recorder.Count("glDisable"), 0) << "units 2.. were disabled by the reset already";

    // The same set again costs only the constant colour (and the reuse flag
    // skips even that).
    recorder.Clear();
    Device().SetTextureCombiners(two, &properties);
    EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> { Call("glActiveTexture", GL_TEXTURE1), Call("glTexEnvfv", GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, "ptr"), Call("glActiveTexture", GL_TEXTURE0) }));
    recorder.Clear();
    // With reuse on, applying the set that was applied last is skipped as a whole, including the
    // constant colour that was sent again above.
    Device().SetTextureCombinerReuse(true);
    Device().SetTextureCombiners(two, &properties);
    EXPECT_TRUE(recorder.GetTexts().empty());
    // Dropping the cache must also end the reuse. The recorder was still empty here, so the one
    // glTexEnvfv counted below comes from the call after this one.
    Device().InvalidateTexEnvCache();
    Device().SetTextureCombiners(two, &properties);
    EXPECT_EQ(recorder.Count("glTexEnvfv"), 1) << "after invalidation the set is applied again";
    Device().SetTextureCombinerReuse(false);

    // One stage: unit 1 goes off.
    recorder.Clear();
    Device().SetTextureCombiners(one, &properties);
    // Unit 1 is disabled without its texture being unbound, and unit 0 needs no call because its
    // stage is the same in both sets.
    EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> { Call("glActiveTexture", GL_TEXTURE1), Call("glDisable", GL_TEXTURE_2D), Call("glActiveTexture", GL_TEXTURE0) }));
    recorder.Clear();
    // Unit 1 has just been switched off and unit 12 was never switched on here, so neither request
    // may even select a unit.
    Device().DisableTextureUnit(1);
    Device().DisableTextureUnit(12);
    EXPECT_TRUE(recorder.GetTexts().empty()) << "a disabled unit is left alone";
    EXPECT_TRUE(recorder.GetRedundantCalls().empty()) << ::testing::PrintToString(recorder.GetRedundantCalls());
    Device().DeleteTextureCombiners(two);
    Device().DeleteTextureCombiners(one);
}

TEST_F(TextureStageTest, BindingAfterDeletionReachesGL)
{
    const int texture = Device().CreateTextureID();
    // Unit 1 goes first so that unit 0 is the active one when recording starts. The repeated bind
    // on unit 1 then shows a lone unit switch.
    Device().SetTexture(1, texture, kTexDim2D);
    Device().SetTexture(0, texture, kTexDim2D);
    GLESRecorder recorder;
    Device().SetTexture(1, texture, kTexDim2D);
    EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> { Call("glActiveTexture", GL_TEXTURE1) }));
    // In GL, deleting a texture resets its bindings in the current context to 0. The cached
    // binding has to be forgotten on both units, or the next SetTexture would take the texture for
    // bound and skip the call.
    Device().DeleteTexture(texture);
    recorder.Clear();
    Device().SetTexture(1, texture, kTexDim2D);
    // Unit 1 is still active from the bind before the deletion, and the target is still enabled,
    // so the bind stands alone.
    EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> { Call("glBindTexture", GL_TEXTURE_2D, texture) })) << "still enabled, but rebound";
    Device().SetTexture(0, texture, kTexDim2D);
    // The recorder was not cleared in between: one bind for unit 1 and one for unit 0.
    EXPECT_EQ(recorder.Count("glBindTexture"), 2);
    EXPECT_TRUE(recorder.GetRedundantCalls().empty()) << ::testing::PrintToString(recorder.GetRedundantCalls());
    // Binding a deleted name brings a texture into being again under it in OpenGL ES 1.1, hence
    // the second deletion.
    Device().DeleteTexture(texture);
}

TEST_F(TextureStageTest, LodBiasIsCachedPerUnit)
{
    // Makes unit 1 active and enabled before recording, so the bias call appears without a unit
    // switch in front. The second, equal bias adds nothing.
    Device().SetTexture(1, 3, kTexDim2D);
    GLESRecorder recorder;
    Device().SetTextureLodBias(1, 0.5f);
    Device().SetTextureLodBias(1, 0.5f);
    EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> { Call("glTexEnvf", GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, 0.5f) }));
    gGpuCapabilities.hasMipLevelBias = false;
    recorder.Clear();
    Device().SetTextureLodBias(1, 1.5f);
    EXPECT_TRUE(recorder.GetTexts().empty());
    // Without the capability the value still goes into the cache, though GL is not told.
    EXPECT_EQ(Device().GetStateCache().textures[1].bias, 1.5f);
}

TEST_F(TextureStageTest, TextureParametersFollowFilterWrapAndMips)
{
    // One row maps the device's settings (filter, wrap, mips) to the GL values expected for them.
    struct Case
    {
        int filter;
        int wrap;
        bool mips;
        int magnify, minify, glWrap;
    };
    // Filters 1 and 2 differ only when there are mips: 1 picks the nearest level, 2 blends two
    // levels. Without mips both give plain GL_LINEAR, and filter 0 never blends.
    const Case cases[] = {
        { 0, 0, false, GL_NEAREST, GL_NEAREST, GL_REPEAT },
        { 1, 1, false, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE },
        { 2, 0, false, GL_LINEAR, GL_LINEAR, GL_REPEAT },
        { 0, 1, true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE },
        { 1, 0, true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT },
        { 2, 1, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE },
    };
    const int texture = Device().CreateTextureID();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.filter << " " << c.wrap << " " << c.mips);
        // Each case starts from a forgotten state; otherwise the enable and the bind would show up
        // for the first row alone.
        Device().InvalidateState();
        GLESRecorder recorder;
        Device().SetTextureParams(texture, kTexDim2D, c.filter, c.wrap, 16, c.mips);
        // The requested anisotropy of 16 is cut to what the GPU offers: with a maximum of 8, the
        // call carries 8.
        EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> {
            Call("glEnable", GL_TEXTURE_2D), Call("glBindTexture", GL_TEXTURE_2D, texture),
            Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(16, gGpuCapabilities.maxAnisotropy)),
            Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.glWrap), Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.glWrap),
            Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, c.magnify), Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.minify) }));
    }

    // Without the anisotropic extension nothing is sent for it; a wrap mode
    // GL ES lacks clamps.
    gGpuCapabilities.hasAnisoFilter = false;
    LogCapture log;
    GLESRecorder recorder;
    // The last case left the texture bound and its target enabled, so neither call is repeated.
    // The parameters themselves are sent again. Wrap mode 7 is the unsupported one, and the
    // anisotropy of 8 goes nowhere.
    Device().SetTextureParams(texture, kTexDim2D, 1, 7, 8, false);
    EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> {
        Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE), Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
        Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR), Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR) }));
    // One message for the whole call, although both wrap directions fall back to clamping.
    EXPECT_EQ(log.Take(), std::vector<std::string> { "Wrap mode not supported by OpenGLES!" });
    Device().DeleteTexture(texture);
}
