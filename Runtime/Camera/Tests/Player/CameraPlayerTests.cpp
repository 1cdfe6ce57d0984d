// The player started in this process on a Data folder that the data-building
// tool made from the camera scene beside this file, on a 64 x 96 pixel
// window. Each frame it renders through the player loop is compared, pixel
// for pixel, with the same scene drawn by a hand-written OpenGL ES 1.1
// program below (GLM for its matrices, no engine code) into the same window
// framebuffer, in each of the four screen orientations.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/Camera/Tests/WindowReferenceGL.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"

#include "Platform/GLContext/GLES.h"
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace CameraPlayerTests
{

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/CameraPlayer";
const int kSurfaceWidth = 64;
const int kSurfaceHeight = 96;

std::vector<std::string> gErrors;
void RecordErrors(const std::string& message, const std::string&, LogType type)
{
    if (type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException)
        gErrors.push_back(message);
}

HeadlessGfxWindow* gWindow = nullptr;

// ---- The scene, as the hand-written program knows it (Scenes/Cameras.json) ----

struct SceneCamera
{
    const char* name;
    glm::vec3 position;
    glm::quat rotation; // w, x, y, z
    float depth;
    bool clearColor;
    glm::vec4 background;
    glm::vec4 viewport; // x, y, width, height of the screen, 0..1
    bool orthographic;
    float size, fov, nearPlane, farPlane;
    unsigned layerMask;
};

struct SceneObject
{
    const char* name;
    bool cube; // else a quad facing -z
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
    glm::vec4 color;
    bool glass;
    int layer;
};

const SceneCamera kCameras[] = {
    { "Back", { 0, 0, -10 }, glm::quat(1, 0, 0, 0), -1, true, { 0.2f, 0.2f, 0.25f, 1 }, { 0, 0, 1, 1 }, false, 0, 60, 0.5f, 50, ~0u },
    { "Inset", { 0, 0, -10 }, glm::quat(1, 0, 0, 0), 1, true, { 0.05f, 0.1f, 0.3f, 1 }, { 0.05f, 0.6f, 0.5f, 0.35f }, true, 3, 0, 0.5f, 50, ~(1u << 8) },
    { "Corner", { 4, 1, -8 }, glm::quat(0.972472012f, 0.0399680249f, -0.229566351f, 0.0f), 0.5f, false, { 0, 0, 0, 0 }, { 0.55f, 0.05f, 0.4f, 0.3f }, false, 0, 40, 0.5f, 50, ~0u },
};

const glm::vec4 kRed(0.9f, 0.15f, 0.1f, 1), kGreen(0.2f, 0.8f, 0.3f, 1);
const SceneObject kObjects[] = {
    { "Red Cube", true, { -1.5f, 1, 0 }, glm::quat(0.961636186f, 0.100170434f, 0.250426084f, 0.0500852168f), { 1, 1, 1 }, kRed, false, 0 },
    { "Stretched", true, { 1.5f, -1, 0.5f }, glm::quat(0.985431194f, 0, 0, 0.170074418f), { 2, 0.5f, 1 }, kGreen, false, 0 },
    { "Mirrored", true, { -0.5f, -2.5f, 1 }, glm::quat(0.924988449f, 0, 0.379995257f, 0), { -1.2f, 1, 1 }, kRed, false, 0 },
    { "Blue Glass", false, { 0, 0, -1 }, glm::quat(1, 0, 0, 0), { 3, 3, 1 }, { 0.1f, 0.3f, 0.95f, 0.55f }, true, 0 },
    { "Amber Glass", false, { 0.8f, 0.6f, -2.5f }, glm::quat(1, 0, 0, 0), { 2, 2, 1 }, { 1, 0.7f, 0.1f, 0.4f }, true, 8 },
};

// A unit cube's faces, each counter-clockwise seen from outside, and a unit
// quad facing -z.
struct Geometry
{
    std::vector<GLfloat> positions;
    std::vector<GLushort> indices;
};

Geometry MakeCube()
{
    Geometry cube;
    const glm::vec3 normals[6] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
    for (const glm::vec3& n : normals)
    {
        const glm::vec3 up = n.y != 0 ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        const glm::vec3 u = glm::cross(up, n), v = up;
        const GLushort base = static_cast<GLushort>(cube.positions.size() / 3);
        for (const glm::vec2 corner : { glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1) })
        {
            const glm::vec3 p = n * 0.5f + u * (corner.x * 0.5f) + v * (corner.y * 0.5f);
            cube.positions.insert(cube.positions.end(), { p.x, p.y, p.z });
        }
        cube.indices.insert(cube.indices.end(), { base, GLushort(base + 1), GLushort(base + 2), base, GLushort(base + 2), GLushort(base + 3) });
    }
    return cube;
}

