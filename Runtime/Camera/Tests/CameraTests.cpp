// The camera: stored form, defaults and upgrades, validity, pixel rectangles
// in every screen orientation, projections, conversions, clears and the
// built-in shader values it publishes.

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cmath>

namespace
{
// Looks the name up in the built-in vector table and returns the device's current value for that
// index. The name must be a known built-in vector, because the lookup's answer isn't checked and
// the index starts at -1.
const float* BuiltinVector(const char* name)
{
    int index = -1;
    IsBuiltinVectorName(name, &index);
    return gGfxDevice->GetBuiltinParams().GetVector(index);
}

// Copies the four components so that EXPECT_EQ compares them element by element and prints them on
// failure; comparing the raw pointers would only compare addresses.
std::vector<float> Vec4(const float* v)
{
    return std::vector<float>(v, v + 4);
}

// Searches the direct children only, not deeper levels, and returns null when none has the name.
// The result points into the tree, so the tree must outlive it.
const TypeTree* FindChild(const TypeTree& tree, const char* name)
{
    for (const TypeTree& child : tree.m_Children)
    {
        if (child.m_Name == name)
            return &child;
    }
    return nullptr;
}
} // namespace

// Sets values that differ from the defaults, writes them to bytes, reads them into a second camera
// and writes that one again. Comparing the two byte strings also covers the background colour and
// the orthographic switch, which have no getter check here.
TEST_F(CameraTest, TheStoredFormRoundTripsAndNamesItsFields)
{
    Camera* camera = NewCamera("camera");
    camera->SetClearFlags(Camera::kClearDepthOnly);
    camera->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    camera->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    camera->SetOrthographic(true);
    camera->SetCullingMask(0x0F0F);
    std::vector<UInt8> bytes = WriteObjectBytes(*camera);

    Camera* copy = AddCamera(*NewGameObject("copy"));
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    EXPECT_EQ(copy->GetClearFlags(), Camera::kClearDepthOnly);
    EXPECT_EQ(copy->GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(copy->GetCullingMask(), 0x0F0Fu);

    int version = 0;
    // The list pins names, types and order together. Renaming or moving a field in the camera's
    // transfer code fails here, and data stored under the old layout is what such a change would
    // put at risk.
    EXPECT_EQ(StoredFieldNames(*camera, &version),
              (std::vector<std::string> { "m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_ClearFlags:unsigned int",
                                          "m_BackGroundColor:ColorRGBA", "m_NormalizedViewPortRect:Rectf", "near clip plane:float",
                                          "far clip plane:float", "field of view:float", "orthographic:bool", "orthographic size:float",
                                          "m_Depth:float", "m_CullingMask:BitField", "m_RenderingPath:int",
                                          "m_TargetTexture:PPtr<RenderTexture>" }));
    EXPECT_EQ(version, 2);
    TypeTree tree;
    GenerateObjectTypeTree(*camera, tree);
    // Both bits of 0x2800 must be set, since the masked value is compared with the whole mask; one
    // of them alone fails. The version checked for the viewport rect below belongs to that field
    // and is separate from the camera's own version above.
    EXPECT_EQ(FindChild(tree, "m_BackGroundColor")->m_MetaFlag & 0x2800, 0x2800);
    EXPECT_EQ(FindChild(tree, "m_NormalizedViewPortRect")->m_Version, 2);

    // A new camera has its defaults, and a cube-map target draws face 0.
    Camera* fresh = NewCamera("fresh");
    EXPECT_EQ(fresh->GetClearFlags(), Camera::kClearSkybox);
    EXPECT_EQ(fresh->GetBackgroundColor(), ColorRGBAf(49 / 255.0f, 77 / 255.0f, 121 / 255.0f, 5 / 255.0f));
    EXPECT_FLOAT_EQ(fresh->GetNear(), 0.3f);
    EXPECT_FLOAT_EQ(fresh->GetFar(), 1000.0f);
    EXPECT_FLOAT_EQ(fresh->GetFov(), 60.0f);
    EXPECT_FLOAT_EQ(fresh->GetOrthographicSize(), 100.0f);
    EXPECT_EQ(fresh->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(fresh->GetRawRenderingPath(), -1);
    EXPECT_EQ(fresh->GetTargetCubeFace(), 0);
}

// The upgrade runs in Awake with the loaded-from-file mode. Values 1 to 4 are current and stay as
// they are. Of the others, 16640 (16384 + 256) and 16384 become 2, 256 becomes 3 and 0 becomes 4,
// while unknown values such as 5 and 7 fall back to 1.
TEST_F(CameraTest, OldClearFlagsAreUpgradedWhenTheCameraLoads)
{
    struct Case
    {
        int stored, loaded;
    };
    const Case cases[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 16640, 2 }, { 16384, 2 }, { 256, 3 }, { 0, 4 }, { 7, 1 }, { 5, 1 } };
    Camera* camera = NewCamera("camera");
    for (const Case& c : cases)
    {
        // The setter has to keep the number as given, even 16640, so that Awake finds the old
        // value to convert. Calling Awake by hand then does what loading would, without a file.
        camera->SetClearFlags(c.stored);
        camera->Awake(kAwakeLoadedFromFile);
        EXPECT_EQ(camera->GetClearFlags(), c.loaded) << "stored " << c.stored;
    }
}

TEST_F(CameraTest, ConsistencyKeepsThePlanesAndThePathInRange)
{
    struct Case
    {
        bool orthographic;
        float nearPlane, farPlane;
        int path;
        float expectedNear, expectedFar;
        int expectedPath;
    };
    // Near is settled first and far is then kept at least 0.01 beyond it: near 1 with far 1 gives
    // 1.01, and near -5 with far -10 gives -4.99. Only a perspective camera has its near plane
    // raised to 0.01; an orthographic one may keep a negative near. The path is clamped to -1
    // through 2, so 5 becomes 2 and -7 becomes -1.
    const Case cases[] = {
        { false, 0.0f, 100.0f, 5, 0.01f, 100.0f, 2 },
        { false, 1.0f, 1.0f, -7, 1.0f, 1.01f, -1 },
        { true, -5.0f, -10.0f, 0, -5.0f, -4.99f, 0 },
    };
    Camera* camera = NewCamera("camera");
    for (const Case& c : cases)
    {
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearPlane);
        camera->SetFar(c.farPlane);
        camera->SetRenderingPath(c.path);
        camera->CheckConsistency();
        EXPECT_FLOAT_EQ(camera->GetNear(), c.expectedNear);
        EXPECT_FLOAT_EQ(camera->GetFar(), c.expectedFar);
        EXPECT_EQ(camera->GetRawRenderingPath(), c.expectedPath);
        // Whatever is asked, this device renders vertex lit.
        EXPECT_EQ(camera->GetRenderingPath(), 0);
    }
}

