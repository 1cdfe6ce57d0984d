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
        // Depths and positions stand in for the triangle records: the
        // indices are read back from the input array.
        float[] depths = new float[count];
        int[] order = new int[count];
        for (int k = 0; k < count; k++)
        {
            float depth = Coordinate(vertices[indices[3 * k]], axis);
            depth += Coordinate(vertices[indices[3 * k + 1]], axis);
            depth += Coordinate(vertices[indices[3 * k + 2]], axis);
            depths[k] = depth / 3;
            order[k] = k;
        }
        order = StableSort(depths, order, ascending);
        int[] sorted = new int[count * 3];
        for (int i = 0; i < count; i++)
        {
            int from = 3 * order[i];
            sorted[3 * i] = indices[from];
            sorted[3 * i + 1] = indices[from + 1];
            sorted[3 * i + 2] = indices[from + 2];
        }
        mesh.triangles = sorted;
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

    // Bottom-up merge sort of the positions by their depths as
    // CompareTriangles orders them (NaN below every number), reversed for
    // descending; ties keep their input order. Returns the sorted positions.
    static int[] StableSort(float[] depths, int[] order, bool ascending)
    {
        int n = order.Length;
        int sign = ascending ? 1 : -1;
        int[] scratch = new int[n];
        for (int width = 1; width < n; width *= 2)
        {
            for (int lo = 0; lo < n; lo += 2 * width)
            {
                int mid = System.Math.Min(lo + width, n), hi = System.Math.Min(lo + 2 * width, n);
                int a = lo, b = mid, o = lo;
                while (a < mid && b < hi)
                    scratch[o++] = sign * depths[order[b]].CompareTo(depths[order[a]]) < 0 ? order[b++] : order[a++];
                while (a < mid)
                    scratch[o++] = order[a++];
                while (b < hi)
                    scratch[o++] = order[b++];
            }
            int[] swap = order;
            order = scratch;
            scratch = swap;
        }
        return order;
    }
}
