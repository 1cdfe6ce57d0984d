using System.Collections.Generic;
using System.Runtime.CompilerServices;
using QuarnEngine;

// Quads and triangles of one piece of a grid-built scene, turned into one
// mesh. Shapes come counter-clockwise (x right, y up) and are stored as
// clockwise triangles, the front face for a camera looking along +z.
// Vertices are never shared between shapes.
public class MeshChunk
{
    public GeometryList<Vector3> vertices;
    public GeometryList<Vector2> uvs;
    public GeometryList<int> triangles;
    // Added to the z of every vertex added after it is set.
    public float depth;
    // Where BuildMesh takes its arrays from; null for new ones each time.
    internal MeshArrays arrays;

    public MeshChunk()
    {
        vertices = new GeometryList<Vector3>();
        uvs = new GeometryList<Vector2>();
        triangles = new GeometryList<int>();
        depth = 0.0f;
    }

    public int TriangleCount
    {
        get { return triangles.Count / 3; }
    }

    // Corners top-left, bottom-left, bottom-right, top-right; the rectangle
    // is mapped onto the quad with a at its top-left.
    public void AddQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Rect uv)
    {
        float x = uv.x, y = uv.y, w = uv.width, h = uv.height;
        AddQuad(a, b, c, d, new Vector2(x, y + h), new Vector2(x, y), new Vector2(x + w, y), new Vector2(x + w, y + h));
    }

    public void AddQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector2 ua, Vector2 ub, Vector2 uc, Vector2 ud)
    {
        int first;
        Vector3[] v = AppendVertices(4, out first);
        float z = depth;
        a.z += z;
        b.z += z;
        c.z += z;
        d.z += z;
        v[first] = a;
        v[first + 1] = b;
        v[first + 2] = c;
        v[first + 3] = d;
        int at;
        Vector2[] t = AppendUvs(4, out at);
        t[at] = ua;
        t[at + 1] = ub;
        t[at + 2] = uc;
        t[at + 3] = ud;
        AddQuadTriangles(first);
    }

    // The rectangle form for an upright quad at z 0: corners (left, topLeft),
    // (left, bottomLeft), (right, bottomRight), (right, topRight). The same
    // values as AddQuad without passing four corners through two calls,
    // which costs more than the geometry on the edge passes' many quads;
    // for the same reason it is inlined into the edge pieces.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    internal void AddUprightQuad(float left, float right, float topLeft, float bottomLeft, float bottomRight, float topRight, Rect uv)
    {
        int first;
        Vector3[] v = AppendVertices(4, out first);
        // The corners' z is 0 moved by the depth, as AddQuad stores it.
        float z = 0;
        z += depth;
        ref Vector3 p0 = ref v[first];
        p0.x = left;
        p0.y = topLeft;
        p0.z = z;
        ref Vector3 p1 = ref v[first + 1];
        p1.x = left;
        p1.y = bottomLeft;
        p1.z = z;
        ref Vector3 p2 = ref v[first + 2];
        p2.x = right;
        p2.y = bottomRight;
        p2.z = z;
        ref Vector3 p3 = ref v[first + 3];
        p3.x = right;
        p3.y = topRight;
        p3.z = z;
        float x = uv.x, y = uv.y, x1 = x + uv.width, y1 = y + uv.height;
        int at;
        Vector2[] t = AppendUvs(4, out at);
        ref Vector2 q0 = ref t[at];
        q0.x = x;
        q0.y = y1;
        ref Vector2 q1 = ref t[at + 1];
        q1.x = x;
        q1.y = y;
        ref Vector2 q2 = ref t[at + 2];
        q2.x = x1;
        q2.y = y;
        ref Vector2 q3 = ref t[at + 3];
        q3.x = x1;
        q3.y = y1;
        AddQuadTriangles(first);
    }

    // A triangle of a cell's fill, corners (ax, ay), (bx, by), (cx, cy) at
    // z 0, textured as if uv covered the unit cell whose lower-left corner
    // is (left, bottom): the values AddTriangle stores for those corners and
    // texture coordinates, without handing six structures through two calls,
    // which the precompiled code copies one by one.
    internal void AddCellTriangle(Rect uv, float left, float bottom, float ax, float ay, float bx, float by, float cx, float cy)
    {
        int first;
        Vector3[] v = AppendVertices(3, out first);
        float z = 0;
        z += depth;
        SetCorner(ref v[first], ax, ay, z);
        SetCorner(ref v[first + 1], bx, by, z);
        SetCorner(ref v[first + 2], cx, cy, z);
        int at;
        Vector2[] t = AppendUvs(3, out at);
        float ux = uv.x, uy = uv.y, uw = uv.width, uh = uv.height;
        SetCellUv(ref t[at], ux, uy, uw, uh, left, bottom, ax, ay);
        SetCellUv(ref t[at + 1], ux, uy, uw, uh, left, bottom, bx, by);
        SetCellUv(ref t[at + 2], ux, uy, uw, uh, left, bottom, cx, cy);
        int[] s = AppendIndices(3, out at);
        s[at] = first + 2;
        s[at + 1] = first + 1;
        s[at + 2] = first;
    }

    // The quad form of AddCellTriangle: the values AddQuad stores.
    internal void AddCellQuad(Rect uv, float left, float bottom, float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy)
    {
        int first;
        Vector3[] v = AppendVertices(4, out first);
        float z = 0;
        z += depth;
        SetCorner(ref v[first], ax, ay, z);
        SetCorner(ref v[first + 1], bx, by, z);
        SetCorner(ref v[first + 2], cx, cy, z);
        SetCorner(ref v[first + 3], dx, dy, z);
        int at;
        Vector2[] t = AppendUvs(4, out at);
        float ux = uv.x, uy = uv.y, uw = uv.width, uh = uv.height;
        SetCellUv(ref t[at], ux, uy, uw, uh, left, bottom, ax, ay);
        SetCellUv(ref t[at + 1], ux, uy, uw, uh, left, bottom, bx, by);
        SetCellUv(ref t[at + 2], ux, uy, uw, uh, left, bottom, cx, cy);
        SetCellUv(ref t[at + 3], ux, uy, uw, uh, left, bottom, dx, dy);
        AddQuadTriangles(first);
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    static void SetCorner(ref Vector3 p, float x, float y, float z)
    {
        p.x = x;
        p.y = y;
        p.z = z;
    }

    // The texture coordinate of corner (px, py) in the unit cell whose
    // lower-left corner is (left, bottom).
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    static void SetCellUv(ref Vector2 q, float ux, float uy, float uw, float uh, float left, float bottom, float px, float py)
    {
        q.x = ux + uw * (px - left);
        q.y = uy + uh * (py - bottom);
    }

    // GeometryList.Append for each list, written out here so that the
    // precompiled shape appends need no call for it.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    Vector3[] AppendVertices(int n, out int first)
    {
        GeometryList<Vector3> list = vertices;
        first = list.m_Count;
        int end = first + n;
        if (end > list.m_Items.Length)
            list.Grow(end);
        list.m_Count = end;
        return list.m_Items;
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    Vector2[] AppendUvs(int n, out int first)
    {
        GeometryList<Vector2> list = uvs;
        first = list.m_Count;
        int end = first + n;
        if (end > list.m_Items.Length)
            list.Grow(end);
        list.m_Count = end;
        return list.m_Items;
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    int[] AppendIndices(int n, out int first)
    {
        GeometryList<int> list = triangles;
        first = list.m_Count;
        int end = first + n;
        if (end > list.m_Items.Length)
            list.Grow(end);
        list.m_Count = end;
        return list.m_Items;
    }

    // The two triangles of the quad whose four vertices start at first.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void AddQuadTriangles(int first)
    {
        int at;
        int[] t = AppendIndices(6, out at);
        t[at] = first + 2;
        t[at + 1] = first + 1;
        t[at + 2] = first;
        t[at + 3] = first + 2;
        t[at + 4] = first;
        t[at + 5] = first + 3;
    }

    public void AddTriangle(Vector3 a, Vector3 b, Vector3 c, Vector2 ua, Vector2 ub, Vector2 uc)
    {
        int first;
        Vector3[] v = AppendVertices(3, out first);
        float z = depth;
        a.z += z;
        b.z += z;
        c.z += z;
        v[first] = a;
        v[first + 1] = b;
        v[first + 2] = c;
        int at;
        Vector2[] t = AppendUvs(3, out at);
        t[at] = ua;
        t[at + 1] = ub;
        t[at + 2] = uc;
        int[] s = AppendIndices(3, out at);
        s[at] = first + 2;
        s[at + 1] = first + 1;
        s[at + 2] = first;
    }

    // Writes the geometry into reuse (emptied) when it is a live mesh, else
    // into a new one; the caller owns the result. With nothing added, reuse
    // is destroyed and the answer is null.
    public Mesh BuildMesh(Mesh reuse)
    {
        if (triangles.Count < 3)
        {
            if (reuse != null)
                Object.DestroyImmediate(reuse);
            return null;
        }
        Mesh mesh = reuse;
        if (mesh != null)
            mesh.Clear();
        else
            mesh = new Mesh();
        if (arrays == null)
        {
            mesh.vertices = vertices.ToArray();
            mesh.uv = uvs.ToArray();
            mesh.triangles = triangles.ToArray();
            return mesh;
        }
        // The mesh copies what it is given, so an array of the right length
        // from an earlier build serves as well as a new one.
        Vector3[] v = arrays.vertices.Take(vertices.Count);
        vertices.CopyTo(v);
        mesh.vertices = v;
        Vector2[] uv = arrays.uvs.Take(uvs.Count);
        uvs.CopyTo(uv);
        mesh.uv = uv;
        int[] t = arrays.triangles.Take(triangles.Count);
        triangles.CopyTo(t);
        mesh.triangles = t;
        return mesh;
    }

    // A new mesh of the vertices vertexStart up to vertexEnd and the indices
    // indexStart up to indexEnd (ends exclusive), the indices counted from
    // the range's first vertex; the ranges must hold whole shapes. Null when
    // the range holds no triangle.
    internal Mesh BuildMesh(int vertexStart, int vertexEnd, int indexStart, int indexEnd)
    {
        int vertexCount = vertexEnd - vertexStart, indexCount = indexEnd - indexStart;
        if (indexCount < 3 || vertexCount < 1)
            return null;
        Mesh mesh = new Mesh();
        Vector3[] v = arrays != null ? arrays.vertices.Take(vertexCount) : new Vector3[vertexCount];
        vertices.CopyTo(vertexStart, v, 0, vertexCount);
        mesh.vertices = v;
        Vector2[] uv = arrays != null ? arrays.uvs.Take(vertexCount) : new Vector2[vertexCount];
        uvs.CopyTo(vertexStart, uv, 0, vertexCount);
        mesh.uv = uv;
        int[] t = arrays != null ? arrays.triangles.Take(indexCount) : new int[indexCount];
        for (int i = 0; i < indexCount; i++)
            t[i] = triangles[indexStart + i] - vertexStart;
        mesh.triangles = t;
        return mesh;
    }
}

// Arrays of every length that the last two builds handed to meshes, so
// that a build like the one before allocates none: large arrays are slow
// to allocate and to collect, and a mesh copies its arrays anyway.
internal class MeshArrays
{
    internal class Pool<T>
    {
        Dictionary<int, T[]> m_Current = new Dictionary<int, T[]>();
        Dictionary<int, T[]> m_Previous = new Dictionary<int, T[]>();

        // An array of exactly count elements; its content is the caller's to write.
        public T[] Take(int count)
        {
            T[] array;
            if (m_Current.TryGetValue(count, out array))
                return array;
            if (!m_Previous.TryGetValue(count, out array))
                array = new T[count];
            m_Current[count] = array;
            return array;
        }

        // Lengths the build now starting does not ask for again are let go.
        public void NextBuild()
        {
            Dictionary<int, T[]> old = m_Previous;
            m_Previous = m_Current;
            old.Clear();
            m_Current = old;
        }
    }

    public readonly Pool<Vector3> vertices = new Pool<Vector3>();
    public readonly Pool<Vector2> uvs = new Pool<Vector2>();
    public readonly Pool<int> triangles = new Pool<int>();

    public void NextBuild()
    {
        vertices.NextBuild();
        uvs.NextBuild();
        triangles.NextBuild();
    }
}
