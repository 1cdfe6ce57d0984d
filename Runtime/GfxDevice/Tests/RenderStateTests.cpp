// Fixed-function render state seen through the recording layer: the exact GL
// calls of each setter, no call that sets what GL already has, and a cache
// that always agrees with what GL reports, also after foreign code changed
// GL behind the device's back and the state was invalidated.

#include "Runtime/GfxDevice/Tests/DeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>

namespace
{
// The same two factors serve colour and alpha, so a caller that wants separate alpha factors
// changes them afterwards. The flag keeps its default.
BlendStateDesc Blend(int src, int dst, int alphaTest = kFuncDisabled, int mask = kColorWriteAll)
{
    BlendStateDesc desc;
    desc.srcBlend = src;
    desc.dstBlend = dst;
    desc.srcBlendAlpha = src;
    desc.dstBlendAlpha = dst;
    desc.alphaTestFunc = alphaTest;
    desc.colorWriteMask = mask;
    return desc;
}

// What glLightfv and glMaterialfv were given, by light (or face) and parameter.
std::map<std::pair<GLenum, GLenum>, std::vector<float>> s_VectorArguments;
// The GL functions below the recorder, copied before KeepLightfv takes the place of glLightfv. The
// hook forwards through this copy; through the live table it would call itself without end.
GLESFunctions s_Driver;

// A parameter that was not sent yields an empty vector, because the map's operator[] creates the
// missing entry. A comparison with four floats then fails instead of crashing.
std::vector<float> Sent(GLenum light, GLenum name)
{
    return s_VectorArguments[{ light, name }];
}

// Stands in for glLightfv, because the recorder's text shows a pointer argument as "ptr" and not
// its values. Four floats are copied whatever the parameter, so even a spot direction, of which GL
// reads three, must point to four readable floats.
void GL_APIENTRY KeepLightfv(GLenum light, GLenum name, const GLfloat* values)
{
    s_VectorArguments[{ light, name }] = std::vector<float>(values, values + 4);
    s_Driver.glLightfv(light, name, values);
}

class RenderStateTest : public DeviceTest
{
protected:
    // The calls one operation makes on a freshly invalidated device.
    template<class Operation>
    std::vector<std::string> CallsOf(Operation operation)
    {
        // The invalidation comes before the recorder exists, so calls it makes itself stay out of
        // the list. With nothing cached, the operation has to send its complete state, which makes
        // the result independent of earlier tests.
        Device().InvalidateState();
        GLESRecorder recorder;
        operation();
        return recorder.GetTexts();
    }
};
}

TEST_F(RenderStateTest, EqualDescriptionsShareOneStateObject)
{
    const BlendStateDesc alphaBlend = Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    // State objects are shared: the tests compare pointers, so an equal description must return
    // the very same object and not an equal copy.
    const BlendStateObject* blend = Device().CreateBlendState(alphaBlend);
    EXPECT_EQ(Device().CreateBlendState(alphaBlend), blend);
    BlendStateDesc flagged = alphaBlend;
    // The flag is part of the key although it changes no GL call: the two objects differ, yet
    // applying either one gives the same call list.
    flagged.flag = true;
    const BlendStateObject* other = Device().CreateBlendState(flagged);
    EXPECT_NE(other, blend);
    EXPECT_EQ(CallsOf([&] { Device().ApplyBlendState(blend, 0.5f); }), CallsOf([&] { Device().ApplyBlendState(other, 0.5f); }));

    DepthStateDesc depth;
    EXPECT_EQ(Device().CreateDepthState(depth), Device().CreateDepthState(DepthStateDesc()));
    depth.depthWrite = false;
    EXPECT_NE(Device().CreateDepthState(depth), Device().CreateDepthState(DepthStateDesc()));

    // Floats of the raster key compare by their bits.
    RasterStateDesc positive, negative;
    // As numbers -0.0f and 0.0f are equal, but the sign bit differs, so the two descriptions get
    // separate objects. The cost is a spare object, not a wrong state.
    negative.slopeScaledDepthBias = -0.0f;
    EXPECT_NE(Device().CreateRasterState(positive), Device().CreateRasterState(negative));
    EXPECT_EQ(Device().CreateRasterState(positive), Device().CreateRasterState(RasterStateDesc()));
}

