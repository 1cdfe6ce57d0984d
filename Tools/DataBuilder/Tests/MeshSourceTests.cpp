/*
 * Checks how mesh entries in content sources become engine meshes, both directly in memory and
 * through a complete data build. The helpers split an entry into geometry keys and stored fields,
 * apply the fields, then let BuildMeshFromSource compute the rest. Meshes made this way serve as
 * the expected values for those read back from a built data folder. Other tests cover the
 * generated primitives and the errors that stop a build. The fixture owns the meshes its tests
 * make, while scratch folders hold the sources and the output.
 */
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataBuilder/MeshSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Six vertices in three rows of two, with the fifth given by field names to cover that form too.
// Submesh 0 is a triangle list over the lower rows; submesh 1 is a strip over the upper ones, so
// the two share vertices 2 and 3. A bind pose is 16 numbers, row by row.
const char* const kStripMesh = R"({
    "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0], {"x": 0, "y": 2, "z": 1}, [1, 2, 1]],
    "normals": [[0, 0, -1], [0, 0, -1], [0, 0, -1], [0, 0, -1], [0, 0, -1], [0, 0, -1]],
    "uv": [[0, 0], [1, 0], [0, 0.5], [1, 0.5], [0, 1], [1, 1]],
    "colors": [[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1], [1, 1, 1, 1], [0.5, 0.5, 0.5, 0.5], [0, 0, 0, 0]],
    "submeshes": [{"triangles": [0, 1, 2, 2, 1, 3]}, {"strip": [2, 3, 4, 5]}],
    "bindPoses": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], [1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 0, 0, 0, 1]],
    "skin": [{"weights": [1], "bones": [0]}, {"weights": [1], "bones": [0]}, {"weights": [0.5, 0.5], "bones": [0, 1]},
             {"weights": [0.5, 0.5], "bones": [0, 1]}, {"weights": [1], "bones": [1]}, {"weights": [1], "bones": [1]}]
})";

// Fills a new mesh from an entry's fields the way a build does.
Mesh* MeshFromFields(Json fields, std::vector<FieldError>& errors)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
    Json source;
    // Moves the geometry keys from fields into source. This has to come first, because
    // ApplyJsonToObject reports a key that is not a field of the object. The function takes fields
    // by value, so the caller's JSON stays whole.
    ExtractMeshSource(fields, source);
    // Resolves no name, so a reference in a mesh entry would come out as an error.
    auto resolve = [](const std::string&, int&, std::string&) { return false; };
    // The geometry is built only once the plain fields are accepted; after a failure errors holds
    // the reason and the mesh stays without geometry.
    if (ApplyJsonToObject(*mesh, fields, resolve, errors))
        BuildMeshFromSource(*mesh, source, fields, errors);
    // Returned even when there are errors, so the caller has to delete it in either case.
    return mesh;
}

// Adds the two stored fields that the tests vary to a shared geometry text, so that one shape can
// be built plain or compressed.
Json Fields(const char* geometry, const std::string& name, int compression)
{
    Json fields = Json::parse(geometry);
    fields["m_Name"] = name;
    fields["m_MeshCompression"] = compression;
    return fields;
}

std::vector<UInt32> Triangles(const Mesh& mesh)
{
    std::vector<UInt32> out;
    mesh.GetAllTriangles(out);
    return out;
}

class MeshSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureDataBuilderTestEngine(); }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DeleteObjectLowLevel(object);
    }
    Mesh* Make(const Json& fields)
    {
        std::vector<FieldError> errors;
        Mesh* mesh = MeshFromFields(fields, errors);
        // Handed to the fixture before the check, so the mesh is deleted even if it was built with
        // errors.
        m_Made.push_back(mesh);
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].field + ": " + errors[0].message);
        return mesh;
    }

    std::vector<Object*> m_Made;
};

} // namespace

