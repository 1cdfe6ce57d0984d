using System.Collections.Generic;
using System.Text;
using QuarnEngine;

// A font for quad text: a glyph texture and where each of the 256 character
// codes lies in it, how it stands to the pen and how far the pen moves on.
// The glyph table arrives saved with the asset (LoadDefinition fills it when
// the asset is made); at run time the font lays texts out into meshes and
// gives the material that draws them. Pixels of the glyph texture, y up.
public class BitmapFont : ScriptableObject
{
    public const string ToolkitShaderName = "Quarn/Sprite";
    public const string FontMaterialName = "BitmapFontMaterial";
    // Budgeted as three full stops.
    public const string TruncationSuffix = "...";
    public const int GlyphCount = 256;

    const string kGlyphKeyword = "glyph";
    const string kLineHeightAttribute = "line_height";
    const string kIdAttribute = "_id";

    [System.Serializable]
    public class BitmapGlyph
    {
        // The image in the texture: pixels from the left and from the top.
        public int x;
        public int y;
        public int w;
        public int h;
        // From the pen to the image's left edge (right) and top edge (down).
        public int offsetX;
        public int offsetY;
        public int advance;
        // Texture coordinates of the image's lower-left corner and its size.
        public float u;
        public float v;
        public float uWidth;
        public float vHeight;
    }

    // One character of a word waiting to be placed.
    public class PlacedGlyph
    {
        public BitmapGlyph bitmapGlyph;
        public Color color;

        public PlacedGlyph(BitmapGlyph glyph, Color color)
        {
            bitmapGlyph = glyph;
            this.color = color;
        }
    }

    // A word waiting to be placed, and its width.
    public class GlyphRun
    {
        List<PlacedGlyph> m_Items = new List<PlacedGlyph>();
        int m_Width;

        public List<PlacedGlyph> Items { get { return m_Items; } }
        public int Width { get { return m_Width; } }

        public void AddGlyph(BitmapGlyph glyph, Color color)
        {
            m_Items.Add(new PlacedGlyph(glyph, color));
            m_Width += glyph.advance;
        }

        public void Clear()
        {
            m_Items.Clear();
            m_Width = 0;
        }
    }

    // Resource path of the glyph texture.
    public string textureName = "";
    public Material material;
    public BitmapGlyph[] glyphs = new BitmapGlyph[GlyphCount];
    public int lineHeight = 30;

    // ---- Definition ----

    // Rebuilds the glyph table from a definition and its texture (when the
    // asset is made; the game never calls it). Malformed glyph lines (a code
    // outside 0 to 255, an attribute before the code) are reported and skipped.
    public void LoadDefinition(string definition, Texture texture)
    {
        for (int i = 0; i < GlyphCount; i++)
            glyphs[i] = new BitmapGlyph();
        string[] lines = (definition ?? "").Split(new char[] { '\n', '\r' }, System.StringSplitOptions.RemoveEmptyEntries);
        for (int l = 0; l < lines.Length; l++)
        {
            string[] tokens = lines[l].Trim().Split(null);
            if (tokens.Length == 0)
                continue;
            if (tokens[0].Trim() == kGlyphKeyword)
                ReadGlyphLine(tokens, lines[l]);
            else
                ReadInformationLine(tokens);
        }
        int width = texture != null ? texture.width : 0;
        int height = texture != null ? texture.height : 0;
        for (int i = 0; i < GlyphCount; i++)
            ComputeTextureCoordinates(glyphs[i], width, height);
    }

    static bool SplitAttribute(string token, out string name, out string value)
    {
        string[] parts = token.Split('=');
        name = parts.Length == 2 ? parts[0].Trim() : null;
        value = parts.Length == 2 ? parts[1].Trim() : null;
        return parts.Length == 2;
    }

    static bool ParseInt(string text, out int value)
    {
        return int.TryParse(text, System.Globalization.NumberStyles.Integer, System.Globalization.CultureInfo.InvariantCulture, out value);
    }

    void ReadInformationLine(string[] tokens)
    {
        for (int t = 0; t < tokens.Length; t++)
        {
            string name, value;
            if (!SplitAttribute(tokens[t], out name, out value) || name != kLineHeightAttribute)
                continue;
            int parsed;
            lineHeight = ParseInt(value, out parsed) ? parsed : 0;
        }
    }

