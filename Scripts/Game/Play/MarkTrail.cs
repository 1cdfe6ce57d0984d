using System.Collections.Generic;
using QuarnEngine;

// One mark of a trail: its sprite, the sprite of the push shown on it, and
// where it is drawn and going (local units).
public class Mark
{
    public SpriteSet.Sprite sprite;
    public SpriteSet.Sprite overlay;
    public Vector2 position;
    public Vector2 target;
    public bool mirrored;
}

// The mark trail of one ball: one mesh of sprite quads holding one mark per
// bounce, the newest hanging from the origin and the older ones sliding down
// into a column below it, tinted and fading. The owning ball adds marks,
// shows its push on the newest, hides or shakes the newest and clears the trail.
//
// The mesh, its arrays and (once full) the marks are reused: a frame
// allocates nothing.
public class MarkTrail : MonoBehaviour
{
    public const string MarkSpriteName = Literals.MarkSpriteName;
    public const string MarkOlderSuffix = Literals.MarkOlderSuffix;
    public const string SpriteShaderName = Literals.SpriteShaderName;
    const string kMissingSpriteError = "MarkTrail: the sprite set has no mark sprite ";

    public SpriteSet spriteSet;
    [System.NonSerialized] public Mesh mesh;
    // Per mark slot its own quad (4 vertices), then its overlay quad (4).
    [System.NonSerialized] public Vector3[] vertices;
    [System.NonSerialized] public Vector2[] uvs;
    [System.NonSerialized] public Color[] colors;
    [System.NonSerialized] public LinkedList<Mark> marks = new LinkedList<Mark>();
    public string spriteName = MarkSpriteName;
    public int maxMarks = 5;
    // Per second; the fraction of the way an older mark moves in a frame.
    public float followSpeed = 8.0f;
    public float spacing = 5.0f;
    // Written by the owning ball.
    [System.NonSerialized] public bool hideNewest;
    // Radius of the newest mark's shake, in local units; written by the owning ball.
    [System.NonSerialized] public float intensity;
    public Color tint = Color.red;

    // What the two quads of each mark slot were last written from. A frame
    // rewrites only the slots whose sprites, places or colours changed: older
    // marks rest once they have slid into place, and quads written again from
    // the same values would hold the same numbers.
    // A slot's colours follow from its place, the tint and maxMarks, which are
    // kept for the whole trail.
    sealed class WrittenSlot
    {
        public bool known; // false: rewrite both quads
        public SpriteSet.Sprite sprite, overlay; // null: that quad's vertices are zero
        public float x, y, overlayX, overlayY;
        public bool mirrored;
    }
    WrittenSlot[] m_Written;
    float m_WrittenRed, m_WrittenGreen, m_WrittenBlue;
    int m_WrittenMost;

    List<string> m_ReportedMissing;
    // A sprite's name to its older form's (MarkOlderSuffix joined once):
    // marks are added in the middle of play.
    Dictionary<string, string> m_OlderNames;

    void Awake()
    {
        tint.a = 1.0f;
        mesh = new Mesh();
        int count = 8 * maxMarks;
        vertices = new Vector3[count];
        uvs = new Vector2[count];
        colors = new Color[count];
        int[] triangles = new int[12 * maxMarks];
        for (int q = 0; q < 2 * maxMarks; q++)
        {
            triangles[6 * q] = 4 * q;
            triangles[6 * q + 1] = 4 * q + 1;
            triangles[6 * q + 2] = 4 * q + 2;
            triangles[6 * q + 3] = 4 * q + 2;
            triangles[6 * q + 4] = 4 * q + 3;
            triangles[6 * q + 5] = 4 * q;
        }
        for (int i = 0; i < count; i++)
            colors[i] = tint;
        m_Written = new WrittenSlot[maxMarks];
        for (int k = 0; k < m_Written.Length; k++)
            m_Written[k] = new WrittenSlot();
        mesh.vertices = vertices;
        mesh.uv = uvs;
        mesh.colors = colors;
        mesh.triangles = triangles;
        MeshFilter filter = GetComponent<MeshFilter>();
        if (filter != null)
            filter.mesh = mesh;

        Renderer target = GetComponent<Renderer>();
        if (spriteSet != null && target != null)
        {
            Material material = new Material(spriteSet.GetMaterial());
            material.shader = Shader.Find(SpriteShaderName);
            target.material = material;
        }
        AddMark();
    }

