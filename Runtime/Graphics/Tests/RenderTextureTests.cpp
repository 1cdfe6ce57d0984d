// Render textures, the pool of temporary ones and image filters on a real
// OpenGL ES 1.1 context (Mesa, headless): the description settled at awake,
// creation and its refusals, switching targets, drawing into a texture and
// reading it back against hand-written OpenGL ES, grabs, the stored form, the
// pool's reuse and ageing, and filters alternating two temporaries.

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Tests/PixelTestSupport.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <map>

namespace
{
// Gives each test a pool of temporaries and a render manager with an 80 x 60 window, and owns the
// textures a test makes for itself. Make fills in the description and wakes the texture but makes
// no surfaces; those come with Create or with the first activation. Whatever is put into
// m_Textures is deleted when the test ends, so a texture taken from the pool must stay out of the
// list: the pool deletes its own.
class RenderTextureTest : public PixelTest
{
protected:
    static void SetUpTestSuite() { SetUpTextureTestClasses(); }

    void SetUp() override
    {
        PixelTest::SetUp();
        RenderBufferManager::Initialize();
        m_RenderManager = std::make_unique<ScopedRenderManager>();
        GetRenderManager().SetWindowRect(Rectf(0, 0, 80, 60));
    }

    void TearDown() override
    {
        // The window becomes the target before anything is deleted, so that no texture dies while
        // it is the active one. The pool is then emptied while the render manager still exists,
        // and the base class, set up first, goes last.
        RenderTexture::SetActive(nullptr);
        for (RenderTexture* texture : m_Textures)
            DeleteObjectLowLevel(texture);
        RenderBufferManager::Cleanup();
        m_RenderManager.reset();
        PixelTest::TearDown();
    }

    std::unique_ptr<ScopedRenderManager> m_RenderManager;

    RenderTexture* Make(int width, int height, bool powerOfTwo = false, int color = kRTFormatARGB32, int depth = kDepthFormat16)
    {
        RenderTexture* texture = NewObject<RenderTexture>();
        texture->SetDefaults();
        texture->SetIsPowerOfTwo(powerOfTwo);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(color);
        texture->SetDepthFormat(depth);
        // The description has to be complete by now, as awake settles it: with the power-of-two
        // flag a width of 100 would come out as 128. A test that needs an unsettled size sets it
        // after this call.
        texture->Awake(kAwakeCreatedAtRunTime);
        m_Textures.push_back(texture);
        return texture;
    }

    RenderBufferManager& Pool() { return *GetRenderBufferManager(); }

    std::vector<RenderTexture*> m_Textures;
};

// Shared by the hand-written and the device's clears, so that pictures compared with each other
// have the same background.
const float kClear[4] = { 0.1f, 0.2f, 0.3f, 1.0f };

// The quads overlap for x from -0.2 to 0.3 and y from -0.6 to 0.1, and together lie off centre, so
// a picture that came back mirrored, turned or moved would not match. The first quad's colour and
// alpha also change from left to right, the alpha from 255 to 128.
std::vector<PixelVertex> Picture()
{
    // Two overlapping quads of different colours over part of the target.
    return { { -0.8f, -0.6f, 0, 255, 40, 0, 255, 0, 0 }, { -0.8f, 0.5f, 0, 255, 40, 0, 255, 0, 0 }, { 0.3f, 0.5f, 0, 0, 90, 255, 128, 0, 0 },
        { 0.3f, -0.6f, 0, 0, 90, 255, 128, 0, 0 }, { -0.2f, -0.9f, 0, 20, 200, 20, 255, 0, 0 }, { -0.2f, 0.1f, 0, 20, 200, 20, 255, 0, 0 },
        { 0.9f, 0.1f, 0, 20, 200, 20, 255, 0, 0 }, { 0.9f, -0.9f, 0, 20, 200, 20, 255, 0, 0 } };
}
}

