// The managed immediate-mode GUI driven by events queued to the GUI manager:
// the filtered event types, control IDs across passes, tab navigation, the
// pass's exits, the basic controls and styles re-applied to their native
// record on every setter.

#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Drives scripted behaviours through the real GUI manager and compares the text lines they trace.
// A line names the probe and the event, followed by the results of its controls.
class GUIControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeGUIManager();
        // Throws away lines left from before, since each comparison expects just its own.
        ScriptingTest::TakeTrace();
        // The hot control lives in managed static state and outlasts a test. A leftover one would
        // swallow the first press.
        CallStatic("ReleaseHotControl");
    }
    void TearDown() override
    {
        // The behaviours go first, while the GUI manager still exists.
        ScriptingTest::DestroyAllObjects();
        CleanupGUIManager();
        // Keyboard focus is managed static state too, and neither step above resets it.
        CallStatic("SetKeyboardControl", 0);
    }

    static MonoClassField* Field(MonoObject* instance, const char* name)
    {
        // Null when the class has no field of that name.
        return mono_class_get_field_from_name(mono_object_get_class(instance), name);
    }
    MonoBehaviour* NewProbe(const char* scenario, const char* className = "ControlProbe")
    {
        MonoBehaviour* probe = ScriptingTest::AddScriptedGameObject(scenario, className);
        MonoObject* instance = probe->GetInstance();
        // The scenario field is optional: without it the probe is used as created. Mono takes a
        // reference such as a string directly as the value, not by address.
        if (MonoClassField* field = Field(instance, "scenario"))
            mono_field_set_value(instance, field, mono_string_new(mono_domain_get(), scenario));
        return probe;
    }
    static void SetInt(MonoBehaviour* behaviour, const char* name, int value)
    {
        // An int is a value type, so Mono wants its address here. The field has to exist, as the
        // lookup result goes straight in.
        mono_field_set_value(behaviour->GetInstance(), Field(behaviour->GetInstance(), name), &value);
    }
    // Calls a static method of GUIPassChecks with one int or with none. An argument of -1 stands
    // for none, so -1 itself cannot be passed.
    static MonoObject* CallStatic(const char* method, int argument = -1)
    {
        // The parameter count is part of the lookup, so a method is found only when called with
        // the right number of arguments.
        MonoMethod* m = ScriptingTest::ScriptMethod("GUIPassChecks", method, argument == -1 ? 0 : 1);
        EXPECT_NE(m, nullptr) << method;
        if (m == nullptr)
            return nullptr;
        void* args[] = { &argument };
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(m, nullptr, argument == -1 ? nullptr : args, &exception);
        // A managed exception fails the test but does not stop it, so the result may be null for
        // the caller.
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    // Unboxing yields a pointer into the managed object, so the int is copied out at once.
    static int KeyboardControl() { return *static_cast<int*>(mono_object_unbox(CallStatic("KeyboardControl"))); }

    // The default point lies inside the button, repeat button and toggle of the probes; the tests
    // use (300, 300) for outside.
    static GUIEvent Event(int type, float x = 10.0f, float y = 20.0f)
    {
        GUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        return event;
    }
    // Character and key code are set apart from each other, because the focus tests need one
    // without the other.
    static GUIEvent Key(int character, int keyCode, bool shift)
    {
        GUIEvent event = Event(GUIEvent::kKeyDown);
        event.character = static_cast<uint16_t>(character);
        event.keyCode = static_cast<int16_t>(keyCode);
        event.modifiers = shift ? 1 : 0;
        return event;
    }
    static GUIEvent TabKey(bool shift) { return Key(9, 9, shift); }
    // The trace of one event through the behaviours.
    std::vector<std::string> Send(const GUIEvent& event)
    {
        // Queued and processed in one go, so the returned trace belongs to this event alone.
        GUI().QueueEvent(event);
        GUI().ProcessQueuedEvents();
        return ScriptingTest::TakeTrace();
    }
    std::vector<std::string> Repaint()
    {
        // Goes to the manager directly instead of through the queue. No position is given, so the
        // repaint works with the mouse where the last event left it.
        GUI().Repaint();
        return ScriptingTest::TakeTrace();
    }
    GUIManager& GUI() { return *GetGUIManagerState(); }
};

using Lines = std::vector<std::string>;
} // namespace