TEST_F(CameraTest, OnlyCamerasWithAnImageAreCulledAndRendered)
{
    struct Case
    {
        Rectf viewport;
        bool orthographic;
        float nearPlane, farPlane, size, fov;
        bool valid;
    };
    // A viewport counts as long as part of it overlaps the window: x -0.5 with width 1 still shows
    // half, while x -1.5 ends at -0.5 and shows nothing. A near plane of 0 is refused for
    // perspective but allowed for orthographic. Size 0, equal planes and a field of view of 0
    // leave no volume to draw.
    const Case cases[] = {
        { Rectf(0, 0, 1, 1), false, 0.3f, 1000, 5, 60, true },
        { Rectf(0, 0, 0, 1), false, 0.3f, 1000, 5, 60, false },
        { Rectf(1.2f, 0, 1, 1), false, 0.3f, 1000, 5, 60, false },
        { Rectf(-0.5f, 0, 1, 1), false, 0.3f, 1000, 5, 60, true },
        { Rectf(-1.5f, 0, 1, 1), false, 0.3f, 1000, 5, 60, false },
        { Rectf(0, 0, 1, 1), false, 0, 1000, 5, 60, false },
        { Rectf(0, 0, 1, 1), true, 0, 1000, 5, 60, true },
        { Rectf(0, 0, 1, 1), true, 0, 1000, 0, 60, false },
        { Rectf(0, 0, 1, 1), false, 1, 1, 5, 60, false },
        { Rectf(0, 0, 1, 1), false, 0.3f, 1000, 5, 0, false },
    };
    Quarn::GameObject* gameObject = NewGameObject("camera");
    Camera* camera = AddCamera(*gameObject);
    AddProbe(*gameObject);
    for (const Case& c : cases)
    {
        // One camera serves every case, so all six values are set on each pass; a value left out
        // would carry over from the case before.
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearPlane);
        camera->SetFar(c.farPlane);
        camera->SetOrthographicSize(c.size);
        camera->SetFov(c.fov);
        EXPECT_EQ(camera->IsValidToRender(), c.valid);
        RenderFrame();
        // An invalid camera is skipped before culling starts, so even OnPreCull must be absent.
        // Taking the log also empties it for the next case.
        const std::vector<std::string> expected = c.valid ? std::vector<std::string> { "camera OnPreCull", "camera OnPreRender", "camera OnPostRender" }
                                                          : std::vector<std::string> {};
        EXPECT_EQ(TakeProbeLog(), expected) << c.viewport.x << " " << c.viewport.width;
    }
}

