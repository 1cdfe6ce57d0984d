// Sliders and scrollbars on a set clock, scroll views, windows and text
// fields with the on-screen keyboard, driven by events queued to the GUI
// manager.

#include "Runtime/GUI/GUIManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/Player/KeyboardDelegate.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"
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
using PanelLines = std::vector<std::string>;

// Each test builds a scripted probe in the embedded Mono runtime, writes its fields by name,
// queues input to the GUI manager and compares the trace lines the script records. NewPanel must
// come before the field setters and GetInt, because they act on whichever probe it made last.
// Sending an event or repainting also takes the trace, so what comes back belongs to that step
// alone. Time is a field on the script, which lets repeat delays be checked without waiting.
// Static script methods serve for state that is not a field of the probe, such as a text
// selection.
class GUIPanelTest : public ::testing::Test
{
protected:
    // Lines already in the trace are taken and dropped, so that the first comparison of a test
    // sees only its own output.
    void SetUp() override
    {
        InitializeGUIManager();
        ScriptingTest::TakeTrace();
        CallPanelStatic("ResetPanels");
    }
    // The scripted objects are destroyed while the GUI manager still exists, the reverse of the
    // order in which a test sets them up.
    void TearDown() override
    {
        ScriptingTest::DestroyAllObjects();
        CleanupGUIManager();
    }

    // A wrong name is reported with EXPECT because gtest's ASSERT macros return without a value
    // and do not compile in a function that returns one.
    static MonoClassField* PanelField(MonoObject* instance, const char* name)
    {
        MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
        EXPECT_NE(field, nullptr) << name;
        return field;
    }
    // Replaces m_Probe but does not destroy the previous probe. A test that wants a single panel
    // calls DestroyAllObjects first, otherwise the older one goes on receiving events and adding
    // lines to the trace.
    MonoBehaviour* NewPanel(const char* scenario)
    {
        m_Probe = ScriptingTest::AddScriptedGameObject(scenario, "PanelProbe");
        MonoObject* instance = m_Probe->GetInstance();
        // A string is a reference field, so Mono takes the object pointer itself; the int, float
        // and bool setters pass the address of the value instead.
        mono_field_set_value(instance, PanelField(instance, "scenario"), mono_string_new(mono_domain_get(), scenario));
        return m_Probe;
    }
    void SetInt(const char* name, int value) { mono_field_set_value(m_Probe->GetInstance(), PanelField(m_Probe->GetInstance(), name), &value); }
    void SetFloat(const char* name, float value) { mono_field_set_value(m_Probe->GetInstance(), PanelField(m_Probe->GetInstance(), name), &value); }
    // Mono writes as many bytes as the managed field has, so the value goes through MonoBoolean,
    // whose size matches a managed bool, and not through a C++ bool.
    void SetBool(const char* name, bool value)
    {
        MonoBoolean b = value ? 1 : 0;
        mono_field_set_value(m_Probe->GetInstance(), PanelField(m_Probe->GetInstance(), name), &b);
    }
    void SetString(const char* name, const char* value)
    {
        mono_field_set_value(m_Probe->GetInstance(), PanelField(m_Probe->GetInstance(), name), mono_string_new(mono_domain_get(), value));
    }
    // Mono copies the field into the given address, so the named field has to be a 32-bit integer.
    int GetInt(const char* name)
    {
        int value = 0;
        mono_field_get_value(m_Probe->GetInstance(), PanelField(m_Probe->GetInstance(), name), &value);
        return value;
    }
    // -1 stands for "no argument", so it can't be passed as a real value, and a second argument
    // counts only when the first is given. Thus ("Selection", id) looks for a method with one
    // parameter and ("SetSelectPos", id, 1) for one with two. A non-null result must be a string;
    // a null one, as from a void method, gives an empty string.
    static std::string CallPanelStatic(const char* method, int argument = -1, int second = -1)
    {
        const int count = argument == -1 ? 0 : (second == -1 ? 1 : 2);
        MonoMethod* m = ScriptingTest::ScriptMethod("PanelChecks", method, count);
        EXPECT_NE(m, nullptr) << method;
        if (m == nullptr)
            return std::string();
        // Mono takes value-type arguments by address. With one parameter the second entry is not
        // read.
        void* args[] = { &argument, &second };
        // Given somewhere to store it, Mono hands a script exception back here, where it becomes a
        // test failure under the method's name.
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(m, nullptr, count == 0 ? nullptr : args, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        if (result == nullptr)
            return std::string();
        // Mono allocates this buffer, so the text is copied out before mono_free releases it.
        char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(result));
        std::string copy(text);
        mono_free(text);
        return copy;
    }