// Only the fourth group of a row tells the controls apart: enabled, mouse outside, 7777 hot. There
// a press reaches 7777 alone although the filtered type is 11, a drag stays 3 for 7777 but becomes
// 11 for the other two, and a key reaches 7777 and 8888 but not 1. The last four groups, with the
// GUI disabled, are 11 throughout.
TEST_F(GUIControlTest, EventTypesAreFilteredByEnabledClipAndControl)
{
    NewProbe("filter");
    struct Case
    {
        int type;
        const char* expected;
    };
    // Cells: enabled, then the mouse inside the clip, then no hot control or
    // 7777; each the filtered type, then as seen by 7777, 8888 (the keyboard
    // control) and 1.
    const Case cases[] = {
        { GUIEvent::kMouseDown, "filter MouseDown 0,0,0,0 0,0,0,0 11,11,11,11 11,0,11,11 11,11,11,11 11,11,11,11 11,11,11,11 11,11,11,11 other:4 hot:False" },
        { GUIEvent::kMouseDrag, "filter MouseDrag 3,3,3,3 3,3,3,3 3,3,3,3 3,3,11,11 11,11,11,11 11,11,11,11 11,11,11,11 11,11,11,11 other:4 hot:False" },
        { GUIEvent::kKeyDown, "filter KeyDown 4,4,4,4 4,4,4,4 4,4,4,4 4,4,4,11 11,11,11,11 11,11,11,11 11,11,11,11 11,11,11,11 other:4 hot:False" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Send(Event(c.type)), Lines { c.expected }) << c.type;
    // Repaint stays 7 in all cells, so disabled controls and those away from the mouse are still
    // drawn.
    EXPECT_EQ(Repaint(), Lines { "filter Repaint 7,7,7,7 7,7,7,7 7,7,7,7 7,7,7,7 7,7,7,7 7,7,7,7 7,7,7,7 7,7,7,7 other:4 hot:False" });
}

TEST_F(GUIControlTest, ButtonsAnswerOnceForAReleaseInsideAfterAPress)
{
    NewProbe("button");
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp)), Lines { "button MouseUp False hot:False" }) << "a release without a press";
    EXPECT_EQ(Send(Event(GUIEvent::kMouseDown)), Lines { "button MouseDown False hot:True" });
    // Dragging out keeps the button hot, which is why the release back inside still answers.
    EXPECT_EQ(Send(Event(GUIEvent::kMouseDrag, 300, 300)), Lines { "button MouseDrag False hot:True" });
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp)), Lines { "button MouseUp True hot:False" });
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp)), Lines { "button MouseUp False hot:False" }) << "exactly once";
    // Pressed inside, released outside.
    Send(Event(GUIEvent::kMouseDown));
    // The release gives up the hot control even though it answers nothing; otherwise the next
    // press elsewhere would find it taken.
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp, 300, 300)), Lines { "button MouseUp False hot:False" });
    // A press outside takes nothing.
    EXPECT_EQ(Send(Event(GUIEvent::kMouseDown, 300, 300)), Lines { "button MouseDown False hot:False" });
}

TEST_F(GUIControlTest, RepeatButtonsAnswerInEveryRepaintWhileHeldInside)
{
    NewProbe("repeat");
    EXPECT_EQ(Repaint(), Lines { "repeat Repaint False hot:False" });
    Send(Event(GUIEvent::kMouseDown));
    // The answer needs both the hot control and the mouse inside. Two repaints in a row show that
    // answering does not use up the press.
    EXPECT_EQ(Repaint(), Lines { "repeat Repaint True hot:True" });
    EXPECT_EQ(Repaint(), Lines { "repeat Repaint True hot:True" });
    EXPECT_EQ(Send(Event(GUIEvent::kMouseDrag, 300, 300)), Lines { "repeat MouseDrag False hot:True" }) << "drags are not used";
    // The drag moved the mouse to (300, 300). The button stays hot, so coming back inside would
    // resume the answers.
    EXPECT_EQ(Repaint(), Lines { "repeat Repaint False hot:True" }) << "held outside";
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp)), Lines { "repeat MouseUp True hot:False" });
}

// The first word after the event is the toggle's value, the second whether the GUI counts as
// changed. The press alone alters neither.
TEST_F(GUIControlTest, TogglesFlipOnAReleaseInsideAndSetChanged)
{
    NewProbe("toggle");
    EXPECT_EQ(Send(Event(GUIEvent::kMouseDown)), Lines { "toggle MouseDown False False hot:True" });
    EXPECT_EQ(Repaint(), Lines { "toggle Repaint False False hot:True" });
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp)), Lines { "toggle MouseUp True True hot:False" });
    Send(Event(GUIEvent::kMouseDown));
    // The value is still True from the first click, while the changed flag is False: it covers one
    // event and does not carry over.
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp, 300, 300)), Lines { "toggle MouseUp True False hot:False" }) << "released outside";
}

