// Text layout for text meshes: lines, alignment, anchors, tabs, kerning, snapping.

#include "Runtime/GUI/TextLayout.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/GUI/Tests/TextTestFont.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Registers only the Font class; the fixture hands this function to SetUpTestClassesOnce instead
// of calling it.
void RegisterFont()
{
    RegisterObjectClass<Font>();
}

class TextLayoutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Static, so the flag outlives the fixture object and the registration is shared by the
        // tests of this fixture, while font and layout are new for each test.
        static bool done = false;
        SetUpTestClassesOnce(done, &RegisterFont, kSetUpRegistryOnly);
        m_Font = NewTestFont();
        m_Layout.SetFont(m_Font);
        m_Layout.lineSpacing = 1.0f;
    }
    void TearDown() override { DeleteObjectLowLevel(m_Font); }

    struct Output
    {
        std::vector<TextVertex> vertices;
        std::vector<UInt16> indices;
        AABB box;
    };
    // Runs the whole path from UTF-8 to quads. The buffers start at the upper bound of four
    // vertices and six indices per unit and are then cut to the counts that the layout reports.
    Output Generate(const std::string& text)
    {
        m_Layout.SetText(text);
        Output out;
        // Counted after SetText, since the bound is per UTF-16 unit and not per byte; rejected
        // text gives 0 units and empty buffers.
        const size_t units = m_Layout.GetText().size();
        out.vertices.resize(4 * units);
        out.indices.resize(6 * units);
        int vertexCount = -1, indexCount = -1;
        m_Layout.Generate(out.vertices.data(), out.indices.data(), vertexCount, indexCount, out.box);
        out.vertices.resize(static_cast<size_t>(vertexCount));
        out.indices.resize(static_cast<size_t>(indexCount));
        return out;
    }

    Font* m_Font = nullptr;
    TextLayout m_Layout;
};
} // namespace

TEST_F(TextLayoutTest, GlyphQuadsStandAtThePen)
{
    const Output out = Generate("AB");
    ASSERT_EQ(8u, out.vertices.size());
    // Each quad adds its base to 1, 2, 0, 2, 3, 0, so B, with base 4, gives 5, 6, 4, 6, 7, 4.
    const UInt16 expectedIndices[] = { 1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4 };
    EXPECT_EQ(std::vector<UInt16>(std::begin(expectedIndices), std::end(expectedIndices)), out.indices);
    // B: pen x 10, quad (0, 0, 10, -16); its uv rect is (2/16, 4/8, 1/16, 1/8).
    EXPECT_EQ(Vector3f(10, 0, 0), out.vertices[4].position);
    EXPECT_EQ(Vector3f(20, 0, 0), out.vertices[5].position);
    EXPECT_EQ(Vector3f(20, -16, 0), out.vertices[6].position);
    EXPECT_EQ(Vector3f(10, -16, 0), out.vertices[7].position);
    // The top left corner takes the upper v, 4/8 + 1/8 = 0.625; the bottom right takes u = 2/16 +
    // 1/16 = 0.1875 and the lower v, 0.5.
    EXPECT_EQ(Vector2f(0.125f, 0.625f), out.vertices[4].uv);
    EXPECT_EQ(Vector2f(0.1875f, 0.5f), out.vertices[6].uv);
    EXPECT_EQ(Vector3f(10, -8, 0), out.box.GetCenter());
    EXPECT_EQ(Vector3f(10, 8, 0), out.box.GetExtent());
}

TEST_F(TextLayoutTest, AlignmentAndAnchorsPlaceTheBlock)
{
    // The shorter line starts one advance right of the longer one when centred.
    m_Layout.alignment = 1;
    Output out = Generate("ab\ncdef");
    EXPECT_EQ(10.0f, out.vertices[0].position.x);
    // The line feed takes four vertices too, so c, the fourth unit, starts at vertex 12.
    EXPECT_EQ(0.0f, out.vertices[12].position.x);
    EXPECT_EQ(-16.0f, out.vertices[12].position.y);
    m_Layout.alignment = 2;
    out = Generate("ab\ncdef");
    // Right alignment adds the full difference of the widths, 40 - 20.
    EXPECT_EQ(20.0f, out.vertices[0].position.x);

    // Anchor 4 with one line of width 10 and line height 2.
    m_Layout.alignment = 0;
    m_Layout.anchor = 4;
    m_Layout.lineSpacing = 0.125f;
    m_Layout.offsetZ = 3.0f;
    out = Generate("x");
    // The box comes from advance and line height, not from the quads: the glyph is still 16 high,
    // but 0.125 * 16 gives a block only 2 high, centred on the origin.
    EXPECT_EQ(Vector3f(-5, -1, 3), out.box.CalculateMin());
    EXPECT_EQ(Vector3f(5, 1, 3), out.box.CalculateMax());
    EXPECT_EQ(Vector3f(-5, 1, 3), out.vertices[0].position);
}

