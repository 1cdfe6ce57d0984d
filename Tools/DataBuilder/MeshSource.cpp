/*
 * Builds an engine mesh from JSON geometry, either a named primitive or explicit lists of
 * vertices, channels, sub-meshes and skin. ExtractMeshSource first moves the geometry keys out of
 * the object's fields; BuildMeshFromSource then reads them into a MeshGeometry and copies that
 * into the mesh only if no error was recorded. The errors go to the caller's list, which
 * SourceReader also consults to decide whether to go on. Reading order matters: indices are
 * checked against the vertices, and bones against the bind poses.
 */
#include "Tools/DataBuilder/MeshSource.h"

#include "Runtime/Filters/Mesh/Mesh.h"

#include <cmath>

namespace
{

// A key that is not listed here stays among the object's fields and does not reach
// BuildMeshFromSource, so a new geometry key needs an entry here as well as code that reads it.
const char* const kSourceKeys[] = { "vertices", "normals", "uv", "uv1", "tangents", "colors", "submeshes", "bindPoses", "skin", "primitive" };

// Stored fields the geometry keys compute.
const char* const kComputedFields[] = { "m_IndexBuffer", "m_SubMeshes", "m_Vertices", "m_Skin", "m_BindPose", "m_UV", "m_UV1",
                                        "m_Tangents", "m_Normals", "m_LocalAABB", "m_Colors", "m_CollisionTriangles",
                                        "m_CollisionVertexCount", "m_CompressedMesh", "m_Use16BitIndices" };

// The highest index is then 65534, which fits 16 bits. Only explicit vertex lists are tested
// against this; the largest primitive, the capsule, has 450 vertices. The error message spells the
// number out and has to change with it.
const size_t kMaxVertices = 65535;

// With strip false the indices are separate triangles, three each, which ReadSubMeshes enforces
// for explicit geometry. The primitives leave strip at false.
struct SubMeshSource
{
    std::vector<SInt32> indices;
    bool strip = false;
};

// Holds the whole geometry until it has been checked, so that a bad source does not leave a mesh
// half filled. By the time it is copied, each per-vertex list is empty or as long as vertices, and
// every index is below the vertex count.
struct MeshGeometry
{
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uv;
    std::vector<Vector2f> uv1;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBAf> colors;
    std::vector<SubMeshSource> submeshes;
    std::vector<Matrix4x4f> bindPoses;
    std::vector<BoneInfluence> skin;
};

// Turns JSON values into numbers and records what is wrong with them under the path of the field.
// The reading methods that return bool give false after recording one error, so callers can stop
// without adding a message of their own.
class SourceReader
{
public:
    explicit SourceReader(std::vector<FieldError>& errors) : m_Errors(errors) {}

    void Error(const std::string& field, const std::string& message) { m_Errors.push_back({ field, message }); }
    // Errors that were in the caller's list before this reader was made count too.
    bool Failed() const { return !m_Errors.empty(); }

    // n floats from [a, b, ...] or, when names are given, {"x": a, ...}.
    bool Floats(const Json& value, const std::string& field, int n, const char* const* names, float* out)
    {
        // The length has to match exactly; a longer array is refused, not cut.
        if (value.is_array() && static_cast<int>(value.size()) == n)
        {
            for (int i = 0; i < n; ++i)
            {
                if (!Number(value[i], field + "[" + std::to_string(i) + "]", out[i]))
                    return false;
            }
            return true;
        }
        // Exactly n members with all n names present leaves no room for a stray key: {"x": 1, "y":
        // 2, "w": 3} has the right size for three but is refused for lacking "z".
        if (value.is_object() && names != nullptr && static_cast<int>(value.size()) == n)
        {
            for (int i = 0; i < n; ++i)
            {
                if (!value.contains(names[i]))
                {
                    Error(field, std::string("has no \"") + names[i] + "\"");
                    return false;
                }
                if (!Number(value[names[i]], field + "." + names[i], out[i]))
                    return false;
            }
            return true;
        }
        Error(field, "expected " + std::to_string(n) + " numbers, got " + DescribeJsonType(value));
        return false;
    }

