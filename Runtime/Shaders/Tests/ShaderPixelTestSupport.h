#pragma once

// The pixel tests of shaders and materials: the small framebuffer and the
// device of PixelTest, the shader classes in the registry, the language's
// globals and the built-in textures (the stand-ins of empty texture slots).
// Every object, the render settings' fog mode and the built-in textures are
// gone afterwards.

#include "Runtime/GfxDevice/Tests/PixelTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/ShaderState.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

class ShaderPixelTest : public PixelTest
{
protected:
    static void SetUpTestSuite() { SetUpShaderTestClasses(); }
    void SetUp() override
    {
        PixelTest::SetUp();
        InitializeGlobalShaderProperties();
        CreateBuiltinTextures();
    }
    void TearDown() override
    {
        Matscript::SetGlobalFogMode(kFogDisabled);
        DeleteAllObjectsKeepingFiles();
        CleanupBuiltinTextures();
        PixelTest::TearDown();
    }
};
