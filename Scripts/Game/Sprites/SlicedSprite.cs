using QuarnEngine;

// A resizable nine-slice panel from one sprite of the set named by the
// object's SpriteSetHolder: corners keep their pixel size, edges stretch
// along one axis, the centre along both. Sizes are pixels of the logical
// screen.
public class SlicedSprite : MonoBehaviour
{
    const string kMissingSpriteError = "No sprite for ";

    [SerializeField] string m_SpriteName;
    [SerializeField] Color m_Color = Color.white;
    [SerializeField] VerticalAnchor m_VerticalAnchor = VerticalAnchor.Bottom;
    [SerializeField] HorizontalAnchor m_HorizontalAnchor = HorizontalAnchor.Left;
    [SerializeField] bool m_AnchorOnCenterPart;
    [SerializeField] bool m_SizeIsCenterPart = true;
    [SerializeField] int m_Width = 100;
    [SerializeField] int m_Height = 50;
    [SerializeField] Vector2 m_SliceMin = new Vector2(10, 20);
    [SerializeField] Vector2 m_SliceMax = new Vector2(280, 70);

    Mesh m_Mesh;
    // The mesh this component made (a copy's is its original's, or none).
    Mesh m_MadeMesh;
    Vector3[] m_Vertices;
    Vector2[] m_UVs;
    Color[] m_Colors;

    public string spriteName
    {
        get { return m_SpriteName; }
        set { if (value != m_SpriteName) { m_SpriteName = value; Rebuild(); } }
    }

    public VerticalAnchor verticalAnchor
    {
        get { return m_VerticalAnchor; }
        set { if (value != m_VerticalAnchor) { m_VerticalAnchor = value; Rebuild(); } }
    }

    public HorizontalAnchor horizontalAnchor
    {
        get { return m_HorizontalAnchor; }
        set { if (value != m_HorizontalAnchor) { m_HorizontalAnchor = value; Rebuild(); } }
    }

    // Origin and anchors refer to the centre part instead of the whole panel.
    public bool anchorOnCenterPart
    {
        get { return m_AnchorOnCenterPart; }
        set { if (value != m_AnchorOnCenterPart) { m_AnchorOnCenterPart = value; Rebuild(); } }
    }

    // width and height give the centre part instead of the whole panel.
    public bool sizeIsCenterPart
    {
        get { return m_SizeIsCenterPart; }
        set { if (value != m_SizeIsCenterPart) { m_SizeIsCenterPart = value; Rebuild(); } }
    }

    public int width
    {
        get { return m_Width; }
        set { if (value != m_Width) { m_Width = value; Rebuild(); } }
    }

    public int height
    {
        get { return m_Height; }
        set { if (value != m_Height) { m_Height = value; Rebuild(); } }
    }

    // Slice points in pixels from the sprite's lower-left corner.
    public Vector2 sliceMin
    {
        get { return m_SliceMin; }
        set { if (Differs(value, m_SliceMin)) { m_SliceMin = value; Rebuild(); } }
    }

    public Vector2 sliceMax
    {
        get { return m_SliceMax; }
        set { if (Differs(value, m_SliceMax)) { m_SliceMax = value; Rebuild(); } }
    }

    public Color color
    {
        get { return m_Color; }
    }

    public Mesh mesh
    {
        get { return m_Mesh; }
    }

    static bool Differs(Vector2 a, Vector2 b)
    {
        return Mathf.Abs(a.x - b.x) > 0.001f || Mathf.Abs(a.y - b.y) > 0.001f;
    }

    // Recolours the vertices only; changes of 0.01 or less per channel are ignored.
    public void SetColor(Color c)
    {
        if (!SpriteColors.Differs(c, m_Color))
            return;
        m_Color = c;
        if (m_Mesh != null)
            m_Colors = SpriteColors.Apply(m_Mesh, m_Colors, 16, c);
    }

    void Start()
    {
        Rebuild();
    }

    public void Rebuild()
    {
        BuildMesh(false);
    }

    public void RebuildUnsaved(object unused1, object unused2)
    {
        SpriteRendering.RebuildUnsaved(this, () => m_Mesh, Rebuild);
    }

    public bool ReleaseSharedMesh()
    {
        return SpriteRendering.ReleaseSharedMesh(this, ref m_Mesh, m_MadeMesh);
    }

