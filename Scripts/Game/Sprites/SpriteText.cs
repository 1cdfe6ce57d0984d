using System;
using System.Reflection;
using QuarnEngine;

// A whole number drawn with ten digit sprites (and an optional minus sign),
// one quad per digit slot, laid out from right to left: slot 0 holds the
// units digit. The number is set by code or bound by a path to an int
// property or method of another object, which is then polled every frame.
public class SpriteText : MonoBehaviour
{
    public delegate int IntGetter();

    const string kBindingEndedWarning = "SpriteText on game object '";
    const string kBindingEndedWarningEnd = "' was set by code: it no longer follows its path.";
    const string kBadPathWarning = "Bad binding path on '";
    const string kBadPathWarningEnd = "': not two or three.";
    const string kNoIntWarning = "No int property or method to bind the number display to: ";
    const string kMissingDigitMessage = "Number display misses the sprite of digit ";

    // Corners lower-left, upper-left, upper-right, lower-right.
    public class DigitGlyph
    {
        public string spriteName;
        public Vector3[] vertices = new Vector3[4];
        public Vector2[] uvs = new Vector2[4];
        public float advance;
    }

    [SerializeField] SpriteSet m_SpriteSet;
    [SerializeField] int m_Value;
    // "Object.Component.member" or "Type.member".
    public string bindingPath = "";
    // Sprite names of the digits 0 to 9.
    public string[] digitSprites;
    // Empty: no sign.
    public string minusSprite;
    // Pixels between digits; with fixedWidth, the width of a digit cell.
    [SerializeField] int m_Spacing;
    [SerializeField] bool m_FixedWidth;
    [SerializeField] bool m_ShowLeadingZeros;
    [SerializeField] int m_MaxDigits = 7;
    [SerializeField] HorizontalAnchor m_Alignment = HorizontalAnchor.Right;
    [SerializeField] Component m_Follower;
    [SerializeField] Vector2 m_FollowerOffset;
    [SerializeField] HorizontalAnchor m_FollowerAnchor = HorizontalAnchor.Right;

    float m_TextWidth;
    Mesh m_Mesh;
    // The mesh this component made (a copy's is its original's, or none).
    Mesh m_MadeMesh;
    Vector3[] m_Vertices;
    Vector2[] m_UVs;
    DigitGlyph[] m_Glyphs = new DigitGlyph[10];
    DigitGlyph m_MinusGlyph;
    IntGetter m_Binding;
    int m_LastValue = -1;

    public SpriteSet spriteSet
    {
        get { return m_SpriteSet; }
        set
        {
            if (value == null || value == m_SpriteSet)
                return;
            m_SpriteSet = value;
            Renderer target = renderer as Renderer;
            if (target != null)
                target.sharedMaterial = value.GetMaterial();
        }
    }

    // Setting a value by code ends a binding for good.
    public int value
    {
        get { return m_Value; }
        set
        {
            if (value == m_Value)
                return;
            if (m_Binding != null)
            {
                Debug.LogWarning(kBindingEndedWarning + gameObject.name + kBindingEndedWarningEnd);
                m_Binding = null;
                enabled = false;
            }
            m_Value = value;
            LayoutDigits();
        }
    }

    public int spacing
    {
        get { return m_Spacing; }
        set { if (value != m_Spacing) { m_Spacing = value; BuildMesh(true); } }
    }

    public bool fixedWidth
    {
        get { return m_FixedWidth; }
        set { if (value != m_FixedWidth) { m_FixedWidth = value; BuildMesh(true); } }
    }

    public bool showLeadingZeros
    {
        get { return m_ShowLeadingZeros; }
        set { if (value != m_ShowLeadingZeros) { m_ShowLeadingZeros = value; BuildMesh(true); } }
    }

    // At least 1.
    public int maxDigits
    {
        get { return m_MaxDigits; }
        set
        {
            value = Math.Max(value, 1);
            if (value != m_MaxDigits) { m_MaxDigits = value; BuildMesh(true); }
        }
    }

    public HorizontalAnchor alignment
    {
        get { return m_Alignment; }
        set { if (value != m_Alignment) { m_Alignment = value; BuildMesh(true); } }
    }

    public Component follower
    {
        get { return m_Follower; }
        set { if (value != m_Follower) { m_Follower = value; Rebuild(); } }
    }

    public Vector2 followerOffset
    {
        get { return m_FollowerOffset; }
        set { if ((value - m_FollowerOffset).sqrMagnitude > 0.00001f) { m_FollowerOffset = value; Rebuild(); } }
    }