// Follows a viewport through three spaces: pixels clipped to the window, the same rect mirrored
// for the orientation, and the device's rect, whose axes are swapped in landscape. Upside down
// mirrors both axes, landscape left only x and landscape right only y. For landscape left, (0, 0,
// 240, 80) in a 480 wide window mirrors to x 480 - 240 = 240, and swapping the axes gives the
// device { 0, 240, 80, 240 }.
TEST_F(CameraTest, PixelRectsAreClippedMirroredAndTurnedForTheDevice)
{
    struct Case
    {
        int orientation;
        Rectf window;
        Rectf viewport;
        Rectf pixels;
        Rectf oriented;
        RectInt device;
    };
    const Case cases[] = {
        { kPortrait, Rectf(0, 0, 320, 480), Rectf(0.5f, 0, 0.5f, 1), Rectf(160, 0, 160, 480), Rectf(160, 0, 160, 480), { 160, 0, 160, 480 } },
        { kPortrait, Rectf(0, 0, 320, 480), Rectf(-0.5f, 0, 1, 1), Rectf(0, 0, 160, 480), Rectf(0, 0, 160, 480), { 0, 0, 160, 480 } },
        { kPortrait, Rectf(0, 0, 320, 480), Rectf(0.75f, 0.5f, 0.5f, 1), Rectf(240, 240, 80, 240), Rectf(240, 240, 80, 240), { 240, 240, 80, 240 } },
        { kPortraitUpsideDown, Rectf(0, 0, 320, 480), Rectf(0, 0, 0.5f, 0.25f), Rectf(0, 0, 160, 120), Rectf(160, 360, 160, 120), { 160, 360, 160, 120 } },
        { kLandscapeLeft, Rectf(0, 0, 480, 320), Rectf(0, 0, 0.5f, 0.25f), Rectf(0, 0, 240, 80), Rectf(240, 0, 240, 80), { 0, 240, 80, 240 } },
        { kLandscapeRight, Rectf(0, 0, 480, 320), Rectf(0, 0, 0.5f, 0.25f), Rectf(0, 0, 240, 80), Rectf(0, 240, 240, 80), { 240, 0, 80, 240 } },
        { kLandscapeLeft, Rectf(0, 0, 480, 320), Rectf(0, 0, 1, 1), Rectf(0, 0, 480, 320), Rectf(0, 0, 480, 320), { 0, 0, 320, 480 } },
    };
    Camera* camera = NewCamera("camera");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << ", viewport x " << c.viewport.x);
        // The qualified name calls ScreenManager's own version directly, past an override in a
        // derived class, so that only the stored orientation matters here and the window rect is
        // given by hand below.
        GetScreenManager().ScreenManager::SetScreenOrientation(c.orientation);
        Manager().SetWindowRect(c.window);
        camera->SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(camera->ComputePixelRect(), c.pixels);
        EXPECT_EQ(camera->ComputeOrientedPixelRect(), c.oriented);
        // The aspect comes from the clipped pixels, not from the viewport asked for. With x -0.5
        // and width 1 in a 320 x 480 window the visible part is 160 x 480, so the aspect is 1/3
        // rather than 2/3.
        EXPECT_FLOAT_EQ(camera->GetAspect(), c.pixels.width / c.pixels.height);
        camera->SetupRender(Camera::kRenderFlagSetRenderTarget);
        int viewport[4];
        gGfxDevice->GetViewport(viewport);
        EXPECT_EQ((RectInt { viewport[0], viewport[1], viewport[2], viewport[3] }), c.device);
        // The manager keeps the oriented rect before the axes are swapped, so in landscape it
        // differs from what the device was given just above.
        const int* current = Manager().GetCurrentViewport();
        EXPECT_EQ((RectInt { current[0], current[1], current[2], current[3] }), RectfToRectInt(c.oriented));
    }
}