TEST_F(RenderStateTest, BlendStatesProgramBlendingAndAlphaTest)
{
    const std::string mask = Call("glColorMask", 1, 1, 1, 1);
    const std::string blendOn = Call("glEnable", GL_BLEND);
    const std::string blendOff = Call("glDisable", GL_BLEND);
    const std::string testOff = Call("glDisable", GL_ALPHA_TEST);
    const std::string testOn = Call("glEnable", GL_ALPHA_TEST);
    // Just the source alpha factor differs from one, zero. That is enough to count as blending,
    // yet glBlendFunc still receives the colour factors one and zero.
    BlendStateDesc oneZeroAlphaBlend = Blend(kBlendOne, kBlendZero);
    oneZeroAlphaBlend.srcBlendAlpha = kBlendSrcAlpha;
    struct Case
    {
        const char* name;
        BlendStateDesc desc;
        float alphaRef;
        // Compared in order: colour mask, blend function, blend switch, alpha function, alpha
        // switch. A function is sent before its switch goes on, and is left out when the switch
        // goes off.
        std::vector<std::string> calls;
        // Null means that applying the state must log nothing; otherwise the log must hold exactly
        // this one message.
        const char* error;
    };
    // The first two cases lie on either side of the point where a greater test is dropped:
    // reference 0.005 leaves alpha testing off, 0.02 turns it on. The cases with unsupported
    // factors fall back to no blending but still program the mask and the alpha test.
    const Case cases[] = {
        { "alpha blending; a greater test against 0.005 is off", Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kFuncGreater), 0.005f,
            { mask, Call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), blendOn, testOff }, nullptr },
        { "a greater test against 0.02 is on", Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kFuncGreater), 0.02f,
            { mask, Call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), blendOn, Call("glAlphaFunc", GL_GREATER, 0.02f), testOn }, nullptr },
        { "one, zero everywhere is no blending", Blend(kBlendOne, kBlendZero), 0.0f, { mask, blendOff, testOff }, nullptr },
        { "one, zero with other alpha factors blends", oneZeroAlphaBlend, 0.0f,
            { mask, Call("glBlendFunc", GL_ONE, GL_ZERO), blendOn, testOff }, nullptr },
        { "multiply", Blend(kBlendDstColor, kBlendZero, kFuncLEqual), 0.5f,
            { mask, Call("glBlendFunc", GL_DST_COLOR, GL_ZERO), blendOn, Call("glAlphaFunc", GL_LEQUAL, 0.5f), testOn }, nullptr },
        { "saturate cannot be a destination", Blend(kBlendOne, kBlendSrcAlphaSaturate), 0.0f, { mask, blendOff, testOff },
            "Blend mode not supported by OpenGLES! Check destination factor" },
        { "source colour cannot be a source", Blend(kBlendSrcColor, kBlendOne), 0.0f, { mask, blendOff, testOff },
            "Blend mode not supported by OpenGLES! Check source factor" },
        { "constant colour", Blend(kBlendConstantColor, kBlendOne), 0.0f, { mask, blendOff, testOff },
            "Blend mode with constant color/alpha are not supported by OpenGLES!" },
        { "a factor outside the enumeration", Blend(kBlendOne, -3), 0.0f, { mask, blendOff, testOff },
            "Blend mode not supported by OpenGLES! Check destination factor" },
        { "red and alpha only", Blend(kBlendOne, kBlendZero, kFuncDisabled, kColorWriteR | kColorWriteA), 0.0f,
            { Call("glColorMask", 1, 0, 0, 1), blendOff, testOff }, nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BlendStateObject* object = Device().CreateBlendState(c.desc);
        // The capture opens after the object is created, so the messages compared below come from
        // applying the state and not from creating it.
        LogCapture log;
        EXPECT_EQ(CallsOf([&] { Device().ApplyBlendState(object, c.alphaRef); }), c.calls);
        const std::vector<std::string> messages = log.Take();
        if (c.error)
            EXPECT_EQ(messages, std::vector<std::string> { c.error });
        else
            EXPECT_TRUE(messages.empty());
    }
}

TEST_F(RenderStateTest, DepthRasterAndWindingCallOnlyForChanges)
{
    DepthStateDesc lessEqualNoWrite;
    lessEqualNoWrite.depthFunc = kFuncLEqual;
    lessEqualNoWrite.depthWrite = false;
    DepthStateDesc off;
    off.depthFunc = kFuncDisabled;
    off.depthWrite = false;
    RasterStateDesc offset;
    offset.depthBias = 2;
    RasterStateDesc front;
    front.cullMode = kCullFront;

    Device().InvalidateState();
    // One invalidation serves the whole test, unlike in CallsOf. Each expected list therefore
    // depends on the steps before it, and moving or removing a step changes what the later ones
    // send.
    GLESRecorder recorder;
    auto step = [&](auto operation) {
        recorder.Clear();
        operation();
        return recorder.GetTexts();
    };
    EXPECT_EQ(step([&] { Device().ApplyDepthState(Device().CreateDepthState(lessEqualNoWrite)); }),
        (std::vector<std::string> { Call("glDepthFunc", GL_LEQUAL), Call("glEnable", GL_DEPTH_TEST), Call("glDepthMask", 0) }));
    // The depth mask is already 0 from the step before, so only the test is switched off. A
    // disabled test has no function to send, which is why GL still holds less-equal for the next
    // step.
    EXPECT_EQ(step([&] { Device().ApplyDepthState(Device().CreateDepthState(off)); }),
        (std::vector<std::string> { Call("glDisable", GL_DEPTH_TEST) }));
    // Back to less-equal: GL still has the function.
    EXPECT_EQ(step([&] { Device().ApplyDepthState(Device().CreateDepthState(lessEqualNoWrite)); }),
        (std::vector<std::string> { Call("glEnable", GL_DEPTH_TEST) }));

    // The arguments of glPolygonOffset are the slope factor and then the constant units, so a
    // depthBias of 2 arrives as 0, 2.
    EXPECT_EQ(step([&] { Device().ApplyRasterState(Device().CreateRasterState(offset)); }),
        (std::vector<std::string> { Call("glCullFace", GL_BACK), Call("glEnable", GL_CULL_FACE), Call("glPolygonOffset", 0.0f, 2.0f),
            Call("glEnable", GL_POLYGON_OFFSET_FILL) }));
    // Culling is already on, so just the face changes. The offset goes back to 0, 0 as well as
    // being disabled, which keeps GL's values equal to the description even while the offset is
    // off.
    EXPECT_EQ(step([&] { Device().ApplyRasterState(Device().CreateRasterState(front)); }),
        (std::vector<std::string> { Call("glCullFace", GL_FRONT), Call("glPolygonOffset", 0.0f, 0.0f), Call("glDisable", GL_POLYGON_OFFSET_FILL) }));
    // A null state makes no GL call and leaves the cache alone: applying the front-culling state
    // again right after it still sends nothing.
    EXPECT_TRUE(step([&] { Device().ApplyRasterState(nullptr); }).empty());
    EXPECT_TRUE(step([&] { Device().ApplyRasterState(Device().CreateRasterState(front)); }).empty());

    EXPECT_EQ(step([&] { Device().SetNormalizationAndWinding(kNormalizationDisabled, true); }),
        (std::vector<std::string> { Call("glDisable", GL_NORMALIZE), Call("glDisable", GL_RESCALE_NORMAL), Call("glFrontFace", GL_CCW) }));
    EXPECT_TRUE(step([&] { Device().SetNormalizationAndWinding(kNormalizationDisabled, true); }).empty());
    // GL_NORMALIZE is off already, so moving to rescaling takes one enable. In the next step the
    // winding stays the same and glFrontFace is not repeated.
    EXPECT_EQ(step([&] { Device().SetNormalizationAndWinding(kNormalizationRescale, false); }),
        (std::vector<std::string> { Call("glEnable", GL_RESCALE_NORMAL), Call("glFrontFace", GL_CW) }));
    EXPECT_EQ(step([&] { Device().SetNormalizationAndWinding(kNormalizationNormalize, false); }),
        (std::vector<std::string> { Call("glEnable", GL_NORMALIZE), Call("glDisable", GL_RESCALE_NORMAL) }));
    EXPECT_TRUE(recorder.GetRedundantCalls().empty()) << ::testing::PrintToString(recorder.GetRedundantCalls());
}

