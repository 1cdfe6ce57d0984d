// Static and dynamic vertex buffers: layouts kept, vertex array objects made
// once per set of arrays and reused, texgen fed from normals, channels the
// mesh lacks left off, mapping, unusable layouts drawing nothing, and the
// pixels of buffer draws against hand-written OpenGL ES drawings.

#include "Runtime/GfxDevice/Tests/PixelTestSupport.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles/DynamicGLESVBO.h"
#include "Runtime/GfxDevice/opengles/GLESVBO.h"
#include "Runtime/Shaders/TextureStage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace VertexBufferTests
{

namespace
{
// Buffers come from the device's CreateVBO and go back through DeleteVBO, so a VBOPtr must be gone
// before gGfxDevice is.
struct VBODeleter
{
    void operator()(VBO* vbo) const { gGfxDevice->DeleteVBO(vbo); }
};
using VBOPtr = std::unique_ptr<VBO, VBODeleter>;

// A mesh's separate channel arrays.
struct Mesh
{
    // Three floats a vertex for positions and normals, two for uv0, four for tangents; colours
    // take four bytes. An empty array means the mesh lacks that channel.
    std::vector<float> positions, normals, uv0, tangents;
    std::vector<uint8_t> colors;
    std::vector<uint16_t> indices;

    // The result points into the mesh's vectors, so it is valid until one of them is resized or
    // destroyed. Tests that change a mesh call this again.
    VBOVertexData Data()
    {
        VBOVertexData data;
        // Positions alone decide the count: 27 floats make 9 vertices, and a mesh without
        // positions reports 0 even if its other arrays are filled.
        data.vertexCount = static_cast<int>(positions.size() / 3);
        // Presence is passed separately because data() of an empty vector need not be null, for
        // instance after clear().
        auto put = [&](int channel, void* pointer, bool present) {
            data.channels[channel] = present ? static_cast<uint8_t*>(pointer) : nullptr;
        };
        put(kVertexChannelVertex, positions.data(), !positions.empty());
        put(kVertexChannelNormal, normals.data(), !normals.empty());
        put(kVertexChannelColor, colors.data(), !colors.empty());
        put(kVertexChannelTexCoord0, uv0.data(), !uv0.empty());
        put(kVertexChannelTangent, tangents.data(), !tangents.empty());
        data.indices = indices.data();
        data.indexCount = static_cast<int>(indices.size());
        return data;
    }
};

// A grid of n x n vertices over -extent..extent at z, two triangles a cell,
// with colours and normals leaning outwards.
Mesh Grid(int n, float extent, float z = 0.0f)
{
    // n must be at least 2, since the steps are divided by n - 1, and at most 256, so that every
    // index fits 16 bits.
    Mesh mesh;
    for (int row = 0; row < n; ++row)
    {
        for (int column = 0; column < n; ++column)
        {
            // The float factors come first, which keeps the division from being an integer one.
            // With n = 3 and extent 1, columns 0, 1 and 2 land on -1, 0 and 1.
            const float x = -extent + 2 * extent * column / (n - 1), y = -extent + 2 * extent * row / (n - 1);
            mesh.positions.insert(mesh.positions.end(), { x, y, z });
            // The normal tilts by 0.4 for each unit away from the centre and is then normalised.
            // At (1, 1) the length is about 1.149, which gives about (0.348, 0.348, 0.870); in the
            // centre it is (0, 0, 1).
            const float nx = x * 0.4f, ny = y * 0.4f, length = std::sqrt(nx * nx + ny * ny + 1);
            mesh.normals.insert(mesh.normals.end(), { nx / length, ny / length, 1 / length });
            // Red rises with the row and green falls with the column, so a vertex fetched from the
            // wrong place shows in the picture. Both stay within a byte up to n = 8: row 7 gives
            // 250 and column 7 gives 25, while row 8 would wrap.
            mesh.colors.insert(mesh.colors.end(), { static_cast<uint8_t>(40 + row * 30), static_cast<uint8_t>(200 - column * 25), 90, 255 });
            mesh.uv0.insert(mesh.uv0.end(), { static_cast<float>(column) / (n - 1), static_cast<float>(row) / (n - 1) });
        }
    }
    for (int row = 0; row + 1 < n; ++row)
    {
        for (int column = 0; column + 1 < n; ++column)
        {
            // a and b are neighbours in a row, c and d lie above them in the next. With n = 3 the
            // first cell has a = 0, b = 1, c = 3, d = 4 and yields 0, 1, 4 and 0, 4, 3, both
            // counter-clockwise.
            const uint16_t a = static_cast<uint16_t>(row * n + column), b = a + 1, c = static_cast<uint16_t>(a + n), d = c + 1;
            mesh.indices.insert(mesh.indices.end(), { a, b, d, a, d, c });
        }
    }
    return mesh;
}

// Binds each channel to the target of its own kind. The table is indexed by channel and so depends
// on the order of the channel constants; a channel that feeds another target has to be bound by
// hand afterwards.
ChannelBindings Bindings(std::initializer_list<int> channels)
{
    const int natural[kVertexChannelCount] = { kVertexTargetPosition, kVertexTargetNormal, kVertexTargetColor, kVertexTargetTexCoord0,
        kVertexTargetTexCoord1, kVertexTargetTangent };
    ChannelBindings bindings;
    for (int channel : channels)
        bindings.Bind(channel, natural[channel]);
    return bindings;
}

class VertexBufferTest : public PixelTest
{
protected:
    // Creates a buffer and fills it with the mesh's vertices and indices. The mesh is copied from,
    // so tests can go on to change it without touching the buffer.
    VBOPtr Make(Mesh& mesh, int memoryMode = VBO::kMemoryGLBuffer)
    {
        VBOPtr vbo(Device().CreateVBO());
        // The memory mode has to be set before the first upload, because that is when it is
        // decided whether GL buffers are made at all.
        vbo->m_MemoryMode = memoryMode;
        const VBOVertexData data = mesh.Data();
        vbo->UpdateVertexData(data);
        vbo->UpdateIndexData(data);
        return vbo;
    }

    // Draws the whole index list once. The mesh supplies nothing but the counts; vertices and
    // indices come from what the buffer was last given.
    static void Draw(VBO& vbo, const Mesh& mesh, const ChannelBindings& bindings, uint32_t missing = 0)
    {
        vbo.DrawIndexed(bindings, 0, static_cast<int>(mesh.indices.size()), false, static_cast<int>(mesh.indices.size() / 3), 0,
            static_cast<int>(mesh.positions.size() / 3), missing);
    }

    // Reduces the recorded calls to their names, for checks where the sequence matters and the
    // arguments do not.
    static std::vector<std::string> Names(const GLESRecorder& recorder)
    {
        std::vector<std::string> names;
        for (const GLESRecorder::Call& call : recorder.GetCalls())
            names.push_back(call.name);
        return names;
    }
};
}

TEST_F(VertexBufferTest, LayoutsAreInterleavedWithoutTangents)
{
    Mesh mesh = Grid(2, 1.0f);
    mesh.colors.clear();
    mesh.uv0.clear();
    // Sixteen floats are four for each of the grid's four vertices, so the tangents are a complete
    // channel that the buffer has to leave out by choice.
    mesh.tangents.assign(16, 0.5f);
    VBOPtr vbo = Make(mesh);
    // Twelve bytes of position and twelve of normal make 24 a vertex, 96 in all. Kept tangents
    // would add 16 bytes to each vertex.
    EXPECT_EQ(vbo->GetRuntimeMemorySize(), 24 * 4) << "positions and normals; tangents are never kept";
    VBOVertexData streams;
    ASSERT_TRUE(vbo->GetVertexStreamInfo(streams));
    // The distance between two channel pointers is the offset inside one interleaved vertex: the
    // normal follows the three position floats.
    EXPECT_EQ(streams.channels[kVertexChannelNormal] - streams.channels[kVertexChannelVertex], 12);
    EXPECT_EQ(streams.strides[kVertexChannelNormal], 24);
    EXPECT_EQ(streams.channels[kVertexChannelTangent], nullptr);
    EXPECT_FALSE(vbo->IsVertexBufferLost());

    // TEXCOORD1 without TEXCOORD sits right behind the positions.
    Mesh second = Grid(2, 1.0f);
    second.normals.clear();
    second.colors.clear();
    VBOVertexData data = second.Data();
    // Moves the coordinates to the second set by swapping pointers, which leaves a gap in the
    // channel order where TEXCOORD would be.
    data.channels[kVertexChannelTexCoord1] = data.channels[kVertexChannelTexCoord0];
    data.channels[kVertexChannelTexCoord0] = nullptr;
    vbo->UpdateVertexData(data);
    // The streams are fetched again because the update replaced the layout the earlier pointers
    // described.
    vbo->GetVertexStreamInfo(streams);
    EXPECT_EQ(streams.channels[kVertexChannelTexCoord1] - streams.channels[kVertexChannelVertex], 12);
    // Twelve bytes of position plus eight of coordinates; the missing first set reserves no room.
    EXPECT_EQ(streams.strides[kVertexChannelTexCoord1], 20);
}

// A layout the interleaving cannot copy used to leave the copy unfilled and
// still upload and draw it: now it is reported, and nothing is uploaded or drawn.
TEST_F(VertexBufferTest, AnUnusableLayoutIsReportedAndNeverDrawn)
{
    Mesh mesh = Grid(3, 1.0f);
    VBOPtr vbo = Make(mesh);
    // Emptying the positions also brings the vertex count in Data() down to 0.
    mesh.positions.clear();
    mesh.normals.clear(); // colours and TEXCOORD lead: no copy function
    LogCapture log;
    // Recording starts after Make, so the upload of the good mesh is not counted.
    GLESRecorder recorder;
    vbo->UpdateVertexData(mesh.Data());
    EXPECT_EQ(recorder.Count("glBufferData"), 0);
    EXPECT_EQ(log.Total(), 1);
    // The index list still holds 24 entries, so the request itself is not empty; the buffer has to
    // turn it down because of its layout.
    Draw(*vbo, mesh, Bindings({ kVertexChannelColor, kVertexChannelTexCoord0 }));
    EXPECT_EQ(recorder.Count("glDrawElements"), 0);
    VBOVertexData mapped;
    // Mapping for writing is refused as well, as there is no vertex data to hand out.
    EXPECT_FALSE(vbo->MapVertexStreamForWrite(mapped));

    // Good data again draws again.
    Mesh good = Grid(3, 1.0f);
    vbo->UpdateVertexData(good.Data());
    Draw(*vbo, good, Bindings({ kVertexChannelVertex }));
    // The recorder still covers the refused draw, so a count of one shows both that it sent
    // nothing and that the buffer recovered.
    EXPECT_EQ(recorder.Count("glDrawElements"), 1);
}

// Mesa names the extension but refuses vertex array objects in an OpenGL ES
// 1.1 context (glGenVertexArraysOES gives none), so a driver that makes them
// is faked here: names counted up, binding passed over.
GLuint s_NextArray = 1;
// Names start at 1 because 0 stands for the default arrays. They are never handed out twice, so
// two objects cannot be mistaken for one another.
void GL_APIENTRY FakeGenCountedArrays(GLsizei count, GLuint* arrays)
{
    for (GLsizei i = 0; i < count; ++i)
        arrays[i] = s_NextArray++;
}
// As nothing is really bound, array pointers meant for an object land in the context's default
// arrays. The test below therefore looks at calls and not at pixels.
void GL_APIENTRY FakeBindVertexArray(GLuint)
{
}
void GL_APIENTRY FakeDeleteCountedArrays(GLsizei, const GLuint*)
{
}

TEST_F(VertexBufferTest, VertexArrayObjectsAreMadeOnceAndReused)
{
    Mesh mesh = Grid(3, 1.0f);
    VBOPtr vbo = Make(mesh);
    const ChannelBindings bindings = Bindings({ kVertexChannelVertex, kVertexChannelColor });
    GLESRecorder recorder;
    // Next() holds the functions the recorder passes its calls on to. Putting the fakes there
    // keeps the calls recorded. They go in before the capability is raised, so the driver's own
    // versions are not reached through it.
    recorder.Next().glGenVertexArraysOES = &FakeGenCountedArrays;
    recorder.Next().glBindVertexArrayOES = &FakeBindVertexArray;
    recorder.Next().glDeleteVertexArraysOES = &FakeDeleteCountedArrays;
    gGpuCapabilities.hasVertexArrayObjects = true;
    // Makes the device start over with the new capability; the calls this causes are then cleared
    // away.
    Device().InvalidateState();
    recorder.Clear();
    // The first draw with this set of arrays makes the object and sends each pointer into it once.
    Draw(*vbo, mesh, bindings);
    EXPECT_EQ(recorder.Count("glGenVertexArraysOES"), 1);
    EXPECT_EQ(recorder.Count("glVertexPointer"), 1);
    EXPECT_EQ(recorder.Count("glColorPointer"), 1);
    recorder.Clear();
    Draw(*vbo, mesh, bindings);
    // From the second draw on, the object replaces the pointer calls: bind it, draw, and bind the
    // default arrays again.
    EXPECT_EQ(Names(recorder), (std::vector<std::string> { "glBindVertexArrayOES", "glDrawElements", "glBindVertexArrayOES" }));
    // Ending on object 0 keeps later array calls from changing the mesh's object.
    EXPECT_EQ(recorder.GetCalls().back().Text(), Call("glBindVertexArrayOES", 0));
    EXPECT_EQ(static_cast<GLESVBO&>(*vbo).GetVertexArrayObjectCount(), 1);

    // Other arrays, another object; new data drops them all.
    Draw(*vbo, mesh, Bindings({ kVertexChannelVertex, kVertexChannelNormal }));
    EXPECT_EQ(static_cast<GLESVBO&>(*vbo).GetVertexArrayObjectCount(), 2);
    // The objects remember pointers into the old layout, so new vertex data makes them useless,
    // even if it is laid out the same way.
    vbo->UpdateVertexData(mesh.Data());
    EXPECT_EQ(static_cast<GLESVBO&>(*vbo).GetVertexArrayObjectCount(), 0);
    // The recorder was last cleared before the second draw, and each of the two objects was
    // deleted by a call of its own.
    EXPECT_EQ(recorder.Count("glDeleteVertexArraysOES"), 2);

    // Indirect bindings draw without one: TEXCOORD feeding unit 1.
    ChannelBindings indirect = Bindings({ kVertexChannelVertex });
    // The coordinates go to a target that is not their own, unlike in the bindings above, so the
    // pointers are sent directly and no object is made.
    indirect.Bind(kVertexChannelTexCoord0, kVertexTargetTexCoord1);
    recorder.Clear();
    Draw(*vbo, mesh, indirect);
    EXPECT_EQ(recorder.Count("glGenVertexArraysOES"), 0);
    EXPECT_EQ(recorder.Count("glTexCoordPointer"), 1);
    EXPECT_TRUE(recorder.GetRedundantCalls().empty()) << ::testing::PrintToString(recorder.GetRedundantCalls());
}

TEST_F(VertexBufferTest, SphereMapUnitsGetTheNormalsAsCoordinates)
{
    Mesh mesh = Grid(3, 1.0f);
    VBOPtr vbo = Make(mesh);
    const int texture = Device().CreateTextureID();
    Device().SetTexture(1, texture, kTexDim2D);
    // Sphere mapping on unit 1 is what turns it into a unit fed by normals; the assertion after it
    // checks this before anything is drawn.
    Device().SetTextureTransform(1, kTexDim2D, kTexGenSphereMap, true, nullptr);
    ASSERT_TRUE(Device().IsTexGenNormalUnit(1));
    GLESRecorder recorder;
    // No texture coordinate is bound. The coordinate pointer checked below can come only from the
    // normals.
    Draw(*vbo, mesh, Bindings({ kVertexChannelVertex, kVertexChannelNormal }));
    EXPECT_EQ(recorder.Count("glGenVertexArraysOES"), 0);
    const std::vector<std::string> texts = recorder.GetTexts();
    // Three floats, because a whole normal is passed as the coordinate. The stride is that of the
    // full vertex: position 12, normal 12, colour 4 and uv0 8 make 36.
    EXPECT_NE(std::find(texts.begin(), texts.end(), Call("glTexCoordPointer", 3, GL_FLOAT, 36, "ptr")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), Call("glClientActiveTexture", GL_TEXTURE1)), texts.end());
    // Switches the unit off while its texture still exists, so that no enabled unit is left with a
    // deleted texture.
    Device().DisableTextureUnit(1);
    Device().DeleteTexture(texture);
}

