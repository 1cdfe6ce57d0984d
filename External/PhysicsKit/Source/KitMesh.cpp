/*
 * Turns mesh descriptions into a checksummed stream and turns such streams back into mesh objects.
 * Cooking checks the description, copies the triangles or builds a convex hull, and writes the
 * result through CookedWriter; loading reads the same sequence through CookedReader and creates
 * the object only after the checksum, the end mark and the index ranges have passed. Writer and
 * loader must keep the same field order, as the stream carries no field names. The cooking
 * functions share one state and refuse to work until NxInitCooking has been called; loading does
 * not need it.
 */
#include "External/PhysicsKit/Source/KitMesh.h"

#include <algorithm>
#include <cstring>

#include <LinearMath/btConvexHullComputer.h>

namespace kit
{

namespace
{

// Cooked data: signature, version, payload, checksum of everything before it, end mark.
constexpr NxU32 kTriangleSignature = 0x544b5051;    // "QPKT"
// Differs from the triangle signature, so a stream of the wrong kind is refused at its first
// value.
constexpr NxU32 kConvexSignature = 0x434b5051;      // "QPKC"
constexpr NxU32 kEndMark = 0x454b5051;              // "QPKE"
// Loaders accept this value alone and convert nothing, so a change of the layout needs a new
// number.
constexpr NxU32 kVersion = 1;
// Far beyond any mesh of a game; guards allocations against corrupt counts.
constexpr NxU32 kMaxVertices = 1u << 22;
// At this limit a mesh has 12,582,912 indices, which still fits the int counts handed to Bullet.
constexpr NxU32 kMaxTriangles = 1u << 22;
constexpr NxU32 kMaxPolygons = 1u << 16;
constexpr NxU32 kMaxPolygonVertices = 1u << 12;

// 32-bit FNV-1a: xor the byte first, then multiply. It runs over the bytes as they lie in memory,
// so the result depends on the order of the values and on the machine's byte order.
class Fnv
{
public:
    void add(const void* data, size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            m_Hash ^= bytes[i];
            m_Hash *= 16777619u;
        }
    }
    NxU32 value() const { return m_Hash; }

private:
    NxU32 m_Hash = 2166136261u;
};

// Hashes each value as it is stored. The checksum can match on loading only if the stream hands
// back the same bytes through readBuffer as storeDword and storeFloat were given. finish must come
// last and once.
class CookedWriter
{
public:
    explicit CookedWriter(NxStream& stream) : m_Stream(stream) {}
    void dword(NxU32 v) { m_Hash.add(&v, sizeof v); m_Stream.storeDword(v); }
    void real(float v) { m_Hash.add(&v, sizeof v); m_Stream.storeFloat(v); }
    void vector(const btVector3& v)
    {
        real(v.x());
        real(v.y());
        real(v.z());
    }
    void finish() { NxU32 sum = m_Hash.value(); m_Stream.storeDword(sum); m_Stream.storeDword(kEndMark); }

private:
    NxStream& m_Stream;
    Fnv m_Hash;
};

// A read past the end of a stream leaves the destination as it was: every value
// starts at zero, so truncated data fails the checksum or the end mark.
class CookedReader
{
public:
    explicit CookedReader(const NxStream& stream) : m_Stream(stream) {}
    NxU32 dword() { return value<NxU32>(); }
    float real() { return value<float>(); }
    btVector3 vector()
    {
        // Three statements fix the order x, y, z; as arguments of one constructor call the reads
        // could happen in any order.
        float x = real();
        float y = real();
        float z = real();
        return btVector3(x, y, z);
    }
    bool finish()
    {
        // Taken before the trailer is read. The checksum and end mark bypass value(), because the
        // writer did not hash them either.
        NxU32 expected = m_Hash.value();
        NxU32 sum = 0, end = 0;
        m_Stream.readBuffer(&sum, sizeof sum);
        m_Stream.readBuffer(&end, sizeof end);
        return sum == expected && end == kEndMark;
    }

private:
    template <class T>
    T value()
    {
        T v = 0;
        m_Stream.readBuffer(&v, sizeof v);
        m_Hash.add(&v, sizeof v);
        return v;
    }

