// The built-in textures on a real device: the slots they fill, their texels,
// the defaults of each dimension; and cube maps and volume textures, which
// this device keeps in memory only.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
class BuiltinTexturesTest : public DeviceTextureTest
{
protected:
    void TearDown() override
    {
        // The built-in textures are themselves live Texture2D objects, so whatever a test leaves
        // behind would upset the count of nine in SlotsHoldTheirTextures.
        DeleteAllObjectsKeepingFiles();
        CleanupBuiltinTextures();
    }
};

// A slot stores a device texture ID and not an object, so this walks the live Texture2D objects
// for the one with the same ID. Null means that no live texture matches, which callers must check
// before they use the result.
Texture2D* SlotTexture(int slot)
{
    const int id = gGfxDevice->GetBuiltinParams().GetTexEnv(slot).GetTextureID();
    std::vector<Object*> textures;
    Object::FindAllDerivedObjects(Texture2D::GetClassIDStatic(), &textures);
    for (Object* object : textures)
        if (static_cast<Texture2D*>(object)->GetTextureID() == id)
            return static_cast<Texture2D*>(object);
    return nullptr;
}
}

TEST_F(BuiltinTexturesTest, SlotsHoldTheirTextures)
{
    CreateBuiltinTextures();
    CreateBuiltinTextures(); // a second call makes nothing
    std::vector<Object*> textures;
    // The count is taken after both calls, so a second set of textures would show up here as more
    // than nine.
    EXPECT_EQ(Object::FindAllDerivedObjects(Texture2D::GetClassIDStatic(), &textures), 9);
    for (Object* texture : textures)
        EXPECT_EQ(texture->GetHideFlags(), kHideFlagsHideAndDontSave);

    struct Case { int slot; std::vector<std::uint8_t> texel; };
    const Case cases[] = {
        { kBuiltinTexWhite, { 255, 255, 255, 255 } }, { kBuiltinTexBlack, { 0, 0, 0, 0 } }, { kBuiltinTexRed, { 255, 0, 0, 0 } },
        { kBuiltinTexGray, { 127, 127, 127, 127 } }, { kBuiltinTexGrey, { 127, 127, 127, 127 } }, { kBuiltinTexBump, { 127, 127, 255, 127 } },
        { kBuiltinTexLightmap, { 0, 0, 0, 0 } }, { kBuiltinTexQuarnLightmapInd, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = SlotTexture(c.slot);
        ASSERT_NE(texture, nullptr) << c.slot;
        EXPECT_EQ(texture->GetDataWidth(), 4);
        // Compares the first texel alone, as four raw bytes.
        EXPECT_EQ(std::vector<std::uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + 4), c.texel) << c.slot;
        EXPECT_TRUE(texture->IsUploaded());
        const float* texelSize = gGfxDevice->GetBuiltinParams().GetTexelSizeVector(c.slot);
        // The vector holds the reciprocal size first and the size itself from its third component:
        // for a width of 4 these are 1/4 = 0.25 and 4.0.
        EXPECT_EQ(texelSize[0], 0.25f);
        EXPECT_EQ(texelSize[2], 4.0f);
    }
    // Both spellings must lead to one shared object, not to two equal ones; likewise the lightmap
    // slot reuses the black texture.
    EXPECT_EQ(SlotTexture(kBuiltinTexGray), SlotTexture(kBuiltinTexGrey));
    EXPECT_EQ(GetBlackTextureID(), SlotTexture(kBuiltinTexLightmap)->GetTextureID());
    EXPECT_EQ(GetWhiteTexture(), SlotTexture(kBuiltinTexWhite));
    Texture2D* ramp = SlotTexture(kBuiltinTexGreyscaleRamp);
    ASSERT_NE(ramp, nullptr);
    // In the ramp the value equals the column: texel 200 starts at byte 800, and its third byte,
    // 802, holds 200.
    EXPECT_EQ(ramp->GetRawImageData()[200 * 4 + 2], 200);
    EXPECT_EQ(ramp->GetSettings().m_WrapMode, kTexWrapClamp);

    EXPECT_NE(GetDefaultTextureID(kTexDim2D), 0);
    EXPECT_EQ(GetDefaultTextureID(kTexDimAny), GetDefaultTextureID(kTexDim2D));
    EXPECT_EQ(GetDefaultTextureID(kTexDimCube), 0) << "this device has no cube maps";
    EXPECT_EQ(GetDefaultTextureID(kTexDim3D), 0);
}

