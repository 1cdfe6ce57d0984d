#pragma once

// What the GPU can do: one global record, gGpuCapabilities. It holds the
// defaults below until the graphics device is created, when DetectGLES fills
// it from the context's extension string and limits, once. Textures, render
// textures, shaders, cameras and render loops read it.
//
// Threads: filled on the main thread before the device exists; read anywhere
// after that.

#include <string>

struct GpuCapabilities
{
    // TextureFormat ids (1 Alpha8 .. 34 ETC_RGB4) index textureFormatSupported;
    // RenderTargetFormat ids (0 .. 7) index renderTargetFormatSupported.
    static constexpr int kTextureFormatCount = 35;
    static constexpr int kRenderTargetFormatCount = 8;

    GpuCapabilities();

    // Fills the record from the current OpenGL ES 1.1 context: prints the
    // extension string, reads the limits and test-renders the 16-bit render
    // target formats. Leaves the framebuffer and renderbuffer bindings as it
    // found them. Needs a current context.
    void DetectGLES();

    std::string versionString;
    std::string vendorString;
    std::string rendererString;
    std::string driverString;
    int shaderCapabilityLevel = 5;
    int maxLights = 8;
    int maxAnisotropy = 1;
    int maxGpuProgramTextures = 1;
    int maxTextureUnits = 2;         // 1..8 after detection
    int maxTextureSize = 256;        // pixels
    int maxRenderTextureSize = 128;  // pixels
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasFixedFunction = true;
    bool hasCameraIntermediateAA = false;
    bool hasBlendConstantFactors = false;
    bool hasBlendOwnColorFactors = false;
    bool hasSeparateAlphaBlend = false;
    bool imageDecodeOption = false;
    bool hasRenderTextureAutoMips = false;
    bool textureFormatSupported[kTextureFormatCount];
    bool renderTargetFormatSupported[kRenderTargetFormatCount];
    bool hasCubeMaps = false;
    bool has3DTextures = false;
    int hasNPOTRenderTextures = 0;
    bool hasRenderTextures = false;
    bool depthRenderTextureFlags[3] = { false, false, false };
    bool lightmapUnitFlag = false;
    bool swizzleVertexColors = false;
    bool hasVertexArrayObjects = false;
    bool disallowFullscreen = false;
    bool renderTextureDepthFlag = false;
};

extern GpuCapabilities gGpuCapabilities;

// Whether the current context's extension string names the extension as a
// whole word. A name that is empty or holds a space is never present. The
// string is fetched on the first test and kept; a failed fetch is tried again
// on the next test.
bool IsGLExtensionSupported(const char* name);
// Drops the kept extension string, for a context made after it was fetched.
void ForgetGLExtensions();