    void ReadGlyphLine(string[] tokens, string line)
    {
        // Checked first, so a malformed line changes nothing.
        int selected = -1;
        for (int t = 0; t < tokens.Length; t++)
        {
            string name, value;
            if (!SplitAttribute(tokens[t], out name, out value))
                continue;
            int parsed;
            if (name == kIdAttribute)
            {
                if (!ParseInt(value, out parsed))
                    continue;
                if (parsed < 0 || parsed >= GlyphCount)
                {
                    Debug.LogError("Bitmap font glyph code out of range, line skipped: " + line);
                    return;
                }
                selected = parsed;
            }
            else if (selected < 0 && IsGlyphAttribute(name))
            {
                Debug.LogError("Bitmap font glyph attribute before its _id, line skipped: " + line);
                return;
            }
        }
        BitmapGlyph glyph = null;
        for (int t = 0; t < tokens.Length; t++)
        {
            string name, value;
            if (!SplitAttribute(tokens[t], out name, out value))
                continue;
            int parsed;
            bool ok = ParseInt(value, out parsed);
            if (name == kIdAttribute)
            {
                if (ok)
                    glyph = glyphs[parsed];
                continue;
            }
            if (glyph == null)
                continue;
            int number = ok ? parsed : 0;
            switch (name)
            {
                case "x": glyph.x = number; break;
                case "y": glyph.y = number; break;
                case "w": glyph.w = number; break;
                case "h": glyph.h = number; break;
                case "shift_x": glyph.offsetX = number; break;
                case "shift_y": glyph.offsetY = number; break;
                case "pen_advance": glyph.advance = number; break;
            }
        }
    }

    static bool IsGlyphAttribute(string name)
    {
        return name == "x" || name == "y" || name == "w" || name == "h" || name == "shift_x" || name == "shift_y" || name == "pen_advance";
    }

    static void ComputeTextureCoordinates(BitmapGlyph glyph, int width, int height)
    {
        double w = width > 0 ? width : 1;
        double h = height > 0 ? height : 1;
        glyph.u = (float)(glyph.x / w);
        glyph.v = (float)((h - glyph.y - glyph.h) / h);
        glyph.uWidth = (float)(glyph.w / w);
        glyph.vHeight = (float)(glyph.h / h);
    }

    // ---- Material ----

    public Material GetMaterial()
    {
        if (material == null)
        {
            Material made = new Material(Shader.Find(ToolkitShaderName));
            if (Application.isEditor && !Application.isPlaying)
                made.hideFlags = (HideFlags)13;
            made.texture = Resources.Load(textureName, typeof(Texture2D)) as Texture2D;
            made.name = FontMaterialName;
            material = made;
        }
        return material;
    }

    // ---- Text stream ----

    // The character at index after an optional colour code ('#' and eight
    // hexadecimal digits, red, green, blue, alpha). Eight bytes that are not
    // all digits 0-9 or A-F are no code: a name with '#' keeps its characters.
    int ReadColorCode(byte[] bytes, ref int index, ref Color color)
    {
        if (bytes[index] == '#' && index + 9 < bytes.Length && IsHexCode(bytes, index + 1))
        {
            color = new Color(HexByte(bytes, index + 1) / 255.0f, HexByte(bytes, index + 3) / 255.0f,
                HexByte(bytes, index + 5) / 255.0f, HexByte(bytes, index + 7) / 255.0f);
            index += 9;
        }
        return bytes[index];
    }

    static bool IsHexCode(byte[] bytes, int first)
    {
        for (int i = first; i < first + 8; i++)
        {
            byte d = bytes[i];
            if (!((d >= '0' && d <= '9') || (d >= 'A' && d <= 'F')))
                return false;
        }
        return true;
    }

    static int HexDigit(byte d)
    {
        return d >= 65 ? d - 65 + 10 : d - 65 + 17;
    }

    static int HexByte(byte[] bytes, int at)
    {
        return HexDigit(bytes[at]) * 16 + HexDigit(bytes[at + 1]);
    }

