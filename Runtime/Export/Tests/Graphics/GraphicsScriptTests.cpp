// The managed rendering API driven by scripts in the embedded runtime, on a
// real window: what scripts build is drawn as plain OpenGL ES 1.1 draws it,
// the guards of texture pixels raise in their order, the screen is read back
// and captured into PNG files.

#include "Runtime/Export/Tests/Graphics/GraphicsScriptTest.h"

#include "Runtime/Export/ShaderBindings.h"
#include "Runtime/Export/TextureBindings.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Utilities/File.h"

#include <mono/metadata/appdomain.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>

namespace GraphicsScriptTests
{

namespace
{
MonoString* String(const char* text)
{
    return mono_string_new(mono_domain_get(), text);
}

// The byte a colour channel is stored as.
uint8_t Byte(float c)
{
    return static_cast<uint8_t>(0.5f + std::min(std::max(c, 0.0f), 1.0f) * 255.0f);
}

// The bytes of a checker as the script's Checker makes it: a in the bottom
// left and top right, b in the other two.
std::vector<uint8_t> CheckerBytes(const ColorRGBAf& a, const ColorRGBAf& b)
{
    std::vector<uint8_t> bytes;
    for (const ColorRGBAf* c : { &a, &b, &b, &a })
        bytes.insert(bytes.end(), { Byte(c->r), Byte(c->g), Byte(c->b), Byte(c->a) });
    return bytes;
}

// The quad of the script's BuildQuad.
const std::vector<ReferenceVertex> kQuad = {
    { -2, -1.5f, 0, 255, 0, 0, 255, 0, 0 },
    { 2, -1.5f, 0, 0, 255, 0, 255, 1, 0 },
    { 2, 1.5f, 0, 0, 0, 255, 255, 1, 1 },
    { -2, 1.5f, 0, 255, 255, 255, 255, 0, 1 },
};
const std::vector<GLushort> kQuadIndices = { 0, 1, 2, 0, 2, 3 };

// Channels that bytes hold exactly, so both sides store the same texels.
const ColorRGBAf kWhite(1, 1, 1, 1);
const ColorRGBAf kTeal(0, 160 / 255.0f, 200 / 255.0f, 1);
const ColorRGBAf kOrange(1, 128 / 255.0f, 0, 1);
const ColorRGBAf kPlum(96 / 255.0f, 32 / 255.0f, 64 / 255.0f, 1);

// An RGB PNG's pixels as the file stores them, top row first; empty when it
// is not an 8-bit RGB PNG.
std::vector<uint8_t> ReadRGBPNG(const std::string& path, int& width, int& height)
{
    std::vector<uint8_t> pixels;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_read_info(png, info);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8)
        {
            pixels.resize(static_cast<size_t>(width) * height * 3);
            for (int y = 0; y < height; ++y)
                png_read_row(png, pixels.data() + static_cast<size_t>(y) * width * 3, nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return pixels;
}

// RGBA bytes, bottom row first, as RGB rows top first: how a screenshot stores them.
std::vector<uint8_t> AsScreenshotRows(const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> rgb;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), rgba.begin() + (y * width + x) * 4, rgba.begin() + (y * width + x) * 4 + 3);
    return rgb;
}

bool PassesPngcheck(const std::string& path)
{
    return std::system(("pngcheck -q '" + path + "' > /dev/null").c_str()) == 0;
}
} // namespace

class GraphicsScriptPixelTest : public GraphicsScriptTest
{
protected:
    // The engine's frame of the quad that a script built, and the
    // hand-written frame of the same quad with that texture and tint.
    void ExpectSameFrame(const std::vector<uint8_t>& texels, const ColorRGBAf& tint, const char* what)
    {
        RenderFrame();
        const std::vector<uint8_t> engine = ReadWindow();
        ReferenceDrawing reference;
        reference.Begin(kBackground);
        reference.OrthographicCamera(3.0f, 10.0f, 1.0f, 20.0f);
        reference.Texture(texels, 2, 2);
        const float constant[4] = { tint.r, tint.g, tint.b, tint.a };
        reference.DrawModulated(kQuad, kQuadIndices, constant);
        EXPECT_TRUE(SamePixels(reference.Read(), engine, kWidth)) << what;
    }