    public void AddMark()
    {
        if (marks.Count > 0)
        {
            Mark newest = marks.First.Value;
            newest.sprite = newest.sprite != null ? FindMarkSprite(OlderName(newest.sprite.name)) : null;
            if (newest.sprite != null)
            {
                Vector2 place = new Vector2(-HalfWidth(newest.sprite), -newest.sprite.sourceSize.y);
                newest.position = place;
                newest.target = place;
            }
            if (newest.overlay != null)
                newest.overlay = Find(OlderName(newest.overlay.name));
        }

        Mark mark;
        if (marks.Count < maxMarks)
        {
            mark = new Mark();
            marks.AddFirst(mark);
        }
        else
        {
            LinkedListNode<Mark> oldest = marks.Last;
            marks.RemoveLast();
            marks.AddFirst(oldest);
            mark = oldest.Value;
        }
        mark.sprite = FindMarkSprite(spriteName);
        mark.overlay = null;
        mark.target = new Vector2(mark.sprite != null ? -HalfWidth(mark.sprite) : 0.0f, 0.0f);
        hideNewest = true;
    }

    // round(w / 2) with halves to even: 5 wide gives 2, 7 gives 4.
    static float HalfWidth(SpriteSet.Sprite sprite)
    {
        return Mathf.Round(sprite.sourceSize.x / 2.0f);
    }

    public void ShowOverlay(string name)
    {
        SetOverlay(name, false);
    }

    public void ShowOverlayMirrored(string name)
    {
        SetOverlay(name, true);
    }

    void SetOverlay(string name, bool mirrored)
    {
        if (marks.Count == 0)
            return;
        Mark newest = marks.First.Value;
        newest.mirrored = mirrored;
        newest.overlay = Find(name);
    }

    // Works before the set-up too.
    public void Clear()
    {
        marks.Clear();
        if (vertices == null)
            return;
        for (int i = 0; i < vertices.Length; i++)
            vertices[i] = Vector3.zero;
        for (int k = 0; k < m_Written.Length; k++)
            m_Written[k].known = false;
    }

    SpriteSet.Sprite Find(string name)
    {
        return spriteSet != null && name != null ? spriteSet.FindSprite(name) : null;
    }

    string OlderName(string name)
    {
        if (name == null)
            return MarkOlderSuffix;
        if (m_OlderNames == null)
            m_OlderNames = new Dictionary<string, string>();
        string older;
        if (!m_OlderNames.TryGetValue(name, out older))
        {
            older = name + MarkOlderSuffix;
            m_OlderNames.Add(name, older);
        }
        return older;
    }

    // A missing mark sprite leaves its mark undrawn; it is reported once per name.
    SpriteSet.Sprite FindMarkSprite(string name)
    {
        SpriteSet.Sprite sprite = Find(name);
        if (sprite != null)
            return sprite;
        if (m_ReportedMissing == null)
            m_ReportedMissing = new List<string>();
        if (!m_ReportedMissing.Contains(name))
        {
            m_ReportedMissing.Add(name);
            Debug.LogError(kMissingSpriteError + name);
        }
        return null;
    }

