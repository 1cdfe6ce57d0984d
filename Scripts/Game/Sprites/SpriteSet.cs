using System;
using System.Collections.Generic;
using QuarnEngine;

// Which point of a sprite quad, panel or number stands at the local origin.
public enum HorizontalAnchor
{
    Left = 0,
    Center = 1,
    Right = 2,
}

public enum VerticalAnchor
{
    Bottom = 0,
    Middle = 1,
    Top = 2,
}

// An atlas: one texture in a low- and a high-resolution variant, one shader,
// and the sprites that lie in it. Sizes and offsets are pixels of the
// low-resolution layout; texture coordinates are normalized with y up.
public class SpriteSet : ScriptableObject
{
    public const string HighResMaterialName = "SetHi2";
    public const string LowResMaterialName = "SetLow1";

    // One image of the atlas; records do not change at run time.
    [Serializable]
    public class Sprite
    {
        public string name;
        // The game's own lookups (GetSprite) go by this second name.
        public string key = "";
        public Rect uvRect;
        // The untrimmed frame, which anchors refer to.
        public Vector2 sourceSize;
        // The stored (possibly trimmed) image and where its lower-left
        // corner lies in the untrimmed frame.
        public Vector2 size;
        public Vector2 offset;

        // Build-time data; nothing reads it at run time.
        public int packX;
        public int packY;
        public int packRotation;
        public int packPadding;
        public float buildScale = 1.0f;

        // The game's scene builders read these; the toolkit only keeps them.
        public SpriteShapeData fillData = new SpriteShapeData();
        public SpriteShapeData edgeData = new SpriteShapeData();
        public Mesh fillMesh;
        public Mesh edgeMesh;
        public Vector2 pixelSize;
    }

    // Geometry the scene builders make a fill or edge child from.
    [Serializable]
    public class SpriteShapeData
    {
        public Vector2[] elements = new Vector2[0];
    }

    public string lowResTexturePath = "";
    public string highResTexturePath = "";
    public Shader shader;
    public List<Sprite> sprites = new List<Sprite>();
    public int highResDeviceMask;
    public int textureWidth = 1024;
    public int textureHeight = 1024;

    // Build settings of the data tool; nothing reads them at run time.
    public Texture2D sourceAtlas;
    public Texture2D sourceHighResAtlas;
    public int buildFlags;
    public int padding = 4;
    public int maxAtlasSize = 1024;
    public bool trimImages = true;
    public int highResFactor = 1;
    public float pixelScale = 1.0f;

    [NonSerialized] Material m_Material;
    [NonSerialized] Material m_AlternateMaterial;

    public Material GetMaterial()
    {
        if (m_Material == null)
            m_Material = MakeMaterial();
        return m_Material;
    }

    // A second material, for objects that must not share the first one's state.
    public Material GetAlternateMaterial()
    {
        if (m_AlternateMaterial == null)
            m_AlternateMaterial = MakeMaterial();
        return m_AlternateMaterial;
    }

    Material MakeMaterial()
    {
        Material material = new Material(shader);
        if (Application.isEditor && !Application.isPlaying)
            material.hideFlags = (HideFlags)13;
        AssignTexture(material);
        return material;
    }

    public void AssignTexture(Material material)
    {
        bool high = UsesHighResTexture();
        material.texture = Resources.Load(high ? highResTexturePath : lowResTexturePath, typeof(Texture2D)) as Texture2D;
        material.name = high ? HighResMaterialName : LowResMaterialName;
    }

    // After the device class or the asset changed.
    public void RefreshTextures()
    {
        if (m_AlternateMaterial != null)
            AssignTexture(m_AlternateMaterial);
        if (m_Material != null)
            AssignTexture(m_Material);
    }

    public bool UsesHighResTexture()
    {
        return (highResDeviceMask & (1 << (QuadBuilder.GetDeviceClass() & 31))) != 0;
    }

    // The lookup every toolkit renderer uses; the first match in list order.
    public Sprite FindSprite(string name)
    {
        for (int i = 0; i < sprites.Count; i++)
        {
            if (sprites[i].name == name)
                return sprites[i];
        }
        return null;
    }

    public Sprite GetSprite(string key)
    {
        for (int i = 0; i < sprites.Count; i++)
        {
            if (sprites[i].key == key)
                return sprites[i];
        }
        return null;
    }
}