    static GUIEvent PanelEvent(int type, float x, float y)
    {
        GUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        return event;
    }
    // The queue is processed at once, so the result covers this event and any layout lines the
    // script traces for it.
    PanelLines Send(int type, float x, float y)
    {
        GUI().QueueEvent(PanelEvent(type, x, y));
        GUI().ProcessQueuedEvents();
        return ScriptingTest::TakeTrace();
    }
    // An event queued with this type reaches the script as ScrollWheel, as the traces of the wheel
    // test show.
    PanelLines Wheel(float x, float y, float dx, float dy)
    {
        GUIEvent event = PanelEvent(GUIEvent::kNoMouseDelta, x, y);
        event.delta = Vector2f(dx, dy);
        GUI().QueueEvent(event);
        GUI().ProcessQueuedEvents();
        return ScriptingTest::TakeTrace();
    }
    PanelLines Repaint()
    {
        GUI().Repaint();
        return ScriptingTest::TakeTrace();
    }
    // The clock keeps the given time for later events too, until it is set again.
    PanelLines RepaintAt(int ms)
    {
        SetInt("clockMs", ms);
        return Repaint();
    }
    GUIManager& GUI() { return *GetGUIManagerState(); }

    // Not owned here: DestroyAllObjects ends the probe's life, after which the pointer must not be
    // used until NewPanel sets it again.
    MonoBehaviour* m_Probe = nullptr;
};
} // namespace

TEST_F(GUIPanelTest, PlainSlidersJumpToThePressAndFollowTheDrag)
{
    // 110 pixels, a thumb of 10: one pixel per value.
    NewPanel("slider");
    // Centred on 55, the 10-pixel thumb starts at 50, which is the value. The drag then adds its
    // 20 pixels as 20 values.
    EXPECT_EQ(Send(GUIEvent::kMouseDown, 55, 10), PanelLines { "slider MouseDown 50 hot:True" }) << "the thumb's centre jumps to the press";
    EXPECT_EQ(Send(GUIEvent::kMouseDrag, 75, 10), PanelLines { "slider MouseDrag 70 hot:True" });
    EXPECT_EQ(Send(GUIEvent::kMouseDrag, 400, 10), PanelLines { "slider MouseDrag 100 hot:True" }) << "clamped to the end";
    EXPECT_EQ(Send(GUIEvent::kMouseUp, 400, 10), PanelLines { "slider MouseUp 100 hot:False" });

    // A thumb of 4 pixels at 50 covers 53 to 57 and is hit from 49 to 61.
    ScriptingTest::DestroyAllObjects();
    NewPanel("thinslider");
    SetFloat("value", 50);
    EXPECT_EQ(Send(GUIEvent::kMouseDown, 60, 10), PanelLines { "thinslider MouseDown 50 hot:True" }) << "inside the widened thumb: a drag";
    // Value 50 starts the thumb at 53, so a value takes 1.06 pixels. The drag from 60 covers 10.6
    // pixels, which is 10 values.
    EXPECT_EQ(Send(GUIEvent::kMouseDrag, 70.6f, 10), PanelLines { "thinslider MouseDrag 60 hot:True" });
    Send(GUIEvent::kMouseUp, 70, 10);
    // The drag left the value at 60; setting it back puts the thumb at 53 to 57 again, so that 62
    // falls just outside the hit area.
    SetFloat("value", 50);
    // Centred on 62, the thumb starts at 60, and 60 / 1.06 is 56.6.
    EXPECT_EQ(Send(GUIEvent::kMouseDown, 62, 10), PanelLines { "thinslider MouseDown 56.6 hot:True" }) << "beside it: a jump";
}