Geometry MakeQuad()
{
    return Geometry { { -0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0 }, { 0, 1, 2, 0, 2, 3 } };
}

// The screen's size in the orientation, and the rectangle of the window
// surface (portrait, bottom-left origin) that a screen rectangle covers: the
// projection is turned by 90 degrees clockwise for landscape left,
// anticlockwise for landscape right, and by half a turn upside down.
struct Screen
{
    int orientation;
    int width, height;
    float turn; // degrees about z, applied after the projection
};

Screen ScreenFor(int orientation)
{
    switch (orientation)
    {
    case kLandscapeLeft: return { orientation, kSurfaceHeight, kSurfaceWidth, -90.0f };
    case kLandscapeRight: return { orientation, kSurfaceHeight, kSurfaceWidth, 90.0f };
    case kPortraitUpsideDown: return { orientation, kSurfaceWidth, kSurfaceHeight, 180.0f };
    default: return { orientation, kSurfaceWidth, kSurfaceHeight, 0.0f };
    }
}

// The window surface's rectangle (x, y, width, height) of a screen
// rectangle: mirrored for the orientation on the screen, rounded to whole
// pixels (corners to the nearest, sizes by adding a half and cutting), then
// turned into the portrait surface for the landscape orientations. Screen
// rectangles already count y from the bottom, as the device's viewport does:
// the engine keeps y when it makes a viewport (no flip to a top-left origin),
// and these frames equal only because it does; a flip there would move every
// camera that does not span the screen's height.
glm::ivec4 SurfaceRect(const Screen& screen, glm::vec4 r)
{
    if (screen.orientation == kPortraitUpsideDown || screen.orientation == kLandscapeLeft)
        r.x = screen.width - (r.x + r.z);
    if (screen.orientation == kPortraitUpsideDown || screen.orientation == kLandscapeRight)
        r.y = screen.height - (r.y + r.w);
    const int x = static_cast<int>(std::floor(r.x + 0.5f)), y = static_cast<int>(std::floor(r.y + 0.5f));
    const int w = static_cast<int>(r.z + 0.5f), h = static_cast<int>(r.w + 0.5f);
    if (screen.orientation == kLandscapeLeft || screen.orientation == kLandscapeRight)
        return { y, x, h, w };
    return { x, y, w, h };
}

// The colour through unit 0: a white texture times the constant colour, for
// colour and alpha alike (the materials' one texture stage).
GLuint MakeWhiteTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<GLubyte> white(4 * 4 * 4, 255);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

void SetColorStage(GLuint texture, const glm::vec4& color)
{
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, glm::value_ptr(color));
}