// A long pseudo-random walk through render state. After every step what GL
// reports is what the last applied objects ask for; no call sets what GL
// already has; and after foreign code scrambles GL and the state is
// invalidated, the next settings put everything right again.
TEST_F(RenderStateTest, CacheAgreesWithGLOverARandomWalk)
{
    const BlendStateDesc blendDescs[] = {
        Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kFuncGreater),
        Blend(kBlendOne, kBlendZero),
        Blend(kBlendOne, kBlendOne, kFuncDisabled, kColorWriteR | kColorWriteG),
        Blend(kBlendDstColor, kBlendZero, kFuncLEqual),
        Blend(kBlendOne, kBlendSrcAlphaSaturate, kFuncGreater),
        Blend(kBlendOneMinusDstAlpha, kBlendSrcColor, kFuncNotEqual, kColorWriteA),
    };
    const float alphaRefs[] = { 0.005f, 0.02f, 0.5f };
    // Entry 0 keeps the defaults of the description, here and in the raster list below, so the
    // walk also returns to the default states.
    DepthStateDesc depthDescs[4];
    depthDescs[1].depthFunc = kFuncLEqual;
    depthDescs[2].depthFunc = kFuncDisabled;
    depthDescs[3].depthFunc = kFuncAlways;
    depthDescs[3].depthWrite = false;
    RasterStateDesc rasterDescs[4];
    rasterDescs[1].cullMode = kCullOff;
    rasterDescs[2].cullMode = kCullFront;
    rasterDescs[2].depthBias = 1;
    rasterDescs[3].slopeScaledDepthBias = 1.5f;
    // Indexed by the kFunc values. It is read only where the function is not kFuncDisabled, so the
    // entry for the disabled function does not matter.
    const int glCompare[] = { GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS };

    // What GL must show: the descriptions last applied.
    BlendStateDesc blend;
    float alphaRef = 0.0f;
    // While a flag is false, check skips that group: before the first state is applied, and after
    // foreign code changed GL, no description says what GL holds.
    bool blendKnown = false, depthKnown = false, rasterKnown = false;
    DepthStateDesc depth;
    RasterStateDesc raster;
    // A value of -1 means unknown and skips the comparison. The winding has no such value: it is
    // compared from the first step on, so the fixture must start with GL_CW.
    int normalization = -1, mirrored = 0, lighting = -1, colorMaterial = -1, fogMode = -1;
    // A colour clear opens the full colour mask and leaves it open. Applying a blend state must
    // then restore that state's mask, even if the same object was applied before the clear.
    bool colorCleared = false;

    auto isOn = [](GLenum cap) { return glIsEnabled(cap) != 0; };
    auto integer = [](GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    };
    auto real = [](GLenum name) {
        GLfloat value[4] = {};
        glGetFloatv(name, value);
        return value[0];
    };
    auto check = [&](int step) {
        SCOPED_TRACE(step);
        if (blendKnown)
        {
            // Both tables are indexed by the kBlend values, and -1 marks a factor that GL ES 1.x
            // does not take on that side, such as source colour as a source. They have 11 entries,
            // so a description added to blendDescs must keep its factors within them.
            const int src[] = { GL_ZERO, GL_ONE, GL_DST_COLOR, -1, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, -1, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA };
            const int dst[] = { GL_ZERO, GL_ONE, -1, GL_SRC_COLOR, -1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, -1, GL_ONE_MINUS_SRC_ALPHA };
            const bool supported = src[blend.srcBlend] != -1 && dst[blend.dstBlend] != -1;
            // Just the colour factors are looked at, which holds because Blend gives alpha the
            // same ones. A description with its own alpha factors would break this model: one,
            // zero with another alpha factor does blend, as the table test above shows.
            const bool blends = supported && !(blend.srcBlend == kBlendOne && blend.dstBlend == kBlendZero);
            EXPECT_EQ(isOn(GL_BLEND), blends);
            if (blends)
            {
                EXPECT_EQ(integer(GL_BLEND_SRC), src[blend.srcBlend]);
                EXPECT_EQ(integer(GL_BLEND_DST), dst[blend.dstBlend]);
            }
            // In the mask, bit 8 is red and bit 1 is alpha, while GL answers in the order red,
            // green, blue, alpha. The value 15 is all four channels, as a colour clear leaves
            // them.
            const int mask = colorCleared ? 15 : blend.colorWriteMask;
            GLboolean written[4];
            glGetBooleanv(GL_COLOR_WRITEMASK, written);
            EXPECT_EQ(written[0] != 0, (mask & 8) != 0);
            EXPECT_EQ(written[3] != 0, (mask & 1) != 0);
            // A greater test with a reference up to 0.01 counts as no test. Of the three
            // references used, 0.005 turns it off and 0.02 and 0.5 keep it; less-equal and
            // not-equal test with each of them.
            const bool tests = blend.alphaTestFunc != kFuncDisabled && !(blend.alphaTestFunc == kFuncGreater && alphaRef <= 0.01f);
            EXPECT_EQ(isOn(GL_ALPHA_TEST), tests);
            if (tests)
            {
                EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), glCompare[blend.alphaTestFunc]);
                EXPECT_EQ(real(GL_ALPHA_TEST_REF), alphaRef);
            }
        }
        if (depthKnown)
        {
            EXPECT_EQ(isOn(GL_DEPTH_TEST), depth.depthFunc != kFuncDisabled);
            if (depth.depthFunc != kFuncDisabled)
            {
                EXPECT_EQ(integer(GL_DEPTH_FUNC), glCompare[depth.depthFunc]);
            }
            // The write mask is compared even when the depth test is off, because the device has
            // to program it in both cases.
            EXPECT_EQ(integer(GL_DEPTH_WRITEMASK) != 0, depth.depthWrite);
        }
        if (rasterKnown)
        {
            EXPECT_EQ(isOn(GL_CULL_FACE), raster.cullMode != kCullOff);
            if (raster.cullMode != kCullOff)
            {
                EXPECT_EQ(integer(GL_CULL_FACE_MODE), raster.cullMode == kCullFront ? GL_FRONT : GL_BACK);
            }
            EXPECT_EQ(isOn(GL_POLYGON_OFFSET_FILL), raster.depthBias != 0 || raster.slopeScaledDepthBias != 0.0f);
            // Units and factor are compared even when the offset is disabled, since a state
            // without offset must send 0, 0 and not merely switch it off.
            EXPECT_EQ(real(GL_POLYGON_OFFSET_UNITS), static_cast<float>(raster.depthBias));
            EXPECT_EQ(real(GL_POLYGON_OFFSET_FACTOR), raster.slopeScaledDepthBias);
        }
        if (normalization >= 0)
        {
            // Unlit, GL keeps no normalization: nothing else reads normals.
            const int shown = lighting == 0 ? kNormalizationDisabled : normalization;
            EXPECT_EQ(isOn(GL_NORMALIZE), shown == kNormalizationNormalize);
            EXPECT_EQ(isOn(GL_RESCALE_NORMAL), shown == kNormalizationRescale);
        }
        EXPECT_EQ(integer(GL_FRONT_FACE), mirrored ? GL_CCW : GL_CW);
        if (lighting >= 0)
        {
            EXPECT_EQ(isOn(GL_LIGHTING), lighting == 1);
        }
        if (colorMaterial >= 0)
        {
            EXPECT_EQ(isOn(GL_COLOR_MATERIAL), colorMaterial != 0);
        }
        if (fogMode >= 0)
        {
            EXPECT_EQ(isOn(GL_FOG), fogMode != 0);
            if (fogMode != 0)
            {
                EXPECT_EQ(integer(GL_FOG_MODE), fogMode == kFogExp2 ? GL_EXP2 : fogMode == kFogExp ? GL_EXP : GL_LINEAR);
            }
        }
    };

    // The seed is fixed and the C++ standard defines the sequence of mt19937, so a failing step
    // number can be reproduced. Taking the remainder avoids the standard distributions, whose
    // results differ between libraries. Adding or removing a pick changes the whole walk after it.
    std::mt19937 random(26);
    auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    LogCapture log; // the unsupported blend factors complain on every change
    GLESRecorder recorder;
    std::vector<std::string> redundant;
    const float clearColor[4] = { 0, 0, 0, 1 };
    for (int step = 0; step < 600; ++step)
    {
        recorder.Clear();
        bool invalidated = false;
        // Blend states get two of the nine choices. The last choice acts one time in four, so
        // foreign code interferes in about one step of 36, or some 17 times in 600 steps.
        switch (pick(9))
        {
        case 0:
        case 1:
            blend = blendDescs[pick(6)];
            alphaRef = alphaRefs[pick(3)];
            Device().ApplyBlendState(Device().CreateBlendState(blend), alphaRef);
            blendKnown = true;
            colorCleared = false;
            break;
        case 2:
            // For a null state the expected description stays as it was, so check proves that null
            // changes nothing in GL. The raster case below does the same.
            if (pick(5) == 0)
                Device().ApplyDepthState(nullptr);
            else
            {
                depth = depthDescs[pick(4)];
                Device().ApplyDepthState(Device().CreateDepthState(depth));
                depthKnown = true;
            }
            break;
        case 3:
            if (pick(5) == 0)
                Device().ApplyRasterState(nullptr);
            else
            {
                raster = rasterDescs[pick(4)];
                Device().ApplyRasterState(Device().CreateRasterState(raster));
                rasterKnown = true;
            }
            break;
        case 4:
            normalization = pick(3);
            mirrored = pick(2);
            Device().SetNormalizationAndWinding(normalization, mirrored != 0);
            break;
        case 5:
            lighting = pick(2);
            colorMaterial = pick(2) * 2;
            Device().SetLighting(lighting == 1, colorMaterial);
            break;
        case 6:
            fogMode = pick(4);
            if (fogMode == 0)
                Device().DisableFog();
            else
            {
                FogParams fog;
                fog.fogMode = fogMode;
                fog.density = pick(2) ? 0.1f : 0.2f;
                Device().EnableFog(fog);
            }
            break;
        case 7:
        {
            // glClear obeys the write masks, so the device has to open the matching mask first.
            // The model records that it stays open: the full colour mask or depth writes hold
            // until the next blend or depth state is applied.
            const int flags = pick(2) ? kGfxClearColor : kGfxClearDepth;
            Device().Clear(flags, clearColor, 1.0f, 0);
            if (flags == kGfxClearColor)
                colorCleared = true;
            else
                depth.depthWrite = true;
            break;
        }
        default:
            if (pick(4) != 0)
                break;
            // Foreign GL code changes everything behind the device's back.
            glEnable(GL_BLEND);
            glBlendFunc(GL_ZERO, GL_DST_ALPHA);
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_NEVER, 0.75f);
            glDisable(GL_DEPTH_TEST);
            glDepthFunc(GL_NEVER);
            glDepthMask(GL_FALSE);
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT_AND_BACK);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(9.0f, 9.0f);
            glEnable(GL_NORMALIZE);
            glEnable(GL_RESCALE_NORMAL);
            glEnable(GL_COLOR_MATERIAL);
            glEnable(GL_FOG);
            glFogf(GL_FOG_MODE, GL_EXP2);
            glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
            // This comes after the foreign calls, so that nothing they changed is still believed.
            // The recorder also has to forget, or it would judge the next settings against values
            // from before.
            Device().InvalidateState();
            recorder.ForgetState();
            blendKnown = depthKnown = rasterKnown = false;
            normalization = lighting = colorMaterial = -1;
            // The winding and the fog are expected to be known right after an invalidation: the
            // check of this same step wants GL_CW, even if the winding was mirrored, and fog off,
            // although the foreign code just enabled it.
            mirrored = 0;
            fogMode = 0;
            invalidated = true;
            break;
        }
        // The foreign calls may well set what GL already had, for example enable blending that was
        // on. They are not the device's calls, so this step is left out of the count.
        if (!invalidated)
        {
            for (const std::string& call : recorder.GetRedundantCalls())
                redundant.push_back(std::to_string(step) + ": " + call);
        }
        check(step);
        // The walk stops at the first step that fails, since a wrong state would make the
        // following steps fail too. Redundant calls do not stop it; they are gathered with their
        // step and reported together at the end.
        if (HasFailure())
            break;
    }
    EXPECT_TRUE(redundant.empty()) << ::testing::PrintToString(redundant);
}