TEST_F(GUIPanelTest, ScrollbarTroughsPageAtOnceThenAfter250ThenEvery30Milliseconds)
{
    // Arrows of 10 at both ends, a trough from 10 to 120, one pixel per
    // value; the thumb spans 20 values (30 pixels).
    NewPanel("scrollbar");
    // At value 0 the thumb covers 10 to 40, so the press at 110 lies beyond it and pages forward
    // by 0.9 * 20 = 18.
    EXPECT_EQ(Send(GUIEvent::kMouseDown, 110, 10), PanelLines { "scrollbar MouseDown 18 owner:False hot:True" }) << "0.9 of the size at once";
    struct Step
    {
        int ms;
        const char* line;
    };
    // The mouse neither moves nor is released here; only the clock advances. 249 and 279 are the
    // last milliseconds before a page is due, which pins both delays exactly.
    const Step steps[] = {
        { 100, "scrollbar Repaint 18 owner:False hot:True" }, { 249, "scrollbar Repaint 18 owner:False hot:True" },
        { 250, "scrollbar Repaint 36 owner:False hot:True" }, { 279, "scrollbar Repaint 36 owner:False hot:True" },
        { 280, "scrollbar Repaint 54 owner:False hot:True" }, { 310, "scrollbar Repaint 72 owner:False hot:True" },
        // The thumb (82 to 112) has reached the mouse: paging stops.
        { 340, "scrollbar Repaint 72 owner:False hot:False" }, { 400, "scrollbar Repaint 72 owner:False hot:False" },
    };
    for (const Step& step : steps)
        EXPECT_EQ(RepaintAt(step.ms), PanelLines { step.line }) << step.ms;

    // Size 0: a press in the trough drags instead of paging.
    ScriptingTest::DestroyAllObjects();
    NewPanel("scrollbar");
    // Nine tenths of a size of 0 would page by nothing. The expected 45 is the press at 60 less
    // the 10-pixel arrow and half of a 10-pixel thumb.
    SetFloat("size", 0);
    EXPECT_EQ(Send(GUIEvent::kMouseDown, 60, 10), PanelLines { "scrollbar MouseDown 45 owner:False hot:True" });
    EXPECT_EQ(Send(GUIEvent::kMouseDrag, 80, 10), PanelLines { "scrollbar MouseDrag 65 owner:False hot:True" });
}

TEST_F(GUIPanelTest, ScrollbarArrowsStepByTenWhileHeldAndReleaseTheRepeat)
{
    struct Case
    {
        const char* name;
        float left, right, start;
        float x; // where the arrow is pressed
        const char* first;
        const char* repeated;
        const char* released;
    };
    // With a size of 20 the value ends at 80, not 100. An arrow that already points past its end
    // therefore leaves the value alone, yet still holds the mouse and owns the repeat.
    const Case cases[] = {
        { "right arrow", 0, 100, 0, 125, "10", "30", "30" },
        { "left arrow at the start", 0, 100, 0, 5, "0", "0", "0" },
        // Reversed ends: the right arrow steps down, clamped to [0, 80].
        { "reversed right arrow", 100, 0, 80, 125, "70", "50", "50" },
        { "reversed left arrow", 100, 0, 80, 5, "80", "80", "80" },
    };
    for (const Case& c : cases)
    {
        NewPanel("scrollbar");
        // SetUp resets the panels once per test, so each case has to do it for itself to start
        // without the previous case's state.
        CallPanelStatic("ResetPanels");
        SetFloat("left", c.left);
        SetFloat("right", c.right);
        SetFloat("value", c.start);
        SetInt("clockMs", 0);
        Send(GUIEvent::kMouseDown, c.x, 10);
        const PanelLines first = RepaintAt(0);
        EXPECT_EQ(first, PanelLines { std::string("scrollbar Repaint ") + c.first + " owner:True hot:True" }) << c.name << ": the press steps";
        // Nothing is due at 100 ms. The steps at 250 and 280 follow the one from the press, so the
        // right arrow goes 10, 20, 30 and the reversed one 70, 60, 50.
        RepaintAt(100);
        RepaintAt(250);
        const PanelLines repeated = RepaintAt(280);
        EXPECT_EQ(repeated, PanelLines { std::string("scrollbar Repaint ") + c.repeated + " owner:True hot:True" }) << c.name << ": 250 ms, then 30";
        EXPECT_EQ(Send(GUIEvent::kMouseUp, c.x, 10), PanelLines { std::string("scrollbar MouseUp ") + c.released + " owner:False hot:False" })
            << c.name << ": the release clears the repeat owner";
        ScriptingTest::DestroyAllObjects();
    }
}

