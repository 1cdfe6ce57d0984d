// A sprite scene rendered by a camera with dynamic batching on and off: the
// same frame, in far fewer draw calls when on.

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/VertexColourShader.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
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