TEST_F(VertexBufferTest, ChannelsTheMeshLacksStayOff)
{
    Mesh mesh = Grid(3, 1.0f);
    mesh.colors.clear();
    VBOPtr vbo = Make(mesh);
    // Without vertex array objects the draw works on the default arrays, the ones glIsEnabled
    // reports on below.
    gGpuCapabilities.hasVertexArrayObjects = false;
    Device().InvalidateState();
    GLESRecorder recorder;
    // The pass wants colours, TEXCOORD1 feeding unit 0 and tangents: none there.
    ChannelBindings bindings = Bindings({ kVertexChannelVertex, kVertexChannelColor, kVertexChannelTangent });
    // The mesh does have TEXCOORD, but the pass asks for TEXCOORD1. The buffer must not put the
    // first set in its place.
    bindings.Bind(kVertexChannelTexCoord1, kVertexTargetTexCoord0);
    Draw(*vbo, mesh, bindings, 4);
    EXPECT_EQ(recorder.Count("glColorPointer"), 0);
    EXPECT_EQ(recorder.Count("glTexCoordPointer"), 0);
    // Asks GL itself, as an array left enabled without a pointer would not show in the recorded
    // pointer calls.
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    ResetVertexArrays();
}

TEST_F(VertexBufferTest, ClientMemoryBuffersAndMapping)
{
    Mesh mesh = Grid(3, 1.0f);
    {
        // Recording begins before the buffer is made, so a GL buffer generated during Make would
        // be seen.
        GLESRecorder recorder;
        VBOPtr vbo = Make(mesh, VBO::kMemoryClientOnly);
        EXPECT_EQ(recorder.Count("glGenBuffers"), 0);
        EXPECT_FALSE(vbo->IsVertexBufferLost());
        VBOVertexData streams;
        vbo->GetVertexStreamInfo(streams);
        float first[3];
        // Copied out with memcpy because the streams are untyped bytes.
        std::memcpy(first, streams.channels[kVertexChannelVertex], sizeof(first));
        EXPECT_EQ(first[0], mesh.positions[0]) << "the streams point into the client copy";
        Draw(*vbo, mesh, Bindings({ kVertexChannelVertex }));
        EXPECT_EQ(recorder.Count("glDrawElements"), 1);
    }

    // This buffer is made before its recorder, which keeps the first upload out of the counts
    // below.
    VBOPtr vbo = Make(mesh);
    GLESRecorder recorder;
    VBOVertexData mapped;
    ASSERT_TRUE(vbo->MapVertexStreamForRead(mapped));
    EXPECT_TRUE(vbo->IsMapped());
    float x;
    std::memcpy(&x, mapped.channels[kVertexChannelVertex], sizeof(x));
    EXPECT_EQ(x, mesh.positions[0]);
    vbo->UnmapVertexStream();
    EXPECT_EQ(recorder.Count("glBufferData"), 0) << "reading uploads nothing";
    ASSERT_TRUE(vbo->MapVertexStreamForWrite(mapped));
    const float moved = 0.25f;
    std::memcpy(mapped.channels[kVertexChannelVertex], &moved, sizeof(moved));
    vbo->UnmapVertexStream();
    EXPECT_FALSE(vbo->IsMapped());
    // The count is taken after the unmap and still includes the reading above, so the single
    // upload belongs to the write, although one float was changed.
    EXPECT_EQ(recorder.Count("glBufferData"), 1);
}