    bool Number(const Json& value, const std::string& field, float& out)
    {
        // The test is made on the float, not the double: 1e39 is finite as a double but not as a
        // float, and would otherwise put an infinity into the mesh.
        if (!value.is_number() || !std::isfinite(static_cast<float>(value.get<double>())))
        {
            Error(field, "expected a finite number, got " + DescribeJsonType(value));
            return false;
        }
        out = static_cast<float>(value.get<double>());
        return true;
    }

    bool Integer(const Json& value, const std::string& field, SInt32& out)
    {
        // A number written as 3.0 is not an integer to the JSON library and is refused. An
        // unsigned value too large for long long turns negative in the conversion, so the first
        // comparison catches it.
        if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 0x7FFFFFFF)
        {
            Error(field, "expected a non-negative integer, got " + value.dump());
            return false;
        }
        out = static_cast<SInt32>(value.get<long long>());
        return true;
    }

    // A per-vertex list of records of n floats each.
    template<class T>
    void List(const Json& source, const char* key, int n, const char* const* names, std::vector<T>& out)
    {
        // A missing key leaves out empty, which later counts as a channel that was not given.
        if (!source.contains(key))
            return;
        const Json& list = source[key];
        if (!list.is_array())
        {
            Error(key, "expected an array, got " + DescribeJsonType(list));
            return;
        }
        // Sized before the elements are read, so the later length check compares the length the
        // author gave even when a bad element ends the loop early.
        out.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            // Writes straight into the element, so T must consist of n consecutive floats: 3 goes
            // with Vector3f, 4 with Vector4f or ColorRGBAf.
            if (!Floats(list[i], std::string(key) + "[" + std::to_string(i) + "]", n, names, reinterpret_cast<float*>(&out[i])))
                return;
        }
    }

private:
    std::vector<FieldError>& m_Errors;
};

// Records of two or three numbers use the first two or three names, so texture coordinates are
// written with "x" and "y".
const char* const kXYZW[] = { "x", "y", "z", "w" };
const char* const kRGBA[] = { "r", "g", "b", "a" };

// One square face of the primitives: centre normal * offset, spanned by u
// and v (u x v = normal, so the corners run counter-clockwise seen from the
// front), texture coordinates 0..1.
void AddFace(MeshGeometry& geometry, const Vector3f& normal, const Vector3f& up, float offset, float size)
{
    // normal and up must be perpendicular unit vectors; otherwise u is shorter than 1 and the face
    // is no longer a square of the given size.
    const Vector3f u = Cross(up, normal);
    const Vector3f& v = up;
    // Indices count from the vertices already present, so faces can be added one after another: a
    // cube's second face starts at 4.
    const SInt32 first = static_cast<SInt32>(geometry.vertices.size());
    const float h = size * 0.5f;
    const Vector2f corners[4] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    for (const Vector2f& c : corners)
    {
        // With size 1, h is 0.5 and the corner (-1, -1) lies half a unit back along both u and v,
        // with texture coordinate (0, 0). Each face gets four vertices of its own, since a shared
        // corner could hold only one normal.
        geometry.vertices.push_back(normal * offset + u * (c.x * h) + v * (c.y * h));
        geometry.normals.push_back(normal);
        geometry.uv.emplace_back((c.x + 1) * 0.5f, (c.y + 1) * 0.5f);
    }
    if (geometry.submeshes.empty())
        geometry.submeshes.emplace_back();
    std::vector<SInt32>& indices = geometry.submeshes[0].indices;
    // Two triangles share the diagonal from the first to the third corner: 4, 5, 6 and 4, 6, 7 for
    // a face that starts at 4.
    indices.insert(indices.end(), { first, first + 1, first + 2, first, first + 2, first + 3 });
}

