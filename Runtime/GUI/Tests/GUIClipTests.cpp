// The clip stack of a GUI pass: conversions between group and absolute
// coordinates, cutting groups at their parent, the event rewritten in place,
// its errors, and the clip texture's matrix.

#include "Runtime/GUI/GUIClip.h"

#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
std::vector<std::string>& Errors()
{
    // A function-local static, because the log callback is a plain function and has no fixture to
    // write to.
    static std::vector<std::string> errors;
    return errors;
}

void Collect(const std::string& message, const std::string&, LogType type)
{
    // Warnings and plain messages are dropped, so a test that expects no errors does not fail on
    // them.
    if (type == kLogTypeError)
        Errors().push_back(message);
}

// Starts every test inside a root clip with a mouse press at (15, 25). The expected coordinates in
// the tests are worked out from that point.
class GUIClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives each test, so what an earlier one collected has to go first.
        Errors().clear();
        // The log hands the callback what the main thread logs.
        SetMainThreadID(CurrentThreadID());
        SetLogCallback(&Collect, false);
        m_Event.type = GUIEvent::kMouseDown;
        m_Event.mousePosition = Vector2f(15, 25);
        m_Event.delta = Vector2f(5, 5);
        GUIClip::Begin(m_Event, m_Event.type);
    }
    void TearDown() override
    {
        // Some tests return with groups still pushed, which a plain End would report as
        // unbalanced.
        GUIClip::EndThroughException();
        SetLogCallback(nullptr, false);
    }
    void Push(const Rectf& rect, const Vector2f& scroll = Vector2f(0, 0))
    {
        // The event is passed along because a push rewrites its mouse position, which the tests
        // then read from m_Event.
        GUIClip::Push(m_Event, m_Event.type, rect, scroll, Vector2f(0, 0), false);
    }

    GUIEvent m_Event;
};

void ExpectVector(const Vector2f& actual, float x, float y)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
}
} // namespace

TEST_F(GUIClipTest, RootAndOneGroup)
{
    // With only the root on the stack both conversions are the identity.
    ExpectVector(GUIClip::Clip(Vector2f(33, 44)), 33, 44);
    ExpectVector(GUIClip::Unclip(Vector2f(33, 44)), 33, 44);
    Push(Rectf(10, 20, 100, 50));
    ExpectVector(GUIClip::Unclip(Vector2f(0, 0)), 10, 20);
    // 15 - 10 and 25 - 20: clipping subtracts the group's origin, unclipping adds it back.
    ExpectVector(GUIClip::Clip(Vector2f(15, 25)), 5, 5);
    // The event now speaks the group's coordinates: mouse and delta alike.
    ExpectVector(m_Event.mousePosition, 5, 5);
    ExpectVector(m_Event.delta, 5, 5);
    EXPECT_TRUE(GUIClip::IsMouseInside());
    const Rectf unclipped = GUIClip::UnclipRect(Rectf(1, 2, 3, 4));
    // Only the corner moves, to 1 + 10 and 2 + 20; the size is kept.
    EXPECT_EQ(unclipped, Rectf(11, 22, 3, 4));
    GUIClip::Pop(m_Event, m_Event.type);
    // Popping has to give the root coordinates back, or controls after the group would see a
    // shifted mouse.
    ExpectVector(m_Event.mousePosition, 15, 25);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GUIClipTest, GroupsAreCutAtTheirParent)
{
    Push(Rectf(100, 100, 50, 50));
    // 30 pixels left of the parent's visible area: cut at its edge, the
    // scroll offset takes the difference so the content stays in place.
    Push(Rectf(-30, 0, 60, 20));
    const GUIClipEntry* top = GUIClip::GetTopEntry();
    ASSERT_NE(top, nullptr);
    // In absolute pixels the group asks for x from 70 to 130. The parent begins at 100, so 30 of
    // the 60 pixels remain, and the height of 20 fits whole.
    EXPECT_EQ(top->rect, Rectf(100, 100, 30, 20));
    ExpectVector(top->scrollOffset, -30, 0);
    // The cut origin plus the scroll offset, 100 - 30, is where the uncut group would have
    // started.
    ExpectVector(GUIClip::Unclip(Vector2f(0, 0)), 70, 100);
    GUIClip::Pop(m_Event, m_Event.type);

    // Entirely outside: no area at all, and no negative size.
    Push(Rectf(200, 200, 10, 10));
    // The group would start at 300, past the parent's far edge at 150. A plain subtraction of the
    // edges would give a negative size here.
    EXPECT_EQ(GUIClip::GetTopEntry()->rect.width, 0.0f);
    EXPECT_EQ(GUIClip::GetTopEntry()->rect.height, 0.0f);
    EXPECT_FALSE(GUIClip::IsMouseInside());
}

TEST_F(GUIClipTest, EventsWithoutMouseDeltaKeepTheirDelta)
{
    m_Event.type = GUIEvent::kNoMouseDelta;
    m_Event.delta = Vector2f(0, -3);
    Push(Rectf(10, 20, 100, 50));
    // A delta of this type must pass through a push untouched, while the mouse position is still
    // moved into the group.
    ExpectVector(m_Event.delta, 0, -3);
    ExpectVector(m_Event.mousePosition, 5, 5);
}

