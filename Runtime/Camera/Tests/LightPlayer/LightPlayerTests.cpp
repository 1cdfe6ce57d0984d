// The player started in this process on a Data folder that the data-building
// tool made from the light scenes beside this file, on a 64 x 96 pixel
// window: a lit grid under ten point lights, ambient light and linear fog,
// all from the level's own objects and render settings. The frame the player
// loop renders is compared, pixel for pixel, with a hand-written OpenGL ES
// 1.1 program (GLM for its matrices, no engine code) setting the same
// fixed-function state, with the eight lights the test's table picks. Its
// next two levels draw a lightmapped quad on two texture units in front of
// each kind of sky (six faces, one quad), both from the built data; the two
// after them the grid with a highlight under a turned sun, a spot light and
// a point light, in exponential and squared exponential fog.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/Camera/Tests/WindowReferenceGL.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/PreloadLevelOperation.h"

#include "Platform/GLContext/GLES.h"
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace LightPlayerTests
{

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/LightPlayer";
const int kSurfaceWidth = 64;
const int kSurfaceHeight = 96;

HeadlessGfxWindow* gLightWindow = nullptr;

// ---- The lit scenes, as the hand-written program knows them (Scenes/*.json) ----

enum ReferenceLightType
{
    kReferenceSpot = 0,
    kReferenceDirectional = 1,
    kReferencePoint = 2,
};

struct SceneLight
{
    ReferenceLightType type;
    glm::vec3 position;
    glm::vec4 color;
    float range = 10;
    glm::quat rotation = glm::quat(1, 0, 0, 0); // w, x, y, z: a light shines along its +z
    float spotAngle = 30;
};

// A lit grid's level: its lights in the device's order (the engine's best
// first), ambient light, fog, and the grid's material.
struct LitScene
{
    std::vector<SceneLight> lights;
    glm::vec4 ambient;
    GLenum fogMode = 0; // 0: no fog
    float fogStart = 0, fogEnd = 300, fogDensity = 0.01f;
    glm::vec4 fogColor = glm::vec4(0.5f, 0.5f, 0.5f, 1);
    glm::vec4 diffuse = glm::vec4(1, 1, 1, 1);
    glm::vec4 specular = glm::vec4(0, 0, 0, 1);
    float shininess = 0; // of 1, as the shader states it
};

// Scenes/Lights.json: ten point lights of range 10 (25 / range^2 = 0.25),
// score lum / (1 + 0.25 d^2) from the grid's centre, the origin.
const SceneLight kLights[10] = {
    { kReferencePoint, { -3, 2, -2 }, { 0.30f, 0.05f, 0.05f, 1 } },  // 0.125 / 5.25 = 0.0238
    { kReferencePoint, { 3, 2, -2 }, { 0.05f, 0.30f, 0.05f, 1 } },   // 0.1975 / 5.25 = 0.0376
    { kReferencePoint, { -3, -2, -2 }, { 0.05f, 0.05f, 0.30f, 1 } }, // 0.0775 / 5.25 = 0.0148
    { kReferencePoint, { 3, -2, -2 }, { 0.25f, 0.25f, 0.05f, 1 } },  // 0.228 / 5.25 = 0.0434
    { kReferencePoint, { 0, 0, -4 }, { 0.05f, 0.25f, 0.25f, 1 } },   // 0.19 / 5 = 0.0380
    { kReferencePoint, { -1, 1, -1 }, { 0.10f, 0.10f, 0.10f, 1 } },  // 0.1 / 1.75 = 0.0571
    { kReferencePoint, { 1, -1, -1 }, { 0.15f, 0.05f, 0.20f, 1 } },  // 0.0965 / 1.75 = 0.0551
    { kReferencePoint, { 0, 2, -3 }, { 0.20f, 0.20f, 0.20f, 1 } },   // 0.2 / 4.25 = 0.0471
    { kReferencePoint, { 2, 0, -1 }, { 0.08f, 0.08f, 0.08f, 1 } },   // 0.08 / 2.25 = 0.0356
    { kReferencePoint, { -2, 0, -3 }, { 0.30f, 0.30f, 0.30f, 1 } },  // 0.3 / 4.25 = 0.0706
};
// The device's eight, best first: the red top left and the blue bottom left are left out.
const int kBestEight[8] = { 9, 5, 6, 7, 3, 4, 1, 8 };

LitScene LightsScene()
{
    LitScene scene;
    for (int i : kBestEight)
        scene.lights.push_back(kLights[i]);
    scene.ambient = glm::vec4(0.4f, 0.2f, 0.6f, 1);
    scene.fogMode = GL_LINEAR;
    scene.fogStart = 5;
    scene.fogEnd = 25;
    scene.fogColor = glm::vec4(0.5f, 0.6f, 0.7f, 1);
    return scene;
}

// Scenes/Kinds.json and Scenes/KindsDense.json: a sun, a spot light and a
// point light over the grid with a highlight (Shaders/Shiny.shader), in
// exponential and squared exponential fog.
LitScene KindsScene(bool dense)
{
    LitScene scene;
    if (!dense)
    {
        scene.lights = {
            { kReferenceDirectional, { 0, 0, 0 }, { 0.35f, 0.3f, 0.25f, 1 }, 10, glm::quat(0.951251243f, 0.167731259f, -0.254887002f, 0.044943456f) },
            { kReferenceSpot, { -1, 1, -3 }, { 0.2f, 0.9f, 0.4f, 1 }, 8, glm::quat(1, 0, 0, 0), 50 },
            { kReferencePoint, { 1.5f, -0.5f, -2 }, { 0.9f, 0.5f, 0.2f, 1 }, 6 },
        };
        scene.ambient = glm::vec4(0.3f, 0.25f, 0.2f, 1);
        scene.fogMode = GL_EXP;
        scene.fogDensity = 0.06f;
        scene.fogColor = glm::vec4(0.6f, 0.5f, 0.7f, 1);
    }
    else
    {
        scene.lights = {
            { kReferenceDirectional, { 0, 0, 0 }, { 0.2f, 0.3f, 0.5f, 1 }, 10, glm::quat(0.972580906f, -0.215615996f, 0.085089804f, 0.018863955f) },
            { kReferenceSpot, { 0.5f, 0.5f, -3 }, { 0.9f, 0.3f, 0.3f, 1 }, 9, glm::quat(0.991444861f, 0, 0.130526192f, 0), 40 },
            { kReferencePoint, { -2, 1, -1.5f }, { 0.3f, 0.3f, 0.9f, 1 }, 5 },
        };
        scene.ambient = glm::vec4(0.25f, 0.3f, 0.3f, 1);
        scene.fogMode = GL_EXP2;
        scene.fogDensity = 0.08f;
        scene.fogColor = glm::vec4(0.45f, 0.55f, 0.5f, 1);
    }
    scene.diffuse = glm::vec4(0.8f, 0.8f, 0.8f, 1);
    scene.specular = glm::vec4(0.9f, 0.7f, 0.5f, 1);
    scene.shininess = 0.25f;
    return scene;
}

const glm::vec4 kBackground(0.1f, 0.1f, 0.15f, 1);
const int kColumns = 13, kRows = 9;

// The device's fixed-function state for the scene, every light parameter
// set whatever an earlier drawing left, then the grid.
void DrawLitGrid(const LitScene& scene)
{
    ResetWindowGL();
    glViewport(0, 0, kSurfaceWidth, kSurfaceHeight);
    glClearColor(kBackground.r, kBackground.g, kBackground.b, kBackground.a);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float aspect = static_cast<float>(kSurfaceWidth) / kSurfaceHeight;
    const glm::mat4 projection = glm::ortho(-3.0f * aspect, 3.0f * aspect, -3.0f, 3.0f, 1.0f, 20.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(projection));
    // From (0, 0, -10) down +z: z flipped into GL's camera space.
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 10));
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(glm::value_ptr(view));

    glEnable(GL_LIGHTING);
    const glm::vec4 halfAmbient = scene.ambient * 0.5f;
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, glm::value_ptr(halfAmbient));
    const float white[4] = { 1, 1, 1, 1 }, black[4] = { 0, 0, 0, 0 };
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, glm::value_ptr(scene.diffuse));
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, glm::value_ptr(scene.specular));
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, scene.shininess * 128.0f);
    for (size_t slot = 0; slot < scene.lights.size(); ++slot)
    {
        const SceneLight& light = scene.lights[slot];
        const GLenum name = GL_LIGHT0 + static_cast<GLenum>(slot);
        glEnable(name);
        // World space: the model-view holds the view alone.
        const glm::vec3 forward = light.rotation * glm::vec3(0, 0, 1);
        const glm::vec4 position = light.type == kReferenceDirectional ? glm::vec4(-forward, 0) : glm::vec4(light.position, 1);
        glLightfv(name, GL_POSITION, glm::value_ptr(position));
        const bool directional = light.type == kReferenceDirectional;
        glLightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
        glLightf(name, GL_LINEAR_ATTENUATION, 0.0f);
        glLightf(name, GL_QUADRATIC_ATTENUATION, directional ? 0.0f : 25.0f / (light.range * light.range));
        const glm::vec4 direction(forward, 0);
        glLightfv(name, GL_SPOT_DIRECTION, glm::value_ptr(direction));
        const bool spot = light.type == kReferenceSpot;
        glLightf(name, GL_SPOT_CUTOFF, spot ? light.spotAngle * 0.5f : 180.0f);
        glLightf(name, GL_SPOT_EXPONENT, spot ? 18.0f - 0.1f * light.spotAngle : 0.0f);
        glLightfv(name, GL_DIFFUSE, glm::value_ptr(light.color));
        glLightfv(name, GL_SPECULAR, glm::value_ptr(light.color));
        glLightfv(name, GL_AMBIENT, black);
    }
    if (scene.fogMode != 0)
    {
        glEnable(GL_FOG);
        glFogx(GL_FOG_MODE, static_cast<GLfixed>(scene.fogMode));
        glFogf(GL_FOG_START, scene.fogStart);
        glFogf(GL_FOG_END, scene.fogEnd);
        glFogf(GL_FOG_DENSITY, scene.fogDensity);
        glFogfv(GL_FOG_COLOR, glm::value_ptr(scene.fogColor));
    }

    std::vector<glm::vec3> vertices, normals;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
        {
            vertices.emplace_back(-3.0f + 0.5f * static_cast<float>(x), -2.0f + 0.5f * static_cast<float>(y), 0.0f);
            normals.emplace_back(0, 0, -1);
        }
    std::vector<GLushort> indices;
    for (int y = 0; y + 1 < kRows; ++y)
        for (int x = 0; x + 1 < kColumns; ++x)
        {
            const GLushort a = static_cast<GLushort>(y * kColumns + x), b = static_cast<GLushort>(a + 1),
                           c = static_cast<GLushort>(a + kColumns), d = static_cast<GLushort>(c + 1);
            indices.insert(indices.end(), { a, c, b, b, c, d });
        }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    for (size_t slot = 0; slot < scene.lights.size(); ++slot)
        glDisable(GL_LIGHT0 + static_cast<GLenum>(slot));
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
}