TEST_F(MeshSourceTest, TheSettersComputeRangesBoundsAndCollisionTriangles)
{
    Mesh* mesh = Make(Fields(kStripMesh, "Strip", 0));
    ASSERT_EQ(mesh->GetVertexCount(), 6u);
    ASSERT_EQ(mesh->GetSubMeshCount(), 2);
    EXPECT_EQ(mesh->GetSubMesh(1).isTriStrip, 2u);
    // Submesh 0 has 6 indices of 2 bytes each, so the strip starts at byte 12.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    // The strip uses vertices 2 to 5, which gives a first vertex of 2 and a count of 4.
    EXPECT_EQ(mesh->GetSubMesh(1).firstVertex, 2u);
    EXPECT_EQ(mesh->GetSubMesh(1).vertexCount, 4u);
    // Centre and half size: the strip's vertices span 0 to 1 in x, 1 to 2 in y and 0 to 1 in z.
    // The whole mesh spans 0 to 2 in y, hence centre 1 and extent 1 on the next line.
    EXPECT_EQ(mesh->GetSubMesh(1).localAABB, AABB(Vector3f(0.5f, 1.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(mesh->GetBounds(), AABB(Vector3f(0.5f, 1, 0.5f), Vector3f(0.5f, 1, 0.5f)));
    // The strip 2, 3, 4, 5 is unrolled to (2, 3, 4) and (4, 3, 5). The second triangle has two
    // corners swapped, because the winding alternates along a strip and the list has to keep one
    // facing.
    EXPECT_EQ(mesh->GetCollisionTriangles(), (std::vector<UInt32>{ 0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5 }));
    EXPECT_EQ(mesh->GetCollisionVertexCount(), 6);
    // 0.5 * 255 is 127.5, which is rounded up to 128 and not cut to 127.
    EXPECT_EQ(mesh->GetColors()[4], ColorRGBA32(128, 128, 128, 128));
    EXPECT_EQ(mesh->GetSkin()[3].boneIndex[1], 1);
    // Row 2, column 3 is number 2 * 4 + 3 = 11 of the second pose, counted from 0, so this would
    // fail if the matrix were read column by column.
    EXPECT_EQ(mesh->GetBindPose()[1].Get(2, 3), 4.0f);
}

// What the tool writes is what the player reads back through a real
// serialized file: the plain mesh exactly, the compressed one quantised.
TEST_F(MeshSourceTest, BuiltMeshesComeBackThroughASerializedFile)
{
    ScratchFolder content;
    ScratchFolder data;
    content.Write("BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })");
    content.Write("Scenes/A.json", R"({ "gameObjects": [
        { "m_Name": "Plain", "components": [ { "class": "MeshFilter", "m_Mesh": "Assets/Meshes:Strip" } ] },
        { "m_Name": "Packed", "components": [ { "class": "MeshFilter", "m_Mesh": "Assets/Meshes:Packed" } ] }
    ] })");
    Json group = Json::object();
    Json strip = Fields(kStripMesh, "Strip", 0);
    strip["class"] = "Mesh";
    // The name is what the scene refers to: Assets/Meshes:Strip means the object Strip in
    // Assets/Meshes.json.
    strip["name"] = "Strip";
    Json packed = Fields(kStripMesh, "Packed", 2);
    packed["class"] = "Mesh";
    packed["name"] = "Packed";
    group["objects"] = Json::array({ strip, packed });
    content.Write("Assets/Meshes.json", group.dump());
    BuildMessages messages;
    ASSERT_TRUE(BuildDataFolder(content.Path(), data.Path(), messages)) << (messages.errors.empty() ? "" : messages.errors[0]);

    Mesh* expectedPlain = Make(Fields(kStripMesh, "Strip", 0));
    Mesh* expectedPacked = Make(Fields(kStripMesh, "Packed", 2));

    DataFolderReader reader(data.Path(), 1);
    std::map<int, Object*> assets = reader.LoadAll("sharedassets0.assets");
    ASSERT_EQ(assets.size(), 2u);
    // The IDs follow the order of the entries in the group, Strip and then Packed. If an ID were
    // absent, the map would yield a null pointer, which the checks below catch.
    Mesh* plain = dynamic_cast<Mesh*>(assets[1]);
    Mesh* compressed = dynamic_cast<Mesh*>(assets[2]);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(compressed, nullptr);
    EXPECT_STREQ(plain->GetName(), "Strip");
    EXPECT_EQ(StoredBytes(*plain), StoredBytes(*expectedPlain));
    // The compressed one holds what its stored form expands to: the same as
    // reading the tool's bytes back from memory.
    Mesh* viaMemory = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
    m_Made.push_back(viaMemory);
    // The expected packed mesh still has its full-precision geometry in memory. Storing and
    // reading it once applies the same rounding as the file, and only then can the two be compared
    // exactly.
    std::vector<UInt8> packedBytes = StoredBytes(*expectedPacked);
    ASSERT_TRUE(ReadObjectFromMemory(*viaMemory, packedBytes));
    EXPECT_EQ(compressed->GetVertices(), viaMemory->GetVertices());
    EXPECT_EQ(StoredBytes(*compressed), StoredBytes(*viaMemory));

    EXPECT_EQ(compressed->GetMeshCompression(), 2);
    // Compression may change positions, uv and weights a little, but indices, colours and bounds
    // have to survive exactly.
    EXPECT_EQ(Triangles(*compressed), Triangles(*plain));
    EXPECT_EQ(compressed->GetColors(), plain->GetColors());
    EXPECT_EQ(compressed->GetBounds(), plain->GetBounds());
    ASSERT_EQ(compressed->GetVertexCount(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(compressed->GetVertices()[i].y, plain->GetVertices()[i].y, 1e-5f);
        // The uv may be off by one part in 65535 of the range 0 to 1, and the weights below by one
        // part in 31.
        EXPECT_NEAR(compressed->GetUv()[i].y, plain->GetUv()[i].y, 1.0f / 65535);
        EXPECT_EQ(compressed->GetNormals()[i], Vector3f(0, 0, -1));
        EXPECT_NEAR(compressed->GetSkin()[i].weight[0], plain->GetSkin()[i].weight[0], 1.0f / 31);
    }

    // The scene's filters refer to them.
    std::map<int, Object*> level = reader.LoadAll("mainData");
    // Counts the filters found, so that a level without any cannot pass the loop unnoticed.
    int filters = 0;
    for (const auto& [localID, object] : level)
    {
        if (auto* filter = dynamic_cast<MeshFilter*>(object))
        {
            // Compares pointers, which works because the same reader loaded the asset file first:
            // the scene's reference has to lead to that very object and not to a second copy.
            EXPECT_TRUE(filter->GetSharedMesh().Resolve() == plain || filter->GetSharedMesh().Resolve() == compressed);
            ++filters;
        }
    }
    EXPECT_EQ(filters, 2);
}

TEST_F(MeshSourceTest, PrimitivesFaceOutwardsWithUnitNormals)
{
    struct Case
    {
        const char* name;
        size_t vertices;
        size_t triangles;
        AABB bounds;
    };
    // The counts fix how finely each shape is divided. The plane's 121 vertices and 200 triangles
    // fit a grid of 11 by 11 points with 10 * 10 * 2 triangles, and the cube has 4 vertices and 2
    // triangles for each of 6 faces. Bounds are given as centre and half size.
    const Case cases[] = {
        { "quad", 4, 2, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0)) },
        { "plane", 121, 200, AABB(Vector3f(0, 0, 0), Vector3f(5, 0, 5)) },
        { "cube", 24, 12, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)) },
        { "sphere", 425, 720, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)) },
        { "capsule", 450, 768, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 1, 0.5f)) },
        { "cylinder", 100, 96, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 1, 0.5f)) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Json fields = { { "primitive", c.name } };
        Mesh* mesh = Make(fields);
        ASSERT_EQ(mesh->GetVertexCount(), c.vertices);
        const std::vector<UInt32> triangles = Triangles(*mesh);
        ASSERT_EQ(triangles.size(), c.triangles * 3);
        // The round ones reach their extent at an angle of float sines.
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(mesh->GetBounds().m_Center[axis], c.bounds.m_Center[axis], 1e-6f) << axis;
            EXPECT_NEAR(mesh->GetBounds().m_Extent[axis], c.bounds.m_Extent[axis], 1e-6f) << axis;
        }
        EXPECT_EQ(mesh->GetUv().size(), c.vertices);
        // The physics kit's triangles are the drawn ones.
        EXPECT_EQ(mesh->GetCollisionTriangles(), triangles);
        const std::vector<Vector3f>& v = mesh->GetVertices();
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const Vector3f& a = v[triangles[t]];
            // The cross product of two edges points to the side from which the corners run
            // counter-clockwise. A triangle without area gives a zero vector, so the strict
            // comparison below refuses that too.
            const Vector3f face = Cross(v[triangles[t + 1]] - a, v[triangles[t + 2]] - a);
            // Counter-clockwise seen from where the normal points.
            EXPECT_GT(Dot(face, mesh->GetNormals()[triangles[t]]), 0.0f) << "triangle " << t / 3;
        }
        for (const Vector3f& n : mesh->GetNormals())
            EXPECT_FLOAT_EQ(Magnitude(n), 1.0f);
    }
}

