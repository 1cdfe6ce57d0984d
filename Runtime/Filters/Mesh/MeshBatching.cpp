/*
 * Merges meshes into one run of vertices and 16-bit indices: positions, normals and tangents go
 * through a matrix, and indices are shifted to where the vertices land. A source is first prepared
 * from mapped vertex streams, which settles its pointers, strides and transform plan, and is then
 * appended once or once per entry; the streams must stay mapped until the last append. Write
 * pointers and totals are passed by reference and advance together, so each append continues where
 * the previous one stopped. A separate path gathers indices alone into a shared list, without
 * shifting them.
 */
#include "Runtime/Filters/Mesh/MeshBatching.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/ChannelBindings.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

// One function-local static serves every caller, so the list still holds whatever its previous use
// left there; nothing is emptied here. The capacity test limits the reservation to a list that has
// no storage yet.
std::vector<uint16_t>& MeshBatching::ReserveIndexBuffer()
{
    static std::vector<uint16_t> s_Indices;
    if (s_Indices.capacity() == 0)
        s_Indices.reserve(kStaticBatchIndexBytes / sizeof(uint16_t));
    return s_Indices;
}

// Copies the indices without any vertex offset and returns the submesh's vertex count. Strips are
// padded to an even length so that the next one starts at an even position and keeps its winding:
// 0 1 2 is stored as 0 1 2 2, and a following 4 5 6 adds 2 4 4 5 6 6, with its own first index at
// position 6.
int MeshBatching::AppendIndices(std::vector<uint16_t>& list, const SubMesh& submesh, const uint8_t* indexData)
{
    const uint16_t* first = reinterpret_cast<const uint16_t*>(indexData + submesh.firstByte);
    const uint16_t* last = first + submesh.indexCount;
    const bool strip = submesh.isTriStrip != 0;
    // Repeating the list's last index and the new strip's first one leaves only triangles with two
    // equal corners between the strips. An empty submesh gets no bridge, since it has no first
    // index to read.
    if (strip && !list.empty() && first != last)
    {
        list.push_back(list.back());
        list.push_back(*first);
    }
    list.insert(list.end(), first, last);
    if (strip && (submesh.indexCount & 1) != 0)
        list.push_back(last[-1]);
    return static_cast<int>(submesh.vertexCount);
}

namespace
{
// The per-vertex path: for sources whose channels are not interleaved with
// positions (a position-only buffer, or separate arrays).
void WriteVerticesOneByOne(const uint8_t* const sources[kVertexChannelCount], const int strides[kVertexChannelCount], int count,
    const Matrix4x4f& matrix, uint8_t* out)
{
    auto vector3 = [](const uint8_t* at) {
        Vector3f v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    };
    const bool swizzle = gGpuCapabilities.swizzleVertexColors;
    for (int vertex = 0; vertex < count; ++vertex)
    {
        // The output is packed: a channel without a source writes nothing and takes no room, so
        // the stride the caller advances by has to equal the sum of the sizes written here.
        for (int channel = 0; channel < kVertexChannelCount; ++channel)
        {
            const uint8_t* at = sources[channel];
            if (at == nullptr)
                continue;
            at += static_cast<ptrdiff_t>(vertex) * strides[channel];
            switch (channel)
            {
            case kVertexChannelVertex:
            {
                const Vector3f p = matrix.MultiplyPoint3(vector3(at));
                std::memcpy(out, &p, 12);
                out += 12;
                break;
            }
            case kVertexChannelNormal:
            case kVertexChannelTangent:
            {
                const Vector3f d = matrix.MultiplyVector3(vector3(at));
                std::memcpy(out, &d, 12);
                out += 12;
                if (channel == kVertexChannelTangent)
                {
                    // The tangent's fourth float is no part of the direction, so it is copied past
                    // the matrix unchanged.
                    std::memcpy(out, at + 12, 4);
                    out += 4;
                }
                break;
            }
            case kVertexChannelColor:
                out[0] = at[swizzle ? 2 : 0];
                out[1] = at[1];
                out[2] = at[swizzle ? 0 : 2];
                out[3] = at[3];
                out += 4;
                break;
            default:
                std::memcpy(out, at, 8);
                out += 8;
                break;
            }
        }
    }
}
} // namespace

