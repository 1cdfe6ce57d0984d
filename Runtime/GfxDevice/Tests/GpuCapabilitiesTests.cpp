// Capability detection against faked drivers: the recording layer answers the
// extension string and the texture-unit limit, everything else is Mesa's.

#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// GL entry points carry no user data, so the fakes read their settings from these file-level
// variables, which FakeDriver fills in. Null stands for a driver that fails to return the string.
const char* s_FakeExtensions = nullptr;
// Negative means ask the real driver. Zero is a limit a test may fake, so it cannot serve as the
// marker.
GLint s_FakeTextureUnits = -1;
bool s_FakeArraysWork = true;
// A copy of the driver's function table taken before the fakes go in. The fakes forward through
// it, since calling through the patched table would lead back into themselves.
GLESFunctions s_CapsDriver;

const GLubyte* GL_APIENTRY FakeGetString(GLenum name)
{
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>(s_FakeExtensions);
    return s_CapsDriver.glGetString(name);
}

void GL_APIENTRY FakeGetIntegerv(GLenum name, GLint* value)
{
    if (name == GL_MAX_TEXTURE_UNITS && s_FakeTextureUnits >= 0)
        *value = s_FakeTextureUnits;
    else
        s_CapsDriver.glGetIntegerv(name, value);
}

// Hands out names from 1 up, or zeros when the arrays are meant not to work. Zero is never the
// name of a generated array, so detection can tell a driver that lists the extension without
// delivering it.
void GL_APIENTRY FakeGenVertexArrays(GLsizei count, GLuint* arrays)
{
    for (GLsizei i = 0; i < count; ++i)
        arrays[i] = s_FakeArraysWork ? static_cast<GLuint>(i + 1) : 0;
}

// The faked names were never created in the real context, so deleting them must not reach the
// driver.
void GL_APIENTRY FakeDeleteVertexArrays(GLsizei, const GLuint*)
{
}

// A recorder whose driver has the given extension string and unit count (-1:
// the real one); the capability record is put back afterwards.
class FakeDriver
{
public:
    // Installs the fakes for the lifetime of the object. The settings live in shared variables, so
    // only one FakeDriver may exist at a time.
    FakeDriver(const char* extensions, GLint textureUnits, bool arraysWork = true)
        : m_Saved(gGpuCapabilities)
    {
        // This copy has to come before the assignments below, or the forwarding fakes would find
        // their own addresses in it.
        s_CapsDriver = m_Recorder.Next();
        s_FakeExtensions = extensions;
        s_FakeTextureUnits = textureUnits;
        s_FakeArraysWork = arraysWork;
        m_Recorder.Next().glGetString = &FakeGetString;
        m_Recorder.Next().glGetIntegerv = &FakeGetIntegerv;
        m_Recorder.Next().glGenVertexArraysOES = &FakeGenVertexArrays;
        m_Recorder.Next().glDeleteVertexArraysOES = &FakeDeleteVertexArrays;
        // The extension string is kept after its first fetch, so without this the queries would
        // still answer from the string read when the window started.
        ForgetGLExtensions();
    }
    // Puts the capability record back and drops the fake extension string, so that the next query
    // fetches afresh instead of answering from this case.
    ~FakeDriver()
    {
        gGpuCapabilities = m_Saved;
        ForgetGLExtensions();
    }
    GLESRecorder& Recorder() { return m_Recorder; }

private:
    GLESRecorder m_Recorder;
    GpuCapabilities m_Saved;
};

class GpuCapabilitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starting the window provides the context that forwarded calls need. A failed assertion
        // here makes gtest skip the test body.
        ASSERT_TRUE(m_Window.HasHost()) << m_Window.GetError();
        ASSERT_TRUE(m_Window.Start());
    }

    HeadlessGfxWindow m_Window;
};
}

