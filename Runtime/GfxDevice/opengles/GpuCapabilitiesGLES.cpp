// The capability record's defaults and its detection on OpenGL ES 1.1.

#include "Runtime/GfxDevice/GpuCapabilities.h"

#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

// Holds the process-wide capability record and fills it from the current GL context. Limits are
// queried, compressed texture formats follow the extension string, and three render-target formats
// are tried out on a real framebuffer, while other entries are fixed values. The constructor's
// defaults apply until DetectGLES runs, which needs a current context. The extension string is
// kept after the first successful lookup, so ForgetGLExtensions has to come before detection on
// another context.
GpuCapabilities gGpuCapabilities;

namespace
{
// TextureFormat ids that detection decides.
enum
{
    kTexFormatARGB32 = 5,
    kTexFormatRGB24Alternate = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    // First and last bound a loop in DetectGLES, so the ids between them must all belong to this
    // family.
    kTexFormatPVRTCFirst = 30,
    kTexFormatPVRTCLast = 33,
    kTexFormatETC_RGB4 = 34,
};

// RenderTargetFormat ids.
enum
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
};

// Mesa's OpenGL ES 1.1 lists GL_OES_vertex_array_object but makes no vertex
// array objects (the calls fail with GL_INVALID_OPERATION), so the extension
// counts only when the driver makes one. The failure's error is taken, so
// that it is not reported later against some other operation.
bool VertexArrayObjectsWork()
{
    // A failed call writes no name, so a 0 that is still here afterwards tells that the driver
    // made nothing.
    GLuint array = 0;
    gGL.glGenVertexArraysOES(1, &array);
    if (array == 0)
    {
        gGL.glGetError();
        return false;
    }
    gGL.glDeleteVertexArraysOES(1, &array);
    return true;
}

std::string s_Extensions;
// Kept apart from the string so that a driver that lists no extensions is still asked only once.
bool s_HaveExtensions = false;

// GL leaves the variable untouched when it rejects the name, and the fallback is returned.
int GetInteger(GLenum name, int fallback)
{
    GLint value = fallback;
    gGL.glGetIntegerv(name, &value);
    return value;
}

// Whether a colour texture of this format, with a 16-bit depth renderbuffer,
// makes a complete framebuffer. The framebuffer, renderbuffer and texture are
// bound by the caller.
bool IsRenderTargetComplete(GLuint texture, GLuint depth, GLenum format, GLenum type)
{
    gGL.glEnable(GL_TEXTURE_2D);
    gGL.glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter expects mipmaps, and a texture with level 0 alone would count
    // as incomplete under it. That could spoil the answer for a format that works.
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Null data reserves storage without filling it. The 8 x 8 size equals that of the depth
    // renderbuffer, because attachments of one framebuffer must agree in size here.
    gGL.glTexImage2D(GL_TEXTURE_2D, 0, format, 8, 8, 0, format, type, nullptr);
    gGL.glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
    gGL.glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
    const bool complete = gGL.glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    gGL.glBindTexture(GL_TEXTURE_2D, 0);
    return complete;
}

void DetectRenderTargetFormats(bool supported[GpuCapabilities::kRenderTargetFormatCount])
{
    // The window may itself be drawn through a framebuffer object with a non-zero name, so the
    // earlier bindings are saved and put back instead of binding 0 at the end.
    const GLint savedFramebuffer = GetInteger(GL_FRAMEBUFFER_BINDING_OES, 0);
    const GLint savedRenderbuffer = GetInteger(GL_RENDERBUFFER_BINDING_OES, 0);

    GLuint framebuffer = 0, depth = 0, texture = 0;
    gGL.glGenFramebuffersOES(1, &framebuffer);
    gGL.glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gGL.glGenRenderbuffersOES(1, &depth);
    gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, depth);
    gGL.glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 8, 8);
    gGL.glGenTextures(1, &texture);

    struct Candidate
    {
        int format;
        GLenum glFormat;
        GLenum glType;
    };
    const Candidate candidates[] = {
        { kRTFormatRGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5 },
        { kRTFormatARGB4444, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4 },
        { kRTFormatARGB1555, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1 },
    };
    // One texture serves all candidates, since glTexImage2D replaces its storage on each pass.
    // Only entries 4, 5 and 6 are written; DetectGLES sets the others.
    for (const Candidate& candidate : candidates)
        supported[candidate.format] = IsRenderTargetComplete(texture, depth, candidate.glFormat, candidate.glType);

    // The attachments come off while the probe framebuffer is still bound, because these calls act
    // on the bound one. After the saved binding is back, the probe objects can be deleted.
    gGL.glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
    gGL.glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
    gGL.glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(savedFramebuffer));
    gGL.glDeleteFramebuffersOES(1, &framebuffer);
    gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, static_cast<GLuint>(savedRenderbuffer));
    gGL.glDeleteRenderbuffersOES(1, &depth);
    gGL.glDeleteTextures(1, &texture);
}
}

GpuCapabilities::GpuCapabilities()
{
    // Until detection runs, ids 1 to 12 count as supported, id 0 and those from 13 up do not.
    for (int i = 0; i < kTextureFormatCount; ++i)
        textureFormatSupported[i] = i >= 1 && i <= 12;
    for (bool& supported : renderTargetFormatSupported)
        supported = false;
}