// Position and size are rounded separately, with halves going up: -0.5 becomes 0 and -1.5 becomes
// -1. A height of 10.5 starting at 0.5 becomes 11, although its edges at 0.5 and 11 would round to
// 1 and 11, only 10 apart. A negative size becomes 0.
TEST_F(CameraTest, RoundingToPixelsTakesTheNearestCorner)
{
    struct Case
    {
        Rectf rect;
        RectInt rounded;
    };
    const Case cases[] = {
        { Rectf(0.4f, 0.5f, 10.4f, 10.5f), { 0, 1, 10, 11 } },
        { Rectf(-0.5f, -0.6f, 0.4f, -3.0f), { 0, -1, 0, 0 } },
        { Rectf(-1.5f, 2.49f, 3.5f, 0.0f), { -1, 2, 4, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectfToRectInt(c.rect), c.rounded) << c.rect.x << ", " << c.rect.y;
}

TEST_F(CameraTest, ProjectionsFollowSizeAspectAndPlanes)
{
    Camera* camera = NewCamera("camera");
    Manager().SetWindowRect(Rectf(0, 0, 300, 200));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5);
    camera->SetNear(1);
    camera->SetFar(11);
    // The orthographic size is half the view's height, so size 5 at aspect 1.5 spans 7.5 to either
    // side. Camera space looks down -z, which is why the near plane at 1 is tested with z -1 and
    // the far plane at 11 with z -11.
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.5f);
    const Matrix4x4f& ortho = camera->GetProjectionMatrix();
    EXPECT_FLOAT_EQ(ortho.MultiplyPoint3(Vector3f(7.5f, 5, -1)).x, 1.0f);
    EXPECT_FLOAT_EQ(ortho.MultiplyPoint3(Vector3f(7.5f, 5, -1)).y, 1.0f);
    EXPECT_FLOAT_EQ(ortho.MultiplyPoint3(Vector3f(-7.5f, -5, -11)).x, -1.0f);
    EXPECT_FLOAT_EQ(ortho.MultiplyPoint3(Vector3f(0, 0, -11)).z, 1.0f);

    // An explicit projection stays, whatever changes afterwards.
    Matrix4x4f explicitProjection;
    explicitProjection.SetScale(Vector3f(2, 3, 4));
    camera->SetProjectionMatrix(explicitProjection);
    camera->SetOrthographicSize(9);
    camera->SetFov(20);
    // Had the projection been calculated again for size 9, element (1, 1) would be 1/9 instead of
    // the 3 set by hand.
    EXPECT_EQ(camera->GetProjectionMatrix().GetPosition(), Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().Get(1, 1), 3.0f);
}

