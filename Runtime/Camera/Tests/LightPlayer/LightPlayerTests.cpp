// The player started in this process on a Data folder that the data-building
// tool made from the light scene beside this file, on a 64 x 96 pixel
// window: a lit grid under ten point lights, ambient light and linear fog,
// all from the level's own objects and render settings. The frame the player
// loop renders is compared, pixel for pixel, with a hand-written OpenGL ES
// 1.1 program (GLM for its matrices, no engine code) setting the same
// fixed-function state, with the eight lights the test's table picks. Its
// next two levels draw a lightmapped quad on two texture units in front of
// each kind of sky (six faces, one quad), both from the built data.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/Camera/Tests/WindowReferenceGL.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/PreloadManager.h"

#include "Platform/GLContext/GLES.h"
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/LightPlayer";
const int kSurfaceWidth = 64;
const int kSurfaceHeight = 96;

HeadlessGfxWindow* gLightWindow = nullptr;

// ---- The scene, as the hand-written program knows it (Scenes/Lights.json) ----

struct SceneLight
{
    glm::vec3 position;
    glm::vec4 color;
};

// Range 10 each (25 / range^2 = 0.25): score lum / (1 + 0.25 d^2) from the
// grid's centre, the origin.
const SceneLight kLights[10] = {
    { { -3, 2, -2 }, { 0.30f, 0.05f, 0.05f, 1 } },  // 0.125 / 5.25 = 0.0238
    { { 3, 2, -2 }, { 0.05f, 0.30f, 0.05f, 1 } },   // 0.1975 / 5.25 = 0.0376
    { { -3, -2, -2 }, { 0.05f, 0.05f, 0.30f, 1 } }, // 0.0775 / 5.25 = 0.0148
    { { 3, -2, -2 }, { 0.25f, 0.25f, 0.05f, 1 } },  // 0.228 / 5.25 = 0.0434
    { { 0, 0, -4 }, { 0.05f, 0.25f, 0.25f, 1 } },   // 0.19 / 5 = 0.0380
    { { -1, 1, -1 }, { 0.10f, 0.10f, 0.10f, 1 } },  // 0.1 / 1.75 = 0.0571
    { { 1, -1, -1 }, { 0.15f, 0.05f, 0.20f, 1 } },  // 0.0965 / 1.75 = 0.0551
    { { 0, 2, -3 }, { 0.20f, 0.20f, 0.20f, 1 } },   // 0.2 / 4.25 = 0.0471
    { { 2, 0, -1 }, { 0.08f, 0.08f, 0.08f, 1 } },   // 0.08 / 2.25 = 0.0356
    { { -2, 0, -3 }, { 0.30f, 0.30f, 0.30f, 1 } },  // 0.3 / 4.25 = 0.0706
};
// The device's eight, best first: the red top left and the blue bottom left are left out.
const int kBestEight[8] = { 9, 5, 6, 7, 3, 4, 1, 8 };
const glm::vec4 kAmbient(0.4f, 0.2f, 0.6f, 1);
const glm::vec4 kFogColor(0.5f, 0.6f, 0.7f, 1);
const float kFogStart = 5, kFogEnd = 25;
const glm::vec4 kBackground(0.1f, 0.1f, 0.15f, 1);
const int kColumns = 13, kRows = 9;

void DrawLitGrid()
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
    const glm::vec4 halfAmbient = kAmbient * 0.5f;
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, glm::value_ptr(halfAmbient));
    const float white[4] = { 1, 1, 1, 1 }, black[4] = { 0, 0, 0, 0 };
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    for (int slot = 0; slot < 8; ++slot)
    {
        const SceneLight& light = kLights[kBestEight[slot]];
        const GLenum name = GL_LIGHT0 + static_cast<GLenum>(slot);
        glEnable(name);
        const glm::vec4 position(light.position, 1);
        glLightfv(name, GL_POSITION, glm::value_ptr(position));
        glLightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
        glLightf(name, GL_QUADRATIC_ATTENUATION, 25.0f / (10.0f * 10.0f));
        glLightfv(name, GL_DIFFUSE, glm::value_ptr(light.color));
        glLightfv(name, GL_SPECULAR, glm::value_ptr(light.color));
        glLightfv(name, GL_AMBIENT, black);
    }
    glEnable(GL_FOG);
    glFogx(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, kFogStart);
    glFogf(GL_FOG_END, kFogEnd);
    glFogfv(GL_FOG_COLOR, glm::value_ptr(kFogColor));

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
    for (int slot = 0; slot < 8; ++slot)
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
};
} // namespace

TEST_F(LightPlayerTest, TheLevelsLightsAmbientAndFogDrawAsTheHandWrittenState)
{
    for (int frame = 0; frame < 2; ++frame)
    {
        RunInProcessPlayerFrame();
        const std::vector<uint8_t> engine = ReadWindowRGBA(kSurfaceWidth, kSurfaceHeight);
        DrawLitGrid();
        const std::vector<uint8_t> reference = ReadWindowRGBA(kSurfaceWidth, kSurfaceHeight);
        gGfxDevice->InvalidateState();
        EXPECT_TRUE(SameRGBAPicture(reference, engine, kSurfaceWidth)) << "frame " << frame;
        // Lit, not one flat colour.
        std::set<std::vector<uint8_t>> colors;
        for (size_t i = 0; i < engine.size(); i += 4)
            colors.insert(std::vector<uint8_t>(engine.begin() + i, engine.begin() + i + 3));
        EXPECT_GT(colors.size(), 20u) << "frame " << frame;
    }
}

TEST_F(LightPlayerTest, TheLevelsLightmappedQuadInFrontOfEitherSkyDrawsAsTheHandWrittenUnitsAndProjection)
{
    struct Case
    {
        const char* level;
        bool cubeSky;
    };
    for (const Case& c : { Case { "Sky", true }, Case { "Backdrop", false } })
    {
        std::string sceneFile, sharedAssetsFile;
        int index = -1;
        ASSERT_TRUE(GetLevelFilesToLoad(c.level, -1, sceneFile, sharedAssetsFile, index)) << c.level;
        AsyncOperation* operation = LoadLevelAsync(sceneFile, sharedAssetsFile, index, kLoadLevelReplace, true);
        RunInProcessPlayerFrame();
        ASSERT_TRUE(operation->IsDone()) << c.level;
        operation->Release();
        for (int frame = 0; frame < 2; ++frame)
        {
            RunInProcessPlayerFrame();
            const std::vector<uint8_t> engine = ReadWindowRGBA(kSurfaceWidth, kSurfaceHeight);
            DrawQuadAndSky(c.cubeSky);
            const std::vector<uint8_t> reference = ReadWindowRGBA(kSurfaceWidth, kSurfaceHeight);
            gGfxDevice->InvalidateState();
            EXPECT_TRUE(SameRGBAPicture(reference, engine, kSurfaceWidth)) << c.level << " frame " << frame;
            // The quad's checkers and the sky's faces show, not one colour.
            std::set<std::vector<uint8_t>> colors;
            for (size_t i = 0; i < engine.size(); i += 4)
                colors.insert(std::vector<uint8_t>(engine.begin() + i, engine.begin() + i + 3));
            EXPECT_GT(colors.size(), 20u) << c.level << " frame " << frame;
        }
    }
}