    // A quad built by a script with a checker texture of a and b and the tint.
    Quarn::Material* BuildQuad(ColorRGBAf a, ColorRGBAf b, ColorRGBAf tint)
    {
        Texture2D* texture = Native<Texture2D>(Probe("Checker", { &a, &b }));
        EXPECT_NE(texture, nullptr);
        return Native<Quarn::Material>(Probe("BuildQuad", { String("Test/VertexColored"), Wrapper(texture), &tint }));
    }
};

TEST_F(GraphicsScriptPixelTest, AQuadAScriptBuildsDrawsAsTheHandWrittenOneAndFollowsItsMaterial)
{
    NewOrthographicCamera();
    ColorRGBAf tint(0.8f, 0.6f, 1.0f, 1.0f);
    Quarn::Material* material = BuildQuad(kWhite, kTeal, tint);
    ASSERT_NE(material, nullptr);
    ExpectSameFrame(CheckerBytes(kWhite, kTeal), tint, "as built");

    ColorRGBAf newTint(0.25f, 1.0f, 0.5f, 1.0f);
    Probe("SetColor", { Wrapper(material), &newTint });
    ExpectSameFrame(CheckerBytes(kWhite, kTeal), newTint, "a new colour");

    ColorRGBAf a = kOrange, b = kPlum;
    Texture2D* other = Native<Texture2D>(Probe("Checker", { &a, &b }));
    Probe("SetTexture", { Wrapper(material), Wrapper(other) });
    ExpectSameFrame(CheckerBytes(kOrange, kPlum), newTint, "a new texture");
}

TEST_F(GraphicsScriptPixelTest, ReadPixelsCopiesTheScreenFromTheTruncatedRectangle)
{
    NewOrthographicCamera();
    ASSERT_NE(BuildQuad(kOrange, kTeal, kWhite), nullptr);
    RenderFrame();
    const std::vector<uint8_t> window = ReadWindow();

    // (source rectangle; the texture is its truncated size). The quad's
    // lower left corner is at pixel (20, 15): rounding would miss its edge.
    const Rectf cases[] = { Rectf(19.9f, 14.6f, 8.7f, 4.2f), Rectf(0, 0, 80, 60), Rectf(39.99f, 29.5f, 3, 2) };
    for (Rectf source : cases)
    {
        const int width = static_cast<int>(source.width), height = static_cast<int>(source.height);
        const int left = static_cast<int>(source.x), bottom = static_cast<int>(source.y);
        int w = width, h = height;
        RenderTexture::SetActive(nullptr);
        MonoObject* copy = Probe("ReadScreen", { &source, &w, &h });
        MonoArray* colors = reinterpret_cast<MonoArray*>(Probe("GetPixels", { copy }));
        ASSERT_NE(colors, nullptr);
        ASSERT_EQ(static_cast<int>(mono_array_length(colors)), width * height);
        const ColorRGBAf* read = reinterpret_cast<const ColorRGBAf*>(mono_array_addr_with_size(colors, sizeof(ColorRGBAf), 0));
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const ColorRGBAf& c = read[y * width + x];
                const uint8_t* expected = &window[((bottom + y) * kWidth + left + x) * 4];
                differing += Byte(c.r) != expected[0] || Byte(c.g) != expected[1] || Byte(c.b) != expected[2] || Byte(c.a) != expected[3];
            }
        EXPECT_EQ(differing, 0) << "from (" << source.x << ", " << source.y << ")";
    }
}