// Fills source with pointers into streams rather than copies, so it is usable only while they stay
// mapped. Starting from a fresh BatchSource keeps channels of an earlier use from leaking into
// this one.
void MeshBatching::PrepareBatchSource(BatchSource& source, const VBOVertexData& streams, const SubMesh& submesh, uint32_t required)
{
    source = BatchSource();
    source.indices = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(streams.indices) + submesh.firstByte);
    source.indexCount = static_cast<int>(submesh.indexCount);
    source.firstVertex = static_cast<int>(submesh.firstVertex);
    source.vertexCount = static_cast<int>(submesh.vertexCount);
    source.strip = submesh.isTriStrip != 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if ((required & (1u << channel)) == 0)
            continue;
        // A required channel the streams lack is logged as its mask bit beside the whole mask, and
        // then left without a source.
        if (streams.channels[channel] == nullptr)
        {
            ConsolePrintf("chns: %d req: %d\n", 1 << channel, static_cast<int>(required));
            continue;
        }
        // A stride of 0 stands for tightly packed data, so the channel's own size is used. With a
        // stride of 24 and a firstVertex of 10, the source begins 240 bytes into the stream.
        source.strides[channel] = streams.strides[channel] != 0 ? streams.strides[channel] : GetVertexChannelSize(channel);
        source.sources[channel] = streams.channels[channel] + static_cast<ptrdiff_t>(submesh.firstVertex) * source.strides[channel];
    }
    const int positionStride = streams.strides[kVertexChannelVertex];
    // A position stride of 0 or 12 means nothing lies between positions, which selects the
    // per-vertex path; any other value is taken as the one stride shared by all the channels.
    source.interleavedStride = source.sources[kVertexChannelVertex] != nullptr && positionStride != 0 && positionStride != 12 ? positionStride : 0;
    if (source.interleavedStride != 0)
    {
        PlanStridedTransform(source.sources[kVertexChannelVertex], source.sources[kVertexChannelNormal], source.sources[kVertexChannelColor],
            source.sources[kVertexChannelTexCoord0], source.sources[kVertexChannelTexCoord1], source.sources[kVertexChannelTangent], source.vertexCount,
            source.interleavedStride, source.transform);
    }
}

namespace
{
// Copies count indices, each moved by offset (16-bit arithmetic: a run's
// vertex total stays within 65,536), four at a time, then two: a sprite's six
// in two steps.
[[gnu::always_inline]] inline void OffsetIndices(uint16_t* to, const uint16_t* from, int count, uint16_t offset)
{
    typedef uint16_t Lanes __attribute__((vector_size(8)));
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Lanes lanes;
        std::memcpy(&lanes, from + i, sizeof(lanes));
        // Addition wraps at 65,536, which makes offsets below zero work: with firstVertex 100 and
        // no vertices yet, the offset is 65436, and index 103 becomes 3.
        lanes += offset;
        std::memcpy(to + i, &lanes, sizeof(lanes));
    }
    // A quad's last two in one step.
    typedef uint16_t Pair __attribute__((vector_size(4)));
    if (i + 2 <= count)
    {
        Pair pair;
        std::memcpy(&pair, from + i, sizeof(pair));
        pair += offset;
        std::memcpy(to + i, &pair, sizeof(pair));
        i += 2;
    }
    for (; i < count; ++i)
        to[i] = static_cast<uint16_t>(from[i] + offset);
}