TEST_F(RenderTextureTest, AwakeSettlesTheDescription)
{
    struct Case
    {
        const char* name;
        int width, height;
        bool powerOfTwo, cubemap;
        int color;
        int expectedWidth, expectedHeight;
    };
    // Each side goes to the nearer power of two: 100 is 28 below 128 but 36 above 64, and 300 is
    // 44 above 256 but 212 below 512. 96 lies 32 from both 64 and 128 and goes up; 5 goes down to
    // 4. A cube map takes its width for the height, so 64 x 32 becomes 64 x 64.
    const Case cases[] = {
        { "nearer powers of two", 100, 300, true, false, kRTFormatARGB32, 128, 256 },
        { "a tie goes up", 96, 5, true, false, kRTFormatARGB32, 128, 4 },
        { "sizes below 2 become 1", 0, -7, false, false, kRTFormatARGB32, 1, 1 },
        { "other sizes stay", 100, 300, false, false, kRTFormatARGB32, 100, 300 },
        { "cube maps are square", 64, 32, true, true, kRTFormatARGB32, 64, 64 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderTexture* texture = NewObject<RenderTexture>();
        m_Textures.push_back(texture);
        texture->SetIsPowerOfTwo(c.powerOfTwo);
        texture->SetIsCubemap(c.cubemap);
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        texture->SetMipMap(true);
        texture->Awake(kAwakeCreatedAtRunTime);
        EXPECT_EQ(texture->GetWidth(), c.expectedWidth);
        EXPECT_EQ(texture->GetHeight(), c.expectedHeight);
        EXPECT_EQ(texture->GetTexelSizeX(), 1.0f / c.expectedWidth);
        // Repeating needs power-of-two sizes.
        EXPECT_EQ(texture->GetSettings().m_WrapMode, kTexWrapClamp);
    }

    RenderTexture* depth = NewObject<RenderTexture>();
    m_Textures.push_back(depth);
    // The power-of-two flag is set so that the size cannot be what forbids repeating: the depth
    // format alone costs the texture its mip maps and its wrap mode.
    depth->SetIsPowerOfTwo(true);
    depth->SetColorFormat(kRTFormatDepth);
    depth->SetMipMap(true);
    depth->GetSettings().m_WrapMode = kTexWrapRepeat;
    depth->Awake(kAwakeCreatedAtRunTime);
    EXPECT_FALSE(depth->HasMipMap());
    EXPECT_EQ(depth->GetSettings().m_WrapMode, kTexWrapClamp);
    RenderTexture* repeating = Make(64, 64, true);
    repeating->GetSettings().m_WrapMode = kTexWrapRepeat;
    // Make has already woken this texture, so awake runs a second time to see the wrap mode set
    // since then. With a colour format and power-of-two sizes the repeat survives, unlike in the
    // depth texture above.
    repeating->Awake(kAwakeCreatedAtRunTime);
    EXPECT_EQ(repeating->GetSettings().m_WrapMode, kTexWrapRepeat);
}

// Every slot that uses a render texture samples all of it: a size change or
// a creation pushes the scale (1, 1) to the slots linked to the texture, and
// only to them.
TEST_F(RenderTextureTest, SlotsUsingTheTextureGetItsUVScale)
{
    RenderTexture* texture = Make(32, 16);
    RenderTexture* other = Make(8, 8);
    Matscript::TexEnv first, second, left;
    first.SetTexture(texture);
    second.SetTexture(texture);
    left.SetTexture(texture);
    // Giving the slot another texture has to undo its link to the first one; otherwise the changes
    // below would still reach it.
    left.SetTexture(other);
    // Run in this order on the same texture. Create comes last because a created texture refuses
    // new sizes.
    const std::function<void()> changes[] = {
        [&] { texture->SetWidth(64); },
        [&] { texture->SetHeight(24); },
        [&] { ASSERT_TRUE(texture->Create()); },
    };
    for (size_t i = 0; i < std::size(changes); ++i)
    {
        SCOPED_TRACE(i);
        // Set anew before each change, to values other than 1, so that a scale pushed by an
        // earlier change cannot pass for this one's.
        for (Matscript::TexEnv* slot : { &first, &second, &left })
            slot->SetTexelScale(0.5f, 2.0f);
        changes[i]();
        for (Matscript::TexEnv* slot : { &first, &second })
        {
            EXPECT_EQ(slot->GetTexelScaleU(), 1.0f);
            EXPECT_EQ(slot->GetTexelScaleV(), 1.0f);
        }
        EXPECT_EQ(left.GetTexelScaleU(), 0.5f) << "a slot given another texture";
        EXPECT_EQ(left.GetTexelScaleV(), 2.0f);
    }
    texture->Release();
}

TEST_F(RenderTextureTest, CreationRefusesWhatTheDeviceCannotMake)
{
    // Lowered to 64 so that small textures already meet the limit.
    gGpuCapabilities.maxRenderTextureSize = 64;
    struct Case
    {
        const char* name;
        int width, height;
        bool powerOfTwo, cubemap;
        int color;
        const char* error;
        int createdWidth, createdHeight;
    };
    // Halving applies to power-of-two textures only, takes both sides at once and stops as soon as
    // one side fits the limit of 64. So 256 x 256 goes over 128 x 128 to 64 x 64, 256 x 128 stops
    // at 128 x 64 with its width still above the limit, and 128 x 16 is not halved at all. The
    // cube map is refused at 32 x 32 because it lacks the flag, although its sizes are powers of
    // two.
    const Case cases[] = {
        { "a power-of-two texture of another size", 48, 32, true, false, kRTFormatARGB32, "RenderTexture.Create failed: width or height is not a power of two", 0, 0 },
        { "no size", 0, 32, false, false, kRTFormatARGB32, "RenderTexture.Create failed: width & height must be larger than 0", 0, 0 },
        { "a cube map of any size", 32, 32, false, true, kRTFormatARGB32, "RenderTexture.Create failed: cube maps must be power of two and width must match height", 0, 0 },
        { "too large", 100, 80, false, false, kRTFormatARGB32, "RenderTexture.Create failed: requested size is too large.", 0, 0 },
        { "too large, power of two: halved", 256, 256, true, false, kRTFormatARGB32, nullptr, 64, 64 },
        { "halved until one side fits", 256, 128, true, false, kRTFormatARGB32, nullptr, 128, 64 },
        { "one side too large goes as it is", 128, 16, true, false, kRTFormatARGB32, nullptr, 128, 16 },
        { "a format GL ES lacks", 16, 16, false, false, 2, "RenderTexture.Create failed: format unsupported.", 0, 0 },
        { "RGB565", 16, 16, false, false, kRTFormatRGB565, nullptr, 16, 16 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderTexture* texture = NewObject<RenderTexture>();
        m_Textures.push_back(texture);
        texture->SetColorFormat(c.color);
        texture->SetIsCubemap(c.cubemap);
        texture->SetIsPowerOfTwo(c.powerOfTwo);
        texture->Awake(kAwakeCreatedAtRunTime);
        // Set after awake, so the sizes are taken as they are.
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        // Capturing starts only here, so that the list holds what Create itself reports: exactly
        // one message for a refusal and none for a success.
        LogCapture log;
        const bool created = texture->Create();
        EXPECT_EQ(created, c.error == nullptr);
        const std::vector<std::string> messages = log.Take();
        if (c.error)
        {
            EXPECT_EQ(messages, std::vector<std::string> { c.error });
            EXPECT_FALSE(texture->IsCreated());
            continue;
        }
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        EXPECT_EQ(texture->GetWidth(), c.createdWidth);
        EXPECT_EQ(texture->GetHeight(), c.createdHeight);
        // Halving changes the size after awake has worked out the texel size, so creation has to
        // bring that up to date too.
        EXPECT_EQ(texture->GetTexelSizeY(), 1.0f / c.createdHeight);
        EXPECT_TRUE(Device().IsTextureValid(texture->GetTextureID()));
    }

    // A limit this low is refused with a message of its own. Halving 8 x 8 twice would give 2 x 2,
    // yet the texture is not shrunk that far.
    gGpuCapabilities.maxRenderTextureSize = 2;
    RenderTexture* small = Make(8, 8, true);
    LogCapture log;
    EXPECT_FALSE(small->Create());
    EXPECT_EQ(log.Count("RenderTexture.Create failed: maxRenderTextureSize is too small"), 1);
}

// A cube render texture gets no colour surface on GL ES but its depth
// surface; activating it binds the window, as binding needs both.
TEST_F(RenderTextureTest, CubeTexturesHaveOnlyDepth)
{
    RenderTexture* cube = NewObject<RenderTexture>();
    m_Textures.push_back(cube);
    cube->SetIsPowerOfTwo(true);
    cube->SetIsCubemap(true);
    // The width is enough, since awake makes a cube map square; creation would refuse sides that
    // differ.
    cube->SetWidth(32);
    cube->Awake(kAwakeCreatedAtRunTime);
    ASSERT_TRUE(cube->Create());
    EXPECT_EQ(cube->GetColorSurface(), nullptr);
    EXPECT_NE(cube->GetDepthSurface(), nullptr);
    RenderTexture::SetActive(cube);
    // The recorded active texture and the bound framebuffer part ways here: the cube counts as
    // active while drawing would go to the window.
    EXPECT_EQ(RenderTexture::GetActive(), cube);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(bound, GetWindowFramebuffer());
}

TEST_F(RenderTextureTest, ChangesWhileCreatedAreRefused)
{
    RenderTexture* texture = Make(32, 32);
    ASSERT_TRUE(texture->Create());
    struct Case
    {
        std::function<void()> change;
        const char* error;
    };
    const Case cases[] = {
        { [&] { texture->SetWidth(64); }, "Resizing of render texture that is loaded not supported!" },
        { [&] { texture->SetHeight(64); }, "Resizing of render texture that is loaded not supported!" },
        { [&] { texture->SetColorFormat(kRTFormatRGB565); }, "Changing format of render texture that is loaded not supported!" },
        { [&] { texture->SetDepthFormat(kDepthFormatNone); }, "Setting depth of render texture that is loaded not supported!" },
        { [&] { texture->SetIsCubemap(true); }, "Setting cubemap mode of render texture that is loaded not supported!" },
    };
    // Each refused setter reports one error and leaves the value alone, which the width and the
    // colour format show after the loop.
    for (const Case& c : cases)
    {
        LogCapture log;
        c.change();
        EXPECT_EQ(log.Take(), std::vector<std::string> { c.error });
    }
    EXPECT_EQ(texture->GetWidth(), 32);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatARGB32);

    // Released, it takes changes again; the current target's format is the
    // window's 16-bit one.
    texture->Release();
    // The default format is resolved when it is set, not when the texture is created: the getter
    // already returns the concrete format.
    texture->SetColorFormat(kRTFormatDefault);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatRGB565);
    // The power-of-two flag makes the surfaces anew.
    ASSERT_TRUE(texture->Create());
    // Unlike the setters above, this one is accepted on a created texture. At 32 x 32 the new
    // surfaces pass the power-of-two check of Create, so the texture ends up created again.
    texture->SetIsPowerOfTwo(true);
    EXPECT_TRUE(texture->IsCreated());
}