TEST_F(GraphicsScriptTest, TheActiveRenderTextureNullIsTheScreen)
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->SetDefaults();
    target->SetWidth(16);
    target->SetHeight(16);
    target->Awake(kAwakeCreatedAtRunTime);

    Probe("SetActiveRenderTexture", { Wrapper(target) });
    EXPECT_EQ(RenderTexture::GetActive(), target);
    EXPECT_EQ(Native<RenderTexture>(Probe("GetActiveRenderTexture")), target);

    Probe("SetActiveRenderTexture", { nullptr });
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(Probe("GetActiveRenderTexture"), nullptr);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<int>(bound), GetWindowFramebuffer()) << "drawing goes to the window again";
}

// Readable first, then the permission to read the texture back, then to
// read the screen; each call meets only the tests that concern it.
TEST_F(GraphicsScriptTest, PixelGuardsRaiseInTheirOrder)
{
    const std::string notReadable = "QuarnEngine.QuarnException: Texture 'Guarded' is not readable, the texture memory can not be "
                                    "accessed from scripts. You can make the texture readable in the Texture Import Settings.";
    const std::string noReadAccess = "System.Security.SecurityException: No read access to the texture data: Guarded";
    const std::string noScreenRead = "System.Security.SecurityException: Reading from the screen is not allowed when you have used a "
                                     "downloaded texture without proper crossdomain.xml authorization";
    struct Case
    {
        bool readable, readAllowed, screenReadAllowed;
        const char* call;
        std::string raised;
    };
    const Case cases[] = {
        { false, false, false, "GetPixels", notReadable },
        { false, false, false, "GetPixelBilinear", notReadable },
        { false, false, false, "ReadPixels", notReadable },
        { true, false, false, "GetPixels", noReadAccess },
        { true, false, false, "GetPixelBilinear", noReadAccess },
        { true, false, false, "ReadPixels", noScreenRead },
        { true, false, true, "ReadPixels", "" },
        { true, true, false, "GetPixels", "" },
        { true, true, true, "GetPixelBilinear", "" },
    };
    for (const Case& c : cases)
    {
        ColorRGBAf a = kWhite, b = kTeal;
        Texture2D* texture = Native<Texture2D>(Probe("Checker", { &a, &b }));
        ASSERT_NE(texture, nullptr);
        texture->SetName("Guarded");
        texture->SetIsReadable(c.readable);
        texture->SetReadAllowed(c.readAllowed);
        gScreenReadAllowed = c.screenReadAllowed;
        MonoObject* exception = nullptr;
        Probe(c.call, { Wrapper(texture) }, &exception);
        gScreenReadAllowed = true;
        EXPECT_EQ(Describe(exception), c.raised) << c.call << " readable " << c.readable << ", read allowed " << c.readAllowed
                                                 << ", screen read allowed " << c.screenReadAllowed;
    }
}

TEST_F(GraphicsScriptTest, MeshArraysFromScriptsSetTheMeshChannels)
{
    // (submeshes before; which array the script sets; submeshes and texture coordinates after)
    struct Case
    {
        int submeshes;
        bool nullUv, triangles;
        int submeshesAfter, uvAfter;
    };
    const Case cases[] = {
        { 3, true, false, 3, 0 },
        { 3, false, true, 1, 9 },
        { 1, false, true, 1, 3 },
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = NewTriangleMesh(c.submeshes);
        const std::vector<Vector2f> uv(mesh->GetVertexCount(), Vector2f(0.5f, 0.5f));
        ASSERT_TRUE(mesh->SetUv(uv.data(), uv.size()));
        bool nullUv = c.nullUv, triangles = c.triangles;
        Probe("SetMeshArrays", { Wrapper(mesh), &nullUv, &triangles });
        EXPECT_EQ(mesh->GetSubMeshCount(), c.submeshesAfter) << c.submeshes;
        EXPECT_EQ(static_cast<int>(mesh->GetUv().size()), c.uvAfter) << c.submeshes;
        if (c.triangles)
        {
            std::vector<UInt32> all;
            mesh->GetAllTriangles(all);
            EXPECT_EQ(all, (std::vector<UInt32> { 0, 1, 2 }));
        }
    }
}