TEST_F(RenderStateTest, LightsMaterialAndAmbient)
{
    GLESRecorder recorder;
    // The order matters: the table is copied while it still holds the real glLightfv, and only
    // then is the hook put in. The calls still pass through the recorder, so they can be counted
    // as well as read.
    s_Driver = recorder.Next();
    recorder.Next().glLightfv = &KeepLightfv;
    Device().InvalidateState();
    recorder.Clear();

    LightParams directional;
    directional.position = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    directional.color = Vector4f(1.0f, 0.5f, 0.25f, 1.0f);
    Device().SetLight(0, directional);
    // A w of 0 marks a direction. GL wants the vector towards the light, so the device sends the
    // negated one: 0, 0, 1 becomes 0, 0, -1. The negated zeros compare equal to 0.0f.
    EXPECT_EQ(Sent(GL_LIGHT0, GL_POSITION), (std::vector<float> { 0.0f, 0.0f, -1.0f, 0.0f }));
    EXPECT_EQ(Sent(GL_LIGHT0, GL_DIFFUSE), (std::vector<float> { 1.0f, 0.5f, 0.25f, 1.0f }));
    EXPECT_EQ(Sent(GL_LIGHT0, GL_AMBIENT), (std::vector<float> { 0.0f, 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ(recorder.Count("glLightfv"), 4) << "position, diffuse, specular, ambient; no spot direction";

    LightParams spot;
    spot.position = Vector4f(1.0f, 2.0f, 3.0f, 1.0f);
    spot.spotDirection = Vector4f(0.0f, -1.0f, 0.0f, 0.0f);
    // This is the full angle of the cone, while GL measures the cutoff from the axis, so 30
    // degrees is sent as 15. Unlike the directional light, position and direction go out with
    // their signs unchanged.
    spot.spotAngle = 30.0f;
    spot.quadAtten = 0.5f;
    recorder.Clear();
    Device().SetLight(1, spot);
    EXPECT_EQ(Sent(GL_LIGHT1, GL_POSITION), (std::vector<float> { 1.0f, 2.0f, 3.0f, 1.0f }));
    EXPECT_EQ(Sent(GL_LIGHT1, GL_SPOT_DIRECTION), (std::vector<float> { 0.0f, -1.0f, 0.0f, 0.0f }));
    EXPECT_EQ(StateTexts(recorder), (std::vector<std::string> {
        Call("glEnable", GL_LIGHT1), Call("glLightfv", GL_LIGHT1, GL_POSITION, "ptr"), Call("glLightfv", GL_LIGHT1, GL_SPOT_DIRECTION, "ptr"),
        Call("glLightfv", GL_LIGHT1, GL_DIFFUSE, "ptr"), Call("glLightfv", GL_LIGHT1, GL_SPECULAR, "ptr"), Call("glLightfv", GL_LIGHT1, GL_AMBIENT, "ptr"),
        Call("glLightf", GL_LIGHT1, GL_CONSTANT_ATTENUATION, 1.0f), Call("glLightf", GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 0.5f),
        Call("glLightf", GL_LIGHT1, GL_SPOT_CUTOFF, 15.0f), Call("glLightf", GL_LIGHT1, GL_SPOT_EXPONENT, 15.0f) }));

    // No longer a spot, then a spot again: the exponent GL has still holds.
    spot.spotAngle = -1.0f;
    Device().SetLight(1, spot);
    spot.spotAngle = 30.0f;
    Device().SetLight(1, spot);
    EXPECT_TRUE(recorder.GetRedundantCalls().empty()) << ::testing::PrintToString(recorder.GetRedundantCalls());

    // Lights 2..7 were never set; all but 0 and 1 go (unset counts as on).
    recorder.Clear();
    Device().DisableLights(1);
    // The argument is how many lights stay: the seven calls are lights 1 to 7, and the call with 0
    // below finds just light 0 left to disable. A light that is turned off also gets a black
    // diffuse colour, sent before the glDisable.
    EXPECT_EQ(recorder.Count("glDisable"), 7);
    EXPECT_EQ(Sent(GL_LIGHT1, GL_DIFFUSE), (std::vector<float> { 0.0f, 0.0f, 0.0f, 0.0f }));
    recorder.Clear();
    Device().DisableLights(0);
    EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> { Call("glLightfv", GL_LIGHT0, GL_DIFFUSE, "ptr"), Call("glDisable", GL_LIGHT0) }));
    // Indices just outside GL's lights 0 to 7 must be accepted without a crash. Nothing else is
    // asserted about them, and the recorder is cleared before the next comparison.
    Device().SetLight(-1, spot);
    Device().SetLight(8, spot);

    // Shininess is clamped to 0..1 before it is scaled to GL's 0..128.
    const Vector4f grey(0.5f, 0.5f, 0.5f, 1.0f);
    recorder.Clear();
    Device().SetMaterial(grey, grey, grey, grey, 2.0f);
    Device().SetMaterial(grey, grey, grey, grey, 3.0f);
    Device().SetMaterial(grey, grey, grey, grey, -1.0f);
    // Of the three calls, 2 is clamped to 1 and sent as 128, 3 clamps to the same value and sends
    // nothing, and -1 becomes 0. The first call sends four colours before the shininess, which is
    // why it is found at index 4.
    EXPECT_EQ(recorder.Count("glMaterialf"), 2);
    EXPECT_EQ(recorder.GetCalls()[4].Text(), Call("glMaterialf", GL_FRONT_AND_BACK, GL_SHININESS, 128.0f));
    EXPECT_EQ(recorder.GetCalls().back().Text(), Call("glMaterialf", GL_FRONT_AND_BACK, GL_SHININESS, 0.0f));

    // Colour material off: the cache vouches for every colour. On: GL ES
    // replaces ambient and diffuse, so they are sent again.
    Device().SetLighting(true, kColorMaterialDisabled);
    // This call brings the cache up to date after the change of mode and is not checked itself;
    // the same material sent again after the clear must then make no call. The second half repeats
    // the pattern with colour material on.
    Device().SetMaterial(grey, grey, grey, grey, 0.0f);
    recorder.Clear();
    Device().SetMaterial(grey, grey, grey, grey, 0.0f);
    EXPECT_TRUE(recorder.GetTexts().empty());
    Device().SetLighting(true, kColorMaterialAmbientAndDiffuse);
    Device().SetMaterial(grey, grey, grey, grey, 0.0f);
    recorder.Clear();
    Device().SetMaterial(grey, grey, grey, grey, 0.0f);
    EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> { Call("glMaterialfv", GL_FRONT_AND_BACK, GL_AMBIENT, "ptr"),
        Call("glMaterialfv", GL_FRONT_AND_BACK, GL_DIFFUSE, "ptr") }));
    {
        LogCapture log;
        Device().SetLighting(true, kColorMaterialEmission);
        EXPECT_EQ(log.Count("Unsupported color material mode (only AmbientAndDiffuse is supported by OpenGLES)!"), 1);
    }

    recorder.Clear();
    Device().SetAmbient(grey);
    Device().SetAmbient(grey);
    Device().SetColor(grey);
    Device().SetColor(grey);
    EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> { Call("glLightModelfv", GL_LIGHT_MODEL_AMBIENT, "ptr"), Call("glColor4f", 0.5f, 0.5f, 0.5f, 1.0f) }));
    // The map is global and outlives the test, so it is emptied to keep these values from
    // answering for another test's calls.
    s_VectorArguments.clear();
}