TEST_F(TextLayoutTest, ATrailingLineFeedMovesThePenButAddsNoLine)
{
    const Output out = Generate("ab\n");
    // Three units give twelve vertices, but only the two glyphs give indices.
    EXPECT_EQ(12u, out.vertices.size());
    EXPECT_EQ(12u, out.indices.size());
    EXPECT_EQ(Vector3f(0, -16, 0), out.vertices[8].position);
    EXPECT_EQ(8.0f, out.box.GetExtent().y) << "one line high";

    // Trailing white space is not measured; ill-formed text lays out nothing.
    EXPECT_EQ(20.0f, m_Layout.MeasureLine(0).first);
    m_Layout.SetText("ab  ");
    // The spaces stay pending, as no glyph follows to commit them.
    EXPECT_EQ(20.0f, m_Layout.MeasureLine(0).first);
    const Output empty = Generate("ab\xC0\x80");
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_EQ(AABB(), empty.box);
}

// Kerning moves the second glyph and everything after it, never the first.
TEST_F(TextLayoutTest, KerningShiftsFromTheSecondGlyph)
{
    // The key is (previous, current). V starts at 10 - 3 = 7, its advance takes the pen to 17, and
    // the pair V, A adds 100, so the last A stands at 117.
    m_Font->m_KerningValues[{ 'A', 'V' }] = -3.0f;
    m_Font->m_KerningValues[{ 'V', 'A' }] = 100.0f;
    const Output out = Generate("AVA");
    EXPECT_EQ(0.0f, out.vertices[0].position.x);
    EXPECT_EQ(7.0f, out.vertices[4].position.x);
    EXPECT_EQ(117.0f, out.vertices[8].position.x);
}

TEST_F(TextLayoutTest, TabsAreMeasuredWhereTheyArePlaced)
{
    m_Layout.tabSize = 40.0f;
    // Halves the advances to 5 but leaves the tab stops alone, as tabSize is in layout units
    // already.
    m_Layout.characterSize = 0.5f;
    const Output out = Generate("ab\tc");
    // Pen 10 after "ab"; the next stop is 40; c ends at 45.
    EXPECT_EQ(40.0f, out.vertices[12].position.x);
    EXPECT_EQ(45.0f, m_Layout.MeasureLine(0).first);
    EXPECT_EQ(45.0f, out.box.GetExtent().x * 2.0f);
    // A pen that stands on a stop goes to the following one.
    EXPECT_EQ(80.0f, m_Layout.NextTabStop(40.0f));
    m_Layout.tabSize = 0.0f;
    EXPECT_EQ(13.0f, m_Layout.NextTabStop(13.0f)) << "no stops: the pen stays";
}

TEST_F(TextLayoutTest, SnappingRoundsListFontsOnly)
{
    m_Layout.characterSize = 0.26f;
    m_Layout.pixelCorrect = true;
    Output out = Generate("ab");
    EXPECT_EQ(3.0f, out.vertices[4].position.x) << "2.6 snapped";
    EXPECT_EQ(-4.0f, out.vertices[6].position.y) << "-4.16 snapped";

    // The flag is read again by each Generate, so the same layout now runs unsnapped.
    m_Font->m_GridFont = true;
    out = Generate("ab");
    EXPECT_FLOAT_EQ(0.26f, out.vertices[4].position.x) << "a grid cell is one unit: not snapped";
}

// Past 16384 units the indices would wrap: only the units that fit are laid out.
TEST_F(TextLayoutTest, LongTextsStopWhereIndicesEnd)
{
    const Output out = Generate(std::string(20000, 'x'));
    ASSERT_EQ(65536u, out.vertices.size());
    EXPECT_EQ(6u * 16384u, out.indices.size());
    // The second last index is the fourth corner of the last quad, 65532 + 3, the largest value
    // that 16 bits hold.
    EXPECT_EQ(65535, out.indices[out.indices.size() - 2]);
    EXPECT_EQ(16384.0f * 10.0f, out.box.GetExtent().x * 2.0f);
}