TEST_F(GraphicsScriptTest, CameraPointsBetweenTheWorldAndTheScreen)
{
    Camera* camera = NewOrthographicCamera();
    // (world point, screen point: pixels from the bottom left, depth from the camera)
    const std::pair<Vector3f, Vector3f> cases[] = {
        { Vector3f(0, 0, 0), Vector3f(40, 30, 10) },
        { Vector3f(4, 3, 5), Vector3f(80, 60, 15) },
        { Vector3f(-2, -1.5f, -5), Vector3f(20, 15, 5) },
    };
    for (auto [world, screen] : cases)
    {
        const Vector3f toScreen = ProbeValue<Vector3f>("WorldToScreenPoint", { Wrapper(camera), &world });
        const Vector3f toWorld = ProbeValue<Vector3f>("ScreenToWorldPoint", { Wrapper(camera), &screen });
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(toScreen[i], screen[i], 1e-4f) << i;
            EXPECT_NEAR(toWorld[i], world[i], 1e-4f) << i;
        }
    }

    // An explicit projection replaces the camera's own.
    Matrix4x4f projection;
    projection.SetOrtho(-8, 8, -6, 6, 1, 20);
    Probe("SetProjectionMatrix", { Wrapper(camera), &projection });
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera->GetProjectionMatrix().m_Data[i], projection.m_Data[i]) << i;
    Vector3f origin(4, 3, 0);
    const Vector3f moved = ProbeValue<Vector3f>("WorldToScreenPoint", { Wrapper(camera), &origin });
    EXPECT_NEAR(moved.x, 60, 1e-4f);
    EXPECT_NEAR(moved.y, 45, 1e-4f);
}

// ---- Screenshots ----

