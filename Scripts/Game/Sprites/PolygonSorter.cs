using System;
using System.Runtime.InteropServices;
using QuarnEngine;

// Orders a mesh's triangles by their mean coordinate on one object-space
// axis, so that layered geometry drawn with blending overlaps in order. No
// camera or transform takes part.
public class PolygonSorter : MonoBehaviour
{
    // 0 x, 1 y, 2 z; any other value makes every depth 0.
    public int sortAxis = 0;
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
        // The working arrays are kept between calls: arrays this large are
        // fresh pages from the collector every time, and clearing them cost
        // more than the sort. The mesh copies the indices it is given, so
        // handing it the kept array is safe.
        if (s_Keys.Length < count)
        {
            s_Keys = new uint[count];
            s_KeysBack = new uint[count];
            s_Order = new int[count];
            s_OrderBack = new int[count];
        }
        if (s_Sorted.Length != count * 3)
            s_Sorted = new int[count * 3];
        // Each triangle's depth as an unsigned key ordered as CompareTriangles
        // orders depths; a stable sort of the keys then orders by depth with
        // ties in input order.
        uint[] keys = s_Keys;
        int[] order = s_Order;
        for (int k = 0; k < count; k++)
        {
            float depth = Coordinate(vertices[indices[3 * k]], axis);
            depth += Coordinate(vertices[indices[3 * k + 1]], axis);
            depth += Coordinate(vertices[indices[3 * k + 2]], axis);
            uint key = OrderedBits(depth / 3);
            keys[k] = ascending ? key : ~key;
            order[k] = k;
        }
        RadixSort(count);
        int[] sorted = s_Sorted;
        for (int i = 0; i < count; i++)
        {
            int from = 3 * s_Order[i];
            sorted[3 * i] = indices[from];
            sorted[3 * i + 1] = indices[from + 1];
            sorted[3 * i + 2] = indices[from + 2];
        }
        mesh.triangles = sorted;
    }

    static uint[] s_Keys = new uint[0];
    static uint[] s_KeysBack = new uint[0];
    static int[] s_Order = new int[0];
    static int[] s_OrderBack = new int[0];
    static int[] s_Sorted = new int[0];
    static readonly int[] s_Buckets = new int[256];

    // Stable: four passes of a byte each, least significant first, over the
    // kept keys and their triangle numbers; the result is back in s_Keys and
    // s_Order. A pass whose byte is the same in every key is skipped.
    static void RadixSort(int count)
    {
        int[] buckets = s_Buckets;
        for (int shift = 0; shift < 32; shift += 8)
        {
            Array.Clear(buckets, 0, 256);
            uint[] keys = s_Keys;
            int[] order = s_Order;
            for (int i = 0; i < count; i++)
                buckets[(keys[i] >> shift) & 0xff]++;
            if (count == 0 || buckets[(keys[0] >> shift) & 0xff] == count)
                continue;
            int start = 0;
            for (int b = 0; b < 256; b++)
            {
                int n = buckets[b];
                buckets[b] = start;
                start += n;
            }
            uint[] keysOut = s_KeysBack;
            int[] orderOut = s_OrderBack;
            for (int i = 0; i < count; i++)
            {
                uint key = keys[i];
                int to = buckets[(key >> shift) & 0xff]++;
                keysOut[to] = key;
                orderOut[to] = order[i];
            }
            s_KeysBack = keys;
            s_OrderBack = order;
            s_Keys = keysOut;
            s_Order = orderOut;
        }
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