void DrawReference(int orientation)
{
    const Screen screen = ScreenFor(orientation);
    ResetWindowGL();
    const Geometry cube = MakeCube(), quad = MakeQuad();
    const GLuint white = MakeWhiteTexture();

    std::vector<const SceneCamera*> cameras;
    for (const SceneCamera& camera : kCameras)
        cameras.push_back(&camera);
    std::stable_sort(cameras.begin(), cameras.end(), [](const SceneCamera* a, const SceneCamera* b) { return a->depth < b->depth; });

    for (const SceneCamera* camera : cameras)
    {
        // The camera's screen rectangle, clipped to the screen.
        const float left = std::max(camera->viewport.x * screen.width, 0.0f);
        const float bottom = std::max(camera->viewport.y * screen.height, 0.0f);
        const float right = std::min((camera->viewport.x + camera->viewport.z) * screen.width, float(screen.width));
        const float top = std::min((camera->viewport.y + camera->viewport.w) * screen.height, float(screen.height));
        const glm::vec4 pixels(left, bottom, right - left, top - bottom);
        const glm::ivec4 rect = SurfaceRect(screen, pixels);
        glViewport(rect.x, rect.y, rect.z, rect.w);
        glScissor(rect.x, rect.y, rect.z, rect.w);
        glEnable(GL_SCISSOR_TEST);
        glDepthMask(1);
        glClearColor(camera->background.r, camera->background.g, camera->background.b, camera->background.a);
        glClearDepthf(1.0f);
        glClear(camera->clearColor ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);

        const float aspect = pixels.z / pixels.w;
        const glm::mat4 projection = camera->orthographic
                                         ? glm::ortho(-camera->size * aspect, camera->size * aspect, -camera->size, camera->size, camera->nearPlane, camera->farPlane)
                                         : glm::perspective(glm::radians(camera->fov), aspect, camera->nearPlane, camera->farPlane);
        const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(screen.turn), glm::vec3(0, 0, 1)) * projection;
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glm::value_ptr(turned));
        const glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.0f), camera->position) * glm::mat4_cast(camera->rotation);
        const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(cameraToWorld);

        // Opaque objects, then the glass farthest first.
        std::vector<const SceneObject*> opaque, glass;
        for (const SceneObject& object : kObjects)
        {
            if ((camera->layerMask & (1u << object.layer)) != 0)
                (object.glass ? glass : opaque).push_back(&object);
        }
        const glm::vec3 forward = glm::mat3(cameraToWorld) * glm::vec3(0, 0, 1);
        const auto farness = [&](const SceneObject* object) {
            const glm::vec3 offset = object->position - camera->position;
            return camera->orthographic ? glm::dot(offset, forward) : glm::dot(offset, offset);
        };
        std::stable_sort(glass.begin(), glass.end(), [&](const SceneObject* a, const SceneObject* b) { return farness(a) > farness(b); });
        std::vector<const SceneObject*> order = opaque;
        order.insert(order.end(), glass.begin(), glass.end());

        for (const SceneObject* object : order)
        {
            const glm::mat4 model = glm::translate(glm::mat4(1.0f), object->position) * glm::mat4_cast(object->rotation) *
                                    glm::scale(glm::mat4(1.0f), object->scale);
            const Geometry& geometry = object->cube ? cube : quad;
            const glm::mat4 modelView = view * model;
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(glm::value_ptr(modelView));
            // Counter-clockwise faces are the front ones seen through a
            // transform that keeps handedness.
            glFrontFace(glm::determinant(glm::mat3(modelView)) < 0 ? GL_CW : GL_CCW);
            if (object->glass)
            {
                glDisable(GL_CULL_FACE);
                glDepthMask(0);
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
            else
            {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
                glDepthMask(1);
                glDisable(GL_BLEND);
            }
            SetColorStage(white, object->color);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, geometry.positions.data());
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(geometry.indices.size()), GL_UNSIGNED_SHORT, geometry.indices.data());
            glDisableClientState(GL_VERTEX_ARRAY);
        }
    }
    glDeleteTextures(1, &white);
}

class CameraPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (IsPlayerInitialized())
            return;
        gWindow = new HeadlessGfxWindow(Size { kSurfaceWidth / 2.0f, kSurfaceHeight / 2.0f }, 2.0f);
        if (!gWindow->HasHost() || !IsFileCreated(std::string(kBundle) + "/Data/mainData"))
            return;
        SetLogCallback(&RecordErrors, false);
        PlayerInitialize(kBundle);
    }

    static void TearDownTestSuite()
    {
        EndInProcessPlayer(gWindow);
    }

    void SetUp() override
    {
        ASSERT_TRUE(InProcessPlayerIsRunning(gWindow, kBundle));
    }

    // One frame of the player loop in the orientation: its picture, then the
    // hand-written program's.
    void CompareFrame(int orientation)
    {
        GetScreenManager().SetScreenOrientation(orientation);
        ASSERT_EQ(GetScreenManager().GetScreenOrientation(), orientation);
        PlayerUpdateTouches();
        PlayerUpdateFrame();
        const std::vector<uint8_t> engine = ReadWindowRGBA(kSurfaceWidth, kSurfaceHeight);
        DrawReference(orientation);
        const std::vector<uint8_t> reference = ReadWindowRGBA(kSurfaceWidth, kSurfaceHeight);
        gGfxDevice->InvalidateState();
        EXPECT_TRUE(SameRGBAPicture(reference, engine, kSurfaceWidth)) << "orientation " << orientation;
        // Not a trivial picture: backgrounds, cubes and blends of glass.
        std::set<std::vector<uint8_t>> colors;
        for (size_t i = 0; i < engine.size(); i += 4)
            colors.insert(std::vector<uint8_t>(engine.begin() + i, engine.begin() + i + 4));
        EXPECT_GE(colors.size(), 8u);
        EXPECT_TRUE(gErrors.empty()) << gErrors.front();
    }
};
} // namespace

TEST_F(CameraPlayerTest, PortraitFrameEqualsTheHandWrittenDrawing)
{
    CompareFrame(kPortrait);
}

TEST_F(CameraPlayerTest, UpsideDownFrameEqualsTheHandWrittenDrawing)
{
    CompareFrame(kPortraitUpsideDown);
}

TEST_F(CameraPlayerTest, LandscapeLeftFrameEqualsTheHandWrittenDrawing)
{
    CompareFrame(kLandscapeLeft);
}

TEST_F(CameraPlayerTest, LandscapeRightFrameEqualsTheHandWrittenDrawing)
{
    CompareFrame(kLandscapeRight);
}
} // namespace CameraPlayerTests