TEST_F(RenderStateTest, FogSendsWhatChanges)
{
    FogParams linear;
    linear.fogMode = kFogLinear;
    linear.start = 2.0f;
    linear.end = 8.0f;
    linear.density = 0.25f;
    linear.color = Vector4f(0.5f, 0.5f, 1.0f, 1.0f);
    // The three descriptions differ in their mode alone, so a change from one to another shows
    // exactly which parameters the device sends again.
    FogParams exp = linear;
    exp.fogMode = kFogExp;
    FogParams exp2 = linear;
    exp2.fogMode = kFogExp2;

    Device().InvalidateState();
    GLESRecorder recorder;
    auto step = [&](auto operation) {
        recorder.Clear();
        operation();
        return recorder.GetTexts();
    };
    EXPECT_EQ(step([&] { Device().EnableFog(linear); }), (std::vector<std::string> {
        Call("glFogx", GL_FOG_MODE, GL_LINEAR), Call("glEnable", GL_FOG), Call("glFogf", GL_FOG_START, 2.0f), Call("glFogf", GL_FOG_END, 8.0f),
        Call("glFogf", GL_FOG_DENSITY, 0.25f), Call("glFogfv", GL_FOG_COLOR, "ptr") }));
    EXPECT_TRUE(step([&] { Device().EnableFog(linear); }).empty());
    EXPECT_EQ(step([&] { Device().EnableFog(exp); }), (std::vector<std::string> { Call("glFogx", GL_FOG_MODE, GL_EXP) }));
    // Disabling fog also sets GL's density to 0. Enabling it again therefore has to send 0.25 once
    // more, while start, end and colour are still in GL and are not repeated.
    EXPECT_EQ(step([&] { Device().DisableFog(); }), (std::vector<std::string> { Call("glFogf", GL_FOG_DENSITY, 0.0f), Call("glDisable", GL_FOG) }));
    EXPECT_TRUE(step([&] { Device().DisableFog(); }).empty());
    EXPECT_EQ(step([&] { Device().EnableFog(exp2); }),
        (std::vector<std::string> { Call("glFogx", GL_FOG_MODE, GL_EXP2), Call("glEnable", GL_FOG), Call("glFogf", GL_FOG_DENSITY, 0.25f) }));
    EXPECT_TRUE(recorder.GetRedundantCalls().empty()) << ::testing::PrintToString(recorder.GetRedundantCalls());
}