    const NxStream& m_Stream;
    Fnv m_Hash;
};

struct CookingState
{
    bool started = false;
    NxUserOutputStream* output = nullptr;
};

// One state for the whole program, created on first use.
CookingState& cooking()
{
    static CookingState state;
    return state;
}

NxU32 readIndex(const void* triangles, NxU32 stride, NxU32 triangle, int corner, bool sixteenBit)
{
    // Strides are in bytes and may be larger than three indices, so other data can sit between
    // rows. With 16-bit indices and a stride of 6, corner 1 of triangle 2 is at byte 2 * 6 + 2 =
    // 14. The size_t cast keeps the product from wrapping at 32 bits on 64-bit platforms.
    const char* row = static_cast<const char*>(triangles) + size_t(triangle) * stride;
    if (sixteenBit) {
        NxU16 v;
        // Copied rather than read through a cast pointer, since the caller's stride need not keep
        // rows aligned.
        std::memcpy(&v, row + corner * sizeof(NxU16), sizeof v);
        return v;
    }
    NxU32 v;
    std::memcpy(&v, row + corner * sizeof(NxU32), sizeof v);
    return v;
}

btVector3 readPoint(const void* points, NxU32 stride, NxU32 index)
{
    float p[3];
    std::memcpy(p, static_cast<const char*>(points) + size_t(index) * stride, sizeof p);
    return btVector3(p[0], p[1], p[2]);
}

// Reads the caller's arrays only after the pointers, counts and strides have passed. Duplicate
// points and triangles without area are accepted.
bool validTriangleList(NxU32 numVertices, NxU32 numTriangles, NxU32 pointStride, NxU32 triangleStride,
                       const void* points, const void* triangles, bool sixteenBit)
{
    if (numVertices == 0 || numTriangles == 0 || !points || !triangles)
        return false;
    if (numVertices > kMaxVertices || numTriangles > kMaxTriangles)
        return false;
    // The smallest row is 12 bytes for a point, 6 for a triangle with 16-bit indices and 12 with
    // 32-bit ones.
    if (pointStride < 3 * sizeof(float) || triangleStride < 3 * (sixteenBit ? sizeof(NxU16) : sizeof(NxU32)))
        return false;
    for (NxU32 v = 0; v < numVertices; ++v) {
        btVector3 p = readPoint(points, pointStride, v);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return false;
    }
    for (NxU32 t = 0; t < numTriangles; ++t)
        for (int c = 0; c < 3; ++c)
            if (readIndex(triangles, triangleStride, t, c, sixteenBit) >= numVertices)
                return false;
    return true;
}

// Computes the convex hull of the points and stores each face as a polygon with an outward plane.
// Points inside the hull drop out, so polygon indices refer to the new vertices array and not to
// the input. On false the output arrays may already have been changed.
bool buildHull(const std::vector<btVector3>& points, std::vector<btVector3>& vertices,
               std::vector<ConvexMeshImpl::Polygon>& polygons)
{
    std::vector<float> coords;
    coords.reserve(points.size() * 3);
    for (const btVector3& p : points) {
        coords.push_back(p.x());
        coords.push_back(p.y());
        coords.push_back(p.z());
    }
    btConvexHullComputer hull;
    hull.compute(coords.data(), int(3 * sizeof(float)), int(points.size()), 0, 0);
    // A solid needs at least four corners and four faces; points on one line or at one place end
    // here.
    if (hull.vertices.size() < 4 || hull.faces.size() < 4)
        return false;
    vertices.clear();
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back(hull.vertices[i]);
    // The average of the corners lies inside a convex solid, which makes it a reference for
    // telling outside from inside below.
    btVector3 centre(0, 0, 0);
    for (const btVector3& v : vertices)
        centre += v;
    centre /= btScalar(vertices.size());

    polygons.clear();
    for (int f = 0; f < hull.faces.size(); ++f) {
        ConvexMeshImpl::Polygon polygon;
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = first;
        // Walks the edges round the face until it is back at the first; the size test ends the
        // walk if the ring does not close.
        do {
            polygon.vertices.push_back(unsigned(edge->getTargetVertex()));
            edge = edge->getNextEdgeOfFace();
        } while (edge != first && polygon.vertices.size() <= kMaxPolygonVertices);
        if (polygon.vertices.size() < 3)
            continue;
        // Newell's normal, turned outwards.
        btVector3 normal(0, 0, 0);
        // The sum over all edges has twice the face's area as its length and, unlike a cross
        // product of two edges, does not fail when the first three corners are in line.
        for (size_t i = 0; i < polygon.vertices.size(); ++i) {
            const btVector3& a = vertices[polygon.vertices[i]];
            const btVector3& b = vertices[polygon.vertices[(i + 1) % polygon.vertices.size()]];
            normal += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()), (a.x() - b.x()) * (a.y() + b.y()));
        }
        // Without area the direction would be noise, and normalizing a zero vector would divide by
        // zero.
        if (normal.length2() < SIMD_EPSILON * SIMD_EPSILON)
            continue;
        normal.normalize();
        const btVector3& onPlane = vertices[polygon.vertices[0]];
        // The winding is reversed together with the normal. The mass computation relies on outward
        // winding, and turning the normal alone would leave the volume negative.
        if (normal.dot(onPlane - centre) < 0) {
            normal = -normal;
            std::reverse(polygon.vertices.begin(), polygon.vertices.end());
        }
        polygon.normal = normal;
        // Points x of the plane satisfy normal.dot(x) == distance; a face at x = 2 with normal (1,
        // 0, 0) has distance 2.
        polygon.distance = normal.dot(onPlane);
        polygons.push_back(std::move(polygon));
    }
    // Counted again because faces may have been skipped above.
    return polygons.size() >= 4;
}

}  // namespace

