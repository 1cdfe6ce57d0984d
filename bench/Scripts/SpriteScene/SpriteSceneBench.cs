using System.Collections.Generic;
using QuarnEngine;

// The managed half of the sprite scene benchmark: 500 sliced panels and the
// same meshes built by a quad builder, and animators stepped per frame.
public static class SpriteSceneBench
{
    static readonly List<SlicedSprite> s_Panels = new List<SlicedSprite>();
    static readonly List<QuadBuilder> s_Builders = new List<QuadBuilder>();
    static readonly List<Mesh> s_Meshes = new List<Mesh>();
    static readonly List<SpriteAnimator> s_Animators = new List<SpriteAnimator>();
    static SpriteSet s_Set;

    static SpriteSet Set()
    {
        if (s_Set != null)
            return s_Set;
        // The benchmark registers the class's script first.
        s_Set = new SpriteSet();
        s_Set.sprites.Add(Sprite("Panel", 0, 0, 300, 90));
        for (int f = 0; f < 4; f++)
            s_Set.sprites.Add(Sprite("Ball" + f, 48 + 16 * f, 0, 16, 16));
        return s_Set;
    }

    static SpriteSet.Sprite Sprite(string name, float x, float y, float width, float height)
    {
        SpriteSet.Sprite sprite = new SpriteSet.Sprite();
        sprite.name = name;
        sprite.size = new Vector2(width, height);
        sprite.sourceSize = sprite.size;
        sprite.uvRect = new Rect(x / 1024, y / 1024, width / 1024, height / 1024);
        return sprite;
    }

    // Panels of the set's "Panel" sprite, each its own object.
    public static void MakePanels(int count)
    {
        for (int i = 0; i < count; i++)
        {
            GameObject go = new GameObject("Panel" + i);
            go.AddComponent<MeshFilter>();
            go.AddComponent<SpriteSetHolder>().spriteSet = Set();
            SlicedSprite panel = go.AddComponent<SlicedSprite>();
            panel.spriteName = "Panel";
            panel.width = 100 + i % 50;
            s_Panels.Add(panel);

            // The same 16 vertices and 54 indices, for the quad builder.
            QuadBuilder builder = new QuadBuilder();
            Vector3[] vertices = panel.mesh.vertices;
            builder.vertices.AddRange(vertices);
            for (int v = 0; v < vertices.Length; v++)
                builder.uvs.Add(new Vector2(vertices[v].x / 256, vertices[v].y / 128));
            builder.triangles.AddRange(panel.mesh.triangles);
            s_Builders.Add(builder);
        }
    }

    // Every panel builds its mesh afresh.
    public static void BuildPanels()
    {
        for (int i = 0; i < s_Panels.Count; i++)
            s_Panels[i].BuildMesh(true);
    }

    // The quad builder makes the same meshes; they are let go of afterwards.
    public static void CreateMeshes()
    {
        for (int i = 0; i < s_Builders.Count; i++)
            s_Meshes.Add(s_Builders[i].CreateMesh());
    }

    public static void DestroyMeshes()
    {
        for (int i = 0; i < s_Meshes.Count; i++)
            Object.DestroyImmediate(s_Meshes[i]);
        s_Meshes.Clear();
    }

    // Animators of a four-frame looping clip at 10 frames a second.
    public static void MakeAnimators(int count)
    {
        for (int i = 0; i < count; i++)
        {
            GameObject go = new GameObject("Animated" + i);
            go.AddComponent<MeshFilter>();
            go.AddComponent<SpriteSetHolder>().spriteSet = Set();
            SpriteAnimator animator = go.AddComponent<SpriteAnimator>();
            SpriteAnimator.SpriteClip clip = new SpriteAnimator.SpriteClip();
            for (int f = 0; f < 4; f++)
            {
                SpriteAnimator.SpriteFrame frame = new SpriteAnimator.SpriteFrame();
                frame.spriteName = "Ball" + f;
                clip.frames.Add(frame);
            }
            animator.clips.Add(clip);
            animator.Rebuild();
            s_Animators.Add(animator);
        }
    }

    public static void Clear()
    {
        DestroyMeshes();
        foreach (SlicedSprite panel in s_Panels)
            Object.Destroy(panel.gameObject);
        foreach (SpriteAnimator animator in s_Animators)
            Object.Destroy(animator.gameObject);
        s_Panels.Clear();
        s_Builders.Clear();
        s_Animators.Clear();
    }

    public static long AllocatedBytes()
    {
        return System.GC.GetAllocatedBytesForCurrentThread();
    }
}