    public void BuildMesh(bool force)
    {
        ReleaseSharedMesh();
        if (m_Mesh == null || force)
        {
            if (m_Mesh != null)
                m_Mesh.Clear();
            else
                m_Mesh = m_MadeMesh = new Mesh();
            m_Vertices = new Vector3[16];
            m_UVs = new Vector2[16];
            m_Colors = new Color[16];
            for (int i = 0; i < 16; i++)
                m_Colors[i] = m_Color;
            int[] triangles = new int[54];
            for (int row = 0, n = 0; row < 3; row++)
            {
                for (int column = 0; column < 3; column++)
                {
                    int a = 4 * row + column;
                    triangles[n++] = a;
                    triangles[n++] = a + 4;
                    triangles[n++] = a + 5;
                    triangles[n++] = a + 5;
                    triangles[n++] = a + 1;
                    triangles[n++] = a;
                }
            }
            m_Mesh.vertices = m_Vertices;
            m_Mesh.uv = m_UVs;
            m_Mesh.colors = m_Colors;
            m_Mesh.triangles = triangles;
        }
        UpdateGeometry();
        SpriteRendering.ShowMesh(this, m_Mesh);
    }

    public void UpdateGeometry()
    {
        SpriteSet set = SpriteRendering.FindSpriteSet(this);
        if (set == null || string.IsNullOrEmpty(m_SpriteName))
            return;
        SpriteSet.Sprite sprite = set.FindSprite(m_SpriteName);
        if (sprite == null)
        {
            Debug.LogError(kMissingSpriteError + ToolkitUtils.GetPath(transform, "/"));
            return;
        }
        Vector2 low = m_SliceMin;
        Vector2 high = sprite.size - m_SliceMax;
        float cw = m_Width;
        float ch = m_Height;
        if (!m_SizeIsCenterPart)
        {
            cw = m_Width - (low.x + high.x);
            ch = m_Height - (low.y + high.y);
        }
        Vector2 total = new Vector2(low.x + cw + high.x, low.y + ch + high.y);
        float x0 = m_AnchorOnCenterPart ? -low.x : 0.0f;
        float y0 = m_AnchorOnCenterPart ? -low.y : 0.0f;
        float[] xs = { x0, x0 + low.x, x0 + low.x + cw, x0 + total.x };
        float[] ys = { y0, y0 + low.y, y0 + low.y + ch, y0 + total.y };
        Rect uv = sprite.uvRect;
        float[] us = { uv.x, uv.x + m_SliceMin.x / set.textureWidth, uv.x + m_SliceMax.x / set.textureWidth, uv.x + uv.width };
        float[] vs = { uv.y, uv.y + m_SliceMin.y / set.textureHeight, uv.y + m_SliceMax.y / set.textureHeight, uv.y + uv.height };
        Vector2 extent = m_AnchorOnCenterPart ? new Vector2(cw, ch) : total;
        // Even offsets keep a centred panel's edges on whole pixels at half scale.
        float ox = ToolkitUtils.Snap(AnchorFraction((int)m_HorizontalAnchor) * extent.x, 2.0f);
        float oy = ToolkitUtils.Snap(AnchorFraction((int)m_VerticalAnchor) * extent.y, 2.0f);
        for (int row = 0; row < 4; row++)
        {
            for (int column = 0; column < 4; column++)
            {
                m_Vertices[4 * row + column] = new Vector3(xs[column] - ox, ys[row] - oy, 0.0f);
                m_UVs[4 * row + column] = new Vector2(us[column], vs[row]);
            }
        }
        m_Mesh.vertices = m_Vertices;
        m_Mesh.uv = m_UVs;
        m_Mesh.RecalculateBounds();
    }

    // 0 for the low end, a half for the middle, 1 for the high end.
    internal static float AnchorFraction(int anchor)
    {
        return anchor * 0.5f;
    }
}

// Vertex colours of the sprite renderers.
public static class SpriteColors
{
    // More than 0.01 apart in some channel.
    public static bool Differs(Color a, Color b)
    {
        return Mathf.Abs(a.r - b.r) > 0.01f || Mathf.Abs(a.g - b.g) > 0.01f || Mathf.Abs(a.b - b.b) > 0.01f
            || Mathf.Abs(a.a - b.a) > 0.01f;
    }

    // Fills colors (recreated when missing or not count long) with c and hands
    // them to the mesh.
    public static Color[] Apply(Mesh mesh, Color[] colors, int count, Color c)
    {
        if (colors == null || colors.Length != count)
            colors = new Color[count];
        for (int i = 0; i < count; i++)
            colors[i] = c;
        mesh.colors = colors;
        return colors;
    }
}