bool IsGLExtensionSupported(const char* name)
{
    // A name with a space in it could match across two neighbouring entries of the list, so it is
    // refused.
    if (!name || !*name || std::strchr(name, ' '))
        return false;
    if (!s_HaveExtensions)
    {
        const char* extensions = reinterpret_cast<const char*>(gGL.glGetString(GL_EXTENSIONS));
        // A failed read is not remembered, so a later call with a working context can still
        // succeed.
        if (!extensions)
            return false;
        s_Extensions = extensions;
        s_HaveExtensions = true;
    }
    const char* list = s_Extensions.c_str();
    const size_t length = std::strlen(name);
    // strstr also finds names inside longer ones: GL_EXT_texture is found in
    // GL_EXT_texture_lod_bias, but '_' follows it there, so the search goes on behind the hit.
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + length, name))
    {
        // The test for the list's start comes first, which keeps at[-1] from reading before the
        // string.
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

void ForgetGLExtensions()
{
    s_Extensions.clear();
    s_HaveExtensions = false;
}

void GpuCapabilities::DetectGLES()
{
    // These are fixed texts, not the driver's answers, so they cannot be used to tell GPUs apart.
    versionString = "OpenGLES";
    vendorString = "POWERVR";
    rendererString = "MBXlite";
    driverString = "MBXlite";

    const char* extensions = reinterpret_cast<const char*>(gGL.glGetString(GL_EXTENSIONS));
    if (extensions)
        ConsolePrintf("%s\n", extensions);
    else
        ConsolePrintf("glGetString(GL_EXTENSIONS) - failure\n");

    shaderCapabilityLevel = 6;
    maxLights = 8;

    hasAnisoFilter = IsGLExtensionSupported("GL_EXT_texture_filter_anisotropic");
    // Without the extension GL does not know this name and would raise an error, so the query is
    // left out and 1 means no anisotropy.
    maxAnisotropy = hasAnisoFilter ? GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;

    maxGpuProgramTextures = 0;
    // Held to 1..8, as the client-array state has room for texture coordinates of units 0 to 7: a
    // driver reporting 10 is used with 8.
    maxTextureUnits = GetInteger(GL_MAX_TEXTURE_UNITS, 2);
    if (maxTextureUnits > 8)
        maxTextureUnits = 8;
    if (maxTextureUnits < 1)
        maxTextureUnits = 1;

    maxTextureSize = GetInteger(GL_MAX_TEXTURE_SIZE, 1024);
    maxRenderTextureSize = GetInteger(GL_MAX_RENDERBUFFER_SIZE_OES, 1024);

    hasMipLevelBias = IsGLExtensionSupported("GL_EXT_texture_lod_bias");
    hasMipMaxLevel = IsGLExtensionSupported("GL_APPLE_texture_max_level");
    hasBlendConstantFactors = false;
    hasBlendOwnColorFactors = true;
    hasSeparateAlphaBlend = false;
    hasCameraIntermediateAA = false;
    imageDecodeOption = false;
    hasRenderTextureAutoMips = false;
    hasCubeMaps = false;
    has3DTextures = false;
    hasNPOTRenderTextures = 1;
    hasRenderTextures = true;
    for (bool& flag : depthRenderTextureFlags)
        flag = false;

    // The s3tc extension brings all three formats, the dxt1 one just the first. A driver with dxt1
    // alone ends up with DXT1 on and DXT3 and DXT5 off.
    const bool s3tc = IsGLExtensionSupported("GL_EXT_texture_compression_s3tc");
    textureFormatSupported[kTexFormatARGB32] = false;
    textureFormatSupported[kTexFormatRGB24Alternate] = false;
    textureFormatSupported[kTexFormatAlpha16] = false;
    textureFormatSupported[kTexFormatDXT1] = s3tc || IsGLExtensionSupported("GL_EXT_texture_compression_dxt1");
    textureFormatSupported[kTexFormatDXT3] = s3tc;
    textureFormatSupported[kTexFormatDXT5] = s3tc;
    const bool pvrtc = IsGLExtensionSupported("GL_IMG_texture_compression_pvrtc");
    for (int format = kTexFormatPVRTCFirst; format <= kTexFormatPVRTCLast; ++format)
        textureFormatSupported[format] = pvrtc;
    textureFormatSupported[kTexFormatETC_RGB4] = IsGLExtensionSupported("GL_OES_compressed_ETC1_RGB8_texture");

    // The probes decide the three 16-bit colour formats. The remaining entries set below are taken
    // as given, without a trial.
    DetectRenderTargetFormats(renderTargetFormatSupported);
    renderTargetFormatSupported[kRTFormatARGB32] = true;
    renderTargetFormatSupported[kRTFormatDepth] = true;
    renderTargetFormatSupported[2] = false;
    renderTargetFormatSupported[3] = false;
    renderTargetFormatSupported[kRTFormatDefault] = true;

    swizzleVertexColors = false;
    lightmapUnitFlag = false;
    disallowFullscreen = false;
    renderTextureDepthFlag = false;
    // The trial runs only if the extension is listed, because its entry points need not exist
    // otherwise.
    hasVertexArrayObjects = IsGLExtensionSupported("GL_OES_vertex_array_object") && VertexArrayObjectsWork();
}