// Checks nothing itself: the description must have passed isValid first, or the reads can leave
// the caller's arrays.
void readTriangleList(const NxSimpleTriangleMesh& mesh, std::vector<btVector3>& vertices, std::vector<unsigned>& indices)
{
    bool sixteenBit = (mesh.flags & NX_MF_16_BIT_INDICES) != 0;
    bool flip = (mesh.flags & NX_MF_FLIPNORMALS) != 0;
    vertices.clear();
    indices.clear();
    for (NxU32 v = 0; v < mesh.numVertices; ++v)
        vertices.push_back(readPoint(mesh.points, mesh.pointStrideBytes, v));
    for (NxU32 t = 0; t < mesh.numTriangles; ++t) {
        NxU32 a = readIndex(mesh.triangles, mesh.triangleStrideBytes, t, 0, sixteenBit);
        NxU32 b = readIndex(mesh.triangles, mesh.triangleStrideBytes, t, 1, sixteenBit);
        NxU32 c = readIndex(mesh.triangles, mesh.triangleStrideBytes, t, 2, sixteenBit);
        indices.push_back(a);
        // Swapping two corners turns 0, 1, 2 into 0, 2, 1 and so reverses the face. The flag is
        // thereby absorbed into the index order and need not be stored.
        indices.push_back(flip ? c : b);
        indices.push_back(flip ? b : c);
    }
}