TEST_F(GraphicsScriptPixelTest, ACaptureWritesTheFrameAsAnRGBPNGAndTheLastRequestWins)
{
    NewOrthographicCamera();
    ASSERT_NE(BuildQuad(kOrange, kTeal, kWhite), nullptr);
    RenderFrame();
    const std::vector<uint8_t> frame = ReadWindow();

    Probe("CaptureScreenshot", { String("first.png") });
    Probe("CaptureScreenshot", { String("second.png") });
    EXPECT_FALSE(IsFileCreated(DocumentsFolder() + "/second.png")) << "a request is only remembered";
    CaptureScreenshotIfRequested();

    EXPECT_FALSE(IsFileCreated(DocumentsFolder() + "/first.png"));
    const std::string path = DocumentsFolder() + "/second.png";
    ASSERT_TRUE(IsFileCreated(path));
    EXPECT_TRUE(PassesPngcheck(path));
    int width = 0, height = 0;
    const std::vector<uint8_t> stored = ReadRGBPNG(path, width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_TRUE(stored == AsScreenshotRows(frame, kWidth, kHeight)) << "the pixels of the frame";

    // Taken once: the next frame writes nothing.
    DeletePath(path);
    CaptureScreenshotIfRequested();
    EXPECT_FALSE(IsFileCreated(path));
}

// A turned screen keeps its surface in portrait order while the projection
// turns the picture: the file must still show the window as the user sees
// it, the size of the window and its corners where the window has them.
// The quad's corners are red (bottom left), green (bottom right), blue (top
// right) and white (top left).
TEST_F(GraphicsScriptPixelTest, ScreenshotsOfATurnedScreenShowWhatTheScreenShows)
{
    Camera* camera = NewOrthographicCamera();
    ASSERT_NE(BuildQuad(kWhite, kWhite, kWhite), nullptr);
    const Rectf surface(0, 0, kWidth, kHeight);
    const int orientations[] = { kPortrait, kLandscapeLeft, kLandscapeRight, kPortraitUpsideDown };
    for (const int orientation : orientations)
    {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        const bool sideways = orientation == kLandscapeLeft || orientation == kLandscapeRight;
        const int width = sideways ? kHeight : kWidth, height = sideways ? kWidth : kHeight;
        GetScreenManager().ScreenManager::SetScreenOrientation(orientation);
        Manager().SetWindowRect(Rectf(0, 0, static_cast<float>(width), static_cast<float>(height)), &surface);
        RenderFrame();
        Probe("CaptureScreenshot", { String("turned.png") });
        CaptureScreenshotIfRequested();
        const std::string path = DocumentsFolder() + "/turned.png";
        int fileWidth = 0, fileHeight = 0;
        const std::vector<uint8_t> stored = ReadRGBPNG(path, fileWidth, fileHeight);
        DeletePath(path);
        ASSERT_EQ(fileWidth, width);
        ASSERT_EQ(fileHeight, height);
        ASSERT_EQ(stored.size(), static_cast<size_t>(width) * height * 3);

        // (a point near a corner of the quad, in the world; the colour there)
        struct Corner
        {
            Vector3f world;
            bool red, green, blue;
        };
        const Corner corners[] = {
            { Vector3f(-1.8f, -1.3f, 0), true, false, false },
            { Vector3f(1.8f, -1.3f, 0), false, true, false },
            { Vector3f(1.8f, 1.3f, 0), false, false, true },
            { Vector3f(-1.8f, 1.3f, 0), true, true, true },
        };
        for (const Corner& corner : corners)
        {
            const Vector3f screen = camera->WorldToScreenPoint(corner.world);
            const int x = static_cast<int>(screen.x), y = static_cast<int>(screen.y);
            ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << x << ", " << y;
            // Files hold their rows top first.
            const uint8_t* pixel = &stored[(static_cast<size_t>(height - 1 - y) * width + x) * 3];
            const bool lit[3] = { pixel[0] > 180, pixel[1] > 180, pixel[2] > 180 };
            const bool dark[3] = { pixel[0] < 80, pixel[1] < 80, pixel[2] < 80 };
            EXPECT_TRUE(lit[0] == corner.red && lit[1] == corner.green && lit[2] == corner.blue && dark[0] != corner.red &&
                        dark[1] != corner.green && dark[2] != corner.blue)
                << "at window pixel " << x << ", " << y << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
        }
    }
}

TEST_F(GraphicsScriptTest, FailedCapturesAreLoggedAndDropped)
{
    // (file name asked for, window rectangle, the error)
    struct Case
    {
        const char* fileName;
        Rectf window;
        const char* error;
    };
    const Case cases[] = {
        { "no-such-folder/shot.png", Rectf(0, 0, 80, 60), "Failed to store screen shot" },
        { "shot.png", Rectf(0, 0, 0, 0), "Failed to capture screen shot" },
    };
    for (const Case& c : cases)
    {
        Manager().SetWindowRect(c.window);
        ErrorLog errors;
        Probe("CaptureScreenshot", { String(c.fileName) });
        CaptureScreenshotIfRequested();
        // (the file layer may say first what it could not do)
        const std::vector<std::string> logged = errors.Take();
        ASSERT_FALSE(logged.empty()) << c.fileName;
        EXPECT_EQ(logged.back(), c.error) << c.fileName;
        CaptureScreenshotIfRequested();
        EXPECT_TRUE(errors.Take().empty()) << "the request is dropped: " << c.fileName;
        EXPECT_FALSE(IsFileCreated(DocumentsFolder() + "/" + c.fileName));
    }
}

// Whatever a frame's scripts ask during the frame, in an update or at its very
// end after the GUI, is captured from that frame once it has been drawn.
TEST_F(GraphicsScriptPixelTest, ARequestMadeDuringAFrameIsWrittenAtItsEnd)
{
    DelayedCallManager* delayed = NewObject<DelayedCallManager>();
    GetManagerTable().managers[kDelayedCallManager] = delayed;
    NewOrthographicCamera();
    Quarn::Material* material = BuildQuad(kWhite, kWhite, kWhite);
    ASSERT_NE(material, nullptr);
    Quarn::GameObject* asker = NewGameObject("Asker");
    ASSERT_NE(AddScript(*asker, "CaptureDuringFrame"), nullptr);
    PlayerLoop(false, true);

    // (file asked for in the update, file asked for at the end of the frame, the file written)
    const char* const cases[][3] = {
        { "update.png", nullptr, "update.png" },
        { "replaced.png", "end.png", "end.png" },
    };
    ColorRGBAf colors[] = { ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1) };
    for (int i = 0; i < 2; ++i)
    {
        MonoClass* klass = mono_class_from_name(GetMonoManager().GetAssemblyImage(2), "ScriptingTests", "CaptureDuringFrame");
        MonoMethod* ask = mono_class_get_method_from_name(klass, "Ask", 4);
        void* args[] = { Wrapper(material), &colors[i], String(cases[i][0]), cases[i][1] ? String(cases[i][1]) : nullptr };
        MonoObject* exception = nullptr;
        mono_runtime_invoke(ask, nullptr, args, &exception);
        ASSERT_EQ(exception, nullptr);

        PlayerLoop(false, true);
        const std::vector<uint8_t> frame = ReadWindow();
        const std::string path = DocumentsFolder() + "/" + cases[i][2];
        ASSERT_TRUE(IsFileCreated(path)) << cases[i][2];
        int width = 0, height = 0;
        EXPECT_TRUE(ReadRGBPNG(path, width, height) == AsScreenshotRows(frame, kWidth, kHeight)) << cases[i][2];
        // Red, then blue: the tint the update set.
        const uint8_t* centre = &frame[(30 * kWidth + 40) * 4];
        EXPECT_EQ(centre[0] > centre[2], i == 0) << cases[i][2];
        DeletePath(path);
    }
    EXPECT_FALSE(IsFileCreated(DocumentsFolder() + "/replaced.png"));
    GetManagerTable().managers[kDelayedCallManager] = nullptr;
    DeleteObjectLowLevel(delayed);
}