    // The code of a two-byte character starting with C3 at index: six Nordic
    // letters, a space for any other.
    int DecodeTwoByteChar(byte[] bytes, ref int index)
    {
        if (index + 1 >= bytes.Length)
            return 32;
        index++;
        switch (bytes[index])
        {
            case 0x85: return 0xC5;
            case 0x86: return 0xC6;
            case 0x98: return 0xD8;
            case 0xA5: return 0xE5;
            case 0xA6: return 0xE6;
            case 0xB8: return 0xF8;
            default: return 32;
        }
    }

    int NextCharacter(byte[] bytes, ref int index, ref Color color)
    {
        int c = ReadColorCode(bytes, ref index, ref color);
        return c == 0xC3 ? DecodeTwoByteChar(bytes, ref index) : c;
    }

    BitmapGlyph Glyph(int code)
    {
        BitmapGlyph glyph = glyphs[code & 0xFF];
        if (glyph == null)
        {
            glyph = new BitmapGlyph();
            glyphs[code & 0xFF] = glyph;
        }
        return glyph;
    }

    // ---- Layout ----

    // A text's UTF-8 bytes as the class library's UTF-8 encoding makes them
    // (a surrogate without its pair becomes U+FFFD); none for null. Written
    // out: the library sets its encodings up at their first use, and the
    // first label is laid out in the first frame.
    internal static byte[] Utf8Bytes(string text)
    {
        byte[] bytes = new byte[Utf8Length(text)];
        int at = 0;
        for (int i = 0; text != null && i < text.Length; i++)
        {
            int code = CodePointAt(text, ref i);
            if (code < 0x80)
                bytes[at++] = (byte)code;
            else if (code < 0x800)
            {
                bytes[at++] = (byte)(0xC0 | (code >> 6));
                bytes[at++] = (byte)(0x80 | (code & 0x3F));
            }
            else if (code < 0x10000)
            {
                bytes[at++] = (byte)(0xE0 | (code >> 12));
                bytes[at++] = (byte)(0x80 | ((code >> 6) & 0x3F));
                bytes[at++] = (byte)(0x80 | (code & 0x3F));
            }
            else
            {
                bytes[at++] = (byte)(0xF0 | (code >> 18));
                bytes[at++] = (byte)(0x80 | ((code >> 12) & 0x3F));
                bytes[at++] = (byte)(0x80 | ((code >> 6) & 0x3F));
                bytes[at++] = (byte)(0x80 | (code & 0x3F));
            }
        }
        return bytes;
    }

    internal static int Utf8Length(string text)
    {
        int length = 0;
        for (int i = 0; text != null && i < text.Length; i++)
        {
            int code = CodePointAt(text, ref i);
            length += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        }
        return length;
    }

    // The code point starting at index; a surrogate pair moves index to its
    // second half.
    static int CodePointAt(string text, ref int index)
    {
        int code = text[index];
        if (code < 0xD800 || code > 0xDFFF)
            return code;
        if (code <= 0xDBFF && index + 1 < text.Length && text[index + 1] >= 0xDC00 && text[index + 1] <= 0xDFFF)
        {
            ++index;
            return 0x10000 + ((code - 0xD800) << 10) + (text[index] - 0xDC00);
        }
        return 0xFFFD;
    }

    public string TruncateText(string text, float maxWidth)
    {
        byte[] bytes = Utf8Bytes(text);
        int width = 0;
        int cut = 0;
        int dotWidth = Glyph('.').advance;
        Color ignored = Color.white;
        for (int i = 0; i < bytes.Length; i++)
        {
            int code = NextCharacter(bytes, ref i, ref ignored);
            width += Glyph(code).advance;
            if (width + 3 * dotWidth <= maxWidth)
                cut = i;
            if (width > maxWidth)
                return Encoding.UTF8.GetString(bytes, 0, cut + 1) + TruncationSuffix;
        }
        return text;
    }