TEST_F(RenderTextureTest, SwitchingTargets)
{
    RenderTexture* first = Make(32, 16);
    RenderTexture* second = Make(8, 8);
    RenderTexture::SetActive(first);
    ASSERT_TRUE(first->IsCreated()) << "made on first activation";
    EXPECT_EQ(RenderTexture::GetActive(), first);
    // Holds x, y, width and height, in that order.
    int viewport[4];
    Device().GetViewport(viewport);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 16);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), Device().GetFramebufferObject());

    // The active one again changes nothing, not even the viewport.
    Device().SetViewport(1, 1, 2, 2);
    {
        GLESRecorder recorder;
        RenderTexture::SetActive(first);
        EXPECT_TRUE(recorder.GetTexts().empty());
    }
    RenderTexture::SetActive(second, -1, RenderTexture::kActiveKeepViewport);
    Device().GetViewport(viewport);
    EXPECT_EQ(viewport[2], 2);

    // The window: its rectangle turned for the orientation.
    SetOrientation(kLandscapeRight);
    const Rectf portrait(0, 0, 60, 80);
    GetRenderManager().SetWindowRect(Rectf(10, 5, 60, 40), &portrait);
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(bound, GetWindowFramebuffer());
    Device().GetViewport(viewport);
    // In this orientation the window rectangle (10, 5, 60, 40) is turned within a portrait screen
    // 60 wide. The new x is the portrait width less the old y and height, 60 - 5 - 40 = 15; the
    // new y is the old x, 10; and the sides swap to 40 x 60.
    EXPECT_EQ((std::vector<int>(viewport, viewport + 4)), (std::vector<int> { 60 - 5 - 40, 10, 40, 60 }));
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureSwitchesToTheWindow)
{
    RenderTexture* texture = Make(16, 16);
    RenderTexture::SetActive(texture);
    LogCapture log;
    texture->Release();
    // Both messages are expected, in this order. The release still goes through, and leaves the
    // recorded texture, the device's colour surface and the bound framebuffer all at the window.
    EXPECT_EQ(log.Take(), (std::vector<std::string> { "Releasing render texture that is set to be RenderTexture.active!",
        "RenderTexture warning: Destroying active render texture. Switching to main context." }));
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(Device().GetActiveColorSurface(), nullptr);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(bound, GetWindowFramebuffer());

    // Releasing all: the window first, then every texture.
    RenderTexture* other = Make(16, 16);
    RenderTexture::SetActive(other);
    // Only the surfaces are released. The objects live on, so the texture can still be asked for
    // its state here and is deleted in TearDown as usual.
    RenderTexture::ReleaseAllRenderTextures();
    EXPECT_FALSE(other->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}

// Drawn into a render texture and read back, the picture is the one
// hand-written OpenGL ES draws into its own framebuffer texture; sampled onto
// a target, the texture shows it again; a grab copies the framebuffer.
TEST_F(RenderTextureTest, DrawingIntoATextureAndReadingItBack)
{
    const std::vector<PixelVertex> picture = Picture();
    ResetGL();
    glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawQuadsGL(picture);
    // The reference for the rest of the test: the drawing into the texture, the texture sampled
    // onto the window and both grabs are held against these pixels.
    const std::vector<uint8_t> expected = Read();

    RenderTexture* texture = Make(kSize, kSize);
    // The calls above went straight to OpenGL ES, past the device, so the device is put into a
    // known state before it draws.
    ResetDevice();
    RenderTexture::SetActive(texture);
    // Making the surface bound its texture on unit 0; a pass would set the
    // units up, and this picture has no texture.
    Device().DisableTextureUnit(0);
    Device().Clear(kGfxClearColor | kGfxClearDepth, kClear, 1.0f, 0);
    DrawImmediate(picture);
    EXPECT_TRUE(SamePicture(expected, Read()));

    // The texture drawn 1:1 over the target.
    RenderTexture::SetActive(nullptr);
    ResetDevice();
    Matscript::PropertyTable properties;
    const FastPropertyName mainTex("_MainTex");
    properties.SetTexture(mainTex, texture);
    Matscript::TextureStage stage;
    stage.textureProperty = mainTex;
    // Replace takes its first argument alone, so each pixel is the plain texel; neither the quad's
    // vertex colour nor a previous stage gets in. The alpha has a combiner of its own because the
    // picture's alpha varies as well.
    stage.colorCombiner = MakeCombinerWord(kCombinerReplace, kCombinerTexture, kCombinerSrcColor, kCombinerPrevious, kCombinerSrcColor);
    stage.alphaCombiner = MakeCombinerWord(kCombinerReplace, kCombinerTexture, kCombinerSrcAlpha, kCombinerPrevious, kCombinerSrcAlpha);
    TextureCombinerSet* set = Device().CreateTextureCombiners(1, &stage, &properties);
    ASSERT_NE(set, nullptr);
    Device().SetTextureCombiners(set, &properties);
    DrawImmediate(FullQuad(255, 255, 255, 255));
    EXPECT_TRUE(SamePicture(expected, Read()));
    Device().DeleteTextureCombiners(set);

    // Grabbing the hand-written picture from the bound framebuffer, shifted
    // by -4 in x: the leftmost 12 columns land at the texture's left edge.
    RenderTexture* grabbed = Make(kSize, kSize);
    ResetGL();
    glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawQuadsGL(picture);
    // Make created no surfaces for this texture, and nothing else does before the grab, so the
    // grab has to make them itself to have somewhere to copy to.
    grabbed->GrabFromFramebuffer(0, 0, kSize, kSize);
    RenderTexture::SetActive(grabbed);
    EXPECT_TRUE(SamePicture(expected, Read()));
    RenderTexture* shiftedGrab = Make(kSize, kSize);
    ResetGL();
    glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawQuadsGL(picture);
    shiftedGrab->GrabFromFramebuffer(-4, 0, kSize, kSize);
    RenderTexture::SetActive(shiftedGrab);
    const std::vector<uint8_t> shifted = Read();
    // The part of the rectangle left of the framebuffer is cut off and leaves no gap: column 0 of
    // the framebuffer lands in column 0, not in column 4. Only the first 12 pixels of each row, 48
    // bytes, are compared; the columns after them are left open.
    for (int y = 0; y < kSize; ++y)
        EXPECT_EQ(std::memcmp(&shifted[y * kSize * 4], &expected[y * kSize * 4], 12 * 4), 0) << "row " << y;
}

TEST_F(RenderTextureTest, StoredFormRoundTrips)
{
    // The four values differ from each other and from what Make uses by default, so fields that
    // were swapped or not stored would show.
    RenderTexture* texture = Make(64, 32, false, kRTFormatRGB565, kDepthFormat24);
    texture->SetName("Mirror");
    std::vector<UInt8> bytes = WriteObjectBytes(*texture);
    // Name (length 6, padded to 8), then width, height, depth format, colour format.
    ASSERT_GE(bytes.size(), 28u);
    int32_t stored[4];
    // The name takes 4 bytes for its length and 8 for its padded characters, so the width starts
    // at byte 12. Four integers of 4 bytes follow and end at byte 28, the least size asked for
    // above.
    std::memcpy(stored, &bytes[12], sizeof(stored));
    EXPECT_EQ((std::vector<int32_t>(stored, stored + 4)), (std::vector<int32_t> { 64, 32, kDepthFormat24, kRTFormatRGB565 }));
    RenderTexture* copy = NewObject<RenderTexture>();
    m_Textures.push_back(copy);
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    EXPECT_EQ(copy->GetWidth(), 64);
    EXPECT_EQ(copy->GetColorFormat(), kRTFormatRGB565);
    // Writing the copy again compares the whole stored form, including the height, the depth
    // format and whatever follows byte 28.
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
}

TEST_F(RenderTextureTest, PoolReusesWhatWasHandedBack)
{
    // The arguments are width, height, depth format, colour format, the cube map flag and the
    // power-of-two flag.
    RenderTexture* first = Pool().GetTempBuffer(32, 16, kDepthFormat16, kRTFormatARGB32, false, false);
    RenderTexture* second = Pool().GetTempBuffer(32, 16, kDepthFormat16, kRTFormatARGB32, false, false);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1");
    EXPECT_STREQ(second->GetName(), "TempBuffer 2");
    EXPECT_EQ(first->GetHideFlags(), kHideFlagsDontSave);
    EXPECT_LT(first->GetInstanceID(), 0);

    // Changed before the texture is handed back, so that the next request shows whether a user's
    // settings leak to the one after.
    first->GetSettings().m_FilterMode = kTexFilterNearest;
    first->GetSettings().m_WrapMode = kTexWrapRepeat;
    Pool().ReleaseTempBuffer(first);
    EXPECT_EQ(Pool().GetTempBuffer(32, 16, kDepthFormat16, kRTFormatARGB32, false, false), first);
    EXPECT_EQ(first->GetSettings().m_FilterMode, kTexFilterBilinear) << "settings reset on reuse";
    EXPECT_EQ(first->GetSettings().m_WrapMode, kTexWrapClamp);

    // Anything else of the description differs: no reuse.
    Pool().ReleaseTempBuffer(first);
    RenderTexture* other = Pool().GetTempBuffer(32, 16, kDepthFormat24, kRTFormatARGB32, false, false);
    EXPECT_NE(other, first);
    // The flag itself is part of the match: 32 and 16 are powers of two already, yet the free
    // texture made without the flag is not used.
    RenderTexture* powerOfTwo = Pool().GetTempBuffer(32, 16, kDepthFormat16, kRTFormatARGB32, false, true);
    EXPECT_NE(powerOfTwo, first);
    // Four textures exist: the first, the second and the two that did not match. Only the first is
    // free, which leaves three taken.
    EXPECT_EQ(Pool().GetTextureCount(), 4);
    EXPECT_EQ(Pool().GetTakenCount(), 3);

    // Not the pool's: reported, nothing changes; null: nothing.
    RenderTexture* mine = Make(8, 8);
    LogCapture log;
    Pool().ReleaseTempBuffer(mine);
    Pool().ReleaseTempBuffer(nullptr);
    EXPECT_EQ(log.Take(), std::vector<std::string> { "Attempting to release RenderTexture that were not gotten as a temp buffer" });
    EXPECT_EQ(Pool().GetTextureCount(), 4);

    // Camera-sized requests need a camera; cube maps must be square.
    EXPECT_EQ(Pool().GetTempBuffer(-1, -1, 0, kRTFormatARGB32, false, false), nullptr);
    // The camera's sizes are rounded to the nearest whole pixel: 40.4 gives 40 and 29.6 gives 30.
    const Rectf camera(0, 0, 40.4f, 29.6f);
    GetRenderManager().SetCurrentCameraPixelRect(&camera);
    RenderTexture* cameraSized = Pool().GetTempBuffer(-1, -1, 0, kRTFormatARGB32, false, false);
    ASSERT_NE(cameraSized, nullptr);
    EXPECT_EQ(cameraSized->GetWidth(), 40);
    EXPECT_EQ(cameraSized->GetHeight(), 30);
    EXPECT_EQ(Pool().GetTempBuffer(64, 32, 0, kRTFormatARGB32, true, true), nullptr);
    EXPECT_EQ(Pool().GetTempBuffer(-1, -1, 0, kRTFormatARGB32, true, true), nullptr);

    // Everything goes, handed out or not.
    const int id = second->GetInstanceID();
    Pool().ReleaseAll();
    EXPECT_EQ(Pool().GetTextureCount(), 0);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(RenderTextureTest, PoolAgesOutUnaskedTextures)
{
    // Moves the counter off zero first, so that the age is seen to count from the hand-back and
    // not from the start of the pool.
    for (int frame = 0; frame < 10; ++frame)
        Pool().GarbageCollect();
    ASSERT_EQ(Pool().GetFrameCounter(), 10);
    RenderTexture* texture = Pool().GetTempBuffer(16, 16, 0, kRTFormatARGB32, false, false);
    ASSERT_TRUE(texture->Create());
    const int id = texture->GetInstanceID();
    Pool().ReleaseTempBuffer(texture);
    // Handed back at frame 10, the texture outlives each collection up to frame 25, 15 frames
    // later, and is deleted by the one that brings the counter to 26.
    while (Pool().GetFrameCounter() < 25)
    {
        Pool().GarbageCollect();
        ASSERT_NE(Object::IDToPointer(id), nullptr) << "alive at " << Pool().GetFrameCounter();
    }
    Pool().GarbageCollect();
    EXPECT_EQ(Pool().GetFrameCounter(), 26);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(Pool().GetTextureCount(), 0);

    // Handed-out textures do not age.
    RenderTexture* kept = Pool().GetTempBuffer(16, 16, 0, kRTFormatARGB32, false, false);
    // Far more than the 16 collections that removed the free texture above.
    for (int frame = 0; frame < 40; ++frame)
        Pool().GarbageCollect();
    EXPECT_EQ(Pool().GetTextureCount(), 1);
    Pool().ReleaseTempBuffer(kept);
}

namespace
{
// Filters stand for themselves by small fake objects; they record what they
// were given.
struct FilterCall
{
    int filter;
    RenderTexture* source;
    RenderTexture* destination;
};
// What the filter callbacks share with the tests. The callbacks are plain functions and cannot
// carry state of their own, so the calls and the sorting keys are kept out here; a test that reads
// the calls clears them first.
std::vector<FilterCall> s_Calls;
std::map<Object*, int> s_Keys;

// The pointer only carries the filter's number and must never be dereferenced. Dividing the
// address by 16 gives the number back: filter 3 is address 48, and 48 / 16 is 3. Numbers start at
// 1, as 0 would give a null object.
Object* FakeObject(int n)
{
    return reinterpret_cast<Object*>(static_cast<uintptr_t>(n) * 16);
}

void RecordRender(Object* object, RenderTexture* source, RenderTexture* destination)
{
    s_Calls.push_back({ static_cast<int>(reinterpret_cast<uintptr_t>(object) / 16), source, destination });
}

int KeyOf(Object* object)
{
    return s_Keys[object];
}

// The key is stored under the fake object before the entry exists, so KeyOf finds it whenever the
// filters ask. Two calls with the same number give separate entries that are equal in content.
ImageFilterEntry Filter(int n, int key)
{
    s_Keys[FakeObject(n)] = key;
    return { FakeObject(n), &RecordRender, &KeyOf };
}
}

TEST_F(RenderTextureTest, FiltersKeepTheirOrder)
{
    ImageFilters filters;
    filters.AddFilter(Filter(1, 2));
    filters.AddFilter(Filter(2, 0));
    filters.AddFilter(Filter(3, 2));
    filters.AddFilter(Filter(4, 1));
    std::vector<int> order;
    for (const ImageFilterEntry& entry : filters.GetFilters())
        order.push_back(static_cast<int>(reinterpret_cast<uintptr_t>(entry.object) / 16));
    // Sorted by key, with equal keys in the order they were added: filter 2 has key 0, filter 4
    // key 1, and filters 1 and 3 share key 2.
    EXPECT_EQ(order, (std::vector<int> { 2, 4, 1, 3 }));
    // Adding a filter twice is not refused, so there are five entries now. Removal goes by
    // content, not by a particular entry, and takes both, leaving 5 - 2 = 3.
    filters.AddFilter(Filter(4, 1));
    filters.RemoveFilter(Filter(4, 1));
    EXPECT_EQ(filters.GetFilters().size(), 3u) << "both entries of filter 4 went";
}

// Three filters: the first reads the camera's picture and writes temporary
// A, the second reads A and writes the first target, the third writes the
// destination; afterwards both temporaries are back in the pool.
TEST_F(RenderTextureTest, FiltersAlternateTwoTemporaries)
{
    const Rectf camera(0, 0, kSize, kSize);
    GetRenderManager().SetCurrentCameraPixelRect(&camera);
    RenderTexture* destination = Make(kSize, kSize);
    ImageFilters filters;
    for (int n = 1; n <= 3; ++n)
        filters.AddFilter(Filter(n, n));
    s_Calls.clear();
    filters.PrepareTarget(false);
    RenderTexture* first = filters.GetFirstTarget();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDepthFormat(), kDepthFormat24) << "the camera draws with depth into it";
    filters.ApplyFilters(destination, false);
    ASSERT_EQ(s_Calls.size(), 3u);
    // Already handed back by now, but the pool still holds the object, so it can be asked for its
    // format.
    RenderTexture* a = s_Calls[0].destination;
    EXPECT_EQ(s_Calls[0].source, first);
    EXPECT_NE(a, first);
    EXPECT_EQ(a->GetDepthFormat(), kDepthFormatNone);
    EXPECT_EQ(s_Calls[1].source, a);
    EXPECT_EQ(s_Calls[1].destination, first);
    EXPECT_EQ(s_Calls[2].source, first);
    EXPECT_EQ(s_Calls[2].destination, destination);
    EXPECT_EQ(filters.GetFirstTarget(), nullptr);
    EXPECT_EQ(Pool().GetTakenCount(), 0);
    // Two textures are enough for three filters: once the first filter has read the camera's
    // picture, that texture is free to be written by the second. No filter gets the same texture
    // as source and destination.
    EXPECT_EQ(Pool().GetTextureCount(), 2);

    // Without filters nothing is taken unless forced.
    ImageFilters none;
    none.PrepareTarget(false);
    EXPECT_EQ(none.GetFirstTarget(), nullptr);
}

// Forced through an intermediate texture without filters, the camera's
// picture is copied to the destination with the built-in copy material.
TEST_F(RenderTextureTest, ForcedIntermediateIsCopiedThrough)
{
    // Supplies the built-in copy material, so it has to be there when the filters are applied.
    BuiltinResourcesFromData resources;
    const Rectf camera(0, 0, kSize, kSize);
    GetRenderManager().SetCurrentCameraPixelRect(&camera);
    ImageFilters filters;
    filters.PrepareTarget(true);
    RenderTexture* first = filters.GetFirstTarget();
    ASSERT_NE(first, nullptr);
    ResetDevice();
    RenderTexture::SetActive(first);
    Device().DisableTextureUnit(0);
    Device().Clear(kGfxClearColor | kGfxClearDepth, kClear, 1.0f, 0);
    DrawImmediate(Picture());
    // Read now, as applying the filters gives this texture back to the pool.
    const std::vector<uint8_t> drawn = Read();

    RenderTexture* destination = Make(kSize, kSize);
    filters.ApplyFilters(destination, true);
    EXPECT_EQ(RenderTexture::GetActive(), destination);
    // Applying the filters leaves the destination active, so this reads the copy and not the
    // intermediate texture.
    EXPECT_TRUE(SamePicture(drawn, Read()));
    EXPECT_EQ(Pool().GetTakenCount(), 0);
}

TEST_F(RenderTextureTest, BlitRefusesAPassTheMaterialLacks)
{
    Shader* shader = NewShader("Shader \"Two passes\" { SubShader { Pass { } Pass { } } }");
    Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
    RenderTexture* destination = Make(kSize, kSize);
    LogCapture log;
    // The shader has passes 0 and 1 only. The refusal comes after the switch of target, so a
    // caller finds the destination active even though nothing was drawn.
    ImageFilters::Blit(nullptr, destination, material, 3);
    EXPECT_EQ(log.Take(), std::vector<std::string> { "Invalid pass number for Graphics.Blit" });
    EXPECT_EQ(RenderTexture::GetActive(), destination) << "made active first";
    GLESRecorder recorder;
    // A pass of -1 stands for all of the material's passes, here two.
    ImageFilters::Blit(nullptr, destination, material, -1);
    EXPECT_EQ(recorder.Count("glDrawElements"), 2) << "a quad per pass";
    DeleteObjectLowLevel(material);
    DeleteObjectLowLevel(shader);
}