TEST_F(VertexBufferTest, DynamicChunks)
{
    // The cast gives access to the capacities and the quad table. Both capacities are in bytes, as
    // the growth below shows.
    DynamicGLESVBO& dynamic = static_cast<DynamicGLESVBO&>(Device().GetDynamicVBO());
    EXPECT_EQ(dynamic.GetVertexCapacity(), 32768);
    EXPECT_EQ(dynamic.GetIndexCapacity(), 8096);
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    const uint32_t positionsAndColours = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor);
    const ChannelBindings bindings = Bindings({ kVertexChannelVertex, kVertexChannelColor });

    // A strip takes no indices, whatever was asked.
    ASSERT_TRUE(dynamic.GetChunk(positionsAndColours, 4, 100000, DynamicVBO::kTriangleStrip, &vertices, &indices));
    EXPECT_EQ(indices, nullptr);
    // An honoured request for 100000 indices would have needed 200000 bytes; the block keeps its
    // size.
    EXPECT_EQ(dynamic.GetIndexCapacity(), 8096);
    // Blocks grow to exactly what a chunk needs.
    ASSERT_TRUE(dynamic.GetChunk(positionsAndColours, 3000, 5000, DynamicVBO::kIndexedTriangles, &vertices, &indices));
    // A position and a colour take 12 + 4 = 16 bytes, so 3000 vertices need 48000, more than the
    // initial 32768. Likewise 5000 indices of two bytes need 10000, more than 8096.
    EXPECT_EQ(dynamic.GetVertexCapacity(), 3000 * 16);
    EXPECT_EQ(dynamic.GetIndexCapacity(), 10000);

    // An indexed chunk released without indices draws and sets nothing.
    {
        GLESRecorder recorder;
        // This closes the 3000-vertex chunk requested above. A release may report fewer vertices
        // and indices than were asked for; with 0 indices there is nothing to draw.
        dynamic.ReleaseChunk(3, 0);
        dynamic.DrawChunk(bindings, 1);
        EXPECT_TRUE(recorder.GetTexts().empty());
    }
    // Eight quad vertices: twelve indices from the quad table.
    ASSERT_TRUE(dynamic.GetChunk(positionsAndColours, 8, 0, DynamicVBO::kQuads, &vertices, &indices));
    std::memset(vertices, 0, 8 * 16);
    dynamic.ReleaseChunk(8, 0);
    GLESRecorder recorder;
    // The second argument is the number of triangles: two quads make four.
    dynamic.DrawChunk(bindings, 4);
    EXPECT_EQ(recorder.GetCalls().back().Text(), Call("glDrawElements", GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, "ptr"));
    const std::vector<uint16_t> table(dynamic.GetQuadIndices(), dynamic.GetQuadIndices() + 12);
    // A quad starting at v becomes v+1, v+2, v and v+2, v+3, v. The second one starts at 4 and
    // gives 5, 6, 4 and 6, 7, 4.
    EXPECT_EQ(table, (std::vector<uint16_t> { 1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4 }));

    // Invalidation drops the buffer; the next request builds a new one.
    Device().InvalidateState();
    // The buffer is asked for again because `dynamic` refers to the dropped one. The grown 48000
    // bytes are gone and the initial size is back.
    EXPECT_EQ(static_cast<DynamicGLESVBO&>(Device().GetDynamicVBO()).GetVertexCapacity(), 32768);
}