// The projection reaches GL turned for the screen orientation while the
// window is the target; the getter answers what was set.
TEST_F(RenderStateTest, ProjectionIsTurnedForTheOrientation)
{
    Matrix4x4f projection;
    // The box is off centre on purpose: its translation is -1/3 in x and -1/2 in y. With a
    // symmetric box both would be 0, and a wrong turn of the translation would go unnoticed.
    projection.SetOrtho(-2.0f, 4.0f, -1.0f, 3.0f, 0.5f, 10.0f);
    struct Case
    {
        int orientation;
        float angle;
    };
    // Pairs of orientation and expected angle. The values 0 and 7 get no rotation, the same as
    // orientation 1.
    const Case cases[] = { { 1, 0.0f }, { 0, 0.0f }, { 2, 180.0f }, { 3, -90.0f }, { 4, 90.0f }, { 7, 0.0f } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orientation);
        SetOrientation(c.orientation);
        GLESRecorder recorder;
        Device().SetProjectionMatrix(projection.GetPtr());
        std::vector<std::string> expected { Call("glMatrixMode", GL_PROJECTION) };
        if (c.angle != 0.0f)
        {
            // GL multiplies each new matrix on the right, so identity, rotation, projection gives
            // rotation times projection: a vertex is projected first and turned on the screen
            // afterwards.
            expected.push_back(Call("glLoadIdentity"));
            expected.push_back(Call("glRotatef", c.angle, 0.0f, 0.0f, 1.0f));
            expected.push_back(Call("glMultMatrixf", "ptr"));
        }
        else
            expected.push_back(Call("glLoadMatrixf", "ptr"));
        // The device leaves the model-view mode current, so a matrix loaded next does not land in
        // the projection.
        expected.push_back(Call("glMatrixMode", GL_MODELVIEW));
        EXPECT_EQ(recorder.GetTexts(), expected);
        EXPECT_EQ(std::memcmp(Device().GetProjectionMatrix(), projection.GetPtr(), sizeof(float) * 16), 0);

        // What GL holds: the rotation applied after the projection.
        GLfloat held[16];
        glGetFloatv(GL_PROJECTION_MATRIX, held);
        const float radians = c.angle * 3.14159265f / 180.0f;
        // The angles are multiples of 90 degrees, so the true values are -1, 0 or 1. Rounding
        // removes the float error, such as a cosine of about -4e-8 at 90 degrees.
        const float cosine = std::round(std::cos(radians)), sine = std::round(std::sin(radians));
        for (int column = 0; column < 4; ++column)
        {
            // GL stores matrices by column. At 90 degrees a column's x becomes -y and its y
            // becomes x, so the translation -1/3, -1/2 is held as 1/2, -1/3. A turn about z leaves
            // the third row alone, which is why that row is compared exactly.
            const float x = projection.Get(0, column), y = projection.Get(1, column);
            EXPECT_NEAR(held[column * 4 + 0], cosine * x - sine * y, 1e-6f);
            EXPECT_NEAR(held[column * 4 + 1], sine * x + cosine * y, 1e-6f);
            EXPECT_EQ(held[column * 4 + 2], projection.Get(2, column));
        }
    }
}

