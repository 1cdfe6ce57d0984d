// The GUI text-mesh cache: keys, layout with word wrap, cursors and purging.

#include "Runtime/GUI/TextMeshGenerator2.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GUI/Tests/TextTestFont.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
void RegisterClasses()
{
    RegisterObjectClass<TimeManager>();
    RegisterObjectClass<Mesh>();
    RegisterObjectClass<Texture2D>();
    RegisterObjectClass<Font>();
}

// Real time stands still at 0, so the ageing seen in the purge test follows the calls of Update
// and not elapsed real time.
double GeneratorTestClock()
{
    return 0.0;
}

class TextMeshGenerator2Test : public testing::Test
{
protected:
    void SetUp() override
    {
        static bool done = false;
        SetUpTestClassesOnce(done, &RegisterClasses, kSetUpManagerTable);
        m_Time = NewObject<TimeManager>();
        m_Time->SetRealClock(&GeneratorTestClock);
        // The fixture's own time manager goes into the manager table, where NextFrame can drive it
        // by Update.
        GetManagerTable().managers[kTimeManager] = m_Time;
        // With a fractional line spacing the rounding of lines shows in the results: the second
        // line starts at 16, not 16.4.
        m_Font = NewTestFont(10.0f, 16.4f);
    }
    void TearDown() override
    {
        // The cache is static and would carry entries into the next test, whose size checks count
        // from 0. It is emptied while the font and the time manager still exist.
        TextMeshGenerator2::Clear();
        // The slot is cleared before the delete, so the table does not keep a pointer to a dead
        // manager.
        GetManagerTable().managers[kTimeManager] = nullptr;
        DeleteObjectLowLevel(m_Time);
        DeleteObjectLowLevel(m_Font);
    }

    // Stores a copy of the text for the length of the test and passes a view of that copy, so a
    // repeated text reaches the cache from different storage. The two zeros at the end mean no
    // size or style override.
    TextMeshGenerator2* Get(const std::u16string& text, int anchor = 0, float wrap = 0.0f, float tab = 40.0f)
    {
        m_Keep.push_back(text);
        const std::u16string& kept = m_Keep.back();
        return TextMeshGenerator2::Get(Utf16Text(reinterpret_cast<const UInt16*>(kept.data()), static_cast<int>(kept.size())), m_Font, anchor, wrap, tab, 0, 0);
    }
    void NextFrame() { m_Time->Update(); }

    TimeManager* m_Time = nullptr;
    Font* m_Font = nullptr;
    std::vector<std::u16string> m_Keep;
};

std::vector<Vector2f> Cursors(const TextMeshGenerator2& entry)
{
    return entry.GetCursorPositions();
}
} // namespace

TEST_F(TextMeshGenerator2Test, RequestsShareAnEntryOnlyWithTheSameKey)
{
    TextMeshGenerator2* first = Get(u"Play");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Get(u"Play")) << "the text is compared, not its storage";
    EXPECT_NE(first, Get(u"Play", 0, 0.0f, 20.0f)) << "tab size";
    EXPECT_NE(first, Get(u"Play", 0, 100.0f)) << "wrap width";
    TextMeshGenerator2* right = Get(u"Play", 2);
    EXPECT_NE(first, right) << "anchor";
    // Entries with anchor 0 and anchor 2 both exist by now, and the wildcard returns the one made
    // first.
    EXPECT_EQ(first, Get(u"Play", TextMeshGenerator2::kAnyAnchor)) << "any anchor: the first that matches";
    // The four are the plain entry, tab 20, wrap 100 and anchor 2; the repeated and the wildcard
    // requests added none.
    EXPECT_EQ(4u, TextMeshGenerator2::GetCacheSize());

    TextMeshGenerator2* made = Get(u"Quit", TextMeshGenerator2::kAnyAnchor);
    // When nothing matches, a wildcard request makes an entry with anchor 0.
    EXPECT_EQ(0, made->GetAnchor());

    // Overrides on a font that is not dynamic are dropped, with a warning per new entry.
    LogCapture log;
    const std::u16string text = u"Play";
    const Utf16Text view(reinterpret_cast<const UInt16*>(text.data()), 4);
    // The size 12 is dropped before the lookup, so the request finds the entry made without
    // overrides, and no warning is logged.
    EXPECT_EQ(first, TextMeshGenerator2::Get(view, m_Font, 0, 0.0f, 40.0f, 12, 0));
    EXPECT_EQ(0, log.Total());
    const std::u16string other = u"Back";
    testing::internal::CaptureStdout();
    // The text is new to the cache, so here the dropped style does log its warning. Standard
    // output is captured around this one call only.
    TextMeshGenerator2::Get(Utf16Text(reinterpret_cast<const UInt16*>(other.data()), 4), m_Font, 0, 0.0f, 40.0f, 0, 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, log.Count("Font size and style overrides are only supported for dynamic fonts."));
    EXPECT_NE(printed.find("(Filename: Runtime/GUI/TextMeshGenerator2 Line: "), std::string::npos) << printed;
}