    public HorizontalAnchor followerAnchor
    {
        get { return m_FollowerAnchor; }
        set { if (value != m_FollowerAnchor) { m_FollowerAnchor = value; Rebuild(); } }
    }

    // Width of the last layout in pixels.
    public float textWidth
    {
        get { return m_TextWidth; }
    }

    public Mesh mesh
    {
        get { return m_Mesh; }
    }

    public void Rebuild()
    {
        BuildMesh(false);
    }

    public bool ReleaseSharedMesh()
    {
        return SpriteRendering.ReleaseSharedMesh(this, ref m_Mesh, m_MadeMesh);
    }

    // The settings changed in the editor.
    void OnValidate()
    {
        Rebuild();
    }

    void Start()
    {
        Bind();
    }

    // Polling runs only while a binding exists.
    public void Bind()
    {
        m_LastValue = m_Value - 1;
        enabled = false;
        if (!string.IsNullOrEmpty(bindingPath))
        {
            string[] parts = MemberBinding.SplitPath(bindingPath);
            if (parts.Length == 3)
                BindComponentMember(parts[0], parts[1], parts[2]);
            else if (parts.Length == 2)
                BindStaticMember(parts[0], parts[1]);
            else
                Debug.LogWarning(kBadPathWarning + gameObject.name + kBadPathWarningEnd);
        }
        Rebuild();
    }

    public void BindStaticMember(string typeName, string memberName)
    {
        MemberInfo[] members = MemberBinding.FindStaticMembers(typeName, memberName, bindingPath);
        if (members != null)
            BindMembers(members, null, memberName);
    }

    public void BindComponentMember(string objectName, string componentName, string memberName)
    {
        Component target;
        MemberInfo[] members = MemberBinding.FindComponentMembers(objectName, componentName, memberName, bindingPath, out target);
        if (members != null)
            BindMembers(members, target, memberName);
    }

    // Later members overwrite an earlier binding.
    void BindMembers(MemberInfo[] members, object target, string memberName)
    {
        for (int i = 0; i < members.Length; i++)
        {
            MethodInfo method = null;
            PropertyInfo property = members[i] as PropertyInfo;
            if (property != null)
                method = property.GetGetMethod();
            else
                method = members[i] as MethodInfo;
            if (method == null || method.ReturnType != typeof(int) || method.GetParameters().Length != 0)
                continue;
            m_Binding = (IntGetter)MemberBinding.MakeDelegate(typeof(IntGetter), target, method);
            m_Value = m_Binding();
        }
        if (m_Binding == null)
        {
            Debug.LogWarning(kNoIntWarning + memberName);
            return;
        }
        enabled = true;
    }

    void Update()
    {
        PollBinding();
    }

    public void PollBinding()
    {
        if (m_Binding == null)
            return;
        m_Value = m_Binding();
        if (m_Value != m_LastValue)
        {
            LayoutDigits();
            m_LastValue = m_Value;
        }
    }

    public void BuildMesh(bool force)
    {
        ReleaseSharedMesh();
        int slots = m_MaxDigits;
        if (m_Mesh == null || force || m_Vertices == null || m_Vertices.Length != 4 * slots)
        {
            if (m_Mesh != null)
                m_Mesh.Clear();
            else
                m_Mesh = m_MadeMesh = new Mesh();
            m_Vertices = new Vector3[4 * slots];
            m_UVs = new Vector2[4 * slots];
            int[] triangles = new int[6 * slots];
            for (int k = 0; k < slots; k++)
            {
                m_UVs[4 * k] = new Vector2(0, 0);
                m_UVs[4 * k + 1] = new Vector2(0, 1);
                m_UVs[4 * k + 2] = new Vector2(1, 1);
                m_UVs[4 * k + 3] = new Vector2(1, 0);
                triangles[6 * k] = 4 * k;
                triangles[6 * k + 1] = 4 * k + 1;
                triangles[6 * k + 2] = 4 * k + 2;
                triangles[6 * k + 3] = 4 * k + 2;
                triangles[6 * k + 4] = 4 * k + 3;
                triangles[6 * k + 5] = 4 * k;
            }
            m_Mesh.vertices = m_Vertices;
            m_Mesh.uv = m_UVs;
            m_Mesh.triangles = triangles;
        }
        Array.Clear(m_Glyphs, 0, 10);
        if (digitSprites != null && digitSprites.Length == 10)
        {
            for (int d = 0; d < 10; d++)
            {
                m_Glyphs[d] = MakeGlyph(digitSprites[d]);
                if (m_Glyphs[d] == null)
                {
                    Debug.Log(kMissingDigitMessage + d + ": " + digitSprites[d]);
                    break;
                }
            }
        }
        m_MinusGlyph = string.IsNullOrEmpty(minusSprite) ? null : MakeGlyph(minusSprite);
        LayoutDigits();
        SpriteRendering.ShowMesh(this, m_Mesh);
    }

