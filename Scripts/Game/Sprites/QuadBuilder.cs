using System.Collections.Generic;
using QuarnEngine;

// The device classes that resolution-dependent assets choose their textures
// by: an asset's highResDeviceMask has bit n set when class n draws at high
// resolution.
public static class DeviceClass
{
    public const int SmallScreen = 0;
    public const int LargeScreen = 1;
    public const int HighDensityPhone = 2;
    public const int LowDensityPhone = 3;
    public const int Tablet = 4;
}

// Collects quads as three parallel lists (indices, positions, texture
// coordinates) and turns them into a mesh. Main thread only.
public class QuadBuilder
{
    // The preference under which the editor keeps the device class it simulates.
    public const string EditorDeviceClassKey = "SpriteEditorDeviceCls";

    // Larger or wider screens are laid out against this logical height.
    public const int ReferenceHeight = 640;

    public List<int> triangles = new List<int>();
    public List<Vector3> vertices = new List<Vector3>();
    public List<Vector2> uvs = new List<Vector2>();

    public QuadBuilder Clone()
    {
        QuadBuilder copy = new QuadBuilder();
        copy.triangles.AddRange(triangles);
        copy.vertices.AddRange(vertices);
        copy.uvs.AddRange(uvs);
        return copy;
    }

    // Returns the index that other's first vertex has here.
    public int Append(QuadBuilder other)
    {
        int first = vertices.Count;
        vertices.AddRange(other.vertices);
        uvs.AddRange(other.uvs);
        for (int i = 0; i < other.triangles.Count; i++)
            triangles.Add(other.triangles[i] + first);
        return first;
    }

    public void ScaleVertices(int width, int height)
    {
        float sx = 1.0f / width;
        float sy = 1.0f / height;
        for (int i = 0; i < uvs.Count; i++)
        {
            Vector3 v = vertices[i];
            vertices[i] = new Vector3(v.x * sx, v.y * sy, v.z);
        }
    }

    public void ScaleVertices(float scale)
    {
        for (int i = 0; i < uvs.Count; i++)
        {
            Vector3 v = vertices[i];
            vertices[i] = new Vector3(v.x * scale, v.y * scale, v.z);
        }
    }

    public void ScaleUVs(int width, int height)
    {
        float su = 1.0f / width;
        float sv = 1.0f / height;
        for (int i = 0; i < uvs.Count; i++)
            uvs[i] = new Vector2(uvs[i].x * su, uvs[i].y * sv);
    }

    // Coordinates outside 0..1 land on the rectangle's edges.
    public void MapUVsToRect(Rect rect)
    {
        for (int i = 0; i < uvs.Count; i++)
        {
            Vector2 uv = uvs[i];
            uvs[i] = new Vector2(Mathf.Lerp(rect.x, rect.x + rect.width, uv.x), Mathf.Lerp(rect.y, rect.y + rect.height, uv.y));
        }
    }

    public Mesh CreateMesh()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = vertices.ToArray();
        mesh.uv = uvs.ToArray();
        mesh.triangles = triangles.ToArray();
        return mesh;
    }

    public void ApplyToMesh(Mesh mesh)
    {
        mesh.Clear();
        mesh.vertices = vertices.ToArray();
        mesh.uv = uvs.ToArray();
        mesh.triangles = triangles.ToArray();
    }

    // A new object that renders the quads (no material yet), scaled evenly;
    // null, and nothing created, when there are no triangles.
    public GameObject CreateGameObject(string name, float scale)
    {
        if (triangles.Count == 0)
            return null;
        GameObject go = new GameObject(name);
        Mesh mesh = new Mesh();
        Vector3[] normals = new Vector3[vertices.Count];
        for (int i = 0; i < normals.Length; i++)
            normals[i] = Vector3.back;
        mesh.vertices = vertices.ToArray();
        mesh.uv = uvs.ToArray();
        mesh.normals = normals;
        mesh.triangles = triangles.ToArray();
        go.AddComponent<MeshRenderer>();
        go.AddComponent<MeshFilter>().sharedMesh = mesh;
        go.transform.localScale = new Vector3(scale, scale, scale);
        return go;
    }

    // Asked of the platform on every call, never cached.
    public static int GetDeviceClass()
    {
        if (Application.isEditor)
            return PlayerPrefs.GetInt(EditorDeviceClassKey, 0);
        if (Application.platform == RuntimePlatform.IPhonePlayer)
            return DeviceClassOfGeneration((int)iPhoneSettings.generation);
        return Screen.width < 800 ? DeviceClass.SmallScreen : DeviceClass.LargeScreen;
    }

    // Unrecognised phones (generation 0) and later ones count as tablets.
    internal static int DeviceClassOfGeneration(int generation)
    {
        if (generation >= 1 && generation <= 6)
            return DeviceClass.LowDensityPhone;
        if (generation == 8 || generation == 9)
            return DeviceClass.HighDensityPhone;
        return DeviceClass.Tablet;
    }

    // The logical size that the sprite camera and the game lay out against:
    // screens above 1024 pixels wide, and wide screens below the reference
    // height, are shown at the reference height.
    public static void NormalizeScreenSize(ref int width, ref int height)
    {
        float aspect = (float)width / height;
        if (width > 1024 || (width > 500 && aspect > 1.5f && height < ReferenceHeight))
        {
            width = Mathf.RoundToInt(ReferenceHeight * aspect);
            height = ReferenceHeight;
        }
    }
}