TEST_F(TextMeshGenerator2Test, CursorsFollowLinesOfWholePixels)
{
    // Line height 16.4 rounds to 16.
    const TextMeshGenerator2* empty = Get(u"");
    // Even an empty text has one cursor, the end position, and a rectangle one line high.
    EXPECT_EQ(std::vector<Vector2f> { Vector2f(0, 0) }, Cursors(*empty));
    EXPECT_EQ(Rectf(0, 0, 0, 16), empty->GetTextRect());
    EXPECT_EQ(0, empty->GetMesh()->GetIndexCount());

    const TextMeshGenerator2* two = Get(u"a\nb");
    // One cursor stands before each unit and one at the end: three units give four. The second, at
    // (10, 0), is before the line feed, and the third already starts the next line.
    EXPECT_EQ((std::vector<Vector2f> { Vector2f(0, 0), Vector2f(10, 0), Vector2f(0, 16), Vector2f(10, 16) }), Cursors(*two));
    EXPECT_EQ(Rectf(0, 0, 10, 32), two->GetTextRect());
    const Mesh& mesh = *two->GetMesh();
    EXPECT_EQ(16u, mesh.GetVertexCount()) << "four per unit and four for the end";
    // Six for each of the two glyphs; the line feed and the end quad add vertices but no indices.
    EXPECT_EQ(12, mesh.GetIndexCount());
    // b's quad hangs below its line's top: y grows downwards.
    EXPECT_EQ(Vector3f(0, 16, 0), mesh.GetVertices()[8]);
    EXPECT_EQ(Vector3f(10, 32, 0), mesh.GetVertices()[10]);
}

TEST_F(TextMeshGenerator2Test, WordWrapBreaksBeforeTheWordThatOverflows)
{
    // "aaaa " fills 50 exactly and the first b would end at 60, so the word moves down. The space
    // at the break is not part of the line's width, which stays 40.
    const TextMeshGenerator2* words = Get(u"aaaa bbbb", 2, 50.0f);
    const std::vector<Vector2f> cursors = Cursors(*words);
    // Anchor 2 shifts each line left by its width: the first line by 40.
    EXPECT_EQ(Vector2f(-40, 0), cursors[0]);
    EXPECT_EQ(Vector2f(-40, 16), cursors[5]) << "the first b starts the second line";
    EXPECT_EQ(Vector2f(0, 16), cursors[9]);
    EXPECT_EQ(Rectf(-40, 0, 40, 32), words->GetTextRect());

    // A word wider than the wrap width is split between glyphs. Five end at exactly 50, which
    // still fits; the sixth and seventh go to the second line, which ends at 20.
    const TextMeshGenerator2* word = Get(u"aaaaaaa", 0, 50.0f);
    EXPECT_EQ(Vector2f(40, 0), Cursors(*word)[4]);
    EXPECT_EQ(Vector2f(0, 16), Cursors(*word)[5]) << "the sixth glyph would end past 50";
    EXPECT_EQ(Vector2f(20, 16), Cursors(*word)[7]);

    // The measured width is the widest finished line, not what overflowed it.
    const TextMeshGenerator2* spaced = Get(u"aaa bbb", 0, 60.0f);
    EXPECT_EQ(Rectf(0, 0, 30, 32), spaced->GetTextRect()) << "the space and two b did not fit on the first line";
}

