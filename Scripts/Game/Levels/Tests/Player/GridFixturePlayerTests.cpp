// The fixture grid (every kind beside every kind, Content/Grids/Fixture.txt)
// baked by the data-building tool from the content beside this file and
// loaded by the player started in this process on a 512 x 512 pixel
// window: every record the level carries is, bit for bit, the record the
// model (Tests/Fixtures/baked_model.py) computes from the grid's rules, and
// the frame is what a hand-written OpenGL ES 1.1 program (no engine code)
// draws of those records with the atlas: the fill opaque, then the edge
// decoration blended by its alpha, in record order.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "PlatformDependent/iPhonePlayer/Tests/WindowPixels.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Scripts/Game/Levels/Tests/Player/BakedGridGoldens.h"

#include "Platform/GLContext/GLES.h"

#include <gtest/gtest.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstring>
#include <string>
#include <vector>

namespace GridFixturePlayerTests
{

using namespace WindowPixels;

namespace
{
const char* const kFixtureBundle = QUARN_TEST_ASSEMBLY_DIR "/GridFixturePlayer";
const char* const kFixtureAtlas = QUARN_SOURCE_DIR "/Scripts/Game/Levels/Tests/Player/Content/Tiles/Test.png";
const int kFixtureSize = 512;
// The camera shows 64 x 64 units from the origin.
const float kFixtureUnits = 64.0f;

HeadlessGfxWindow* gFixtureWindow = nullptr;

// One record of the loaded builder: its chunk object's name, whether it is
// fill, and its mesh's arrays.
struct LoadedRecord
{
    std::string name;
    bool fill = false;
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uvs;
    std::vector<UInt32> indices;
};

MonoObject* FieldObject(MonoObject* instance, const char* name)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
    MonoObject* value = nullptr;
    if (field != nullptr)
        mono_field_get_value(instance, field, &value);
    return value;
}

MonoObject* FixtureBuilder()
{
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjects(MonoBehaviour::GetClassIDStatic(), &behaviours);
    for (Object* object : behaviours)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        if (behaviour->GetScriptClassName() == "GridSceneBuilder" && behaviour->GetInstance() != nullptr)
            return behaviour->GetInstance();
    }
    return nullptr;
}

// The builder's chunks, in their order.
std::vector<LoadedRecord> LoadedRecords()
{
    std::vector<LoadedRecord> records;
    MonoObject* builder = FixtureBuilder();
    auto* chunks = builder != nullptr ? reinterpret_cast<MonoArray*>(FieldObject(builder, "chunks")) : nullptr;
    if (chunks == nullptr)
        return records;
    for (uintptr_t i = 0; i < mono_array_length(chunks); ++i)
    {
        MonoObject* record = mono_array_get(chunks, MonoObject*, i);
        LoadedRecord loaded;
        MonoObject* fill = FieldObject(record, "fillMesh");
        MonoObject* mesh = fill != nullptr ? fill : FieldObject(record, "edgeMesh");
        MonoObject* chunkObject = FieldObject(record, "chunkObject");
        loaded.fill = fill != nullptr;
        if (auto* gameObject = chunkObject != nullptr ? dynamic_cast<Quarn::GameObject*>(ScriptObjectToObject(chunkObject)) : nullptr)
            loaded.name = gameObject->GetName();
        if (auto* engineMesh = mesh != nullptr ? dynamic_cast<Mesh*>(ScriptObjectToObject(mesh)) : nullptr)
        {
            loaded.vertices.assign(engineMesh->GetVertices().begin(), engineMesh->GetVertices().end());
            loaded.uvs.assign(engineMesh->GetUv().begin(), engineMesh->GetUv().end());
            for (int submesh = 0; submesh < engineMesh->GetSubMeshCount(); ++submesh)
                engineMesh->GetTriangles(loaded.indices, submesh);
        }
        records.push_back(std::move(loaded));
    }
    return records;
}

// The model's hash: 64-bit FNV-1a over the bytes of each 32-bit word,
// vertices and texture coordinates as float bits, then the indices.
uint64_t RecordHash(const LoadedRecord& record)
{
    uint64_t h = 0xCBF29CE484222325ULL;
    auto mix = [&h](uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8)
        {
            h ^= (word >> shift) & 0xffu;
            h *= 0x100000001B3ULL;
        }
    };
    auto mixFloat = [&mix](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        mix(bits);
    };
    for (const Vector3f& v : record.vertices)
    {
        mixFloat(v.x);
        mixFloat(v.y);
        mixFloat(v.z);
    }
    for (const Vector2f& uv : record.uvs)
    {
        mixFloat(uv.x);
        mixFloat(uv.y);
    }
    for (UInt32 index : record.indices)
        mix(index);
    return h;
}