TriangleMeshImpl::TriangleMeshImpl(std::vector<btVector3> vertices, std::vector<unsigned> indices)
    : m_Vertices(std::move(vertices)), m_Indices(std::move(indices))
{
    // Bullet gets a packed copy with three floats per point, because btVector3 carries a fourth,
    // unused component.
    m_Points.reserve(m_Vertices.size() * 3);
    for (const btVector3& v : m_Vertices) {
        m_Points.push_back(v.x());
        m_Points.push_back(v.y());
        m_Points.push_back(v.z());
    }
    // The array keeps pointers into m_Indices and m_Points and copies neither, so both vectors
    // must stay unchanged in size for as long as the shape lives.
    m_Array = new btTriangleIndexVertexArray(int(m_Indices.size() / 3), reinterpret_cast<int*>(m_Indices.data()),
                                             int(3 * sizeof(unsigned)), int(m_Vertices.size()), m_Points.data(),
                                             int(3 * sizeof(float)));
    m_Shape = new btBvhTriangleMeshShape(m_Array, true);
}

TriangleMeshImpl::~TriangleMeshImpl()
{
    // The shape refers to the array, so it goes first.
    delete m_Shape;
    delete m_Array;
}

// Computed on the first call and kept, since it walks every triangle. A mesh without positive
// volume is remembered as well and is not computed again.
const MassProps& TriangleMeshImpl::massProps()
{
    if (!m_MassKnown) {
        m_Mass = meshMass(m_Vertices, m_Indices);
        m_MassKnown = true;
    }
    return m_Mass;
}

// index must be below the triangle count; it is not checked. The corners come in stored order,
// with any flip already applied.
void TriangleMeshImpl::triangle(NxU32 index, btVector3& a, btVector3& b, btVector3& c) const
{
    a = m_Vertices[m_Indices[index * 3]];
    b = m_Vertices[m_Indices[index * 3 + 1]];
    c = m_Vertices[m_Indices[index * 3 + 2]];
}

ConvexMeshImpl::ConvexMeshImpl(std::vector<btVector3> vertices, std::vector<Polygon> polygons)
    : m_Vertices(std::move(vertices)), m_Polygons(std::move(polygons))
{
    std::vector<unsigned> fan;
    // Splits each polygon into a fan from its first corner, which works because the faces are
    // convex. Corners 0, 1, 2, 3 give (0, 1, 2) and (0, 2, 3), with the winding kept, so meshMass
    // sees a closed outward surface.
    for (const Polygon& p : m_Polygons)
        for (size_t i = 1; i + 1 < p.vertices.size(); ++i) {
            fan.push_back(p.vertices[0]);
            fan.push_back(p.vertices[i]);
            fan.push_back(p.vertices[i + 1]);
        }
    m_Mass = meshMass(m_Vertices, fan);
}

SkeletonImpl::SkeletonImpl(std::vector<btVector3> vertices) : m_Vertices(std::move(vertices))
{
    // Starts as an inside-out box, so the first vertex sets both corners.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (const btVector3& v : m_Vertices) {
        lo.setMin(v);
        hi.setMax(v);
    }
    btVector3 half = (hi - lo) * 0.5f;
    // Half the shortest side of the bounding box: sides of 4, 2 and 6 give 1. Without vertices the
    // box is still inside out, hence the separate zero.
    m_InnerRadius = m_Vertices.empty() ? 0 : btMax(btScalar(0), half[half.minAxis()]);
}