// Whatever path a name takes (short ASCII names remembered, long and other
// names converted), it is the same property as the engine's own spelling.
TEST_F(GraphicsScriptTest, ScriptPropertyNamesAreTheEnginesNames)
{
    std::vector<std::string> names = { "_Color", "_MainTex", "", std::string(31, 'a'), std::string(32, 'b'), std::string(300, 'c'), "_C\xc3\xb6lor" };
    // More than are remembered, so that some push others out.
    for (int i = 0; i < 200; ++i)
        names.push_back("_Property" + std::to_string(i));
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const std::string& name : names)
        {
            MonoString* text = mono_string_new(mono_domain_get(), name.c_str());
            EXPECT_EQ(PropertyNameFromScriptString(text).index, FastPropertyName(name.c_str()).index) << name << " pass " << pass;
        }
    }
}

// Materials that scripts make are kept when the next level replaces the
// scene (the player always plays); their meshes are not.
TEST_F(GraphicsScriptTest, MaterialsScriptsMakeSurviveLevelLoads)
{
    std::set<int>& keep = GetLoadedLevelState().keepSet;
    Shader* shader = m_Mapper->FindShader("Test/VertexColored");
    ASSERT_NE(shader, nullptr);
    Quarn::Material* made = Native<Quarn::Material>(Probe("NewMaterial", { Wrapper(shader) }));
    ASSERT_NE(made, nullptr);
    Quarn::Material* copy = Native<Quarn::Material>(Probe("CopyMaterial", { Wrapper(made) }));
    ASSERT_NE(copy, nullptr);
    Mesh* mesh = Native<Mesh>(Probe("NewMesh"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(keep.count(made->GetInstanceID()), 1u);
    EXPECT_EQ(keep.count(copy->GetInstanceID()), 1u);
    EXPECT_EQ(keep.count(mesh->GetInstanceID()), 0u);
    keep.erase(made->GetInstanceID());
    keep.erase(copy->GetInstanceID());
}

namespace
{
// An emitter that gives every particle the emitter's position and no
// velocity, in world space.
EllipsoidParticleEmitter* AddPointEmitter(Quarn::GameObject& gameObject, float minEmission, float maxEmission)
{
    std::string error;
    auto* emitter = static_cast<EllipsoidParticleEmitter*>(AddComponent(gameObject, EllipsoidParticleEmitter::GetClassIDStatic(), nullptr, error));
    if (emitter == nullptr)
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    emitter->m_Ellipsoid = Vector3f::zero;
    emitter->m_RndVelocity = Vector3f::zero;
    emitter->m_LocalVelocity = Vector3f::zero;
    emitter->m_WorldVelocity = Vector3f::zero;
    emitter->m_EmitterVelocityScale = 1.0f;
    emitter->m_UseWorldSpace = true;
    emitter->m_MinEmission = minEmission;
    emitter->m_MaxEmission = maxEmission;
    return emitter;
}
} // namespace

TEST_F(GraphicsScriptTest, EmitBurstsTheDrawnRateCutTowardZero)
{
    // (minEmission, maxEmission, bursts, particles after them)
    struct Case
    {
        float minEmission, maxEmission;
        int bursts;
        size_t particles;
    };
    const Case cases[] = {
        // Any draw short of exactly 3 gives 2.
        { 2.0f, 3.0f, 20, 40 },
        { 4.0f, 4.0f, 1, 4 },
        { 2.9f, 2.9f, 2, 4 },
        { 0.0f, 0.0f, 1, 0 },
        { -3.0f, -3.0f, 1, 0 },
        { 20000.0f, 20000.0f, 2, kMaxParticleCount },
    };
    for (const Case& c : cases)
    {
        Quarn::GameObject* gameObject = NewGameObject("Particles");
        EllipsoidParticleEmitter* emitter = AddPointEmitter(*gameObject, c.minEmission, c.maxEmission);
        ASSERT_NE(emitter, nullptr);
        for (int i = 0; i < c.bursts; ++i)
            Probe("Emit", { Wrapper(emitter) });
        EXPECT_EQ(emitter->GetParticles().size(), c.particles) << c.minEmission << " to " << c.maxEmission << ", " << c.bursts << " bursts";
        DestroyObjectImmediately(gameObject);
    }
}

// A burst starts where the emitter stands: the path it moved since it last
// emitted neither spreads the new particles nor gives them its motion.
TEST_F(GraphicsScriptTest, EmitStartsFromWhereTheEmitterStandsNow)
{
    Quarn::GameObject* gameObject = NewGameObject("Particles");
    EllipsoidParticleEmitter* emitter = AddPointEmitter(*gameObject, 8.0f, 8.0f);
    ASSERT_NE(emitter, nullptr);
    Probe("Emit", { Wrapper(emitter) });
    gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    Probe("Emit", { Wrapper(emitter) });
    const ParticleArray& particles = emitter->GetParticles();
    ASSERT_EQ(particles.size(), 16u);
    for (size_t i = 0; i < particles.size(); ++i)
    {
        const Vector3f expected = i < 8 ? Vector3f::zero : Vector3f(5.0f, 0.0f, 0.0f);
        EXPECT_EQ(particles[i].position, expected) << "particle " << i;
        EXPECT_EQ(particles[i].velocity, Vector3f::zero) << "particle " << i;
    }
    DestroyObjectImmediately(gameObject);
}

TEST_F(GraphicsScriptTest, TheSkinnedRenderersSharedMeshIsItsOwnMesh)
{
    Quarn::GameObject* gameObject = NewGameObject("Skinned");
    std::string error;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*gameObject, SkinnedMeshRenderer::GetClassIDStatic(), nullptr, error));
    ASSERT_NE(renderer, nullptr) << error;
    EXPECT_EQ(Probe("SkinnedSharedMesh", { Wrapper(renderer) }), nullptr);
    Mesh* mesh = NewTriangleMesh(1);
    renderer->SetMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(Native<Mesh>(Probe("SkinnedSharedMesh", { Wrapper(renderer) })), mesh) << "the mesh itself, not a copy";
    DestroyObjectImmediately(mesh);
    EXPECT_EQ(Probe("SkinnedSharedMesh", { Wrapper(renderer) }), nullptr) << "a destroyed mesh";
    DestroyObjectImmediately(gameObject);
}
} // namespace GraphicsScriptTests