    // Vector2.Lerp and Mathf.Clamp01 are written out (the same arithmetic in
    // the same order), and each mark's place is worked in locals and stored
    // once: this runs for every mark of both balls every frame, and the
    // runtime's compiled code reloads and checks every field it touches.
    void Update()
    {
        Vector3[] vertexArray = vertices;
        if (vertexArray == null)
            return;
        float follow = followSpeed * Time.deltaTime;
        float t = follow < 0.0f ? 0.0f : (follow > 1.0f ? 1.0f : follow);
        int slots = vertexArray.Length;
        int most = maxMarks;
        WrittenSlot[] slotsWritten = m_Written;
        if (tint.r != m_WrittenRed || tint.g != m_WrittenGreen || tint.b != m_WrittenBlue || most != m_WrittenMost)
        {
            for (int s = 0; s < slotsWritten.Length; s++)
                slotsWritten[s].known = false;
            m_WrittenRed = tint.r;
            m_WrittenGreen = tint.g;
            m_WrittenBlue = tint.b;
            m_WrittenMost = most;
        }
        float gap = spacing;
        float y = 0.0f;
        int k = 0;
        for (LinkedListNode<Mark> node = marks.First; node != null; node = node.Next, k++)
        {
            Mark mark = node.Value;
            int i = 8 * k;
            if (i + 8 > slots)
                break;
            SpriteSet.Sprite sprite = mark.sprite;
            if (sprite != null)
                y -= sprite.sourceSize.y;
            mark.target.y = y;
            SpriteSet.Sprite overlay = mark.overlay;
            // The own quad is drawn at the base point b, the overlay at the
            // place p: the same but for the newest mark's shake.
            SpriteSet.Sprite own = sprite;
            float px, py, bx, by;
            if (k == 0)
            {
                px = mark.target.x;
                py = y;
                bx = px;
                by = py;
                // Hidden, or (without an overlay) shaken.
                if (hideNewest)
                {
                    own = null;
                }
                else if (own != null && overlay == null)
                {
                    Vector2 shake = Random.insideUnitCircle;
                    float sx = shake.x * intensity;
                    float sy = shake.y * intensity;
                    bx = bx + sx;
                    by = by + sy;
                }
            }
            else
            {
                float x0 = mark.position.x;
                float y0 = mark.position.y;
                px = x0 + (mark.target.x - x0) * t;
                py = y0 + (y - y0) * t;
                bx = px;
                by = py;
            }
            mark.position.x = px;
            mark.position.y = py;

            // White for the newest, else the tint; older marks fade.
            WrittenSlot written = slotsWritten[k];
            bool mirrored = mark.mirrored;
            if (!written.known || written.sprite != own || written.overlay != overlay || written.x != bx || written.y != by || written.overlayX != px
                || written.overlayY != py || written.mirrored != mirrored)
            {
                float age = (float)k / most;
                float alpha = 1.0f - (age < 0.0f ? 0.0f : (age > 1.0f ? 1.0f : age));
                if (own == null)
                    ZeroQuad(i);
                else if (k == 0)
                    WriteQuad(i, bx, by, own, false, new Color(1.0f, 1.0f, 1.0f, alpha));
                else
                    WriteQuad(i, bx, by, own, false, new Color(tint.r, tint.g, tint.b, alpha));
                if (overlay == null)
                    ZeroQuad(i + 4);
                else
                    WriteQuad(i + 4, px, py, overlay, mirrored, new Color(1.0f, 1.0f, 1.0f, alpha));
                written.known = true;
                written.sprite = own;
                written.overlay = overlay;
                written.x = bx;
                written.y = by;
                written.overlayX = px;
                written.overlayY = py;
                written.mirrored = mirrored;
            }
            y -= gap;
        }
        mesh.vertices = vertexArray;
        mesh.uv = uvs;
        mesh.colors = colors;
    }

    void ZeroQuad(int i)
    {
        vertices[i] = Vector3.zero;
        vertices[i + 1] = Vector3.zero;
        vertices[i + 2] = Vector3.zero;
        vertices[i + 3] = Vector3.zero;
    }

    void WriteQuad(int i, float bx, float by, SpriteSet.Sprite sprite, bool mirrored, Color color)
    {
        Vector2 offset = sprite.offset;
        Vector2 size = sprite.size;
        float x0 = bx + offset.x;
        float y0 = by + offset.y;
        float x1 = x0 + size.x;
        float y1 = y0 + size.y;
        Vector3[] vertexArray = vertices;
        vertexArray[i] = new Vector3(x0, y0, 0.0f);
        vertexArray[i + 1] = new Vector3(x0, y1, 0.0f);
        vertexArray[i + 2] = new Vector3(x1, y1, 0.0f);
        vertexArray[i + 3] = new Vector3(x1, y0, 0.0f);
        Rect rect = sprite.uvRect;
        float u0 = mirrored ? rect.x + rect.width : rect.x;
        float u1 = mirrored ? rect.x : rect.x + rect.width;
        float v1 = rect.y + rect.height;
        Vector2[] uvArray = uvs;
        uvArray[i] = new Vector2(u0, rect.y);
        uvArray[i + 1] = new Vector2(u0, v1);
        uvArray[i + 2] = new Vector2(u1, v1);
        uvArray[i + 3] = new Vector2(u1, rect.y);
        Color[] colorArray = colors;
        colorArray[i] = color;
        colorArray[i + 1] = color;
        colorArray[i + 2] = color;
        colorArray[i + 3] = color;
    }
}