// Rings of vertices around the Y axis, segments + 1 each (the seam twice, for
// its texture coordinates), one ring per (height, radius, normal's y, v) row;
// the rows' quads wound counter-clockwise seen from outside. A ring of radius
// 0 is a pole: its fan gets no degenerate triangles.
struct RingRow
{
    float y;
    float radius;
    float normalY;     // the normal's height; its horizontal part follows the angle
    float normalRing;  // the normal's horizontal length
    float v;
};

// The rows must run from bottom to top; in the other order the same winding would turn the faces
// inward.
void AddRings(MeshGeometry& geometry, const std::vector<RingRow>& rows, int segments)
{
    const float kTwoPi = 6.2831853f;
    const SInt32 first = static_cast<SInt32>(geometry.vertices.size());
    for (const RingRow& row : rows)
    {
        for (int i = 0; i <= segments; ++i)
        {
            // The modulo gives the last column the angle 0 again, so both sides of the seam have
            // identical positions and normals and no gap from rounding. They differ only in the
            // texture coordinate, 0 against 1.
            const float angle = kTwoPi * static_cast<float>(i % segments) / static_cast<float>(segments);
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            geometry.vertices.emplace_back(row.radius * c, row.y, row.radius * s);
            geometry.normals.push_back(NormalizeVector3(Vector3f(row.normalRing * c, row.normalY, row.normalRing * s)));
            geometry.uv.emplace_back(static_cast<float>(i) / static_cast<float>(segments), row.v);
        }
    }
    if (geometry.submeshes.empty())
        geometry.submeshes.emplace_back();
    std::vector<SInt32>& indices = geometry.submeshes[0].indices;
    const SInt32 stride = segments + 1;
    // Written as j + 1 < size because size() - 1 would wrap around for an empty list.
    for (size_t j = 0; j + 1 < rows.size(); ++j)
    {
        for (int i = 0; i < segments; ++i)
        {
            // With 24 segments stride is 25, so row 1, column 2 gives a = 27, b = 28 and, one row
            // up, d = 52, c = 53.
            const SInt32 a = first + static_cast<SInt32>(j) * stride + i;
            const SInt32 b = a + 1;
            const SInt32 d = a + stride;
            const SInt32 c = d + 1;
            // On an upper pole d and c are the same point, on a lower pole a and b are, so the
            // triangle using both is dropped. The comparison is exact: a pole row needs a radius
            // of exactly 0, not a tiny rounding remainder.
            if (rows[j + 1].radius > 0.0f)
                indices.insert(indices.end(), { a, d, c });
            if (rows[j].radius > 0.0f)
                indices.insert(indices.end(), { a, c, b });
        }
    }
}

// A flat disc at height y facing up (facingUp) or down, as a fan.
void AddDisc(MeshGeometry& geometry, float y, float radius, bool facingUp, int segments)
{
    const float kTwoPi = 6.2831853f;
    const SInt32 centre = static_cast<SInt32>(geometry.vertices.size());
    const Vector3f normal(0.0f, facingUp ? 1.0f : -1.0f, 0.0f);
    // The disc has its own centre and rim vertices, as its normals point along Y while those of an
    // adjoining side wall point outwards.
    geometry.vertices.emplace_back(0.0f, y, 0.0f);
    geometry.normals.push_back(normal);
    geometry.uv.emplace_back(0.5f, 0.5f);
    for (int i = 0; i < segments; ++i)
    {
        const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(segments);
        geometry.vertices.emplace_back(radius * std::cos(angle), y, radius * std::sin(angle));
        geometry.normals.push_back(normal);
        geometry.uv.emplace_back(0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle));
    }
    if (geometry.submeshes.empty())
        geometry.submeshes.emplace_back();
    std::vector<SInt32>& indices = geometry.submeshes[0].indices;
    for (int i = 0; i < segments; ++i)
    {
        const SInt32 p = centre + 1 + i;
        // The modulo joins the last rim vertex to the first. No doubled seam is needed here,
        // because the texture coordinates follow the position on the disc.
        const SInt32 q = centre + 1 + (i + 1) % segments;
        // From p to q the angle runs from X towards Z, so centre, q, p has its normal along +Y and
        // the reverse order along -Y.
        if (facingUp)
            indices.insert(indices.end(), { centre, q, p });
        else
            indices.insert(indices.end(), { centre, p, q });
    }
}