// Batches of the dynamic buffer draw one after another from the same client
// block: GL keeps the arrays' pointers, so only the first sends them. A draw
// that points the arrays elsewhere (into a mesh's GL buffer) or an
// invalidation makes the next chunk send its pointers again, and so does a
// mesh drawn through a vertex array object of its own: what GL holds is known
// only while the default arrays are bound.
TEST_F(VertexBufferTest, ChunkPointersAreSentOnlyWhenGLLacksThem)
{
    // Saved here because the loop overwrites the capability; the last line puts it back.
    const bool hadVertexArrayObjects = gGpuCapabilities.hasVertexArrayObjects;
    const uint32_t positionsAndColours = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor);
    const ChannelBindings bindings = Bindings({ kVertexChannelVertex, kVertexChannelColor });
    // Draws one triangle through a new chunk. It asks the device for the dynamic buffer every
    // time, since an invalidation between two calls drops the old one. An assertion that fails in
    // here leaves the lambda, not the test.
    const auto drawChunk = [&] {
        DynamicVBO& dynamic = Device().GetDynamicVBO();
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        ASSERT_TRUE(dynamic.GetChunk(positionsAndColours, 3, 3, DynamicVBO::kIndexedTriangles, &vertices, &indices));
        std::memset(vertices, 0, 3 * 16);
        indices[0] = 0;
        indices[1] = 1;
        indices[2] = 2;
        dynamic.ReleaseChunk(3, 3);
        dynamic.DrawChunk(bindings, 1);
    };
    // Counts 2 when position and colour pointers are sent, and 0 when GL still has them.
    const auto pointerCalls = [](const GLESRecorder& recorder) { return recorder.Count("glVertexPointer") + recorder.Count("glColorPointer"); };

    for (const bool vertexArrayObjects : { false, true })
    {
        SCOPED_TRACE(vertexArrayObjects ? "with vertex array objects" : "without vertex array objects");
        gGpuCapabilities.hasVertexArrayObjects = vertexArrayObjects;
        Device().InvalidateState();
        GLESRecorder recorder;
        drawChunk();
        EXPECT_EQ(pointerCalls(recorder), 2);
        recorder.Clear();
        drawChunk();
        // The whole list is compared, so repeated buffer binds or array enables would fail here
        // too, not just pointers.
        EXPECT_EQ(Names(recorder), (std::vector<std::string> { "glDrawElements" }));

        Mesh mesh = Grid(3, 1.0f);
        // Made inside the loop, after the capability is set, so neither run inherits anything from
        // a buffer of the other.
        VBOPtr vbo = Make(mesh);
        Draw(*vbo, mesh, bindings);
        // The second draw goes through what the first one set up, so the chunk is tested after a
        // repeated mesh draw and not just after a first one.
        Draw(*vbo, mesh, bindings);
        recorder.Clear();
        drawChunk();
        EXPECT_EQ(pointerCalls(recorder), 2) << "the mesh's draws pointed the arrays into its buffer, or bound its own arrays";

        Device().InvalidateState();
        recorder.Clear();
        drawChunk();
        // The invalidation alone has to cause this: the previous draw was a chunk with the same
        // arrays.
        EXPECT_EQ(pointerCalls(recorder), 2);
        ResetVertexArrays();
    }
    gGpuCapabilities.hasVertexArrayObjects = hadVertexArrayObjects;
}