TEST_F(CameraTest, ScreenAndWorldPointsConvertAlongThePixelsRay)
{
    Camera* camera = NewCamera("camera", Vector3f(1, 2, -10));
    Manager().SetWindowRect(Rectf(0, 0, 320, 480));
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));

    // The centre of the camera's rect, 10 in front of it.
    const Vector3f ahead = camera->ScreenToWorldPoint(Vector3f(240, 240, 10));
    EXPECT_NEAR(ahead.x, 1.0f, 1e-4f);
    EXPECT_NEAR(ahead.y, 2.0f, 1e-4f);
    EXPECT_NEAR(ahead.z, 0.0f, 1e-4f);
    // A corner pixel's ray goes out at the field of view's edge.
    const Vector3f corner = camera->ScreenToWorldPoint(Vector3f(160, 480, 10));
    // The field of view is vertical, so the top edge lies half of 60 degrees above the axis: 10 *
    // tan(30) is about 5.77. The depth is measured along the view direction, not along the slanted
    // ray, so the corner stays in the same plane, z 0, as the centre.
    EXPECT_NEAR(corner.y - 2.0f, 10.0f * std::tan(30.0f * 3.14159265f / 180.0f), 1e-3f);
    EXPECT_NEAR(corner.z, 0.0f, 1e-4f);

    bool ok = false;
    const Vector3f back = camera->WorldToScreenPoint(corner, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(back.x, 160.0f, 1e-2f);
    EXPECT_NEAR(back.y, 480.0f, 1e-2f);
    EXPECT_NEAR(back.z, 10.0f, 1e-4f);
    const Vector3f viewport = camera->WorldToViewportPoint(ahead);
    // Viewport coordinates are relative to the camera's own rect: the centre gives 0.5, although
    // pixel 240 is three quarters across the 320 wide window.
    EXPECT_NEAR(viewport.x, 0.5f, 1e-4f);
    EXPECT_NEAR(viewport.y, 0.5f, 1e-4f);

    // The camera's own position cannot be projected.
    EXPECT_EQ(camera->WorldToScreenPoint(Vector3f(1, 2, -10), &ok), Vector3f(0, 0, 0));
    // The flag was left true by the projection above, so false here shows that the failing call
    // writes it too.
    EXPECT_FALSE(ok);

    // Orthographic: points move along the view direction.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(4);
    const Vector3f flat = camera->ScreenToWorldPoint(Vector3f(160, 0, 3));
    // The rect is 160 x 480, so size 4 gives a half width of 4/3. Pixel (160, 0) is its lower left
    // corner, hence x 1 - 4/3 and y 2 - 4; depth 3 from z -10 gives -7.
    EXPECT_NEAR(flat.x, 1.0f - 4.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(flat.y, -2.0f, 1e-4f);
    EXPECT_NEAR(flat.z, -7.0f, 1e-4f);
}

TEST_F(CameraTest, ClearFlagsSayWhatIsCleared)
{
    struct Case
    {
        int flags;
        bool clearsColor;
    };
    const Case cases[] = { { Camera::kClearSkybox, true }, { Camera::kClearSolidColor, true }, { Camera::kClearDepthOnly, false },
                           { Camera::kClearNothing, false }, { 99, true } };
    Camera* camera = NewCamera("camera");
    camera->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    for (const Case& c : cases)
    {
        const float red[4] = { 1, 0, 0, 1 };
        RenderTexture::SetActive(nullptr);
        // Painting the whole window red before each case removes the green of the case before;
        // otherwise a camera that cleared nothing could pass on old pixels. The null active
        // texture makes the window the target.
        gGfxDevice->Clear(kGfxClearAll, red, 1.0f, 0);
        camera->SetClearFlags(c.flags);
        RenderFrame();
        EXPECT_EQ(WindowPixel(60, 30), c.clearsColor ? (Rgba { 0, 255, 0, 255 }) : (Rgba { 255, 0, 0, 255 })) << "flags " << c.flags;
        EXPECT_EQ(WindowPixel(20, 30), (Rgba { 255, 0, 0, 255 })) << "outside the camera's rect";
    }
}

// The device's viewport and a camera's pixel rectangle both count rows from
// the bottom of the window: a camera whose viewport is a band low in the
// window draws there, and an object lands on the pixel WorldToScreenPoint
// gives it, the coordinates touches and screen rays use too.
TEST_F(CameraTest, AViewportLowInTheWindowDrawsThere)
{
    Camera* camera = NewCamera("camera", Vector3f(0, 0, -10));
    // On the 80 x 60 window this is columns 20 to 59 and rows 6 to 23. Counted from the top by
    // mistake, the band would land on rows 36 to 53, so the pixel checks below tell the two apart.
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.1f, 0.5f, 0.3f));
    camera->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
    camera->SetClearFlags(Camera::kClearSolidColor);
    // Three in front of the camera: about five pixels a side, right of and
    // above the band's centre.
    const Vector3f position(1.0f, 0.5f, -7.0f);
    NewMeshObject("cube", NewCubeMesh(), { NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(0, 0, 1, 1)) }, position);
    EXPECT_EQ(camera->ComputePixelRect(), Rectf(20, 6, 40, 18));

    RenderTexture::SetActive(nullptr);
    const float red[4] = { 1, 0, 0, 1 };
    gGfxDevice->Clear(kGfxClearAll, red, 1.0f, 0);
    RenderFrame();
    const std::vector<uint8_t> window = ReadWindow();
    int outsideBand = 0, insideBand = 0;
    for (int y = 0; y < 60; ++y)
    {
        for (int x = 0; x < 80; ++x)
        {
            const uint8_t* p = &window[static_cast<size_t>((y * 80 + x) * 4)];
            const bool red = p[0] == 255 && p[1] == 0 && p[2] == 0;
            const bool inside = x >= 20 && x < 60 && y >= 6 && y < 24;
            // Red is the untouched colour. Outside the band a pixel that is not red was wrongly
            // drawn; inside it a red one was missed, since the camera only puts green and blue
            // there.
            outsideBand += !inside && !red;
            insideBand += inside && red;
        }
    }
    EXPECT_EQ(outsideBand, 0) << "pixels drawn outside rows 6 to 23 (from the bottom), columns 20 to 59";
    EXPECT_EQ(insideBand, 0) << "pixels of the band not drawn";

    bool ok = false;
    const Vector3f screen = camera->WorldToScreenPoint(position, &ok);
    ASSERT_TRUE(ok);
    // At distance 3 the half height of 1.73 units covers 9 pixels, about 5.2 pixels a unit. From
    // the band's centre (40, 15) the cube's centre lands near (45.2, 17.6), and truncation picks
    // pixel (45, 17).
    EXPECT_EQ(WindowPixel(static_cast<int>(screen.x), static_cast<int>(screen.y)), (Rgba { 0, 0, 255, 255 })) << screen.x << ", " << screen.y;
    EXPECT_EQ(WindowPixel(22, 8), (Rgba { 0, 255, 0, 255 })) << "the band's cleared corner";
}