// ---- The sky levels (Scenes/Sky.json, Scenes/Backdrop.json, Assets/Sky.json) ----

// A 2 x 2 checker as Textures/make_textures.py draws it (a top left, b top
// right), in GL's rows, bottom first.
struct Checker
{
    uint8_t a[3], b[3];
    std::vector<uint8_t> Rows() const
    {
        std::vector<uint8_t> bytes;
        for (const uint8_t* texel : { b, a, a, b })
            bytes.insert(bytes.end(), { texel[0], texel[1], texel[2], 255 });
        return bytes;
    }
};
const Checker kLightmap { { 200, 180, 120 }, { 60, 90, 150 } };
const Checker kMainTexture { { 255, 255, 255 }, { 40, 200, 170 } };
// +z, -z, +x, -x, +y, -y.
const Checker kSkyFaces[6] = {
    { { 250, 40, 40 }, { 120, 20, 20 } },   { { 40, 250, 40 }, { 20, 120, 20 } },   { { 40, 40, 250 }, { 20, 20, 120 } },
    { { 250, 250, 40 }, { 120, 120, 20 } }, { { 40, 250, 250 }, { 20, 120, 120 } }, { { 250, 40, 250 }, { 120, 20, 120 } },
};
const Checker kBackdrop { { 230, 200, 90 }, { 70, 60, 140 } };
const glm::vec4 kQuadTint(0.8f, 0.9f, 0.7f, 1);
const glm::vec4 kSkyTint(0.5f, 0.4f, 0.3f, 1);
const glm::vec4 kBackdropColor(0.9f, 0.8f, 1, 1);
const glm::vec4 kLightmapTilingOffset(0.5f, 0.75f, 0.25f, -0.125f);
const glm::vec3 kSkyCameraPosition(0, 0, -5);
const glm::quat kSkyCameraRotation(0.931110051f, -0.206422129f, 0.293577871f, 0.0650846472f);
const float kSkyFov = 60, kSkyNear = 0.3f, kSkyFar = 50;
const glm::vec3 kQuadPosition(2.6f, 2.2f, -0.5f);
const GLuint kReferenceTextureNames = 61001;