TEST_F(VertexBufferTest, BufferPixelsMatchHandWrittenDrawing)
{
    Mesh mesh = Grid(5, 0.9f);
    VBOPtr vbo = Make(mesh);
    // The reference picture comes straight from the mesh's separate, tightly packed arrays, with
    // no device code involved that could share a mistake with the buffer.
    ResetGL();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, mesh.colors.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_SHORT, mesh.indices.data());
    // The arrays are switched off again because they point into client memory that the device's
    // draws know nothing about.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    const std::vector<uint8_t> expected = Read();

    // The second pass draws from the buffer as the first one left it, so anything kept between
    // draws has to give the same picture.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        ResetDevice();
        // Normals are bound although the reference has none; they must not change the picture.
        Draw(*vbo, mesh, Bindings({ kVertexChannelVertex, kVertexChannelColor, kVertexChannelNormal }));
        EXPECT_TRUE(SamePicture(expected, Read()));
    }

    // A quad through a dynamic chunk (which the device's reset drops, so it
    // is asked for after it).
    const std::vector<PixelVertex> quad = FullQuad(10, 200, 30, 255);
    ResetGL();
    DrawQuadsGL(quad);
    // Has to be read before the device is reset and draws its own version.
    const std::vector<uint8_t> expectedQuad = Read();
    ResetDevice();
    DynamicVBO& dynamic = Device().GetDynamicVBO();
    void* vertices = nullptr;
    // Quads take their indices from the buffer's own table, so no index pointer is asked for.
    ASSERT_TRUE(dynamic.GetChunk((1u << kVertexChannelVertex) | (1u << kVertexChannelColor), 4, 0, DynamicVBO::kQuads, &vertices, nullptr));
    uint8_t* out = static_cast<uint8_t*>(vertices);
    for (const PixelVertex& vertex : quad)
    {
        // Copies x, y and z in one go and then the four colour bytes, which relies on PixelVertex
        // keeping them next to each other. The order and the 16-byte step match the interleaved
        // layout of a chunk with these two channels.
        std::memcpy(out, &vertex.x, 12);
        std::memcpy(out + 12, &vertex.r, 4);
        out += 16;
    }
    dynamic.ReleaseChunk(4, 0);
    dynamic.DrawChunk(Bindings({ kVertexChannelVertex, kVertexChannelColor }), 2);
    EXPECT_TRUE(SamePicture(expectedQuad, Read()));
}