    public Mesh BuildTextMesh(Mesh mesh, string text, int lineSpacing, int maxWidth, int alignment, int verticalAnchor, bool wrap, bool truncate, Color color, float scale)
    {
        if (truncate)
            text = TruncateText(text, maxWidth);
        if (mesh != null)
            mesh.Clear();
        else
            mesh = new Mesh();

        // A glyph takes at least one byte of the text.
        TextQuads quads = new TextQuads(Utf8Length(text));
        Layout(text, lineSpacing, maxWidth, alignment, verticalAnchor, wrap, color, scale, quads);
        mesh.vertices = quads.Vertices();
        mesh.uv = quads.Uvs();
        mesh.colors = quads.Colors();
        mesh.triangles = quads.Triangles();
        mesh.RecalculateBounds();
        return mesh;
    }

    // The quads of a text in plain arrays, four vertices and six triangle
    // indices a quad. Not lists: the precompiled code holds no list methods
    // over these element types, and compiling them as they first ran was most
    // of the first label's cost at start-up.
    internal sealed class TextQuads
    {
        public Vector3[] vertices;
        public Vector2[] uvs;
        public Color[] colors;
        public int[] triangles;
        // Vertices in use; the other arrays are filled as far as they go with them.
        public int count;

        public TextQuads(int quadCapacity)
        {
            Reserve(quadCapacity);
        }

        void Reserve(int quads)
        {
            if (quads < 1)
                quads = 1;
            Vector3[] newVertices = new Vector3[4 * quads];
            Vector2[] newUvs = new Vector2[4 * quads];
            Color[] newColors = new Color[4 * quads];
            int[] newTriangles = new int[6 * quads];
            if (vertices != null)
            {
                System.Array.Copy(vertices, newVertices, count);
                System.Array.Copy(uvs, newUvs, count);
                System.Array.Copy(colors, newColors, count);
                System.Array.Copy(triangles, newTriangles, count / 4 * 6);
            }
            vertices = newVertices;
            uvs = newUvs;
            colors = newColors;
            triangles = newTriangles;
        }

        // Corners in the order bottom left, top left, top right, bottom right.
        public void AddQuad(float left, float bottom, float right, float top, float u, float v, float uWidth, float vHeight, Color color)
        {
            if (count + 4 > vertices.Length)
                Reserve(vertices.Length / 2);
            int first = count;
            vertices[first] = new Vector3(left, bottom, 0);
            vertices[first + 1] = new Vector3(left, top, 0);
            vertices[first + 2] = new Vector3(right, top, 0);
            vertices[first + 3] = new Vector3(right, bottom, 0);
            uvs[first] = new Vector2(u, v);
            uvs[first + 1] = new Vector2(u, v + vHeight);
            uvs[first + 2] = new Vector2(u + uWidth, v + vHeight);
            uvs[first + 3] = new Vector2(u + uWidth, v);
            for (int c = 0; c < 4; c++)
                colors[first + c] = color;
            int t = first / 4 * 6;
            triangles[t] = first;
            triangles[t + 1] = first + 1;
            triangles[t + 2] = first + 2;
            triangles[t + 3] = first + 2;
            triangles[t + 4] = first + 3;
            triangles[t + 5] = first;
            count += 4;
        }

        public Vector3[] Vertices()
        {
            if (vertices.Length == count)
                return vertices;
            Vector3[] used = new Vector3[count];
            System.Array.Copy(vertices, used, count);
            return used;
        }

        public Vector2[] Uvs()
        {
            if (uvs.Length == count)
                return uvs;
            Vector2[] used = new Vector2[count];
            System.Array.Copy(uvs, used, count);
            return used;
        }

        public Color[] Colors()
        {
            if (colors.Length == count)
                return colors;
            Color[] used = new Color[count];
            System.Array.Copy(colors, used, count);
            return used;
        }

        public int[] Triangles()
        {
            int length = count / 4 * 6;
            if (triangles.Length == length)
                return triangles;
            int[] used = new int[length];
            System.Array.Copy(triangles, used, length);
            return used;
        }
    }

