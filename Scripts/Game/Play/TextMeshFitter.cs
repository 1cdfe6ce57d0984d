using QuarnEngine;

// Keeps a text mesh centred on its starting point whatever the width of its
// text, on even units so the glyphs stay on whole pixels.
public class TextMeshFitter : MonoBehaviour
{
    public TextMesh textMesh;
    public SpriteCamera spriteCamera;
    // The marker of a hierarchy already scaled for high resolution.
    public GridGizmo resolutionMarker;
    // The local point the text is centred on.
    public Vector3 basePosition;

    void Awake()
    {
        textMesh = GetComponent<TextMesh>();
        if (textMesh != null)
            textMesh.alignment = TextAlignment.Left;
        basePosition = transform.localPosition;
    }

    void Start()
    {
        spriteCamera = ToolkitUtils.FindInAncestors<SpriteCamera>(gameObject);
        resolutionMarker = ToolkitUtils.FindInAncestors<GridGizmo>(gameObject);
        Recenter();
    }

    public string Text
    {
        get { return textMesh != null ? textMesh.text : null; }
        set
        {
            if (textMesh == null || string.CompareOrdinal(value, textMesh.text) == 0)
                return;
            textMesh.text = value;
            Recenter();
        }
    }

    public void Recenter()
    {
        Renderer target = GetComponent<Renderer>();
        float width = target != null ? target.bounds.size.x : 0.0f;
        bool doubled = spriteCamera != null && spriteCamera.HasResolutionFlag() && resolutionMarker != null;
        float offset = doubled ? width : width / 2.0f;
        Vector3 p = basePosition;
        p.x = ToolkitUtils.Snap(basePosition.x - offset, 2.0f);
        transform.localPosition = p;
    }
}

// Writes the combo level's text into the text mesh of its game object at start.
public class TextMeshSetter : MonoBehaviour
{
    public const string ComboLevelText = Literals.ComboLevelText;

    void Start()
    {
        TextMesh textMesh = GetComponent<TextMesh>();
        if (textMesh != null)
            textMesh.text = ComboLevelText;
    }
}