TEST_F(BuiltinTexturesTest, HaloAndAttenuationTexels)
{
    CreateBuiltinTextures();
    Texture2D* halo = GetHaloFalloffTexture();
    ASSERT_NE(halo, nullptr);
    ASSERT_EQ(halo->GetTextureFormat(), kTexFormatAlpha8);
    // One byte per texel and 64 texels per row. The centre is (32, 32) and the radius 32, so
    // column 48 lies at 16/32 = 0.5, r2 is 0.25, and 255 * 0.75 = 191.25 is stored as 191.
    auto haloTexel = [&](int x, int y) { return halo->GetRawImageData()[y * 64 + x]; };
    EXPECT_EQ(haloTexel(32, 32), 255);
    EXPECT_EQ(haloTexel(0, 32), 0) << "r2 = 1: floor (0.5)";
    EXPECT_EQ(haloTexel(0, 0), 0);
    EXPECT_EQ(haloTexel(48, 32), 191) << "r2 = 0.25";

    Texture2D* attenuation = GetAttenuationTexture();
    ASSERT_NE(attenuation, nullptr);
    ASSERT_EQ(attenuation->GetTextureFormat(), kTexFormatAlpha8) << "this device has no Alpha16";
    EXPECT_EQ(attenuation->GetRawImageData()[0], 255);
    // Halfway along, 19 of 255 is left, about 7 percent; a linear falloff would still have about
    // 127 here. The last entry must be 0 so that light ends at its range.
    EXPECT_EQ(attenuation->GetRawImageData()[512], 19);
    EXPECT_EQ(LightAttenuation(1024, 1024), 0.0f);
    EXPECT_EQ(attenuation->GetRawImageData()[1023], 0);
}

TEST_F(BuiltinTexturesTest, CubemapsAndVolumeTexturesStayInMemory)
{
    Cubemap* cube = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic()));
    LogCapture log;
    // The log keeps counting over the whole test, so each refused size must add exactly one
    // message of its own kind.
    EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32, 0));
    EXPECT_EQ(log.Count("Cubemap faces must be square"), 1);
    EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32, 0));
    EXPECT_EQ(log.Count("Texture has non-power of two size"), 1);
    // The same object accepts a good size after two refusals, so a failed InitTexture leaves it
    // usable.
    ASSERT_TRUE(cube->InitTexture(64, 64, kTexFormatRGBA32, 0));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    {
        // The recorder lives in this block to catch device calls made by the upload: there must be
        // none, and nothing printed either.
        GLESRecorder recorder;
        testing::internal::CaptureStdout();
        cube->UploadTexture(false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(recorder.GetCalls().empty());
    }
    EXPECT_FALSE(cube->IsUploaded());

    // Texture3D has no entry in the class registry, as the ClassIDToRTTI check below shows, so it
    // is made directly and given its instance ID by hand instead of through Produce.
    Texture3D* volume = static_cast<Texture3D*>(Object::AllocateAndAssignInstanceID(ProduceObject<Texture3D>(&GetDefaultAllocator(), kCreateObjectDefault)));
    // Width and height are fine here; the depth of 3 is what fails the power of two rule. The
    // expected count is 2 because the cube map already logged this message once.
    EXPECT_FALSE(volume->InitTexture(16, 16, kTexFormatAlpha8, 0, 3));
    EXPECT_EQ(log.Count("Texture has non-power of two size"), 2);
    ASSERT_TRUE(volume->InitTexture(16, 16, kTexFormatAlpha8, 0, 4));
    volume->UploadTexture(false);
    EXPECT_EQ(log.Count("3D textures are not supported by OpenGLES!"), 1);
    // Unlike the cube map, the volume texture counts as uploaded after its refused upload.
    EXPECT_TRUE(volume->IsUploaded());
    EXPECT_EQ(Object::ClassIDToRTTI(Texture3D::GetClassIDStatic()), nullptr) << "no file can make one";
    DeleteObjectLowLevel(volume); // outside the registry, so no walk of live objects finds it
}