    // The quads of a text, as BuildTextMesh hands them to the mesh.
    internal void Layout(string text, int lineSpacing, int maxWidth, int alignment, int verticalAnchor, bool wrap, Color color, float scale,
        TextQuads quads)
    {
        int penX = 0;
        int penY = 0;
        int lineStep = lineHeight + lineSpacing;
        Color current = color;
        int lineStart = 0;
        int lineWidth = 0;
        GlyphRun run = new GlyphRun();

        byte[] bytes = Utf8Bytes(text);
        for (int i = 0; i < bytes.Length; i++)
        {
            int code = NextCharacter(bytes, ref i, ref current);
            if (code == ' ' || code == '\t')
            {
                if (run.Width > 0)
                {
                    // The run may start a new line: the pen is read after it is written.
                    int width = WriteRun(run, quads, wrap, alignment, lineWidth, maxWidth, lineStep, ref lineStart, ref penX, ref penY);
                    penX += width;
                    lineWidth = penX;
                }
                penX += Glyph(code).advance;
            }
            else if (code == '\n')
            {
                if (run.Width > 0)
                {
                    int width = WriteRun(run, quads, wrap, alignment, lineWidth, maxWidth, lineStep, ref lineStart, ref penX, ref penY);
                    lineWidth = penX + width;
                }
                if (quads.count > lineStart)
                    AlignLine(alignment, lineWidth, maxWidth, quads, lineStart);
                lineStart = quads.count;
                lineWidth = 0;
                penX = 0;
                penY -= lineStep;
            }
            else
                run.AddGlyph(Glyph(code), current);
        }
        if (run.Width > 0)
        {
            int width = WriteRun(run, quads, wrap, alignment, lineWidth, maxWidth, lineStep, ref lineStart, ref penX, ref penY);
            lineWidth = penX + width;
        }
        if (quads.count > lineStart)
            AlignLine(alignment, lineWidth, maxWidth, quads, lineStart);

        int blockHeight = lineHeight - penY;
        float offset = verticalAnchor == 0 ? blockHeight : verticalAnchor == 1 ? blockHeight / 2.0f : 0.0f;
        offset = ToolkitUtils.Snap(offset, 1);
        Vector3[] vertices = quads.vertices;
        for (int v = 0; v < quads.count; v++)
            vertices[v] = (vertices[v] + new Vector3(0, offset, 0)) * scale;
    }

    // The pending word, on a new line first when it does not fit; its width.
    // A method rather than a closure: the runtime sets up a closure's class
    // and its delegate at their first use, and the first label is laid out
    // in the first frame.
    int WriteRun(GlyphRun run, TextQuads quads, bool wrap, int alignment, int lineWidth, int maxWidth, int lineStep, ref int lineStart,
        ref int penX, ref int penY)
    {
        if (wrap && run.Width + penX > maxWidth)
            LineBreak(alignment, lineWidth, maxWidth, quads, ref lineStart, ref penX, ref penY, lineStep);
        return EmitRun(run, quads, penX, penY);
    }

    void LineBreak(int alignment, int lineWidth, int maxWidth, TextQuads quads, ref int lineStart, ref int penX, ref int penY, int lineStep)
    {
        AlignLine(alignment, lineWidth, maxWidth, quads, lineStart);
        lineStart = quads.count;
        penX = 0;
        penY -= lineStep;
    }

    void AlignLine(int alignment, int lineWidth, int maxWidth, TextQuads quads, int first)
    {
        int shift = alignment == 1 ? -lineWidth / 2 : alignment == 2 ? -lineWidth : 0;
        if (shift == 0)
            return;
        Vector3[] vertices = quads.vertices;
        for (int i = first; i < quads.count; i++)
            vertices[i] += new Vector3(shift, 0, 0);
    }

    int EmitRun(GlyphRun run, TextQuads quads, int penX, int penY)
    {
        if (run.Width == 0)
            return 0;
        List<PlacedGlyph> items = run.Items;
        for (int i = 0; i < items.Count; i++)
        {
            BitmapGlyph g = items[i].bitmapGlyph;
            float left = penX + g.offsetX;
            float right = left + g.w;
            float top = penY - g.offsetY;
            float bottom = top - g.h;
            quads.AddQuad(left, bottom, right, top, g.u, g.v, g.uWidth, g.vHeight, items[i].color);
            penX += g.advance;
        }
        int width = run.Width;
        run.Clear();
        return width;
    }
}