TriangleMeshImpl* loadTriangleMesh(const NxStream& stream, NxUserAllocator* allocator, NxUserOutputStream* output)
{
    CookedReader in(stream);
    if (in.dword() != kTriangleSignature || in.dword() != kVersion) {
        KIT_REPORT(output, NXE_INVALID_PARAMETER, "createTriangleMesh: the stream holds no cooked triangle mesh");
        return nullptr;
    }
    NxU32 numVertices = in.dword();
    NxU32 numTriangles = in.dword();
    // The checksum is not known yet at this point, so the counts are limited before they decide
    // the size of an allocation.
    if (numVertices == 0 || numVertices > kMaxVertices || numTriangles == 0 || numTriangles > kMaxTriangles) {
        KIT_REPORT(output, NXE_INVALID_PARAMETER, "createTriangleMesh: cooked mesh with %u vertices and %u triangles refused", numVertices, numTriangles);
        return nullptr;
    }
    std::vector<btVector3> vertices(numVertices);
    for (btVector3& v : vertices)
        v = in.vector();
    std::vector<unsigned> indices(size_t(numTriangles) * 3);
    for (unsigned& i : indices)
        i = in.dword();
    if (!in.finish()) {
        KIT_REPORT(output, NXE_INVALID_PARAMETER, "createTriangleMesh: cooked data truncated or damaged");
        return nullptr;
    }
    // A matching checksum shows only that the data is as written. The mesh later uses these
    // indices without a range test, so they are tested once here.
    for (unsigned i : indices)
        if (i >= numVertices) {
            KIT_REPORT(output, NXE_INVALID_PARAMETER, "createTriangleMesh: cooked data has an index out of range");
            return nullptr;
        }
    return new (allocator, "NxTriangleMesh") TriangleMeshImpl(std::move(vertices), std::move(indices));
}

// Reads vertices, then for each polygon its normal, distance, corner count and corners. Each early
// return gives null after a report, and no mesh object has been created by then.
ConvexMeshImpl* loadConvexMesh(const NxStream& stream, NxUserAllocator* allocator, NxUserOutputStream* output)
{
    CookedReader in(stream);
    if (in.dword() != kConvexSignature || in.dword() != kVersion) {
        KIT_REPORT(output, NXE_INVALID_PARAMETER, "createConvexMesh: the stream holds no cooked convex mesh");
        return nullptr;
    }
    NxU32 numVertices = in.dword();
    NxU32 numPolygons = in.dword();
    if (numVertices < 4 || numVertices > kMaxVertices || numPolygons < 4 || numPolygons > kMaxPolygons) {
        KIT_REPORT(output, NXE_INVALID_PARAMETER, "createConvexMesh: cooked hull with %u vertices and %u polygons refused", numVertices, numPolygons);
        return nullptr;
    }
    std::vector<btVector3> vertices(numVertices);
    for (btVector3& v : vertices)
        v = in.vector();
    std::vector<ConvexMeshImpl::Polygon> polygons(numPolygons);
    for (ConvexMeshImpl::Polygon& p : polygons) {
        p.normal = in.vector();
        p.distance = in.real();
        NxU32 count = in.dword();
        // Tested before the resize: a damaged count could otherwise ask for billions of entries.
        if (count < 3 || count > kMaxPolygonVertices) {
            KIT_REPORT(output, NXE_INVALID_PARAMETER, "createConvexMesh: cooked data damaged");
            return nullptr;
        }
        p.vertices.resize(count);
        for (unsigned& i : p.vertices) {
            i = in.dword();
            if (i >= numVertices) {
                KIT_REPORT(output, NXE_INVALID_PARAMETER, "createConvexMesh: cooked data damaged");
                return nullptr;
            }
        }
    }
    if (!in.finish()) {
        KIT_REPORT(output, NXE_INVALID_PARAMETER, "createConvexMesh: cooked data truncated or damaged");
        return nullptr;
    }
    return new (allocator, "NxConvexMesh") ConvexMeshImpl(std::move(vertices), std::move(polygons));
}

}  // namespace kit

using namespace kit;

// The zero counts and null pointers make isValid false until the caller fills them in.
void NxSimpleTriangleMesh::setToDefault()
{
    numVertices = numTriangles = 0;
    pointStrideBytes = triangleStrideBytes = 0;
    points = triangles = nullptr;
    flags = 0;
}

bool NxSimpleTriangleMesh::isValid() const
{
    return validTriangleList(numVertices, numTriangles, pointStrideBytes, triangleStrideBytes, points, triangles,
                             (flags & NX_MF_16_BIT_INDICES) != 0);
}

void NxConvexMeshDesc::setToDefault()
{
    numVertices = numTriangles = 0;
    pointStrideBytes = triangleStrideBytes = 0;
    points = triangles = nullptr;
    flags = 0;
}