    // Without a set or the sprite, no glyph.
    public DigitGlyph MakeGlyph(string spriteName)
    {
        SpriteSet.Sprite sprite = m_SpriteSet != null ? m_SpriteSet.FindSprite(spriteName) : null;
        if (sprite == null)
            return null;
        DigitGlyph glyph = new DigitGlyph();
        glyph.spriteName = spriteName;
        float w = sprite.size.x;
        glyph.advance = w;
        // With fixed width the glyph is centred in the cell from -spacing to 0.
        float x0 = m_FixedWidth ? Mathf.Round(-w / 2 + m_Spacing / 2) - m_Spacing : -w;
        float x1 = x0 + w;
        float y0 = sprite.offset.y;
        float y1 = sprite.offset.y + sprite.size.y;
        glyph.vertices[0] = new Vector3(x0, y0, 0);
        glyph.vertices[1] = new Vector3(x0, y1, 0);
        glyph.vertices[2] = new Vector3(x1, y1, 0);
        glyph.vertices[3] = new Vector3(x1, y0, 0);
        Rect uv = sprite.uvRect;
        glyph.uvs[0] = new Vector2(uv.x, uv.y);
        glyph.uvs[1] = new Vector2(uv.x, uv.y + uv.height);
        glyph.uvs[2] = new Vector2(uv.x + uv.width, uv.y + uv.height);
        glyph.uvs[3] = new Vector2(uv.x + uv.width, uv.y);
        return glyph;
    }

    void PlaceGlyph(int slot, DigitGlyph glyph, float cursor)
    {
        for (int c = 0; c < 4; c++)
        {
            Vector3 v = glyph.vertices[c];
            m_Vertices[4 * slot + c] = new Vector3(v.x - cursor, v.y, v.z);
            m_UVs[4 * slot + c] = glyph.uvs[c];
        }
    }

    // Allocates nothing, so a bound display costs no garbage per change.
    public void LayoutDigits()
    {
        for (int d = 0; d < 10; d++)
        {
            if (m_Glyphs[d] == null)
                return;
        }
        int slots = m_Vertices.Length / 4;
        // A long, so that the most negative int has a magnitude too.
        long n = Math.Abs((long)m_Value);
        float cursor = 0;
        int used = 0;
        for (int i = 0; i < slots; i++)
        {
            used = i + 1;
            if (i > 0)
                cursor += m_Spacing;
            DigitGlyph glyph = m_Glyphs[(int)(n % 10)];
            PlaceGlyph(i, glyph, cursor);
            n /= 10;
            if (!m_FixedWidth)
                cursor += glyph.advance;
            if (n == 0 && !m_ShowLeadingZeros)
            {
                for (int v = 4 * (i + 1); v < m_Vertices.Length; v++)
                    m_Vertices[v] = Vector3.zero;
                break;
            }
        }
        if (m_Value < 0 && m_MinusGlyph != null && used < slots)
        {
            cursor += m_Spacing;
            PlaceGlyph(used, m_MinusGlyph, cursor);
            if (!m_FixedWidth)
                cursor += m_MinusGlyph.advance;
        }
        if (m_FixedWidth)
            cursor += m_Spacing;
        m_TextWidth = cursor;
        float shift = m_Alignment == HorizontalAnchor.Left ? m_TextWidth
            : m_Alignment == HorizontalAnchor.Center ? Mathf.Round(m_TextWidth / 2) : 0;
        for (int v = 0; v < m_Vertices.Length; v++)
            m_Vertices[v].x += shift;
        if (m_Follower != null)
        {
            Transform t = transform;
            float px = m_FollowerOffset.x + shift;
            float along = m_FollowerAnchor == HorizontalAnchor.Left ? px - m_TextWidth
                : m_FollowerAnchor == HorizontalAnchor.Center ? px - 0.5f * m_TextWidth : px;
            m_Follower.transform.position = t.position + t.right * along + t.up * m_FollowerOffset.y;
        }
        m_Mesh.vertices = m_Vertices;
        m_Mesh.uv = m_UVs;
        m_Mesh.RecalculateBounds();
    }
}
