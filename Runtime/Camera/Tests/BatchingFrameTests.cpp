// A sprite scene rendered by a camera with dynamic batching on and off: the
// same frame, in far fewer draw calls when on.

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/VertexColourShader.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <iterator>
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

namespace
{
class BatchingFrameTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        if (HasFatalFailure())
            return;
        m_PreviousSettings = GetManagerTable().managers[kBuildSettingsManager];
        m_Settings = static_cast<BuildSettings*>(CreateDefaultGameManager(BuildSettings::GetClassIDStatic()));
        GetManagerTable().managers[kBuildSettingsManager] = m_Settings;
    }
    void TearDown() override
    {
        GetManagerTable().managers[kBuildSettingsManager] = m_PreviousSettings;
        if (m_Settings != nullptr)
            DeleteObjectLowLevel(m_Settings);
        CameraTest::TearDown();
    }

    // A 3 x 3 quad from the origin, its corners white, red, green and blue.
    static Mesh* NewSpriteMesh()
    {
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetDefaults();
        mesh->Awake(kAwakeCreatedAtRunTime);
        const Vector3f corners[4] = { { 0, 0, 0 }, { 3, 0, 0 }, { 0, 3, 0 }, { 3, 3, 0 } };
        const ColorRGBAf colours[4] = { { 1, 1, 1, 1 }, { 1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, 0, 1, 1 } };
        const Vector2f uv[4] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
        const UInt16 indices[6] = { 0, 1, 2, 2, 1, 3 };
        EXPECT_TRUE(mesh->SetVertices(corners, 4));
        EXPECT_TRUE(mesh->SetColors(colours, 4));
        EXPECT_TRUE(mesh->SetUv(uv, 4));
        EXPECT_TRUE(mesh->SetIndicesUInt16(indices, 6, 0, false));
        mesh->RecalculateBounds();
        return mesh;
    }

    // A right triangle with its legs along x (width) and y (height), uv
    // corners (0, 0), (1, 0), (0, 1), every corner white.
    static Mesh* NewTriangleSprite(float width, float height)
    {
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetDefaults();
        mesh->Awake(kAwakeCreatedAtRunTime);
        const Vector3f corners[3] = { { 0, 0, 0 }, { width, 0, 0 }, { 0, height, 0 } };
        const ColorRGBAf colours[3] = { { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 } };
        const Vector2f uv[3] = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
        const UInt16 indices[3] = { 0, 1, 2 };
        EXPECT_TRUE(mesh->SetVertices(corners, 3));
        EXPECT_TRUE(mesh->SetColors(colours, 3));
        EXPECT_TRUE(mesh->SetUv(uv, 3));
        EXPECT_TRUE(mesh->SetIndicesUInt16(indices, 3, 0, false));
        mesh->RecalculateBounds();
        return mesh;
    }

    // 4 x 4 texels, no two alike, point-sampled: a swapped or flipped
    // texture coordinate shows as other colours.
    Texture2D* NewCheckerTexture()
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->SetDefaults();
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 4; ++x)
                texture->SetPixel(0, x, y, ColorRGBAf(0.2f + 0.25f * x, 0.2f + 0.25f * y, (x + y) % 2 == 0 ? 1.0f : 0.3f, 1));
        }
        texture->SetFilterMode(kTexFilterNearest);
        texture->SetWrapMode(kTexWrapClamp);
        texture->Apply();
        return texture;
    }

    // The frame and its draw calls.
    std::pair<std::vector<uint8_t>, int> Render()
    {
        GLESRecorder recorder;
        RenderFrame();
        const int draws = recorder.Count("glDrawElements") + recorder.Count("glDrawArrays");
        return { ReadWindow(), draws };
    }

    BuildSettings* m_Settings = nullptr;
    GameManager* m_PreviousSettings = nullptr;
};
} // namespace

// 60 axis-aligned sprites on a 5-pixel grid in two materials given out in
// turn, under an orthographic camera of one unit a pixel. Batched, each
// material's sprites are one draw (their 180 indices stay under the run's
// limit); one by one, a draw each.
//
// Batched corners are moved by the processor, the others by GL's model-view:
// the two differ in the last bits. Corners on whole pixels lie on the
// rasterizer's sub-pixel steps (1/16 pixel), where a last-bit difference
// rounds to another step and moves every colour of the sprite; the camera
// is therefore set off by half a step, 1/32 pixel.
TEST_F(BatchingFrameTest, BatchingOnAndOffDrawTheSameSpriteFrame)
{
    const float kHalfStep = 1.0f / 32.0f;
    Camera* camera = NewCamera("Camera", Vector3f(40 + kHalfStep, 30 + kHalfStep, -10));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(30);
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Shader* shader = NewShaderFromSource(kVertexColourShaderSource);
    Quarn::Material* materials[2] = { NewMaterial(shader, ColorRGBAf(1, 1, 1, 1)), NewMaterial(shader, ColorRGBAf(1, 0, 1, 1)) };
    Mesh* mesh = NewSpriteMesh();
    const int kSprites = 60;
    for (int i = 0; i < kSprites; ++i)
        NewMeshObject("Sprite", mesh, { materials[i % 2] }, Vector3f(static_cast<float>(1 + (i % 15) * 5), static_cast<float>(1 + (i / 15) * 5), 0));

    ErrorLog errors;
    RenderFrame(); // the first frame finds the sprites
    m_Settings->SetEnableDynamicBatching(true);
    const auto [batched, batchedDraws] = Render();
    m_Settings->SetEnableDynamicBatching(false);
    const auto [oneByOne, oneByOneDraws] = Render();
    EXPECT_EQ(batchedDraws, 2);
    EXPECT_EQ(oneByOneDraws, kSprites);
    EXPECT_TRUE(batched == oneByOne) << "batching changed the picture";
    // Not a blank frame: the sprites cover 60 x 9 of its pixels.
    int lit = 0;
    for (size_t i = 0; i < batched.size(); i += 4)
        lit += (batched[i] | batched[i + 1] | batched[i + 2]) != 0 ? 1 : 0;
    EXPECT_EQ(lit, kSprites * 9);
    EXPECT_EQ(errors.Take(), std::vector<std::string>());
}

