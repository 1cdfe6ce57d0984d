using System;
using System.Runtime.InteropServices;
using QuarnEngine;

// Orders a mesh's triangles by their mean coordinate on one object-space
// axis, so that layered geometry drawn with blending overlaps in order. No
// camera or transform takes part.
public class PolygonSorter : MonoBehaviour
{
    // 0 x, 1 y, 2 z; any other value makes every depth 0.
    public int sortAxis = 2;
    public bool ascending = true;

    public class Triangle
    {
        // The vertex indices in the mesh's winding order.
        public int[] indices = new int[3];
        // The mean of the three vertices' coordinates on the sort axis.
        public float depth;
    }

    void Start()
    {
        MeshFilter filter = GetComponent<MeshFilter>();
        if (filter != null)
        {
            // The filter's own copy: the shared asset stays as it is.
            SortTriangles(filter.mesh, sortAxis, ascending);
            return;
        }
        SkinnedMeshRenderer skinned = GetComponent<SkinnedMeshRenderer>();
        if (skinned != null && skinned.sharedMesh != null)
            SortTriangles(skinned.sharedMesh, sortAxis, ascending);
    }

    // Equal depths keep their input order in either direction, so the
    // result does not depend on the sort's internals.
    public static void SortTriangles(Mesh mesh, int axis, bool ascending)
    {
        if (mesh == null)
            return;
        Vector3[] vertices = mesh.vertices;
        int[] indices = mesh.triangles;
        int count = indices.Length / 3;
        // Each triangle's depth as an unsigned key ordered as CompareTriangles
        // orders depths, above its position: one primitive sort then orders
        // by depth with ties in input order.
        ulong[] keys = new ulong[count];
        for (int k = 0; k < count; k++)
        {
            float depth = Coordinate(vertices[indices[3 * k]], axis);
            depth += Coordinate(vertices[indices[3 * k + 1]], axis);
            depth += Coordinate(vertices[indices[3 * k + 2]], axis);
            uint order = OrderedBits(depth / 3);
            if (!ascending)
                order = ~order;
            keys[k] = ((ulong)order << 32) | (uint)k;
        }
        Array.Sort(keys);
        int[] sorted = new int[count * 3];
        for (int i = 0; i < count; i++)
        {
            int from = 3 * (int)(keys[i] & 0xffffffffu);
            sorted[3 * i] = indices[from];
            sorted[3 * i + 1] = indices[from + 1];
            sorted[3 * i + 2] = indices[from + 2];
        }
        mesh.triangles = sorted;
    }

    [StructLayout(LayoutKind.Explicit)]
    struct FloatBits
    {
        [FieldOffset(0)] public float value;
        [FieldOffset(0)] public uint bits;
    }

    // A float's bits turned so that unsigned order is float order, with NaN
    // below every number and both zeros equal, as float.CompareTo has them.
    static uint OrderedBits(float value)
    {
        if (float.IsNaN(value))
            return 0;
        FloatBits f = new FloatBits();
        f.value = value == 0 ? 0.0f : value;
        return (f.bits & 0x80000000u) != 0 ? ~f.bits : f.bits | 0x80000000u;
    }

    public static int CompareTriangles(Triangle a, Triangle b)
    {
        return a.depth.CompareTo(b.depth);
    }

    static float Coordinate(Vector3 v, int axis)
    {
        switch (axis)
        {
            case 0: return v.x;
            case 1: return v.y;
            case 2: return v.z;
            default: return 0;
        }
    }
}