// Sphere mapping through the texture matrix: each vertex samples at its
// eye-space normal, halved and moved to 0..1, as a hand-written drawing with
// those coordinates computed here.
TEST_F(VertexBufferTest, SphereMapPixels)
{
    Mesh mesh = Grid(5, 0.9f);
    VBOPtr vbo = Make(mesh);
    // All sixteen texels differ, so a coordinate that falls into the wrong texel shows up as a
    // wrong colour.
    const uint8_t texels[4 * 4 * 4] = {
        255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255,
        0, 255, 255, 255, 255, 0, 255, 255, 128, 128, 128, 255, 64, 32, 16, 255,
        16, 32, 64, 255, 200, 100, 0, 255, 0, 100, 200, 255, 100, 0, 200, 255,
        255, 255, 255, 255, 30, 60, 90, 255, 90, 60, 30, 255, 10, 10, 10, 255,
    };
    const GLuint texture = static_cast<GLuint>(Device().CreateTextureID());
    glBindTexture(GL_TEXTURE_2D, texture);
    // Nearest sampling keeps small coordinate differences from blending into the colours. The
    // minifying filter must not use mips either: GL's default does, and a texture with a single 4
    // x 4 level would then be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Unbinds the texture that was bound past the device, so the binding does not linger.
    glBindTexture(GL_TEXTURE_2D, 0);

    // View: half a turn about z; world: scaled by 2, pushed back. The
    // eye-space normal is (-2 nx, -2 ny, 2 nz).
    const float view[16] = { -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const float world[16] = { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, -5, 1 };
    // The product of view and world, worked out by hand for the reference. The device receives the
    // two factors separately and has to combine them itself.
    const float modelView[16] = { -2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 2, 0, 0, 0, -5, 1 };
    // The last element keeps w at 1, so there is no perspective. Grid corners at 0.9 become -1.8
    // in eye space and -0.9 on screen; the depth of -5 becomes 0.5, inside the clip range.
    const float projection[16] = { 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 1 };

    std::vector<float> coordinates;
    for (size_t i = 0; i < mesh.normals.size(); i += 3)
    {
        // The half turn flips the sign and the world's scale of 2 is left out, so the device has
        // to use a normal of unit length. At the corner (0.9, 0.9) nx is about 0.321, which gives
        // 0.34 and texel 1 of 4; the opposite corner gives 0.66 and texel 2.
        coordinates.push_back(-mesh.normals[i] * 0.5f + 0.5f);
        coordinates.push_back(-mesh.normals[i + 1] * 0.5f + 0.5f);
    }
    ResetGL();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelView);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Shows the texel unchanged, as the combiner word of the device's stage does further down.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_SHORT, mesh.indices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    // The reference is read before ResetDevice, after which the same buffer mesh is drawn through
    // the device.
    const std::vector<uint8_t> expected = Read();

    ResetDevice();
    Device().SetProjectionMatrix(projection);
    Device().SetViewMatrix(view);
    Device().SetWorldMatrix(world);
    Matscript::PropertyTable properties;
    const FastPropertyName name("_SphereTex");
    Matscript::TexEnv& env = *properties.GetOrAddTexEnv(name).texEnv;
    env.AssignTexture(static_cast<int>(texture), kTexDim2D, nullptr);
    // The mode is set on the texture's entry in the property table, not on the stage; it reaches
    // the unit when the set is applied with these properties.
    env.SetTexGenMode(kTexGenSphereMap);
    Matscript::TextureStage stage;
    stage.textureProperty = name;
    // Replace with the texture as first argument, in colour and alpha alike, so neither vertex
    // colours nor lighting enter the picture.
    stage.colorCombiner = stage.alphaCombiner = MakeCombinerWord(kCombinerReplace, kCombinerTexture, kCombinerSrcColor, kCombinerPrevious, kCombinerSrcColor);
    TextureCombinerSet* set = Device().CreateTextureCombiners(1, &stage, &properties);
    ASSERT_NE(set, nullptr);
    // Must precede the draw: applying the set binds the texture and turns unit 0 into one fed by
    // normals, which the buffer looks at when it sets its arrays.
    Device().SetTextureCombiners(set, &properties);
    // The mesh also has uv0, but it is not bound; the picture can match only if the normals serve
    // as coordinates.
    Draw(*vbo, mesh, Bindings({ kVertexChannelVertex, kVertexChannelNormal }));
    EXPECT_TRUE(SamePicture(expected, Read()));
    // More than one texel showed.
    EXPECT_NE(std::memcmp(expected.data(), expected.data() + (kSize * kSize / 2 + 3) * 4, 4), 0);
    Device().DeleteTextureCombiners(set);
    Device().DeleteTexture(static_cast<int>(texture));
}
} // namespace VertexBufferTests