// The append itself, inlined into both callers: a run keeps its write
// positions and totals in registers from one entry to the next.
[[gnu::always_inline]] inline void AppendOne(uint8_t*& vertices, uint16_t*& indices, int& vertexTotal, int& indexTotal, const Matrix4x4f& matrix,
    const MeshBatching::BatchSource& source, int stride)
{
    // Indices, moved to where this mesh's vertices land (16-bit arithmetic:
    // the run's vertex total stays within 65,536).
    const uint16_t offset = static_cast<uint16_t>(vertexTotal - source.firstVertex);
    const uint16_t* from = source.indices;
    const int count = source.indexCount;
    uint16_t* index = indices;
    // The bridge repeats the run's last index, already shifted, and this strip's first one, which
    // still needs the offset. With the padding below, a strip can write three indices more than
    // indexCount: five indices joined to a run take eight places.
    if (source.strip && vertexTotal != 0 && indexTotal != 0 && count > 0)
    {
        *index++ = indices[-1];
        *index++ = static_cast<uint16_t>(from[0] + offset);
    }
    OffsetIndices(index, from, count, offset);
    index += count > 0 ? count : 0;
    if (source.strip && (count & 1) != 0)
    {
        *index = index[-1];
        ++index;
    }

    // Vertices of the required channels, in channel order.
    if (source.transform.HasKernel())
        source.transform.Run(vertices, matrix);
    else if (source.interleavedStride != 0)
    {
        TransformVerticesStrided(source.sources[kVertexChannelVertex], source.sources[kVertexChannelNormal], source.sources[kVertexChannelColor],
            source.sources[kVertexChannelTexCoord0], source.sources[kVertexChannelTexCoord1], source.sources[kVertexChannelTangent], vertices, matrix,
            source.vertexCount, source.interleavedStride);
    }
    else
    {
        WriteVerticesOneByOne(source.sources, source.strides, source.vertexCount, matrix, vertices);
    }

    // Counted from the pointers so that bridge and padding indices enter the total too; it must be
    // taken before indices moves on.
    const int written = static_cast<int>(index - indices);
    indices = index;
    vertices += static_cast<ptrdiff_t>(stride) * source.vertexCount;
    indexTotal += written;
    vertexTotal += source.vertexCount;
}
} // namespace

void MeshBatching::AppendSourceToBatch(uint8_t*& vertices, uint16_t*& indices, int& vertexTotal, int& indexTotal, const Matrix4x4f& matrix,
    const BatchSource& source, int stride)
{
    AppendOne(vertices, indices, vertexTotal, indexTotal, matrix, source, stride);
}

void MeshBatching::AppendSourceRun(uint8_t*& vertices, uint16_t*& indices, int& vertexTotal, int& indexTotal, const MeshBatchEntry* entries,
    int count, const BatchSource& source, int stride)
{
    uint8_t* vertexAt = vertices;
    uint16_t* indexAt = indices;
    int vertexSum = vertexTotal, indexSum = indexTotal;
    // A negative index count is left to the other branch, which does not move the index pointer
    // for it; here the pointer would step backwards.
    if (!source.strip && source.transform.HasKernel() && source.indexCount >= 0)
    {
        // Lists through a kernel (sprites): what every entry reads is held
        // here rather than read again after each kernel call.
        const StridedTransformPlan plan = source.transform;
        const uint16_t* const from = source.indices;
        const int indexCount = source.indexCount, vertexCount = source.vertexCount, firstVertex = source.firstVertex;
        const ptrdiff_t vertexBytes = static_cast<ptrdiff_t>(stride) * vertexCount;
        for (int e = 0; e < count; ++e)
        {
            // The offset grows with each entry: a quad of four vertices with firstVertex 0 gets 0,
            // 4, 8 and so on.
            OffsetIndices(indexAt, from, indexCount, static_cast<uint16_t>(vertexSum - firstVertex));
            plan.Run(vertexAt, entries[e].matrix);
            indexAt += indexCount;
            vertexAt += vertexBytes;
            indexSum += indexCount;
            vertexSum += vertexCount;
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
            AppendOne(vertexAt, indexAt, vertexSum, indexSum, entries[i].matrix, source, stride);
    }
    // The caller's positions and totals change only here, after the whole run; a count of 0 hands
    // them back as they were.
    vertices = vertexAt;
    indices = indexAt;
    vertexTotal = vertexSum;
    indexTotal = indexSum;
}

void MeshBatching::AppendMeshToBatch(uint8_t*& vertices, uint16_t*& indices, int& vertexTotal, int& indexTotal, const Matrix4x4f& matrix,
    Mesh& mesh, const SubMesh& submesh, const ChannelBindings& channels, int stride)
{
    const uint32_t required = channels.GetSourceMask();
    unsigned missing = 0;
    VBO* vbo = mesh.GetVertexBuffer(required, missing);
    // Without a buffer, or when mapping fails below, the mesh adds nothing and the pointers and
    // totals stay as they were.
    if (vbo == nullptr)
        return;
    VBOVertexData streams;
    if (!vbo->MapVertexStreamForRead(streams))
        return;
    BatchSource source;
    PrepareBatchSource(source, streams, submesh, required);
    AppendSourceToBatch(vertices, indices, vertexTotal, indexTotal, matrix, source, stride);
    // Unmapping has to follow the append, because source points straight into the mapped streams.
    vbo->UnmapVertexStream();
    vbo->AfterBatchGather();
}