// A sphere of radius r around the origin, or with stretch > 0 a capsule: its
// lower half moved down and its upper half up by stretch, joined by a
// cylinder. latitude rows (even) from the bottom pole to the top one.
void AddRoundShape(MeshGeometry& geometry, float r, float stretch, int segments, int latitude)
{
    const float kPi = 3.1415927f;
    const float total = 2.0f * (r + stretch);
    std::vector<RingRow> rows;
    const auto addRow = [&](int j, float offset) {
        // The poles exactly on the axis, the equator exactly at radius r.
        const float theta = kPi * static_cast<float>(j) / static_cast<float>(latitude);
        const float ring = (j == 0 || j == latitude) ? 0.0f : (2 * j == latitude ? 1.0f : std::sin(theta));
        const float height = j == 0 ? -1.0f : (j == latitude ? 1.0f : (2 * j == latitude ? 0.0f : -std::cos(theta)));
        const float y = r * height + offset;
        // The texture's v follows the height: for a capsule with r and stretch 0.5, total is 2,
        // the lower equator at y = -0.5 gets 0.25 and the upper one at 0.5 gets 0.75.
        rows.push_back(RingRow{ y, r * ring, height, ring, (y + r + stretch) / total });
    };
    for (int j = 0; j <= latitude / 2; ++j)
        addRow(j, -stretch);
    // A capsule repeats the equator row, once at each end of its cylinder, which makes 18 rows for
    // a latitude of 16. A sphere starts one row later and has 17; a repeated row there would give
    // quads of no height.
    for (int j = latitude / 2 + (stretch > 0.0f ? 0 : 1); j <= latitude; ++j)
        addRow(j, stretch);
    AddRings(geometry, rows, segments);
}

// geometry must come in empty, since the plane numbers its indices from 0 and adds its own
// sub-mesh. An unknown name returns false and changes nothing; the caller reports it.
bool MakePrimitive(const std::string& name, MeshGeometry& geometry)
{
    const int kSegments = 24;
    const int kLatitude = 16;
    if (name == "sphere")
    {
        AddRoundShape(geometry, 0.5f, 0.0f, kSegments, kLatitude);
        return true;
    }
    if (name == "capsule")
    {
        AddRoundShape(geometry, 0.5f, 0.5f, kSegments, kLatitude);
        return true;
    }
    if (name == "cylinder")
    {
        // The side wall is two rings from y = -1 to 1 with horizontal normals. With the two caps
        // the cylinder has 50 + 25 + 25 = 100 vertices.
        AddRings(geometry, { RingRow{ -1.0f, 0.5f, 0.0f, 1.0f, 0.0f }, RingRow{ 1.0f, 0.5f, 0.0f, 1.0f, 1.0f } }, kSegments);
        AddDisc(geometry, 1.0f, 0.5f, true, kSegments);
        AddDisc(geometry, -1.0f, 0.5f, false, kSegments);
        return true;
    }
    if (name == "quad")
    {
        // Facing -Z with up +Y makes AddFace's u point along -X, so the texture's left edge lies
        // at x = 0.5.
        AddFace(geometry, Vector3f(0, 0, -1), Vector3f(0, 1, 0), 0.0f, 1.0f);
        return true;
    }
    if (name == "cube")
    {
        const Vector3f normals[6] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
        // The faces along Y take Z as their up direction; with up parallel to the normal the cross
        // product would be zero and the face would collapse to a line.
        for (const Vector3f& n : normals)
            AddFace(geometry, n, n.y != 0 ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0), 0.5f, 1.0f);
        return true;
    }
    if (name == "plane")
    {
        // 10 by 10 cells need 11 by 11 = 121 vertices, running from -5 to 5 on X and Z. The cells
        // share their vertices, as one normal serves them all.
        const int cells = 10;
        const float size = 10.0f;
        for (int j = 0; j <= cells; ++j)
        {
            for (int i = 0; i <= cells; ++i)
            {
                geometry.vertices.emplace_back(size * (static_cast<float>(i) / cells - 0.5f), 0.0f, size * (static_cast<float>(j) / cells - 0.5f));
                geometry.normals.emplace_back(0.0f, 1.0f, 0.0f);
                geometry.uv.emplace_back(static_cast<float>(i) / cells, static_cast<float>(j) / cells);
            }
        }
        geometry.submeshes.emplace_back();
        std::vector<SInt32>& indices = geometry.submeshes[0].indices;
        for (int j = 0; j < cells; ++j)
        {
            for (int i = 0; i < cells; ++i)
            {
                const SInt32 a = j * (cells + 1) + i;
                const SInt32 b = a + 1;
                const SInt32 d = a + cells + 1;
                const SInt32 c = d + 1;
                // Counter-clockwise seen from above.
                indices.insert(indices.end(), { a, d, c, a, c, b });
            }
        }
        return true;
    }
    return false;
}