bool NxConvexMeshDesc::isValid() const
{
    if (numVertices < 4 || numVertices > kMaxVertices || !points || pointStrideBytes < 3 * sizeof(float))
        return false;
    // With this flag a point cloud is enough and triangles are ignored. The coordinates are not
    // examined here; NxCookConvexMesh tests them for being finite as it reads them.
    if (flags & NX_CF_COMPUTE_CONVEX)
        return true;
    return validTriangleList(numVertices, numTriangles, pointStrideBytes, triangleStrideBytes, points, triangles,
                             (flags & NX_CF_16_BIT_INDICES) != 0);
}

// The allocator is not used. The output pointer is kept until NxCloseCooking, so the stream must
// live that long; a second call replaces it.
bool NxInitCooking(NxUserAllocator*, NxUserOutputStream* outputStream)
{
    cooking().started = true;
    cooking().output = outputStream;
    return true;
}

// Puts the state back to not started and drops the output pointer, after which both cooking
// functions return false.
void NxCloseCooking()
{
    cooking() = CookingState();
}

bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream)
{
    // Returns without a report, as no output has been set before NxInitCooking.
    if (!cooking().started)
        return false;
    if (!desc.isValid()) {
        KIT_REPORT(cooking().output, NXE_INVALID_PARAMETER, "NxCookTriangleMesh: invalid mesh description");
        return false;
    }
    std::vector<btVector3> vertices;
    std::vector<unsigned> indices;
    readTriangleList(desc, vertices, indices);
    // Nothing reaches the stream before the checks have passed. Indices are written as 32 bits
    // whatever the input used: 4 vertices and 4 triangles make 4 header values, 12 coordinates, 12
    // indices and 2 trailer values, 30 in all.
    CookedWriter out(stream);
    out.dword(kTriangleSignature);
    out.dword(kVersion);
    out.dword(NxU32(vertices.size()));
    out.dword(NxU32(indices.size() / 3));
    for (const btVector3& v : vertices)
        out.vector(v);
    for (unsigned i : indices)
        out.dword(i);
    out.finish();
    return true;
}

// Builds the hull from the points alone. Triangles in the description matter only to isValid; the
// cooked faces come from buildHull even when the caller supplied some.
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream)
{
    if (!cooking().started)
        return false;
    if (!desc.isValid()) {
        KIT_REPORT(cooking().output, NXE_INVALID_PARAMETER, "NxCookConvexMesh: invalid mesh description");
        return false;
    }
    std::vector<btVector3> points;
    for (NxU32 v = 0; v < desc.numVertices; ++v) {
        btVector3 p = readPoint(desc.points, desc.pointStrideBytes, v);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z())) {
            KIT_REPORT(cooking().output, NXE_INVALID_PARAMETER, "NxCookConvexMesh: point not finite");
            return false;
        }
        points.push_back(p);
    }
    std::vector<btVector3> vertices;
    std::vector<ConvexMeshImpl::Polygon> polygons;
    if (!buildHull(points, vertices, polygons)) {
        KIT_REPORT(cooking().output, NXE_INVALID_PARAMETER, "NxCookConvexMesh: the points span no volume");
        return false;
    }
    CookedWriter out(stream);
    out.dword(kConvexSignature);
    out.dword(kVersion);
    out.dword(NxU32(vertices.size()));
    out.dword(NxU32(polygons.size()));
    for (const btVector3& v : vertices)
        out.vector(v);
    // loadConvexMesh reads this same order; the corner count must precede the corners, as it tells
    // the loader how many follow.
    for (const ConvexMeshImpl::Polygon& p : polygons) {
        out.vector(p.normal);
        out.real(p.distance);
        out.dword(NxU32(p.vertices.size()));
        for (unsigned i : p.vertices)
            out.dword(i);
    }
    out.finish();
    return true;
}