void UploadChecker(GLuint name, const Checker& checker, GLint wrap)
{
    UploadReferenceTexture(name, checker.Rows(), wrap);
}

// The quad through the camera (the lightmap on unit 0 from the second
// coordinates, through the tiling matrix, times the tint; the texture on
// unit 1 from the first, times that), then the sky around the camera: a
// cube of half-size ten times the far plane, or one quad straight ahead,
// under the camera's projection with a near plane a hundredth of its own and
// the far plane at infinity, behind the quad by the depth test.
void DrawQuadAndSky(bool cubeSky)
{
    ResetWindowGL();
    glViewport(0, 0, kSurfaceWidth, kSurfaceHeight);
    glClearColor(0.1f, 0.1f, 0.15f, 1);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float aspect = static_cast<float>(kSurfaceWidth) / kSurfaceHeight;
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1));
    const glm::mat4 turn = glm::mat4_cast(kSkyCameraRotation);
    const glm::mat4 view = flip * glm::transpose(turn) * glm::translate(glm::mat4(1.0f), -kSkyCameraPosition);

    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(glm::perspective(glm::radians(kSkyFov), aspect, kSkyNear, kSkyFar)));
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(glm::value_ptr(view * glm::translate(glm::mat4(1.0f), kQuadPosition)));
    glEnable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    UploadChecker(kReferenceTextureNames, kLightmap, GL_REPEAT);
    CombineModulate(GL_TEXTURE, GL_CONSTANT, 1.0f);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, glm::value_ptr(kQuadTint));
    glMatrixMode(GL_TEXTURE);
    const glm::mat4 tiling = glm::translate(glm::mat4(1.0f), glm::vec3(kLightmapTilingOffset.z, kLightmapTilingOffset.w, 0)) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(kLightmapTilingOffset.x, kLightmapTilingOffset.y, 1));
    glLoadMatrixf(glm::value_ptr(tiling));
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    UploadChecker(kReferenceTextureNames + 1, kMainTexture, GL_REPEAT);
    CombineModulate(GL_TEXTURE, GL_PREVIOUS, 1.0f);
    static const float kQuadCorners[4][3] = { { -1, -0.75f, 0 }, { 1, -0.75f, 0 }, { 1, 0.75f, 0 }, { -1, 0.75f, 0 } };
    static const float kUv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    static const float kUv1[4][2] = { { 1, 1 }, { 1, 0 }, { 0, 0 }, { 0, 1 } };
    static const GLushort kQuadIndices[6] = { 0, 2, 1, 0, 3, 2 };
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, kQuadCorners);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, kUv1);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, kUv);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kQuadIndices);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glClientActiveTexture(GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE0);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_CULL_FACE);

    glm::mat4 skyProjection = glm::perspective(glm::radians(kSkyFov), aspect, kSkyNear * 0.01f, kSkyFar);
    skyProjection[2][2] = -0.999999f;
    skyProjection[2][3] = -1.0f;
    skyProjection[3][2] = -1.999999f * kSkyNear * 0.01f;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(skyProjection));
    glMatrixMode(GL_MODELVIEW);
    const glm::mat4 size = glm::scale(glm::mat4(1.0f), glm::vec3(kSkyFar * 10.0f));
    // Around the camera the view's translation and the cube's cancel.
    glLoadMatrixf(glm::value_ptr(cubeSky ? flip * glm::transpose(turn) * size : size));
    glDepthMask(0);
    glEnable(GL_TEXTURE_2D);
    const glm::vec4 color = cubeSky ? kSkyTint : kBackdropColor;
    glColor4f(color.r, color.g, color.b, color.a);
    for (int face = 0; face < 6; ++face)
    {
        if (!cubeSky && face != 1)
            continue;
        UploadChecker(kReferenceTextureNames + 2 + static_cast<GLuint>(face), cubeSky ? kSkyFaces[face] : kBackdrop,
                      cubeSky ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        CombineModulate(GL_TEXTURE, GL_PRIMARY_COLOR, cubeSky ? 2.0f : 1.0f);
        DrawReferenceSkyFace(face);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(1);
    glColor4f(1, 1, 1, 1);
    GLuint names[8];
    for (GLuint i = 0; i < 8; ++i)
        names[i] = kReferenceTextureNames + i;
    glDeleteTextures(8, names);
}

class LightPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (IsPlayerInitialized())
            return;
        gLightWindow = new HeadlessGfxWindow(Size { kSurfaceWidth / 2.0f, kSurfaceHeight / 2.0f }, 2.0f);
        if (!gLightWindow->HasHost() || !IsFileCreated(std::string(kBundle) + "/Data/mainData"))
            return;
        RunInProcessPlayer(kBundle, 0);
    }

    static void TearDownTestSuite() { EndInProcessPlayer(gLightWindow); }

    void SetUp() override
    {
        ASSERT_TRUE(InProcessPlayerIsRunning(gLightWindow, kBundle));
        InProcessPlayerErrors().clear();
    }

    void TearDown() override
    {
        gGfxDevice->InvalidateState();
        EXPECT_TRUE(InProcessPlayerErrors().empty()) << InProcessPlayerErrors().front();
    }

    // The level of the build by its name, in place of the one running.
    static ::testing::AssertionResult LoadLevel(const char* level)
    {
        std::string sceneFile, sharedAssetsFile;
        int index = -1;
        if (!GetLevelFilesToLoad(level, -1, sceneFile, sharedAssetsFile, index))
            return ::testing::AssertionFailure() << "no level " << level;
        AsyncOperation* operation = LoadLevelAsync(sceneFile, sharedAssetsFile, index, kLoadLevelReplace, true);
        RunInProcessPlayerFrame();
        const bool done = operation->IsDone();
        operation->Release();
        return done ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << level << " did not load in a frame";
    }

    // Two frames of the player loop, each the same picture as drawReference
    // draws by hand, and lit or textured: many colours, not one flat one.
    static void ExpectFramesDrawnAs(const std::function<void()>& drawReference, const std::string& what)
    {
        for (int frame = 0; frame < 2; ++frame)
        {
            RunInProcessPlayerFrame();
            const std::vector<uint8_t> engine = ReadWindowRGBA(kSurfaceWidth, kSurfaceHeight);
            drawReference();
            const std::vector<uint8_t> reference = ReadWindowRGBA(kSurfaceWidth, kSurfaceHeight);
            gGfxDevice->InvalidateState();
            EXPECT_TRUE(SameRGBAPicture(reference, engine, kSurfaceWidth)) << what << " frame " << frame;
            std::set<std::vector<uint8_t>> colours;
            for (size_t i = 0; i + 3 < engine.size(); i += 4)
                colours.insert(std::vector<uint8_t>(engine.begin() + i, engine.begin() + i + 3));
            EXPECT_GT(colours.size(), 20u) << what << " frame " << frame;
        }
    }
};
} // namespace