TEST_F(MeshSourceTest, BadGeometryIsNamedAndStopsTheBuild)
{
    // The entry is a piece of JSON without braces, spliced into a mesh object after its name, so
    // it has to start with a key.
    struct Case
    {
        const char* name;
        const char* entry;
        const char* message;
    };
    // Messages carry the path to the value at fault. With 3 vertices the valid indices are 0 to 2,
    // so the 3 in [0, 1, 3] is reported at triangles[2], its place in the list.
    const Case cases[] = {
        { "normals of another count", R"("vertices": [[0,0,0],[1,0,0],[0,1,0]], "normals": [[0,0,1]])", "normals: 1 entries for 3 vertices" },
        { "an index past the last vertex", R"("vertices": [[0,0,0],[1,0,0],[0,1,0]], "submeshes": [{"triangles": [0, 1, 3]}])",
          "submeshes[0].triangles[2]: index 3 is past the last of 3 vertices" },
        { "a list of 4 indices", R"("vertices": [[0,0,0],[1,0,0],[0,1,0]], "submeshes": [{"triangles": [0, 1, 2, 0]}])",
          "submeshes[0].triangles: a triangle list needs a multiple of 3 indices" },
        { "a bone without a bind pose", R"("vertices": [[0,0,0]], "skin": [{"weights": [1], "bones": [0]}])", "skin[0].bones[0]: bone 0 has no bind pose" },
        { "an unknown primitive", R"("primitive": "cone")", "primitive: expected \"quad\", \"plane\", \"cube\", \"sphere\", \"capsule\" or \"cylinder\"" },
        { "a primitive with vertices", R"("primitive": "quad", "vertices": [])", "primitive: a primitive takes no other geometry keys" },
        { "an unknown compression level", R"("primitive": "quad", "m_MeshCompression": 4)", "m_MeshCompression: 4 is no compression level" },
        { "stored geometry beside the keys", R"("primitive": "quad", "m_Vertices": [])", "m_Vertices: is computed from the mesh's geometry keys" },
        { "a position that is no number", R"("vertices": [[0, "a", 0]])", "vertices[0][1]: expected a finite number" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder content;
        // New for each case, so a mainData found at the end could only come from this build.
        ScratchFolder data;
        content.Write("BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })");
        content.Write("Scenes/A.json", R"({ "gameObjects": [ { "m_Name": "A", "components": [ { "class": "MeshFilter", "m_Mesh": "Assets/Meshes:Bad" } ] } ] })");
        content.Write("Assets/Meshes.json", std::string(R"({ "objects": [ { "class": "Mesh", "name": "Bad", )") + c.entry + " } ] }");
        BuildMessages messages;
        EXPECT_FALSE(BuildDataFolder(content.Path(), data.Path(), messages));
        ASSERT_FALSE(messages.errors.empty());
        // The message is file, entry name and class, then the geometry path, so the entry can be
        // found in a source file that holds many.
        EXPECT_NE(messages.errors[0].find(std::string("Assets/Meshes.json: \"Bad\" (Mesh): ") + c.message), std::string::npos) << messages.errors[0];
        // A refused mesh must leave no level file behind, even though the scene itself is well
        // formed.
        EXPECT_FALSE(std::filesystem::exists(data / "mainData"));
    }
}
