using QuarnEngine;

// A string drawn with a bitmap font as a mesh on its own object: menu
// captions, scores, dialog texts. It holds a normal and a high-resolution
// font and picks the latter when the sprite camera above it says the device
// draws at high resolution. Every property change rebuilds the mesh at once.
public class TextLabel : MonoBehaviour
{
    public const string DefaultLabelText = "Label";
    const float kColorTolerance = 0.01f;

    [SerializeField] string m_Text = DefaultLabelText;
    [SerializeField] BitmapFont m_Font;
    [SerializeField] BitmapFont m_HighResFont;
    [SerializeField] Color m_Color = new Color(0, 0, 0, 0);
    [SerializeField] int m_MaxWidth = 200;
    [SerializeField] int m_LineSpacing;
    [SerializeField] int m_Alignment;
    [SerializeField] int m_VerticalAnchor;
    [SerializeField] bool m_Wrap;
    [SerializeField] bool m_Truncate;

    // The font and mesh of the last rebuild.
    public BitmapFont activeFont;
    public Mesh mesh;

    public string text
    {
        get { return m_Text; }
        set { SetText(value); }
    }

    public void SetText(string value)
    {
        // Menus write the same text constant every frame: the same string
        // is known equal without the comparison's calls.
        if (ReferenceEquals(value, m_Text) || value == m_Text)
            return;
        m_Text = value;
        Rebuild();
    }

    public BitmapFont font
    {
        get { return m_Font; }
        set { if (m_Font != value) { m_Font = value; Rebuild(); } }
    }

    public BitmapFont highResFont
    {
        get { return m_HighResFont; }
        set { if (m_HighResFont != value) { m_HighResFont = value; Rebuild(); } }
    }

    // Changes of 0.01 or less in every channel are ignored and not stored.
    public Color color
    {
        get { return m_Color; }
        set
        {
            if (Mathf.Abs(value.r - m_Color.r) <= kColorTolerance && Mathf.Abs(value.g - m_Color.g) <= kColorTolerance &&
                Mathf.Abs(value.b - m_Color.b) <= kColorTolerance && Mathf.Abs(value.a - m_Color.a) <= kColorTolerance)
                return;
            m_Color = value;
            Rebuild();
        }
    }

    public int maxWidth
    {
        get { return m_MaxWidth; }
        set { if (m_MaxWidth != value) { m_MaxWidth = value; Rebuild(); } }
    }

    public int lineSpacing
    {
        get { return m_LineSpacing; }
        set { if (m_LineSpacing != value) { m_LineSpacing = value; Rebuild(); } }
    }

    public int alignment
    {
        get { return m_Alignment; }
        set { if (m_Alignment != value) { m_Alignment = value; Rebuild(); } }
    }

    public int verticalAnchor
    {
        get { return m_VerticalAnchor; }
        set { if (m_VerticalAnchor != value) { m_VerticalAnchor = value; Rebuild(); } }
    }

    public bool wrap
    {
        get { return m_Wrap; }
        set { if (m_Wrap != value) { m_Wrap = value; Rebuild(); } }
    }

    public bool truncate
    {
        get { return m_Truncate; }
        set { if (m_Truncate != value) { m_Truncate = value; Rebuild(); } }
    }

    void Start()
    {
        if (renderer == null)
            gameObject.AddComponent<MeshRenderer>();
        Rebuild();
    }

    public void Rebuild()
    {
        SpriteCamera spriteCamera = ToolkitUtils.FindInParents(gameObject, typeof(SpriteCamera)) as SpriteCamera;
        GridGizmo marker = ToolkitUtils.FindInParents(gameObject, typeof(GridGizmo)) as GridGizmo;
        float scale = 1;
        int width = m_MaxWidth;
        if (spriteCamera != null && spriteCamera.HasResolutionFlag())
        {
            activeFont = m_HighResFont;
            if (marker != null)
            {
                scale = 2;
                width = m_MaxWidth / 2;
            }
        }
        else
            activeFont = m_Font;

        MeshFilter filter = GetComponent<MeshFilter>();
        if (filter == null)
            filter = gameObject.AddComponent<MeshFilter>();
        if (activeFont == null)
            return;
        mesh = activeFont.BuildTextMesh(mesh, m_Text, m_LineSpacing, width, m_Alignment, m_VerticalAnchor, m_Wrap, m_Truncate, m_Color, scale);
        filter.sharedMesh = mesh;
        // A label rebuilt before its start-up message has no renderer yet.
        Renderer target = renderer as Renderer;
        if (target != null)
            target.sharedMaterial = activeFont.GetMaterial();
    }

    // A duplicated label shares its original's mesh: the one that asks lets
    // go of it (without destroying it) and builds its own next time.
    public bool OwnsMeshExclusively()
    {
        return SpriteRendering.ReleaseSharedMesh(this, ref mesh, null);
    }

    void RebuildUnsaved(object first, object second)
    {
        MeshFilter filter = GetComponent<MeshFilter>();
        hideFlags = HideFlags.DontSave;
        transform.hideFlags = HideFlags.DontSave;
        if (renderer != null)
            renderer.hideFlags = HideFlags.DontSave;
        if (filter != null)
            filter.hideFlags = HideFlags.DontSave;
        if (mesh != null)
            mesh.hideFlags = HideFlags.DontSave;
        Rebuild();
        if (mesh != null)
            mesh.hideFlags = 0;
        filter = GetComponent<MeshFilter>();
        if (filter != null)
            filter.hideFlags = 0;
        if (renderer != null)
            renderer.hideFlags = 0;
        transform.hideFlags = 0;
        hideFlags = 0;
    }

    void OnDrawGizmos()
    {
        if (!m_Wrap && !m_Truncate)
            return;
        int x0 = m_Alignment == 1 ? -(m_MaxWidth / 2) : m_Alignment == 2 ? -m_MaxWidth : 0;
        Gizmos.matrix = transform.localToWorldMatrix;
        Gizmos.color = new Color(0, 1, 0, 1);
        Gizmos.DrawLine(new Vector3(x0, 0, 0), new Vector3(x0 + m_MaxWidth, 0, 0));
        Gizmos.matrix = Matrix4x4.identity;
    }
}