TEST_F(GUIClipTest, StackErrorsAreReportedAndChangeNothing)
{
    struct Case
    {
        const char* name;
        void (*run)(GUIEvent& event);
        // Counts the root, so 1 means that just the root is left.
        size_t depthAfter;
        const char* error; // null: none
    };
    // The type passed to End decides the outcome. With one group left, type 0 reports and keeps
    // both entries, while type 12 silently goes from two entries to one. On an empty stack type 7
    // reports and type 11 does not.
    const Case cases[] = {
        { "pop the root", [](GUIEvent& e) { GUIClip::Pop(e, 0); }, 1, "Invalid GUIClip stack popping" },
        { "end with a group left",
          [](GUIEvent& e) {
              GUIClip::Push(e, 0, Rectf(0, 0, 1, 1), Vector2f(0, 0), Vector2f(0, 0), false);
              GUIClip::End(0);
          },
          2, "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced (type:0)" },
        { "end with a group left, event used",
          [](GUIEvent& e) {
              GUIClip::Push(e, 12, Rectf(0, 0, 1, 1), Vector2f(0, 0), Vector2f(0, 0), false);
              GUIClip::End(12);
          },
          1, nullptr },
        { "end balanced", [](GUIEvent&) { GUIClip::End(7); }, 0, nullptr },
        { "end twice", [](GUIEvent&) { GUIClip::End(7); GUIClip::End(7); }, 0,
          "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced (type:7)" },
        { "end empty, ignored event", [](GUIEvent&) { GUIClip::End(7); GUIClip::End(11); }, 0, nullptr },
        { "push on an empty stack", [](GUIEvent& e) { GUIClip::End(7); GUIClip::Push(e, 0, Rectf(0, 0, 1, 1), Vector2f(0, 0), Vector2f(0, 0), false); },
          0, "GUIClip pushing empty stack not allowed." },
    };
    for (const Case& c : cases)
    {
        // Rows leave between zero and two entries behind. Begin has to start over with a single
        // root, or the depths expected below would depend on the row before.
        GUIClip::Begin(m_Event, 0);
        // Cleared after Begin, so that only what the row itself logs is compared.
        Errors().clear();
        // The callback's message carries no source location; that appears only in the printed
        // output, which is therefore captured as well.
        testing::internal::CaptureStdout();
        c.run(m_Event);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(GUIClip::GetDepth(), c.depthAfter) << c.name;
        if (c.error != nullptr)
        {
            // Comparing whole lists also fails when an error is logged twice.
            EXPECT_EQ(Errors(), std::vector<std::string> { c.error }) << c.name;
            // The search stops before the line number, so edits to the clip source do not break
            // the test.
            EXPECT_NE(printed.find("(Filename: Runtime/GUI/GUIClip Line: "), std::string::npos) << c.name << ": " << printed;
        }
        else
            EXPECT_TRUE(Errors().empty()) << c.name;
    }
}

TEST_F(GUIClipTest, SingularMatrixIsIgnored)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    GUIClip::SetMatrix(m_Event, m_Event.type, scale);
    ExpectVector(GUIClip::Unclip(Vector2f(3, 4)), 6, 8);
    // The mouse goes through the inverse of the matrix: 15 / 2 and 25 / 2.
    ExpectVector(m_Event.mousePosition, 7.5f, 12.5f);

    Matrix4x4f flat;
    // A zero scale on one axis makes the determinant zero, so there is no inverse to convert the
    // mouse with.
    flat.SetScale(Vector3f(1, 1, 0));
    GUIClip::SetMatrix(m_Event, m_Event.type, flat);
    EXPECT_EQ(Errors(), std::vector<std::string> {
                            "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?" });
    // Still doubled: the refused matrix leaves the earlier one in force.
    ExpectVector(GUIClip::Unclip(Vector2f(3, 4)), 6, 8);
}

// The opaque part spans 0.875 of the texture. Over a width of 100 that is 0.00875 per pixel, so a
// point 10 pixels left of the rect lands 0.0875 before its edge.
TEST(GUIClipRect, ClipMatrixMapsTheRectOntoTheOpaqueTexels)
{
    struct Case
    {
        Rectf rect;
        Vector3f point;
        float u, v;
    };
    // The clip texture is 16 texels wide: 0.0625 to 0.9375 is its opaque part.
    const Case cases[] = {
        { Rectf(10, 20, 100, 50), Vector3f(10, 20, 0), 0.0625f, 0.0625f },
        { Rectf(10, 20, 100, 50), Vector3f(110, 70, 5), 0.9375f, 0.9375f },
        { Rectf(10, 20, 100, 50), Vector3f(60, 45, 0), 0.5f, 0.5f },
        { Rectf(10, 20, 100, 50), Vector3f(0, 20, 0), 0.0625f - 0.0875f, 0.0625f },
        // No area, or less: everything lands on the transparent corner.
        { Rectf(5, 5, 0, 10), Vector3f(5, 6, 0), 0.0f, 0.0f },
        { Rectf(5, 5, 10, 0), Vector3f(5, 5, 0), 0.0f, 0.0f },
        { Rectf(5, 5, -4, -4), Vector3f(3, 3, 0), 0.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        const Matrix4x4f m = ComputeGUIClipMatrix(c.rect);
        // A zero width or height must not turn into a division by zero, so every element is
        // checked before the matrix is used.
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(m[i])) << i;
        const Vector3f uv = m.MultiplyPoint3(c.point);
        EXPECT_NEAR(uv.x, c.u, 1e-5f) << c.rect.width;
        EXPECT_NEAR(uv.y, c.v, 1e-5f) << c.rect.height;
        // The third coordinate is 1 whatever the depth of the point; the second row goes in with a
        // z of 5.
        EXPECT_FLOAT_EQ(uv.z, 1.0f);
    }
}