TEST_F(RenderStateTest, ViewAndWorldMatricesMultiply)
{
    Matrix4x4f view, world;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    world.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    // Set before the view on purpose: SetViewMatrix puts the world matrix back to identity, so
    // callers have to set the view first and the world after it.
    Device().SetWorldMatrix(world.GetPtr());
    Device().SetViewMatrix(view.GetPtr());
    EXPECT_EQ(std::memcmp(Device().GetWorldMatrix(), Matrix4x4f::identity.GetPtr(), sizeof(float) * 16), 0) << "the view resets the world";
    Device().SetWorldMatrix(world.GetPtr());
    GLfloat held[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, held);
    EXPECT_EQ(held[0], 2.0f);
    // The translation stays 1, 2, 3 because the product is view times world. In the other order
    // the scale of 2 would double it to 2, 4, 6.
    EXPECT_EQ(held[12], 1.0f);
    EXPECT_EQ(held[14], 3.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

// The render loop sets the identity world matrix before every object: the
// same world matrix again loads nothing, but a new view, a new world matrix
// or an invalidation (GL's model-view unknown) loads it.
TEST_F(RenderStateTest, TheSameWorldMatrixIsLoadedOnce)
{
    Matrix4x4f view, world;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    world.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    const float* identity = Matrix4x4f::identity.GetPtr();
    // Each group of calls gets a new recorder, but the device keeps its matrices from one group to
    // the next, so the groups depend on their order.
    auto loads = [this](const std::function<void()>& calls) {
        GLESRecorder recorder;
        calls();
        return recorder.Count("glLoadMatrixf");
    };
    EXPECT_EQ(loads([&] { Device().SetViewMatrix(view.GetPtr()); Device().SetWorldMatrix(identity); Device().SetWorldMatrix(identity); }), 1);
    // The scale loads, its repetition does not, and the return to identity loads again, which
    // makes 2. In the next group the identity is already the current world matrix, yet the
    // invalidation forces one load.
    EXPECT_EQ(loads([&] { Device().SetWorldMatrix(world.GetPtr()); Device().SetWorldMatrix(world.GetPtr()); Device().SetWorldMatrix(identity); }), 2);
    EXPECT_EQ(loads([&] { Device().InvalidateState(); Device().SetWorldMatrix(identity); }), 1);
    // An identity of the caller's own is compared by value: the shared one
    // after it loads nothing, and the shared one after another matrix loads.
    const Matrix4x4f ownIdentity = Matrix4x4f::identity;
    // In order: the scale loads, the caller's identity loads, the shared identity is equal and
    // loads nothing, the scale loads, the shared identity loads. That makes 4.
    EXPECT_EQ(loads([&] {
        Device().SetWorldMatrix(world.GetPtr());
        Device().SetWorldMatrix(ownIdentity.GetPtr());
        Device().SetWorldMatrix(identity);
        Device().SetWorldMatrix(world.GetPtr());
        Device().SetWorldMatrix(identity);
    }), 4);
    GLfloat held[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, held);
    EXPECT_EQ(std::memcmp(held, identity, sizeof(held)), 0) << "the invalidation forgot the view";
}

TEST_F(RenderStateTest, ImmediateModeBatchesAndDraws)
{
    // A reference to the live cache, so the vertex buffer can be read between the immediate calls.
    const GLESStateCache& state = Device().GetStateCache();
    auto draws = [](const GLESRecorder& recorder) {
        std::vector<std::string> texts;
        for (const GLESRecorder::Call& call : recorder.GetCalls())
        {
            // Searching backwards from position 0 can match at the start alone, so this is a test
            // for the prefix. It keeps glDrawArrays as well as glDrawElements and drops the state
            // calls around them.
            if (std::string(call.name).rfind("glDraw", 0) == 0)
                texts.push_back(call.Text());
        }
        return texts;
    };

    {
        GLESRecorder recorder;
        Device().ImmediateBegin(kPrimitiveTriangles);
        Device().ImmediateEnd();
        EXPECT_TRUE(recorder.GetTexts().empty()) << "an empty batch draws and sets nothing";
    }
    {
        GLESRecorder recorder;
        Device().ImmediateBegin(kPrimitiveTriangles);
        // A full batch of 252 vertices is drawn without waiting for ImmediateEnd. As 252 divides
        // by 2, 3 and 4, no line, triangle or quad is split between batches. The one vertex left
        // over stays in the buffer until the end empties it.
        for (int i = 0; i < 253; ++i)
            Device().ImmediateVertex(0.0f, 0.0f, 0.0f);
        EXPECT_EQ(draws(recorder), (std::vector<std::string> { Call("glDrawArrays", GL_TRIANGLES, 0, 252) }));
        EXPECT_EQ(state.immediate.vertices.size(), 1u);
        Device().ImmediateEnd();
        EXPECT_TRUE(state.immediate.vertices.empty());
    }
    {
        GLESRecorder recorder;
        Device().ImmediateBegin(kPrimitiveTriangleStrip);
        for (int i = 0; i < 300; ++i)
            Device().ImmediateVertex(0.0f, 0.0f, 0.0f);
        Device().ImmediateEnd();
        // The second batch starts with the first's last two vertices.
        EXPECT_EQ(draws(recorder), (std::vector<std::string> { Call("glDrawArrays", GL_TRIANGLE_STRIP, 0, 252), Call("glDrawArrays", GL_TRIANGLE_STRIP, 0, 50) }));
    }
    {
        GLESRecorder recorder;
        Device().ImmediateBegin(kPrimitiveQuads);
        for (int i = 0; i < 8; ++i)
            Device().ImmediateVertex(0.0f, 0.0f, 0.0f);
        Device().ImmediateEnd();
        EXPECT_EQ(recorder.Count("glDrawElements"), 1);
        EXPECT_EQ(draws(recorder)[0], Call("glDrawElements", GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, "ptr"));
        const std::vector<uint16_t> indices(state.immediate.quadIndices, state.immediate.quadIndices + 12);
        // Each quad becomes two triangles that share the diagonal from its first to its third
        // vertex. The second quad uses the same pattern with 4 added, so 8 vertices give 12
        // indices.
        EXPECT_EQ(indices, (std::vector<uint16_t> { 1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4 }));
        // A second identical batch enables and disables the same arrays, but
        // never sets what GL already has.
        recorder.Clear();
        Device().ImmediateBegin(kPrimitiveQuads);
        for (int i = 0; i < 4; ++i)
            Device().ImmediateVertex(0.0f, 0.0f, 0.0f);
        Device().ImmediateEnd();
        EXPECT_TRUE(recorder.GetRedundantCalls().empty()) << ::testing::PrintToString(recorder.GetRedundantCalls());
    }

    // Colours are clamped and truncated to bytes; they and the texture
    // coordinates carry over to the following vertices.
    Device().ImmediateBegin(kPrimitiveLines);
    // Red 1.5 is clamped to 1 and gives 255, green 0.5 gives 127.5 and is cut to 127, blue -1 is
    // clamped to 0, and alpha 0.25 gives 63.75, cut to 63.
    Device().ImmediateColor(1.5f, 0.5f, -1.0f, 0.25f);
    Device().ImmediateTexCoordAll(0.25f, 0.75f);
    Device().ImmediateVertex(1.0f, 2.0f, 3.0f);
    Device().ImmediateVertex(4.0f, 5.0f, 6.0f);
    // The second vertex is read because it set no colour or coordinates itself. This has to happen
    // before ImmediateEnd, which empties the vector and would leave the reference dangling.
    const ImmediateVertexGLES& second = state.immediate.vertices[1];
    EXPECT_EQ((std::vector<int> { second.color[0], second.color[1], second.color[2], second.color[3] }), (std::vector<int> { 255, 127, 0, 63 }));
    // ImmediateTexCoordAll fills the coordinates of every texture unit, so the one at index 7 must
    // hold the value too.
    EXPECT_EQ(second.texCoords[7][1], 0.75f);
    EXPECT_EQ(second.x, 4.0f);
    Device().ImmediateEnd();
}