TEST_F(GUIPanelTest, ScrollViewsShowTheBarsTheirContentNeeds)
{
    struct Case
    {
        float width, height;
        const char* returned;
    };
    // The view is 100 x 100, the bars 10 thick; (5, 5) is passed in.
    const Case cases[] = {
        { 50, 50, "0,0" },   // no bars: (0, 0) whatever was passed
        { 50, 200, "0,5" },  // taller: the vertical bar only
        { 95, 200, "5,5" },  // the vertical bar leaves 90: the horizontal one too (clamped to 95 - 90)
        { 200, 50, "5,0" },  // wider: the horizontal bar only
    };
    for (const Case& c : cases)
    {
        NewPanel("scroll");
        SetFloat("viewWidth", c.width);
        SetFloat("viewHeight", c.height);
        SetFloat("scrollX", 5);
        SetFloat("scrollY", 5);
        const PanelLines lines = Repaint();
        // Both lines are indexed below, so a wrong count has to end the test here.
        ASSERT_EQ(lines.size(), 2u) << c.width << "x" << c.height;
        // The layout pass returns the position as passed, even where the repaint then clamps it.
        // The ID figure is the same in all four cases, so controls after the view would not change
        // IDs when a bar appears.
        EXPECT_EQ(lines[0], "scroll Layout 5,5 ids:8 used:False hot:False") << "its own ID and six for the bars, drawn or not";
        EXPECT_EQ(lines[1], std::string("scroll Repaint ") + c.returned + " ids:8 used:False hot:False") << c.width << "x" << c.height;
        ScriptingTest::DestroyAllObjects();
    }
}

TEST_F(GUIPanelTest, TheWheelAndScrollToMoveTheViewInTheNextPass)
{
    NewPanel("scroll");
    SetFloat("viewHeight", 500);
    Repaint();
    // The event is used, but its own line still shows the old position; the 3 steps of 20 pixels
    // appear in the repaint that follows.
    EXPECT_EQ(Wheel(50, 50, 0, 3).back(), "scroll ScrollWheel 0,0 ids:- used:True hot:False");
    EXPECT_EQ(Repaint().back(), "scroll Repaint 0,60 ids:8 used:False hot:False") << "20 pixels a step";
    EXPECT_EQ(Wheel(300, 300, 0, 3).back(), "scroll ScrollWheel 0,60 ids:8 used:False hot:False") << "outside the view";

    // (0, 300, 10, 20) below the visible 90 x 90: just far enough to show its bottom.
    SetFloat("scrollY", 0);
    SetBool("scrollTo", true);
    // This pass makes the request and the next one shows its result: the target ends at 300 + 20 =
    // 320, less the 90 visible pixels gives 230.
    Repaint();
    EXPECT_EQ(Repaint().back(), "scroll Repaint 0,230 ids:8 used:False hot:False");
}