TEST_F(CameraTest, RenderingPublishesTheCamerasShaderValues)
{
    Camera* camera = NewCamera("camera", Vector3f(1, 2, 3));
    camera->SetNear(0.5f);
    camera->SetFar(100);
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 0.5f));
    RenderFrame();
    // Read after the frame, so it is the time the frame was drawn with, and narrowed to float
    // before the multiples are formed, because the vector comparisons below are exact.
    const float t = static_cast<float>(m_Time->GetCurTime());
    EXPECT_EQ(Vec4(BuiltinVector("_WorldSpaceCameraPos")), (std::vector<float> { 1, 2, 3, 0 }));
    EXPECT_EQ(Vec4(BuiltinVector("_ProjectionParams")), (std::vector<float> { 1, 0.5f, 100, 0.01f }));
    EXPECT_EQ(Vec4(BuiltinVector("_ScreenParams")), (std::vector<float> { 40, 30, 1 + 1 / 40.0f, 1 + 1 / 30.0f }));
    // Built from far / near, here 100 / 0.5 = 200: first 1 - 200 and 200, then both divided by the
    // far plane, giving -1.99 and 2.
    EXPECT_EQ(Vec4(BuiltinVector("_ZBufferParams")), (std::vector<float> { 1 - 200.0f, 200.0f, (1 - 200.0f) / 100.0f, 200.0f / 100.0f }));
    EXPECT_EQ(Vec4(BuiltinVector("_Time")), (std::vector<float> { t / 20, t, 2 * t, 3 * t }));
    EXPECT_FLOAT_EQ(BuiltinVector("_SinTime")[0], std::sin(t / 8));
    EXPECT_FLOAT_EQ(BuiltinVector("_CosTime")[3], std::cos(t));
    EXPECT_FLOAT_EQ(BuiltinVector("_PiTime")[1], std::fmod(2 * t, 3.14159265358979323846f));
}