TEST_F(GUIControlTest, GridsAndToolbarsSelectTheButtonReleasedOn)
{
    // Five buttons in two columns of 50 with a gap of 4, three rows of 20.
    MonoBehaviour* grid = NewProbe("grid");
    EXPECT_EQ(Send(Event(GUIEvent::kMouseDown, 40, 45)), Lines { "grid MouseDown 1 False hot:True" });
    // Counted from zero, the last row is row 2 and x = 40 is in column 0, so the index is 2 * 2 +
    // 0 = 4.
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp, 40, 45)), Lines { "grid MouseUp 4 True hot:False" }) << "the single button of the last row";
    Send(Event(GUIEvent::kMouseDown, 60, 5));
    // The press was over the second column; the selection follows the release position alone.
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp, 52, 5)), Lines { "grid MouseUp 0 True hot:False" }) << "in the gap: the nearest";
    // Released far outside: the selection stays and nothing changed.
    Send(Event(GUIEvent::kMouseDown, 60, 5));
    // A release this far away is not pulled to the nearest button as one in the gap is.
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp, 9000, 9000)), Lines { "grid MouseUp 0 False hot:False" });
    EXPECT_EQ(Repaint(), Lines { "grid Repaint 0 False hot:False" });
    // The grid has to go, or its lines would mix with those of the toolbar.
    ScriptingTest::DestroyAllObjects();

    NewProbe("toolbar");
    EXPECT_EQ(Send(Event(GUIEvent::kMouseDown, 80, 10)), Lines { "toolbar MouseDown 1 False hot:True" });
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp, 80, 10)), Lines { "toolbar MouseUp 2 True hot:False" });
    Send(Event(GUIEvent::kMouseDown, 5, 10));
    // Far off to the left counts as outside as well, so the selection stays at 2 instead of
    // becoming 0.
    EXPECT_EQ(Send(Event(GUIEvent::kMouseUp, -9000, 10)), Lines { "toolbar MouseUp 2 False hot:False" });
    (void)grid;
}

// From no focus the stops are visited 0, 1, 2, 0 forwards and then 2, 1 backwards. Focus is read
// back from the managed side after each key.
TEST_F(GUIControlTest, TabWalksTheTabStopsAndWrapsAtBothEnds)
{
    NewProbe("tabs");
    // The IDs come from a counter that runs on across tests, so they are read from a first repaint
    // instead of being written down here.
    const Lines first = Repaint();
    ASSERT_EQ(first.size(), 1u);
    int ids[3] = {};
    ASSERT_EQ(std::sscanf(first[0].c_str(), "tabs Repaint %d %d %d", &ids[0], &ids[1], &ids[2]), 3) << first[0];

    Send(TabKey(false));
    EXPECT_EQ(KeyboardControl(), ids[0]) << "from none: the first";
    Send(TabKey(false));
    EXPECT_EQ(KeyboardControl(), ids[1]);
    Send(TabKey(false));
    EXPECT_EQ(KeyboardControl(), ids[2]);
    Send(TabKey(false));
    EXPECT_EQ(KeyboardControl(), ids[0]) << "from the last: the first";
    Send(TabKey(true));
    EXPECT_EQ(KeyboardControl(), ids[2]) << "from the first backwards: the real last";
    Send(TabKey(true));
    EXPECT_EQ(KeyboardControl(), ids[1]) << "the nearest before";
    // Clearing the focus tests the backward search from none, a different start from the wrap at
    // the first stop.
    CallStatic("SetKeyboardControl", 0);
    Send(TabKey(true));
    EXPECT_EQ(KeyboardControl(), ids[2]) << "from none backwards: the last";
}

// The typed character starts the focus search: a tab, or a back tab (25),
// whose direction the shift key alone decides; other keys start none, a key
// code 25 without its character included.
TEST_F(GUIControlTest, TabAndBackTabCharactersMoveTheFocus)
{
    NewProbe("tabs");
    const Lines first = Repaint();
    ASSERT_EQ(first.size(), 1u);
    int ids[3] = {};
    ASSERT_EQ(std::sscanf(first[0].c_str(), "tabs Repaint %d %d %d", &ids[0], &ids[1], &ids[2]), 3) << first[0];
    struct Case
    {
        const char* name;
        int character, keyCode;
        bool shift;
        int expected; // index into ids; -1: no control
    };
    const Case cases[] = {
        { "tab", 9, 9, false, 0 },
        { "shift tab", 9, 9, true, 2 },
        { "back tab", 25, 0, false, 0 },
        { "shift back tab", 25, 0, true, 2 },
        { "a letter", 'a', 'a', false, -1 },
        { "key code 25 alone", 0, 25, false, -1 },
    };
    for (const Case& c : cases)
    {
        // Each row begins without focus, so a forward search must land on the first stop and a
        // backward one on the last. A key that starts no search leaves the control at 0.
        CallStatic("SetKeyboardControl", 0);
        Send(Key(c.character, c.keyCode, c.shift));
        EXPECT_EQ(KeyboardControl(), c.expected < 0 ? 0 : ids[c.expected]) << c.name;
    }
}

