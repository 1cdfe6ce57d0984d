#pragma once

// What the texture tests share: the texture classes in the class registry,
// a fixture that makes textures and deletes them afterwards, and the same on
// a headless OpenGL ES device.

#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/Tests/ScopedRenderManager.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline void RegisterTextureTestClasses()
{
    RegisterObjectClass<Texture2D>();
    RegisterObjectClass<Cubemap>();
    RegisterObjectClass<RenderTexture>();
    // Image filters draw with materials.
    RegisterObjectClass<Shader>();
    RegisterObjectClass<Quarn::Material>();
    // The default resources hold the default font: a file reads only when it knows every class in it.
    RegisterObjectClass<Font>();
    // ... and the default GUI skin, a script object.
    RegisterObjectClass<TextAsset>();
    RegisterObjectClass<MonoScript>();
    RegisterObjectClass<MonoBehaviour>();
    // ... and the meshes of the primitive game objects.
    RegisterObjectClass<Mesh>();
    // Window and camera sizes come from the render manager.
    RegisterObjectClass<RenderManager>();
}

// The registry with the texture classes, once per test program whichever
// suite asks first.
inline void SetUpTextureTestClasses()
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterTextureTestClasses, kSetUpRegistryOnly);
}

class TextureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpTextureTestClasses(); }

    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObjectLowLevel(texture);
    }

    // A texture with defaults, deleted after the test.
    Texture2D& NewTexture()
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->SetDefaults();
        m_Textures.push_back(texture);
        return *texture;
    }

    // The same, initialised to one image of that size and format.
    Texture2D* MakeTexture(int width, int height, int format, unsigned flags = 0)
    {
        Texture2D& texture = NewTexture();
        EXPECT_TRUE(texture.InitTexture(width, height, format, flags, 1));
        return &texture;
    }

    std::vector<Texture2D*> m_Textures;
};

// With the graphics device on a headless window.
class DeviceTextureTest : public TextureTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Window.HasHost()) << m_Window.GetError();
        ASSERT_TRUE(m_Window.Start());
    }

    HeadlessGfxWindow m_Window;
};

// Expects level 0 of texture to hold rows top first, bytesPerPixel each
// pixel (textures store them bottom first).
inline void ExpectRowsTopFirst(const Texture2D& texture, int bytesPerPixel, const std::vector<std::uint8_t>& expected, const std::string& name)
{
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    ASSERT_EQ(expected.size(), rowBytes * height) << name;
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* row = texture.GetRawImageData() + static_cast<std::size_t>(height - 1 - y) * rowBytes;
        ASSERT_TRUE(std::equal(row, row + rowBytes, expected.begin() + static_cast<std::ptrdiff_t>(y * rowBytes))) << name << " row " << y;
    }
}
