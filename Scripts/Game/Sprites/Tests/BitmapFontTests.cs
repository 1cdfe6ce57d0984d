using System.Collections.Generic;
using System.Text;
using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    // Fonts whose glyphs tell their quads apart: every capital and digit 8 x
    // 12 pixels advancing 10, the space 5, the full stop 4, the Nordic
    // letters like the capitals; lines 30 high.
    static class Fonts
    {
        public static BitmapFont Make(int lineHeight = 30)
        {
            EngineState.AddScript(typeof(BitmapFont));
            BitmapFont font = new BitmapFont();
            EngineState.TakeLog();
            StringBuilder definition = new StringBuilder("info face=test line_height=" + lineHeight + "\n");
            int x = 0;
            foreach (int code in Codes())
            {
                definition.Append("glyph _id=" + code + " x=" + x + " y=0 w=8 h=12 shift_x=0 shift_y=0 pen_advance=10\n");
                x += 9;
            }
            definition.Append("glyph _id=32 x=0 y=0 w=0 h=0 pen_advance=5\n");
            definition.Append("glyph _id=46 x=0 y=20 w=2 h=2 shift_y=10 pen_advance=4\n");
            font.LoadDefinition(definition.ToString(), new Texture2D(1024, 64));
            return font;
        }

        static IEnumerable<int> Codes()
        {
            for (int c = 'A'; c <= 'Z'; c++)
                yield return c;
            for (int c = '0'; c <= '9'; c++)
                yield return c;
            foreach (int c in new int[] { '#', 197, 198, 216, 229, 230, 248 })
                yield return c;
        }
    }

    public class BitmapFontTests
    {
        static BitmapFont Parse(string definition, int width = 256, int height = 128)
        {
            EngineState.AddScript(typeof(BitmapFont));
            BitmapFont font = new BitmapFont();
            // The warning that it was made with new is dropped.
            EngineState.TakeLog();
            font.LoadDefinition(definition, new Texture2D(width, height));
            return font;
        }

        [Test]
        public void TextsBecomeTheBytesOfTheLibrarysUtf8Encoding()
        {
            string[] texts =
            {
                "", "Label", "#FF0000FFred", "\u00e9t\u00e9", "\u07ff\u0800", "\u20ac\uffff",
                "\ud83d\ude00",         // a pair: one code point, four bytes
                "\udbff\udfff",         // the last code point
                "a\ud800b", "\udc00", "x\ud800",  // lone halves
                "\ud800\ud800\udc00",    // a lone half before a pair
            };
            foreach (string text in texts)
            {
                byte[] expected = Encoding.UTF8.GetBytes(text);
                Assert.AreEqual(expected, BitmapFont.Utf8Bytes(text), text);
                Assert.AreEqual(expected.Length, BitmapFont.Utf8Length(text), text);
            }
            Assert.AreEqual(0, BitmapFont.Utf8Bytes(null).Length);
            Assert.AreEqual(0, BitmapFont.Utf8Length(null));
        }

        [Test]
        public void DefinitionsFillGlyphsAndLineHeight()
        {
            Sprites.Clear();
            BitmapFont font = Parse("info line_height=42\r\nglyph _id=65 x=10 y=20 w=8 h=12 shift_x=1 shift_y=2 pen_advance=9 kerning=3\r\n");
            BitmapFont.BitmapGlyph a = font.glyphs[65];
            Assert.AreEqual(new object[] { 10, 20, 8, 12, 1, 2, 9 }, new object[] { a.x, a.y, a.w, a.h, a.offsetX, a.offsetY, a.advance });
            Assert.AreEqual(new object[] { 0.0390625f, 0.75f, 0.03125f, 0.09375f }, new object[] { a.u, a.v, a.uWidth, a.vHeight });
            Assert.AreEqual(42, font.lineHeight);
            Assert.AreEqual(new object[] { 0.0f, 1.0f, 0.0f }, new object[] { font.glyphs[66].u, font.glyphs[66].v, font.glyphs[66].uWidth }, "undefined glyph");

            // definition -> (line height, glyph 65's x and advance)
            object[,] cases = {
                { "info line_height=abc", 0, 0, 0 },
                { "glyph _id=65 x=5", 30, 5, 0 },
                { "glyph _id=65 x=1=2 pen_advance=7", 30, 0, 7 },
                { "glyph _id=65 x= pen_advance=7", 30, 0, 7 },
                { "glyph _id=65  x=3\n\nglyph _id=66 x=4", 30, 3, 0 },
                { "Glyph _id=65 x=5 line_height=12", 12, 0, 0 },
                { "glyph _id=65 x=5 _id=66 x=6", 30, 5, 0 },
                { "glyph _id=65 x=5 _id=zz x=6", 30, 6, 0 },
                { "glyph _id=300 x=5\nglyph _id=65 x=2", 30, 2, 0 },
                { "glyph x=5 _id=65\nglyph _id=65 pen_advance=8", 30, 0, 8 },
            };
            List<string> problems = new List<string>();
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                BitmapFont parsed = Parse((string)cases[i, 0]);
                Assert.AreEqual(new object[] { cases[i, 1], cases[i, 2], cases[i, 3] },
                    new object[] { parsed.lineHeight, parsed.glyphs[65].x, parsed.glyphs[65].advance }, (string)cases[i, 0]);
                problems.AddRange(EngineState.TakeLog());
            }
            Assert.AreEqual(new string[] {
                "error Bitmap font glyph code out of range, line skipped: glyph _id=300 x=5",
                "error Bitmap font glyph attribute before its _id, line skipped: glyph x=5 _id=65" }, problems, string.Join(" | ", problems.ToArray()));
        }

        [Test]
        public void QuadsStandAtThePenInTextOrder()
        {
            Sprites.Clear();
            BitmapFont font = Fonts.Make();
            Mesh mesh = font.BuildTextMesh(null, "AB", 0, 200, 0, 2, false, false, Color.white, 1);
            Assert.AreEqual(new float[] { 0, 0, 8, 8, 10, 10, 18, 18 }, Sprites.Xs(mesh.vertices));
            Assert.AreEqual(new float[] { -12, 0, 0, -12, -12, 0, 0, -12 }, Sprites.Ys(mesh.vertices));
            Assert.AreEqual(new int[] { 0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4 }, mesh.triangles);
            Assert.AreSame(mesh, font.BuildTextMesh(mesh, "", 0, 200, 0, 2, false, false, Color.white, 1), "the mesh is reused");
            Assert.AreEqual(0, mesh.vertices.Length);

            // A line of 101 centred moves left by 50.
            BitmapFont wide = Fonts.Make();
            wide.glyphs['A'].advance = 101;
            Assert.AreEqual(-50.0f, wide.BuildTextMesh(null, "A", 0, 200, 1, 2, false, false, Color.white, 1).vertices[0].x);
        }

        [Test]
        public void ColourCodesTintWhatFollowsThem()
        {
            Sprites.Clear();
            BitmapFont font = Fonts.Make();
            Color blue = new Color(0, 0, 1, 1);
            var quads = new BitmapFont.TextQuads(0);
            font.Layout("AB#FF0000FFCD", 0, 200, 0, 2, false, blue, 1, quads);
            Assert.AreEqual(16, quads.count, "the code draws nothing");
            Assert.AreEqual(blue, quads.colors[4]);
            Assert.AreEqual(new Color(1, 0, 0, 1), quads.colors[8]);

            // (text, quads): a code that ends the text and a name with '#' are characters.
            object[,] cases = { { "AB#FF0000FF", 11 }, { "#CHAMPIONS", 10 }, { "#12345678A", 1 }, { "#12ab5678A", 10 } };
            for (int i = 0; i < cases.GetLength(0); i++)
                Assert.AreEqual(4 * (int)cases[i, 1], font.BuildTextMesh(null, (string)cases[i, 0], 0, 500, 0, 2, false, false, blue, 1).vertices.Length, (string)cases[i, 0]);
        }

        [Test]
        public void TwoByteLettersAreOneGlyph()
        {
            Sprites.Clear();
            BitmapFont font = Fonts.Make();
            font.glyphs[229].x = 500;
            var quads = new BitmapFont.TextQuads(0);
            font.Layout("\u00e5", 0, 200, 0, 2, false, Color.white, 1, quads);
            Assert.AreEqual(4, quads.count);
            Assert.AreEqual(font.glyphs[229].u, quads.Uvs()[0].x);
            Mesh mesh;
            // C3 A9 is a space: it ends the word and moves the pen.
            mesh = font.BuildTextMesh(null, "A\u00e9B", 0, 200, 0, 2, false, false, Color.white, 1);
            Assert.AreEqual(new float[] { 0, 0, 8, 8, 15, 15, 23, 23 }, Sprites.Xs(mesh.vertices));
        }

        [Test]
        public void WrappingBreaksBetweenWords()
        {
            Sprites.Clear();
            BitmapFont font = Fonts.Make();
            // Words of 30 with spaces of 5 at width 50: one word a line, each centred by its own width.
            Mesh mesh = font.BuildTextMesh(null, "AAA BBB CCC", 0, 50, 1, 2, true, false, Color.white, 1);
            Assert.AreEqual(36, mesh.vertices.Length);
            for (int line = 0; line < 3; line++)
            {
                Assert.AreEqual(-15.0f, mesh.vertices[12 * line].x, "line " + line);
                Assert.AreEqual(-30.0f * line, mesh.vertices[12 * line + 1].y, "line " + line);
            }
            // One word wider than the width starts a line down, whole.
            mesh = font.BuildTextMesh(null, "ABCDEFG", 0, 50, 0, 2, true, false, Color.white, 1);
            Assert.AreEqual(new float[] { 0, 60 }, new float[] { mesh.vertices[0].x, mesh.vertices[24].x });
            Assert.AreEqual(-30.0f, mesh.vertices[1].y);
            // A line ending in a space before a line feed is still aligned.
            mesh = font.BuildTextMesh(null, "AB \nC", 0, 50, 2, 2, false, false, Color.white, 1);
            Assert.AreEqual(-20.0f, mesh.vertices[0].x, "by the width before the space");
        }

        [Test]
        public void AnchorsMoveTheBlockByItsHeight()
        {
            Sprites.Clear();
            BitmapFont font = Fonts.Make();
            // Three lines of 30 with 2 between: 94 high.
            float[] tops = new float[3];
            for (int anchor = 0; anchor < 3; anchor++)
                tops[anchor] = font.BuildTextMesh(null, "A\nB\nC", 2, 200, 0, anchor, false, false, Color.white, 1).vertices[1].y;
            Assert.AreEqual(new float[] { 94, 47, 0 }, tops);
            Assert.AreEqual(188.0f, font.BuildTextMesh(null, "A\nB\nC", 2, 200, 0, 0, false, false, Color.white, 2).vertices[1].y, "scaled");
        }

        [Test]
        public void LongTextsEndInTheSuffix()
        {
            Sprites.Clear();
            BitmapFont font = Fonts.Make();
            Assert.AreEqual("ABC" + BitmapFont.TruncationSuffix, font.TruncateText("ABCDEFG", 45));
            Assert.AreEqual("ABCD", font.TruncateText("ABCD", 45), "fits");
            Assert.AreEqual(4 * 6, font.BuildTextMesh(null, "ABCDEFG", 0, 45, 0, 2, false, true, Color.white, 1).vertices.Length);
        }

        [Test]
        public void TheMaterialIsMadeOnce()
        {
            Sprites.Clear();
            EngineState.MakeShader("Shader \"" + BitmapFont.ToolkitShaderName + "\" { Properties { _MainTex (\"Glyphs\", 2D) = \"white\" {} } SubShader { Pass { } } }");
            BitmapFont font = Fonts.Make();
            Material material = font.GetMaterial();
            Assert.IsNotNull(material);
            Assert.AreEqual(BitmapFont.FontMaterialName, material.name);
            Assert.AreSame(material, font.GetMaterial());
            Assert.AreEqual(0, Sprites.Problems().Count, "a missing texture is no problem");
        }
    }
}