// The records drawn with GL ES 1.1 alone over black: the camera's view as
// an orthographic projection of 64 x 64 units, the atlas sampled nearest
// and clamped, the fill replacing what is there, the edge decoration
// blended by its alpha over it.
void DrawRecords(const std::vector<LoadedRecord>& records, const std::vector<uint8_t>& atlas, int atlasWidth, int atlasHeight)
{
    const float black[4] = { 0, 0, 0, 1 };
    BeginReferenceDrawing(kFixtureSize, kFixtureSize, kFixtureUnits, kFixtureUnits, black);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlasWidth, atlasHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    for (bool fillPass : { true, false })
    {
        if (fillPass)
            glDisable(GL_BLEND);
        else
            glEnable(GL_BLEND);
        for (const LoadedRecord& record : records)
        {
            if (record.fill != fillPass || record.vertices.empty())
                continue;
            std::vector<GLushort> indices(record.indices.begin(), record.indices.end());
            glVertexPointer(3, GL_FLOAT, 0, record.vertices.data());
            glTexCoordPointer(2, GL_FLOAT, 0, record.uvs.data());
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        }
    }
    glFinish();
    glDeleteTextures(1, &texture);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

class GridFixturePlayer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (IsPlayerInitialized())
            return;
        gFixtureWindow = new HeadlessGfxWindow(Size { kFixtureSize / 2.0f, kFixtureSize / 2.0f }, 2.0f);
        if (!gFixtureWindow->HasHost() || !IsFileCreated(std::string(kFixtureBundle) + "/Data/mainData"))
            return;
        RunInProcessPlayer(kFixtureBundle, 2);
    }
    static void TearDownTestSuite() { EndInProcessPlayer(gFixtureWindow); }
    void SetUp() override { ASSERT_TRUE(InProcessPlayerIsRunning(gFixtureWindow, kFixtureBundle)); }
    void TearDown() override
    {
        gGfxDevice->InvalidateState();
        EXPECT_TRUE(InProcessPlayerErrors().empty()) << InProcessPlayerErrors().front();
    }
};
} // namespace

TEST_F(GridFixturePlayer, EveryLoadedRecordIsTheModelsRecord)
{
    const std::vector<LoadedRecord> records = LoadedRecords();
    ASSERT_EQ(std::size(kBakedGridRecords), records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        const BakedGridRecord& golden = kBakedGridRecords[i];
        EXPECT_EQ(golden.name, records[i].name) << "record " << i;
        EXPECT_EQ(golden.vertices, records[i].vertices.size()) << golden.name;
        EXPECT_EQ(records[i].vertices.size(), records[i].uvs.size()) << golden.name;
        EXPECT_EQ(golden.hash, RecordHash(records[i])) << golden.name << ": corners, texture coordinates and indices";
        EXPECT_EQ(records[i].fill, std::strchr(golden.name, '_') != nullptr) << golden.name << ": fill chunks are named by column and row";
    }
}

TEST_F(GridFixturePlayer, TheFrameIsTheHandWrittenDrawingOfTheRecords)
{
    RunInProcessPlayerFrame();
    const std::vector<uint8_t> frame = ReadWindow(kFixtureSize, kFixtureSize);
    int atlasWidth = 0, atlasHeight = 0;
    const std::vector<uint8_t> atlas = ReadPNG(kFixtureAtlas, atlasWidth, atlasHeight, true);
    ASSERT_EQ(64, atlasWidth);
    ASSERT_EQ(32, atlasHeight);
    const std::vector<LoadedRecord> records = LoadedRecords();
    ASSERT_FALSE(records.empty());
    DrawRecords(records, atlas, atlasWidth, atlasHeight);
    const std::vector<uint8_t> reference = ReadWindow(kFixtureSize, kFixtureSize);
    const ::testing::AssertionResult same = SamePicture(reference, frame, kFixtureSize);
    EXPECT_TRUE(same);
    // Not a blank frame: the grid covers about half its 40 x 44 cells.
    int lit = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
        lit += frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 0;
    EXPECT_LT(40 * 44 * 64 / 8, lit);
    if (!same)
    {
        // For review: the player's frame and the hand-written one.
        WritePNG(std::string(kFixtureBundle) + "/Actual.png", frame, kFixtureSize, kFixtureSize);
        WritePNG(std::string(kFixtureBundle) + "/Expected.png", reference, kFixtureSize, kFixtureSize);
    }
}
} // namespace GridFixturePlayerTests