TEST_F(GUIPanelTest, AScriptsLayoutIsPlacedWithinTheScreenWidth)
{
    // Remembers whether this test created the screen manager, so that one already present is only
    // resized and restored, not destroyed.
    const bool madeScreen = GetScreenManagerPtr() == nullptr;
    if (madeScreen)
        CreateScreenManager();
    ScreenManager* screenManager = GetScreenManagerPtr();
    ASSERT_NE(screenManager, nullptr);
    const int oldWidth = screenManager->GetWidth(), oldHeight = screenManager->GetHeight();
    screenManager->SetSize(320, 480);
    const int screenWidth = screenManager->GetWidth();
    NewPanel("layout");
    SetFloat("value", 100000);
    const PanelLines wide = Repaint();
    ASSERT_EQ(wide.size(), 1u);
    int width = 0, screen = 0;
    ASSERT_EQ(std::sscanf(wide[0].c_str(), "layout Repaint %d of %d", &width, &screen), 2) << wide[0];
    EXPECT_EQ(screen, screenWidth);
    // The narrow case below asks for 40 pixels, which shows its own maximum at work only if the
    // screen is wider than that.
    ASSERT_GT(screen, 40) << "a screen to lay out on";
    EXPECT_EQ(width, screen) << "wider than the screen: the screen's width";
    SetFloat("value", 40);
    EXPECT_EQ(Repaint(), PanelLines { "layout Repaint 40 of " + std::to_string(screen) + " hot:False" }) << "narrower: its own maximum";
    screenManager->SetSize(oldWidth, oldHeight);
    if (madeScreen)
        DestroyScreenManager();
}

TEST_F(GUIPanelTest, WindowsOrderFocusDragAndLeave)
{
    // Window 1 at (10, 10), window 2 at (60, 60), both 100 x 100 with a
    // 20-pixel title to drag by.
    NewPanel("windows");
    // The order is listed front to back, while the repaint lines run the other way: window 2 is
    // drawn first and window 1 over it.
    EXPECT_EQ(Repaint(), (PanelLines { "windows Layout order:1,2 focus:-1 rect1:10 rect2:60 hot:False",
                                       "windows Repaint order:1,2 focus:-1 rect1:10 rect2:60 hot:False", "win2 Repaint", "win1 Repaint" }))
        << "a new window goes behind; drawn back to front";

    // Every event runs a layout pass first.
    EXPECT_EQ(Send(GUIEvent::kMouseDown, 150, 150),
              (PanelLines { "windows Layout order:1,2 focus:-1 rect1:10 rect2:60 hot:False", "win2 MouseDown",
                            "windows MouseDown order:2,1 focus:2 rect1:10 rect2:60 hot:False" }))
        << "the clicked window runs first, comes to the front and is focused";
    // Lets go of the mouse, so that the next press starts a new click.
    Send(GUIEvent::kMouseUp, 150, 150);

    // Dragged by its title 30 pixels right and down: the window uses the
    // events, so the script sees only the layout passes.
    EXPECT_EQ(Send(GUIEvent::kMouseDown, 70, 65), (PanelLines { "windows Layout order:2,1 focus:2 rect1:10 rect2:60 hot:False", "win2 MouseDown" }));
    // The press at (70, 65) lay in the overlap of both windows, and window 2 got it because it is
    // now in front. Moving 30 pixels takes its left edge from 60 to 90, which the next layout pass
    // reports.
    Send(GUIEvent::kMouseDrag, 100, 95);
    EXPECT_EQ(Send(GUIEvent::kMouseUp, 100, 95), (PanelLines { "windows Layout order:2,1 focus:2 rect1:10 rect2:90 hot:True", "win2 MouseUp" }))
        << "the dragged rectangle holds for one declaration";
    EXPECT_EQ(Repaint().front(), "windows Layout order:2,1 focus:2 rect1:10 rect2:60 hot:False") << "then the script's own again";

    const PanelLines outside = Send(GUIEvent::kMouseDown, 400, 400);
    ASSERT_FALSE(outside.empty());
    EXPECT_EQ(outside.back(), "windows MouseDown order:2,1 focus:-1 rect1:10 rect2:60 hot:False") << "a click outside every window";

    SetBool("declare2", false);
    // Window 2 is missing from this repaint's declarations; the layout pass of the next one shows
    // that it has left the order.
    Repaint();
    EXPECT_EQ(Repaint().front(), "windows Layout order:1 focus:-1 rect1:10 hot:False") << "an undeclared window is forgotten";

    SetInt("throwIn", 1);
    {
        // The capture lives only for this block, so the entries checked are those of the one
        // repaint that throws.
        ScriptingTest::LogCapture log;
        Repaint();
        EXPECT_FALSE(log.Entries().empty()) << "the exception is reported";
    }
    EXPECT_EQ(CallPanelStatic("WindowState"), "current:False focusLook:True") << "a throwing window restores its state";
}

