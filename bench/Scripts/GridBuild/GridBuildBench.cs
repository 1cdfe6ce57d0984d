using System;
using System.Collections.Generic;
using QuarnEngine;

// The managed half of the grid construction benchmark: a seeded grid, half
// full with every kind; BuildScene beside making the same chunk objects,
// renderers, filters and meshes from arrays computed beforehand, and
// RebuildColliders beside creating the same boxes directly.
public static class GridBuildBench
{
    static GridSceneBuilder s_Grid;
    static TileSet s_Tiles;
    // Per record of one build: its name, whether it is fill, and its mesh arrays.
    static string[] s_Names = new string[0];
    static bool[] s_Fill = new bool[0];
    static Vector3[][] s_Vertices = new Vector3[0][];
    static Vector2[][] s_Uvs = new Vector2[0][];
    static int[][] s_Triangles = new int[0][];
    static GameObject s_Root;
    // Per collider box of one rebuild: position, rotation, local scale.
    static Vector3[] s_BoxPositions = new Vector3[0];
    static Quaternion[] s_BoxRotations = new Quaternion[0];
    static Vector3[] s_BoxScales = new Vector3[0];
    static List<Mesh> s_Meshes = new List<Mesh>();

    static TileSet Tiles()
    {
        TileSet set = new TileSet();
        for (int k = 0; k <= 8; k++)
        {
            for (int v = 0; v < 2; v++)
            {
                TileEntry entry = new TileEntry();
                entry.key = (TileKey)k;
                entry.region.rect = new Rect(k * 0.1f, v * 0.5f, 0.1f, 0.1f);
                entry.region.width = entry.region.sourceWidth = 16;
                entry.region.height = entry.region.sourceHeight = 16;
                set.entries.Add(entry);
            }
        }
        return set;
    }

    // The benchmark registers the builder's and the tile set's scripts first.
    public static void Make(int width, int height)
    {
        Clear();
        if (s_Tiles == null)
            s_Tiles = Tiles();
        s_Grid = new GameObject("Grid").AddComponent<GridSceneBuilder>();
        s_Grid.Init(s_Tiles, width, height);
        System.Random random = new System.Random(58);
        for (int y = 0; y < height; y++)
        {
            for (int x = 0; x < width; x++)
            {
                if (random.Next(2) == 0)
                    s_Grid.SetKind(x, y, 1 + random.Next(9));
            }
        }
        s_Grid.Reseed(58);
        GridSceneBuilder.ChunkRecord[] records = s_Grid.chunks;
        int n = records.Length;
        s_Names = new string[n];
        s_Fill = new bool[n];
        s_Vertices = new Vector3[n][];
        s_Uvs = new Vector2[n][];
        s_Triangles = new int[n][];
        for (int i = 0; i < n; i++)
        {
            Mesh mesh = records[i].fillMesh != null ? records[i].fillMesh : records[i].edgeMesh;
            s_Names[i] = records[i].chunkObject.name;
            s_Fill[i] = records[i].fillMesh != null;
            s_Vertices[i] = mesh.vertices;
            s_Uvs[i] = mesh.uv;
            s_Triangles[i] = mesh.triangles;
        }
        s_Grid.RebuildColliders();
        int boxes = s_Grid.colliderRoot.transform.childCount;
        s_BoxPositions = new Vector3[boxes];
        s_BoxRotations = new Quaternion[boxes];
        s_BoxScales = new Vector3[boxes];
        for (int i = 0; i < boxes; i++)
        {
            Transform box = s_Grid.colliderRoot.transform.GetChild(i);
            s_BoxPositions[i] = box.position;
            s_BoxRotations[i] = box.rotation;
            s_BoxScales[i] = box.localScale;
        }
    }

    public static void Clear()
    {
        DropBaseline();
        if (s_Grid != null)
        {
            s_Grid.DestroyChunks();
            if (s_Grid.colliderRoot != null)
                DestroyNow(s_Grid.colliderRoot);
            if (s_Grid.container != null)
                DestroyNow(s_Grid.container);
            DestroyNow(s_Grid.gameObject);
        }
        s_Grid = null;
    }

    static void DestroyNow(QuarnEngine.Object o)
    {
        QuarnEngine.Object.DestroyImmediate(o);
    }

    static void DropBaseline()
    {
        foreach (Mesh mesh in s_Meshes)
            DestroyNow(mesh);
        s_Meshes.Clear();
        if (s_Root != null)
            DestroyNow(s_Root);
        s_Root = null;
    }

    public static int Build()
    {
        s_Grid.BuildScene();
        return s_Grid.ChunkRecordCount;
    }

    // The same objects and meshes, from the arrays: what a build cannot do without.
    public static int BuildBaseline()
    {
        DropBaseline();
        s_Root = new GameObject("Baseline");
        for (int i = 0; i < s_Names.Length; i++)
        {
            Mesh mesh = new Mesh();
            mesh.vertices = s_Vertices[i];
            mesh.uv = s_Uvs[i];
            mesh.triangles = s_Triangles[i];
            s_Meshes.Add(mesh);
            GameObject chunk = new GameObject(s_Names[i]);
            GameObject layer = new GameObject(s_Fill[i] ? GridSceneBuilder.FillLayerChildName : GridSceneBuilder.EdgeLayerChildName);
            layer.AddComponent<MeshRenderer>().sharedMaterial = s_Fill[i] ? s_Tiles.fillMaterial : s_Tiles.edgeMaterial;
            layer.AddComponent<MeshFilter>().sharedMesh = mesh;
            layer.transform.parent = chunk.transform;
            chunk.transform.parent = s_Root.transform;
        }
        return s_Names.Length;
    }

    public static int Colliders()
    {
        s_Grid.RebuildColliders();
        return s_Grid.colliderRoot.transform.childCount;
    }

    public static int CollidersBaseline()
    {
        DropBaseline();
        s_Root = new GameObject("Baseline Colliders");
        for (int i = 0; i < s_BoxPositions.Length; i++)
        {
            GameObject box = new GameObject(GridSceneBuilder.ColliderBoxName);
            box.AddComponent("BoxCollider");
            box.transform.parent = s_Root.transform;
            box.transform.position = s_BoxPositions[i];
            box.transform.rotation = s_BoxRotations[i];
            box.transform.localScale = s_BoxScales[i];
        }
        return s_BoxPositions.Length;
    }

    public static int RecordCount()
    {
        return s_Names.Length;
    }

    public static int BoxCount()
    {
        return s_BoxPositions.Length;
    }

    public static long AllocatedBytes()
    {
        return GC.GetAllocatedBytesForCurrentThread();
    }
}