TEST_F(TextMeshGenerator2Test, PointsFindTheirCursorIndex)
{
    const TextMeshGenerator2* entry = Get(u"ab\ncd", 4);
    const Rectf rect(100, 200, 60, 40);
    // Anchor 4: the block's origin at (130, 204); each line of 20 is centred
    // on it, so a and c start at x 120.
    EXPECT_EQ(Vector2f(130, 204), entry->GetTextOffset(rect));
    EXPECT_EQ(Vector2f(120, 204), entry->GetCursorPosition(rect, 0));
    // Index 5 is the end, after d: x 120 + 20 and y 204 + 16.
    EXPECT_EQ(Vector2f(140, 220), entry->GetCursorPosition(rect, 99)) << "clamped to the end";
    // A glyph's middle divides its two cursors: a spans 120 to 130, so x 124 gives 0 and 126 gives
    // 1. Points beside a line take its nearer end, so x 500 on the first line gives 2, before the
    // line feed. Points above the block use the first line and points below it the last.
    struct Case
    {
        Vector2f point;
        int index;
    } const cases[] = {
        { Vector2f(111, 205), 0 },  { Vector2f(126, 205), 1 }, { Vector2f(129, 210), 1 }, { Vector2f(124, 210), 0 },
        { Vector2f(149, 205), 2 },  { Vector2f(0, 205), 0 },   { Vector2f(500, 205), 2 },
        { Vector2f(131, 221), 4 },  { Vector2f(500, 230), 5 }, { Vector2f(111, 100), 0 },
        { Vector2f(140, 900), 5 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, entry->GetCursorIndexAtPosition(rect, c.point)) << c.point.x << ", " << c.point.y;
}

TEST_F(TextMeshGenerator2Test, EntriesUnusedForSixFramesArePurged)
{
    TextMeshGenerator2* drawn = Get(u"score");
    Get(u"measured");
    for (int frame = 0; frame < 8; ++frame)
    {
        // The frame advances first, then the request marks the entry as used in that frame, and
        // only then does the purge run. "score" is therefore fresh at each purge, while "measured"
        // ages until it is dropped.
        NextFrame();
        EXPECT_EQ(drawn, Get(u"score"));
        TextMeshGenerator2::PurgeUnused();
    }
    EXPECT_EQ(1u, TextMeshGenerator2::GetCacheSize());

    // The ID is taken while the entry lives; after the purge the pointer must not be followed, so
    // the mesh is looked up by its ID.
    const int meshID = drawn->GetMesh()->GetInstanceID();
    for (int frame = 0; frame < 6; ++frame)
    {
        NextFrame();
        TextMeshGenerator2::PurgeUnused();
    }
    EXPECT_EQ(0u, TextMeshGenerator2::GetCacheSize());
    EXPECT_EQ(nullptr, Object::IDToPointer(meshID)) << "the mesh goes with its entry";
}

// A dynamic font awakened with its glyph texture resets its glyphs: text
// laid out before points into a texture that no longer holds it, so the
// cache's next use starts empty. A reset that cannot take place (no texture)
// leaves the cache alone.
TEST_F(TextMeshGenerator2Test, ADynamicFontsGlyphResetEmptiesTheCache)
{
    struct Case
    {
        const char* name;
        bool withTexture;
        // The number of entries expected after the font awakes, out of the two made for each case.
        size_t left;
    };
    const Case cases[] = { { "reset with its texture", true, 0 }, { "no texture to reset", false, 2 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The second case must not count entries that the first one left or made again.
        TextMeshGenerator2::Clear();
        TextMeshGenerator2* kept = Get(u"Score");
        Get(u"Level");
        // Read before the reset, which may destroy the entry behind this pointer.
        const int meshID = kept->GetMesh()->GetInstanceID();

        Texture2D* texture = c.withTexture ? NewObject<Texture2D>() : nullptr;
        Font* dynamicFont = NewObject<Font>();
        dynamicFont->SetDefaults();
        dynamicFont->m_ConvertCase = Font::kDynamicFontCaseMode;
        dynamicFont->m_FontNames = { "Sans" };
        dynamicFont->m_Texture = PPtr<Texture>(texture);
        LogCapture log; // the refusal of dynamic fonts
        // The cached texts use m_Font, not this font, yet they go as well: a glyph reset empties
        // the whole cache and not only the entries of the font that was reset.
        dynamicFont->Awake(kAwakeCreatedAtRunTime);

        EXPECT_EQ(c.left, TextMeshGenerator2::GetCacheSize());
        EXPECT_EQ(c.left == 0, Object::IDToPointer(meshID) == nullptr) << "the meshes go with their entries";
        // The cache stays usable in both cases: the text is laid out again or found.
        EXPECT_NE(nullptr, Get(u"Score"));
        // The font goes before the texture that it refers to.
        DeleteObjectLowLevel(dynamicFont);
        DeleteObjectLowLevel(texture);
    }
}

// Past 16382 units the indices would leave 16 bits; the rest is ignored.
TEST_F(TextMeshGenerator2Test, LongTextsStopWhereIndicesEnd)
{
    const TextMeshGenerator2* entry = Get(std::u16string(20000, u'x'));
    // One cursor for each of the 16382 units kept and one for the end. The end also takes a quad,
    // which makes 4 * 16383 = 65532 vertices.
    EXPECT_EQ(16383u, Cursors(*entry).size());
    EXPECT_EQ(4u * 16383u, entry->GetMesh()->GetVertexCount());
    EXPECT_EQ(6 * 16382, entry->GetMesh()->GetIndexCount());
}