TEST_F(GUIPanelTest, TextFieldsOpenTheKeyboardAndTakeItsText)
{
    Window window { Rect { Point {}, Size { 320, 480 } } };
    SetMainWindow(&window);
    InitKeyboardViewController();
    HideKeyboard();
    KeyboardDelegate* keyboard = GetKeyboardDelegate();
    ASSERT_NE(keyboard, nullptr);

    struct Case
    {
        const char* scenario;
        bool multiline;
        const char* typed;
        const char* shown; // in the repaint after typing, before done
    };
    // Typing adds to the "ab" already in the field: "abhello" is 7 characters long and is cut to
    // "abhel".
    const Case cases[] = {
        { "text", false, "hello", "abhel" },     // cut to 5
        { "text", true, "x", "abx" },            // an area: a multi-line keyboard
        { "password", false, "pq", "abpq" },     // the real text, masked only when drawn
    };
    for (const Case& c : cases)
    {
        NewPanel(c.scenario);
        SetString("text", "ab");
        SetInt("maxLength", 5);
        SetBool("multiline", c.multiline);
        Repaint();
        const PanelLines press = Send(GUIEvent::kMouseDown, 10, 10);
        const bool password = std::string(c.scenario) == "password";
        EXPECT_EQ(press, PanelLines { std::string(c.scenario) + " MouseDown ab changed:False hot:True" }) << c.scenario;
        // The view is dereferenced by the checks below, so the test stops here if the press opened
        // no keyboard.
        ASSERT_NE(keyboard->m_InputView, nullptr);
        EXPECT_EQ(keyboard->m_InputView->GetText(), "ab") << "opened with the real text";
        EXPECT_EQ(keyboard->m_Multiline, c.multiline) << c.scenario;
        EXPECT_EQ(keyboard->m_InputView->IsSecureTextEntry(), password);
        // A single-line field selects both characters of "ab", while an area leaves an empty
        // selection at the start.
        EXPECT_EQ(CallPanelStatic("Selection", GetInt("fieldID")), c.multiline ? "0,0" : "0,2") << "the focus selects a field's text";
        EXPECT_EQ(Send(GUIEvent::kMouseUp, 10, 10), PanelLines { std::string(c.scenario) + " MouseUp ab changed:False hot:False" })
            << "the release gives the mouse back";

        // A second press: no second focus notification, which would select again.
        CallPanelStatic("SetSelectPos", GetInt("fieldID"), 1);
        Send(GUIEvent::kMouseDown, 10, 10);
        Send(GUIEvent::kMouseUp, 10, 10);
        EXPECT_EQ(CallPanelStatic("Selection", GetInt("fieldID")), "0,1");

        OnScreenKeyboard::Get().FinishShowing();
        OnScreenKeyboard::Get().TypeText(c.typed);
        PanelLines typed = Repaint();
        ASSERT_FALSE(typed.empty());
        // The two text cases show the typed text at once but report no change yet; the password
        // stays "ab" here and becomes "abpq" only after done.
        const std::string expected = std::string(c.scenario) + " Repaint " + (password ? "ab" : c.shown) + " changed:False hot:False";
        EXPECT_EQ(typed.back(), expected) << c.scenario << ": a password changes only when done";
        // The two kinds of keyboard finish by different routes: an area through the delegate's
        // done call, a single-line field through the return key.
        if (c.multiline)
            keyboard->TextViewDone();
        else
            OnScreenKeyboard::Get().PressReturn();
        PanelLines done = Repaint();
        ASSERT_FALSE(done.empty());
        EXPECT_EQ(done.back(), std::string(c.scenario) + " Repaint " + c.shown + " changed:True hot:False") << c.scenario << ": done changes";
        ScriptingTest::DestroyAllObjects();
        // Closes the keyboard between cases, so that the next press has to open it with its own
        // text and settings.
        HideKeyboard();
    }
    // The window is a local of this test, so the keyboard's view is detached from it and the main
    // window cleared before it goes out of scope.
    GetKeyboardViewController()->GetView().RemoveFromSuperview();
    SetMainWindow(nullptr);
}