// Runs after the vertices are read, because every index is compared with their count. A sub-mesh
// is added only once all its indices have passed.
void ReadSubMeshes(SourceReader& reader, const Json& source, MeshGeometry& geometry)
{
    if (!source.contains("submeshes"))
        return;
    const Json& list = source["submeshes"];
    if (!list.is_array())
    {
        reader.Error("submeshes", "expected an array, got " + DescribeJsonType(list));
        return;
    }
    for (size_t s = 0; s < list.size() && !reader.Failed(); ++s)
    {
        const std::string field = "submeshes[" + std::to_string(s) + "]";
        const Json& entry = list[s];
        const bool strip = entry.is_object() && entry.contains("strip");
        // The size test also refuses an entry that gives both "triangles" and "strip", so strip
        // alone decides which list is read.
        if (!entry.is_object() || entry.size() != 1 || !(strip || entry.contains("triangles")))
        {
            reader.Error(field, "expected {\"triangles\": [...]} or {\"strip\": [...]}");
            return;
        }
        const Json& indices = strip ? entry["strip"] : entry["triangles"];
        const std::string indicesField = field + (strip ? ".strip" : ".triangles");
        if (!indices.is_array())
        {
            reader.Error(indicesField, "expected an array of indices, got " + DescribeJsonType(indices));
            return;
        }
        SubMeshSource sub;
        sub.strip = strip;
        sub.indices.resize(indices.size());
        for (size_t i = 0; i < indices.size(); ++i)
        {
            if (!reader.Integer(indices[i], indicesField + "[" + std::to_string(i) + "]", sub.indices[i]))
                return;
            // Integer has already refused negative numbers, so the cast keeps the value. Without
            // vertices every index is refused.
            if (static_cast<size_t>(sub.indices[i]) >= geometry.vertices.size())
            {
                reader.Error(indicesField + "[" + std::to_string(i) + "]", "index " + std::to_string(sub.indices[i]) + " is past the last of " + std::to_string(geometry.vertices.size()) + " vertices");
                return;
            }
        }
        // Only separate triangles need whole groups of three; each further index of a strip makes
        // another triangle.
        if (!strip && sub.indices.size() % 3 != 0)
        {
            reader.Error(indicesField, "a triangle list needs a multiple of 3 indices, got " + std::to_string(sub.indices.size()));
            return;
        }
        geometry.submeshes.push_back(std::move(sub));
    }
}