// Sprites that batching must move as the device would: quarter and other
// turns, uniform and non-uniform scale, a mirrored pair, two meshes in one
// run, and a point-sampled texture whose texels all differ. A rotation
// applied transposed, a texture coordinate flipped or swapped, or the
// wrong mesh's vertices in a run would each change the batched frame.
TEST_F(BatchingFrameTest, TurnedScaledAndMirroredSpritesBatchToTheSameFrame)
{
    const float kHalfStep = 1.0f / 32.0f;
    Camera* camera = NewCamera("Camera", Vector3f(40 + kHalfStep, 30 + kHalfStep, -10));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(30);
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Shader* shader = NewShaderFromSource(kVertexColourShaderSource);
    Quarn::Material* material = NewMaterial(shader, ColorRGBAf(1, 1, 1, 1));
    Texture2D* texture = NewCheckerTexture();
    material->SetTexture(FastPropertyName("_MainTex"), texture);

    Mesh* square = NewSpriteMesh(); // 3 x 3, coloured corners
    Mesh* wedge = NewTriangleSprite(8, 5);
    struct Sprite
    {
        Mesh* mesh;
        Vector3f position;
        float degrees;
        Vector3f scale;
    };
    const Vector3f one(1, 1, 1);
    const Sprite sprites[] = {
        // Unscaled: two meshes, no turn, quarter turns and others.
        { wedge, { 3, 3, 0 }, 0, one },
        { wedge, { 22, 3, 0 }, 90, one },
        { square, { 27, 3, 0 }, 90, one },
        { wedge, { 32, 4, 0 }, 37, one },
        { wedge, { 52, 10, 0 }, 180, one },
        { wedge, { 60, 12, 0 }, 270, one },
        { square, { 70, 3, 0 }, 0, one },
        // Uniformly scaled.
        { wedge, { 5, 20, 0 }, 0, { 1.5f, 1.5f, 1.5f } },
        { square, { 25, 20, 0 }, 23, { 2, 2, 2 } },
        // Scaled unevenly.
        { wedge, { 38, 20, 0 }, 0, { 2, 1, 1 } },
        { wedge, { 72, 20, 0 }, 90, { 1, 2.5f, 1 } },
        // A mirrored pair.
        { wedge, { 14, 40, 0 }, 0, { -1, 1, 1 } },
        { wedge, { 30, 40, 0 }, 30, { -1.5f, 1.5f, 1.5f } },
    };
    for (const Sprite& sprite : sprites)
    {
        MeshRenderer* renderer = NewMeshObject("Sprite", sprite.mesh, { material }, sprite.position, sprite.scale);
        renderer->GetGameObject().QueryComponent<Transform>()->SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, sprite.degrees * 3.14159265f / 180.0f)));
    }

    ErrorLog errors;
    RenderFrame(); // the first frame finds the sprites
    m_Settings->SetEnableDynamicBatching(true);
    const auto [batched, batchedDraws] = Render();
    m_Settings->SetEnableDynamicBatching(false);
    const auto [oneByOne, oneByOneDraws] = Render();
    EXPECT_EQ(oneByOneDraws, static_cast<int>(std::size(sprites)));
    EXPECT_LE(batchedDraws, 5) << "every kind of transform batches";
    int lit = 0;
    int differing = 0;
    for (size_t i = 0; i < batched.size(); i += 4)
    {
        lit += (batched[i] | batched[i + 1] | batched[i + 2]) != 0 ? 1 : 0;
        differing += std::equal(batched.begin() + i, batched.begin() + i + 4, oneByOne.begin() + i) ? 0 : 1;
    }
    // The sprites' areas add up to 354 pixels (none overlap; edges may round either way).
    EXPECT_NEAR(lit, 354, 6) << "the sprites are in the frame";
    EXPECT_EQ(differing, 0) << "batching changed the picture";
    EXPECT_EQ(errors.Take(), std::vector<std::string>());
}