TEST_F(GUIControlTest, ControlsInsertedInFrontTakeFreshIDsForOnePass)
{
    MonoBehaviour* tracer = ScriptingTest::AddScriptedGameObject("Ids", "GUITracer");
    auto hints = [&](std::initializer_list<int> values) {
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_int32_class(), values.size());
        int i = 0;
        for (int hint : values)
            mono_array_set(array, int, i++, hint);
        // The array is a reference, so it is passed as it is and not by address.
        mono_field_set_value(tracer->GetInstance(), Field(tracer->GetInstance(), "hints"), array);
    };
    auto idsOf = [&]() {
        const Lines trace = Repaint();
        // This behaviour traces its layout as well as its repaint; the repaint comes last and is
        // the line compared.
        EXPECT_EQ(trace.size(), 2u);
        return trace.back();
    };
    hints({ 5, 7 });
    const std::string before = idsOf();
    EXPECT_EQ(idsOf(), before);
    hints({ 9, 5, 7 });
    const std::string inserted = idsOf();
    int a = 0, b = 0, c = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(before.c_str(), "Ids Repaint %d %d", &x, &y), 2);
    ASSERT_EQ(std::sscanf(inserted.c_str(), "Ids Repaint %d %d %d", &a, &b, &c), 3);
    // Hint 9 is not in the list, so it is appended and the read index moves to the end. The old
    // entries of 5 and 7 are then behind it, and both get new IDs.
    EXPECT_NE(b, x);
    EXPECT_NE(c, y);
    // The list now holds the hints 5, 7, 9, 5, 7. Read from the start, 5 and 7 match the first two
    // entries again.
    hints({ 5, 7 });
    EXPECT_EQ(idsOf(), before) << "back to the old order, back to the old IDs";
}

TEST_F(GUIControlTest, OnlyAGUIExitLeavesThePassQuietly)
{
    struct Case
    {
        int mode;
        bool reported;
    };
    // Mode 2 has to leave something in the log, modes 0 and 1 nothing.
    for (Case c : { Case { 2, true }, Case { 0, false }, Case { 1, false } })
    {
        MonoBehaviour* probe = NewProbe("exit", "ExitProbe");
        SetInt(probe, "mode", c.mode);
        // Made anew in each round and after the probe, so the entries come from this repaint only.
        ScriptingTest::LogCapture log;
        // Both lines appear in every mode: leaving the layout early does not cancel the repaint
        // that follows.
        EXPECT_EQ(Repaint(), (Lines { "exit Layout", "exit Repaint" })) << c.mode;
        EXPECT_EQ(!log.Entries().empty(), c.reported) << c.mode;
        ScriptingTest::DestroyAllObjects();
    }
    // Asked after the exits above: a pass left open by one of them would let this control through.
    MonoString* outside = reinterpret_cast<MonoString*>(CallStatic("ControlOutsideAPass"));
    char* text = mono_string_to_utf8(outside);
    EXPECT_STREQ(text, "refused") << "the pass ended";
    // The UTF-8 copy was allocated by Mono, so it goes back through Mono's own free.
    mono_free(text);
}

TEST_F(GUIControlTest, EverySetterReappliesTheStyleToItsNativeRecord)
{
    MonoObject* managed = CallStatic("EditedStyle");
    ASSERT_NE(managed, nullptr);
    void* pointer = nullptr;
    // m_Ptr holds the address of the native record, so reading the field fills the pointer itself.
    mono_field_get_value(managed, Field(managed, "m_Ptr"), &pointer);
    ASSERT_NE(pointer, nullptr);
    // The managed style owns the record; it is only looked at here and must not be deleted.
    const GUIStyle& style = *static_cast<const GUIStyle*>(pointer);
    // The sides and offsets have values of their own from 1 to 9, so a swapped side or field shows
    // up as a wrong number.
    EXPECT_EQ(style.padding.left, 1);
    EXPECT_EQ(style.padding.right, 2);
    EXPECT_EQ(style.padding.top, 3);
    EXPECT_EQ(style.padding.bottom, 4);
    EXPECT_EQ(style.margin.left, 5);
    EXPECT_EQ(style.border.bottom, 6);
    EXPECT_EQ(style.overflow.top, 7);
    EXPECT_EQ(style.hover.textColor.g, 1.0f);
    EXPECT_EQ(style.onFocused.textColor.b, 1.0f);
    EXPECT_EQ(style.contentOffset.x, 8.0f);
    EXPECT_EQ(style.contentOffset.y, 9.0f);
}