void ReadSkin(SourceReader& reader, const Json& source, MeshGeometry& geometry)
{
    // The bind poses come first because the bones below are indices into them.
    if (source.contains("bindPoses"))
    {
        const Json& list = source["bindPoses"];
        if (!list.is_array())
        {
            reader.Error("bindPoses", "expected an array, got " + DescribeJsonType(list));
            return;
        }
        geometry.bindPoses.resize(list.size());
        for (size_t m = 0; m < list.size(); ++m)
        {
            float rows[16];
            if (!reader.Floats(list[m], "bindPoses[" + std::to_string(m) + "]", 16, nullptr, rows))
                return;
            for (int r = 0; r < 4; ++r)
            {
                // The 16 numbers are given row by row: number 7, counted from 0, goes to row 1,
                // column 3. Going through Get leaves the matrix's own memory order out of it.
                for (int c = 0; c < 4; ++c)
                    geometry.bindPoses[m].Get(r, c) = rows[r * 4 + c];
            }
        }
    }
    if (!source.contains("skin"))
        return;
    const Json& list = source["skin"];
    if (!list.is_array())
    {
        reader.Error("skin", "expected an array, got " + DescribeJsonType(list));
        return;
    }
    geometry.skin.resize(list.size());
    for (size_t v = 0; v < list.size(); ++v)
    {
        const std::string field = "skin[" + std::to_string(v) + "]";
        const Json& entry = list[v];
        // The order of the tests matters: the presence and kind of both lists are known before
        // their sizes are compared. The limit of 4 keeps k within the influence's slots in the
        // loop below.
        if (!entry.is_object() || !entry.contains("weights") || !entry.contains("bones") || !entry["weights"].is_array() ||
            !entry["bones"].is_array() || entry["weights"].size() > 4 || entry["weights"].size() != entry["bones"].size())
        {
            reader.Error(field, "expected {\"weights\": [...], \"bones\": [...]} with up to 4 of each, as many weights as bones");
            return;
        }
        for (size_t k = 0; k < entry["weights"].size(); ++k)
        {
            if (!reader.Number(entry["weights"][k], field + ".weights[" + std::to_string(k) + "]", geometry.skin[v].weight[k]) ||
                !reader.Integer(entry["bones"][k], field + ".bones[" + std::to_string(k) + "]", geometry.skin[v].boneIndex[k]))
                return;
            // A skin without "bindPoses" fails here at its first bone.
            if (static_cast<size_t>(geometry.skin[v].boneIndex[k]) >= geometry.bindPoses.size())
            {
                reader.Error(field + ".bones[" + std::to_string(k) + "]", "bone " + std::to_string(geometry.skin[v].boneIndex[k]) + " has no bind pose (there are " + std::to_string(geometry.bindPoses.size()) + ")");
                return;
            }
        }
    }
}

// An empty list stands for a channel not given and passes; 3 normals for 4 vertices do not. With
// no vertices, any channel that has entries is an error.
void CheckChannelLength(SourceReader& reader, const char* key, size_t size, size_t vertexCount)
{
    if (size != 0 && size != vertexCount)
        reader.Error(key, std::to_string(size) + " entries for " + std::to_string(vertexCount) + " vertices; give one per vertex or none");
}

} // namespace

// Leaves source an empty object when no geometry key is present, which BuildMeshFromSource takes
// as nothing to build.
void ExtractMeshSource(Json& fields, Json& source)
{
    source = Json::object();
    for (const char* key : kSourceKeys)
    {
        if (fields.contains(key))
        {
            source[key] = fields[key];
            fields.erase(key);
        }
    }
}