TEST_F(GpuCapabilitiesTest, DetectionFollowsTheDriver)
{
    struct Case
    {
        // The name only labels failures. The flags at the end are the expected results, in the
        // order in which the rows list them.
        const char* name;
        const char* extensions;
        GLint units;
        bool arraysWork;
        int expectUnits;
        bool aniso, lodBias, vao, pvrtc, dxt1, etc1;
    };
    // Units are clamped to 1 through 8, so 16 becomes 8 and 0 becomes 1. The look-alike row adds a
    // character before or after a real name, which a plain substring search would accept.
    const Case cases[] = {
        { "no anisotropic filtering", "GL_OES_framebuffer_object GL_EXT_texture_lod_bias", 4, true, 4,
            false, true, false, false, false, false },
        { "look-alike names are other extensions", "GL_EXT_texture_filter_anisotropicX xGL_OES_vertex_array_object GL_IMG_texture_compression_pvrtc_2",
            4, true, 4, false, false, false, false, false, false },
        { "whole words anywhere", "GL_EXT_texture_filter_anisotropic GL_IMG_texture_compression_pvrtc GL_EXT_texture_compression_dxt1 GL_OES_compressed_ETC1_RGB8_texture",
            2, true, 2, true, false, false, true, true, true },
        { "sixteen units are eight", "GL_OES_vertex_array_object", 16, true, 8, false, false, true, false, false, false },
        { "listed vertex array objects that do not work are absent", "GL_OES_vertex_array_object", 2, false, 2,
            false, false, false, false, false, false },
        { "no units are one", "", 0, true, 1, false, false, false, false, false, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew on each turn and destroyed at its end, so no case inherits the capabilities
        // or the extension string of the one before.
        FakeDriver driver(c.extensions, c.units, c.arraysWork);
        // Detection prints the extension string, and capturing it keeps the test output readable
        // and lets the text be compared. The capture must be collected before another one starts.
        testing::internal::CaptureStdout();
        gGpuCapabilities.DetectGLES();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, std::string(c.extensions) + "\n");

        const GpuCapabilities& caps = gGpuCapabilities;
        EXPECT_EQ(caps.maxTextureUnits, c.expectUnits);
        EXPECT_EQ(caps.hasAnisoFilter, c.aniso);
        EXPECT_EQ(caps.hasMipLevelBias, c.lodBias);
        EXPECT_EQ(caps.hasVertexArrayObjects, c.vao);
        EXPECT_EQ(caps.textureFormatSupported[30], c.pvrtc);
        EXPECT_EQ(caps.textureFormatSupported[10], c.dxt1);
        // No row lists the full S3TC extension, so this format stays off even where the DXT1
        // extension turns format 10 on.
        EXPECT_EQ(caps.textureFormatSupported[11], false);
        EXPECT_EQ(caps.textureFormatSupported[34], c.etc1);
        if (!c.aniso)
        {
            // Without the extension the limit is a fixed 1, because its GL query is not valid on
            // such a driver.
            EXPECT_EQ(caps.maxAnisotropy, 1);
            const std::vector<std::string> calls = driver.Recorder().GetTexts();
            EXPECT_EQ(std::count(calls.begin(), calls.end(), GLESRecorder::Text("glGetIntegerv", GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<GLint*>(nullptr))), 0)
                << "no anisotropy is asked for";
        }
        // The render-target test runs on the real driver and restores the bindings.
        EXPECT_TRUE(caps.renderTargetFormatSupported[4]);
        EXPECT_TRUE(caps.renderTargetFormatSupported[7]);
        // One framebuffer object serves the tests of all formats and is deleted again, so repeated
        // detection leaves no objects behind.
        EXPECT_EQ(driver.Recorder().Count("glGenFramebuffersOES"), 1);
        EXPECT_EQ(driver.Recorder().Count("glDeleteFramebuffersOES"), 1);
        EXPECT_EQ(driver.Recorder().Count("glDeleteTextures"), 1);
    }
}

TEST_F(GpuCapabilitiesTest, NoExtensionStringMeansNoExtensions)
{
    // The null string plays the failed fetch, and -1 leaves the unit limit to the real driver.
    FakeDriver driver(nullptr, -1);
    testing::internal::CaptureStdout();
    gGpuCapabilities.DetectGLES();
    // The failure is reported but does not stop detection: render textures, checked below, are
    // still found.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "glGetString(GL_EXTENSIONS) - failure\n");
    EXPECT_FALSE(gGpuCapabilities.hasAnisoFilter);
    EXPECT_FALSE(gGpuCapabilities.hasVertexArrayObjects);
    EXPECT_EQ(gGpuCapabilities.maxAnisotropy, 1);
    EXPECT_TRUE(gGpuCapabilities.hasRenderTextures);

    // A failed fetch is not kept: the string is asked for again next time.
    EXPECT_FALSE(IsGLExtensionSupported("GL_OES_vertex_array_object"));
    // The string changes here without a call to ForgetGLExtensions, so the next answer can only
    // turn true if the failed fetch was not stored.
    s_FakeExtensions = "GL_OES_vertex_array_object";
    EXPECT_TRUE(IsGLExtensionSupported("GL_OES_vertex_array_object"));
    // Once fetched it is kept.
    s_FakeExtensions = "";
    // The fake has changed again but the earlier answer stands. Code that swaps the driver must
    // therefore call ForgetGLExtensions, as FakeDriver does.
    EXPECT_TRUE(IsGLExtensionSupported("GL_OES_vertex_array_object"));
}

TEST_F(GpuCapabilitiesTest, ExtensionNamesAreWholeWords)
{
    // GL_B_x stands before GL_B on purpose: a search for GL_B first hits the longer name and has
    // to go on to find the whole word.
    FakeDriver driver("GL_A GL_AB_C GL_B_x GL_B", -1);
    struct Case
    {
        const char* name;
        bool present;
    };
    // The name made of two listed words does occur in the string as text, yet it is refused
    // because it is not a single word.
    const Case cases[] = {
        { "GL_A", true }, { "GL_AB_C", true }, { "GL_B", true }, { "GL_B_x", true },
        { "GL_AB", false }, { "GL_B_", false }, { "B", false }, { "", false },
        { "GL_A GL_AB_C", false }, { "GL_C", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsGLExtensionSupported(c.name), c.present) << "'" << c.name << "'";
    // A null name is a permitted argument and counts as not supported.
    EXPECT_FALSE(IsGLExtensionSupported(nullptr));
    // Ten names and the null query together cost a single fetch.
    EXPECT_EQ(driver.Recorder().Count("glGetString"), 1) << "fetched once, then kept";
}