TEST_F(LightPlayerTest, TheLevelsLightsAmbientAndFogDrawAsTheHandWrittenState)
{
    // The start's level, unless another test of the run replaced it.
    ASSERT_TRUE(LoadLevel("Lights"));
    ExpectFramesDrawnAs([] { DrawLitGrid(LightsScene()); }, "Lights");
}

TEST_F(LightPlayerTest, TheLevelsLightmappedQuadInFrontOfEitherSkyDrawsAsTheHandWrittenUnitsAndProjection)
{
    ASSERT_TRUE(LoadLevel("Sky"));
    ExpectFramesDrawnAs([] { DrawQuadAndSky(true); }, "Sky");
    ASSERT_TRUE(LoadLevel("Backdrop"));
    ExpectFramesDrawnAs([] { DrawQuadAndSky(false); }, "Backdrop");
}

TEST_F(LightPlayerTest, TheLevelsSunsSpotLightsHighlightsAndExponentialFogsDrawAsTheHandWrittenState)
{
    ASSERT_TRUE(LoadLevel("Kinds"));
    ExpectFramesDrawnAs([] { DrawLitGrid(KindsScene(false)); }, "Kinds");
    ASSERT_TRUE(LoadLevel("KindsDense"));
    ExpectFramesDrawnAs([] { DrawLitGrid(KindsScene(true)); }, "KindsDense");
}
} // namespace LightPlayerTests