// Returns true when the mesh was filled or there was no geometry to fill it with. Errors already
// in the list on entry make it return false without touching the mesh.
bool BuildMeshFromSource(Mesh& mesh, const Json& source, const Json& fields, std::vector<FieldError>& errors)
{
    SourceReader reader(errors);
    // Reads the level the mesh holds at this moment, so the object's own fields have to be applied
    // before this call. It is tested even when there is no geometry.
    if (mesh.GetMeshCompression() > 3)
        reader.Error("m_MeshCompression", std::to_string(mesh.GetMeshCompression()) + " is no compression level: 0 (none) to 3");
    if (source.empty())
        return !reader.Failed();
    // Placed after the return for an empty source: a mesh without geometry keys may give these
    // stored fields directly, but next to geometry the computed values would replace them.
    for (const char* computed : kComputedFields)
    {
        if (fields.contains(computed))
            reader.Error(computed, "is computed from the mesh's geometry keys; leave it out");
    }

    MeshGeometry geometry;
    if (source.contains("primitive"))
    {
        if (source.size() != 1)
            reader.Error("primitive", "a primitive takes no other geometry keys");
        else if (!source["primitive"].is_string() || !MakePrimitive(source["primitive"].get<std::string>(), geometry))
            reader.Error("primitive", "expected \"quad\", \"plane\", \"cube\", \"sphere\", \"capsule\" or \"cylinder\", got " + source["primitive"].dump());
    }
    else
    {
        // Each list stops at its own first bad element, but the others are still read, so one run
        // can report problems in several channels.
        reader.List(source, "vertices", 3, kXYZW, geometry.vertices);
        reader.List(source, "normals", 3, kXYZW, geometry.normals);
        reader.List(source, "uv", 2, kXYZW, geometry.uv);
        reader.List(source, "uv1", 2, kXYZW, geometry.uv1);
        reader.List(source, "tangents", 4, kXYZW, geometry.tangents);
        reader.List(source, "colors", 4, kRGBA, geometry.colors);
        if (geometry.vertices.size() > kMaxVertices)
            reader.Error("vertices", std::to_string(geometry.vertices.size()) + " vertices; a mesh takes at most 65535");
        const size_t vertexCount = geometry.vertices.size();
        CheckChannelLength(reader, "normals", geometry.normals.size(), vertexCount);
        CheckChannelLength(reader, "uv", geometry.uv.size(), vertexCount);
        CheckChannelLength(reader, "uv1", geometry.uv1.size(), vertexCount);
        CheckChannelLength(reader, "tangents", geometry.tangents.size(), vertexCount);
        CheckChannelLength(reader, "colors", geometry.colors.size(), vertexCount);
        // Skipped after an error, because indices checked against a faulty vertex list would only
        // add misleading messages.
        if (!reader.Failed())
            ReadSubMeshes(reader, source, geometry);
        if (!reader.Failed())
            ReadSkin(reader, source, geometry);
        // Has to wait for ReadSkin, which fills the list; if that step was skipped the list is
        // empty and passes.
        CheckChannelLength(reader, "skin", geometry.skin.size(), vertexCount);
    }
    if (reader.Failed())
        return false;

    // Through the setters, as a script would fill it: ranges, bounds and
    // collision triangles come out as the engine computes them.
    mesh.SetVertices(geometry.vertices.data(), geometry.vertices.size());
    mesh.SetNormals(geometry.normals.data(), geometry.normals.size());
    mesh.SetUv(geometry.uv.data(), geometry.uv.size());
    mesh.SetColors(geometry.colors.data(), geometry.colors.size());
    // These four lists are assigned through what the getters return, with no setter involved. A
    // key the source leaves out replaces the mesh's list with an empty one.
    mesh.GetUv1() = geometry.uv1;
    mesh.GetTangents() = geometry.tangents;
    mesh.GetSkin() = geometry.skin;
    mesh.GetBindPose() = geometry.bindPoses;
    // The count is set before the loop so that each index s has a sub-mesh to go to. A source
    // without "submeshes" still gets one, for which no indices are set.
    mesh.SetSubMeshCount(static_cast<unsigned>(std::max<size_t>(geometry.submeshes.size(), 1)));
    for (size_t s = 0; s < geometry.submeshes.size(); ++s)
    {
        const SubMeshSource& sub = geometry.submeshes[s];
        mesh.SetIndicesInt(sub.indices.data(), sub.indices.size(), static_cast<unsigned>(s), sub.strip);
    }
    mesh.RecalculateBounds();
    // Comes after all the lists are in place, including those written without a setter, so that
    // what it marks covers them too.
    mesh.SetChannelsDirty(true, true);
    return true;
}
