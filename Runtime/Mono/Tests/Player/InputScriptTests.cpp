// The input script API and the native-to-script messages through the real
// runtime: the player starts on the scripted player's Data folder, touches
// come in through the shell's entry points, and the test scripts'
// ScriptingTests.InputProbe asks the managed API.

#include "Runtime/Mono/Tests/Player/ScriptProbe.h"

#include "Runtime/Input/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/KeyboardDelegate.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"

#include <mono/metadata/appdomain.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
std::string InputProbe(const char* name, std::vector<void*> args = {})
{
    return CallProbeText("InputProbe", name, std::move(args));
}

class InputScriptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ScriptedPlayerSession::Start(&RegisterSilentScriptTrace);
        // As the shell does once the player is up.
        if (IsPlayerInitialized())
            InitKeyboardViewController();
    }
    void SetUp() override
    {
        if (ScriptedPlayerSession::IsRefused())
            GTEST_SKIP() << kNeedsAProcessOfItsOwn;
        ASSERT_TRUE(ScriptedPlayerSession::IsRunning());
    }

    // Screen pixels, from the bottom left, of a window point.
    static std::string At(float x, float y)
    {
        const Vector2f position = ConvertTouchPositionForOrientation(x * GetScreenScaleFactor(), y * GetScreenScaleFactor());
        char text[64];
        std::snprintf(text, sizeof(text), "%g,%g", position.x, position.y);
        return text;
    }

    // A finger's change through the shell's entry, with every finger down.
    void Touch(PlatformTouch& touch, TouchPhase phase, float x, float y, double time)
    {
        touch = PlatformTouch(touch.GetId(), phase, Point { x, y }, phase == TouchPhase::Began ? Point { x, y } : touch.GetLocation(), 1, time);
        const PlatformTouch* changed[1] = { &touch };
        const TouchEvent event { TouchSet(m_Down.data(), m_Down.size()), time };
        if (phase == TouchPhase::Began)
            PlayerTouchesBegan(TouchSet(changed, 1), event);
        else if (phase == TouchPhase::Ended)
            PlayerTouchesEnded(TouchSet(changed, 1), event);
        else
            PlayerTouchesMoved(TouchSet(changed, 1), event);
    }

    std::vector<const PlatformTouch*> m_Down;
};
} // namespace

// Key code 0 is never held; codes above 529 (and below 0) are refused.
// Mouse buttons past the key codes are never held.
TEST_F(InputScriptTest, KeyCodesAndMouseButtonsInRange)
{
    EXPECT_TRUE(GetInputManager().IsPersistent()) << "the player's axes come from mainData";
    const struct
    {
        int code;
        const char* answer;
    } keys[] = { { 0, "False False" }, { 32, "False False" }, { 529, "False False" },
        { 530, "Invalid KeyCode enum." }, { -1, "Invalid KeyCode enum." } };
    for (const auto& key : keys)
    {
        int code = key.code;
        EXPECT_EQ(InputProbe("Key", { &code }), key.answer) << key.code;
    }

    GetInputManager().SetKeyState(529, true);
    int code = 529;
    EXPECT_EQ(InputProbe("Key", { &code }), "True True");
    int button = 529 - 323;
    EXPECT_EQ(InputProbe("MouseButton", { &button }), "True True False") << "joystick 9's last button is mouse button 206";
    button = 207;
    EXPECT_EQ(InputProbe("MouseButton", { &button }), "False False False");
    button = -324;
    EXPECT_EQ(InputProbe("MouseButton", { &button }), "False False False");
    PlayerUpdateFrame();
    GetInputManager().SetKeyState(529, false);
    PlayerUpdateFrame();
}

// Scripts read whether any key is held in place: it follows every change of
// the keys, the frame's end, a reset, another manager in the table and an
// empty slot; another manager's keys leave it alone.
TEST_F(InputScriptTest, AnyKeyFollowsTheKeysOfTheManagerInTheTable)
{
    InputManager& input = GetInputManager();
    const auto anyKey = [] { return CallProbeValue<bool>("InputProbe", "AnyKey", {}); };
    const auto expect = [&](const char* state) { EXPECT_EQ(anyKey(), GetInputManagerPtr() != nullptr && GetInputManagerPtr()->GetAnyKey()) << state; };
    expect("at the start");
    ASSERT_FALSE(anyKey());
    // (key, down, then the frame ends, what happened)
    const struct
    {
        int key;
        bool down;
        bool endFrame;
        const char* state;
    } steps[] = {
        { 32, true, false, "a key went down" },
        { 32, true, true, "the key is held past the frame's end" },
        { 32, false, false, "the key went up" },
        { 324, true, false, "a mouse button went down" },
        { 324, false, false, "and up within the frame: it counts as held" },
        { 324, false, true, "the frame ended" },
    };
    for (const auto& step : steps)
    {
        input.SetKeyState(step.key, step.down);
        if (step.endFrame)
            input.InputEndFrame();
        expect(step.state);
    }
    input.SetKeyState(40, true);
    expect("a key held before a reset");
    input.ResetInputAxes();
    expect("after the reset");
    input.SetKeyState(40, true);

    InputManager* other = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic()));
    other->SetKeyState(41, false);
    expect("beside another manager with no keys");
    GameManager*& slot = GetManagerTable().managers[kInputManager];
    slot = other;
    expect("with the other manager in the table");
    slot = nullptr;
    expect("with no manager in the table");
    slot = &input;
    expect("with the first manager back");
    DeleteObjectLowLevel(other);
    input.SetKeyState(40, false);
    PlayerUpdateFrame();
    expect("a frame later");
}

// Touches as scripts see them, the mouse they make, and the index checks.
TEST_F(InputScriptTest, TouchesAndTheMouseTheyMake)
{
    EXPECT_EQ(InputProbe("Touches"), "0");
    int index = 0;
    EXPECT_EQ(InputProbe("TouchAt", { &index }), "Index out of bounds.");

    PlatformTouch first(101, TouchPhase::Began, Point {}, Point {}, 1, 0.0);
    PlatformTouch second(102, TouchPhase::Began, Point {}, Point {}, 1, 0.0);
    m_Down = { &first };
    Touch(first, TouchPhase::Began, 10, 5, 1.0);
    m_Down = { &first, &second };
    Touch(second, TouchPhase::Began, 30, 5, 1.0);
    PlayerUpdateTouches();
    EXPECT_EQ(InputProbe("Touches"), "2 | 0 Began " + At(10, 5) + " d0,0 t0 tap1 | 1 Began " + At(30, 5) + " d0,0 t0 tap1");
    int zero = 0, one = 1;
    EXPECT_EQ(InputProbe("MouseButton", { &zero }), "True True False");
    EXPECT_EQ(InputProbe("MouseButton", { &one }), "True True False");
    EXPECT_EQ(InputProbe("Mouse"), At(20, 5) + ",0 True");
    for (int bad : { -1, 2 })
        EXPECT_EQ(InputProbe("TouchAt", { &bad }), "Index out of bounds.") << bad;
    PlayerUpdateFrame();

    Touch(first, TouchPhase::Ended, 10, 5, 1.5);
    m_Down = { &second };
    Touch(second, TouchPhase::Ended, 30, 5, 1.5);
    m_Down.clear();
    PlayerUpdateTouches();
    EXPECT_EQ(InputProbe("Touches"), "2 | 0 Ended " + At(10, 5) + " d0,0 t0.5 tap1 | 1 Ended " + At(30, 5) + " d0,0 t0.5 tap1");
    EXPECT_EQ(InputProbe("MouseButton", { &zero }), "False False True");
    PlayerUpdateFrame();
    PlayerUpdateTouches();
    EXPECT_EQ(InputProbe("Touches"), "0");
    PlayerUpdateFrame();
}

TEST_F(InputScriptTest, DeviceIdentityAndOrientation)
{
    // The device is held the way the screen is turned, whatever the
    // screen's shape: this player's settings keep the default, portrait.
    const std::string device = InputProbe("Device");
    EXPECT_EQ(device.substr(0, device.rfind(' ')), "Portrait iPhone iPhone4");
    const std::string identifier = device.substr(device.rfind(' ') + 1);
    EXPECT_TRUE(identifier.size() == 40 || identifier.empty()) << identifier;
}

// The keyboard a script opens: it reads what is typed, learns when the user
// is done, and reads "" and false once destroyed, while the platform keyboard
// stays. A coroutine that yields it goes on once the keyboard is up.
TEST_F(InputScriptTest, AScriptOpensReadsAndDestroysTheKeyboard)
{
    MonoString* text = StdStringToScriptString("draft");
    bool multiline = false;
    CallProbe("InputProbe", "OpenKeyboard", { text, &multiline });
    KeyboardDelegate& delegate = *GetKeyboardDelegate();
    EXPECT_EQ(delegate.m_TextField->GetPlaceholder(), "") << "the short form has no placeholder";
    EXPECT_EQ(delegate.m_TextField->GetKeyboardAppearance(), 0) << "nor the alert appearance";
    CallProbe("InputProbe", "WaitForKeyboard");
    OnScreenKeyboard::Get().FinishShowing();
    PlayerUpdateFrame();
    EXPECT_EQ(InputProbe("WaitedForKeyboard"), "resumed");

    OnScreenKeyboard::Get().TypeText(" two");
    EXPECT_EQ(InputProbe("KeyboardState"), "draft two|False");
    OnScreenKeyboard::Get().PressReturn();
    EXPECT_EQ(InputProbe("KeyboardState"), "draft two|True");

    MonoString* other = StdStringToScriptString("x");
    MonoString* placeholder = StdStringToScriptString("who?");
    int numberPad = 4;
    CallProbe("InputProbe", "OpenKeyboardWithPlaceholder", { other, &numberPad, placeholder });
    EXPECT_EQ(delegate.m_TextField->GetPlaceholder(), "who?");
    EXPECT_EQ(delegate.m_TextField->GetKeyboardType(), 4);
    EXPECT_EQ(delegate.m_TextField->GetKeyboardAppearance(), 1);
    CallProbe("InputProbe", "DestroyKeyboard");
    EXPECT_EQ(InputProbe("KeyboardState"), "|False");
    EXPECT_TRUE(IsKeyboardActive()) << "the platform keyboard stays open";
    EXPECT_EQ(InputProbe("NullKeyboard"), "null reference");

    CallProbe("InputProbe", "AutorotateOnlyToLandscape");
    EXPECT_FALSE(GetKeyboardViewController()->ShouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(GetKeyboardViewController()->ShouldAutorotateToInterfaceOrientation(2));
    EXPECT_TRUE(GetKeyboardViewController()->ShouldAutorotateToInterfaceOrientation(3));
    HideKeyboard();
    PlayerUpdateFrame();
}

// A collected keyboard's finalizer runs on the runtime's own thread: the
// native record is released on the main thread, at the frame's end.
TEST_F(InputScriptTest, ACollectedKeyboardIsReleasedOnTheMainThread)
{
    // What earlier tests of the run left to the collector goes first (a
    // keyboard, a finished coroutine; some become garbage only in a frame):
    // the count below is this test's keyboard alone.
    for (int round = 0; round < 5; ++round)
    {
        CallProbe("InputProbe", "CollectGarbage");
        const int queued = GetPendingMainThreadReleaseCount();
        PlayerUpdateFrame();
        if (queued == 0)
            break;
    }
    ASSERT_EQ(GetPendingMainThreadReleaseCount(), 0);

    MonoString* text = StdStringToScriptString("");
    bool multiline = true;
    CallProbe("InputProbe", "OpenKeyboard", { text, &multiline });
    PlayerUpdateFrame();
    CallProbe("InputProbe", "DropKeyboard");
    CallProbe("InputProbe", "CollectGarbage");
    EXPECT_EQ(GetPendingMainThreadReleaseCount(), 1);
    PlayerUpdateFrame();
    EXPECT_EQ(GetPendingMainThreadReleaseCount(), 0);
    HideKeyboard();
}

// Messages posted on four threads at once arrive in the next frame, each
// once, every thread's in its posting order; a single thread's in order.
TEST_F(InputScriptTest, PostedMessagesArriveOnceInPostingOrder)
{
    MonoString* name = StdStringToScriptString("Receiver");
    CallProbe("InputProbe", "AddReceiver", { name });
    PlayerUpdateFrame();
    CallProbeText("InputProbe", "TakeMessages");

    PostScriptMessage("Receiver", "OnMessage", "first");
    PostScriptMessage("Receiver", "OnMessage", "second");
    PostScriptMessage("Receiver", "OnMessage", "");
    PlayerUpdateFrame();
    EXPECT_EQ(InputProbe("TakeMessages"), "Receiver:first|Receiver:second|Receiver:");
    PlayerUpdateFrame();
    EXPECT_EQ(InputProbe("TakeMessages"), "") << "delivered once";

    const int kThreads = 4;
    const int kEach = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                PostScriptMessage("Receiver", "OnMessage", (std::to_string(t) + " " + std::to_string(i)).c_str());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(GetScriptMessageQueue().GetCount(), static_cast<size_t>(kThreads * kEach));
    PlayerUpdateFrame();
    const std::string received = InputProbe("TakeMessages");
    int next[kThreads] = {};
    int count = 0;
    size_t at = 0;
    while (at < received.size())
    {
        size_t end = received.find('|', at);
        if (end == std::string::npos)
            end = received.size();
        int thread = -1, index = -1;
        ASSERT_EQ(std::sscanf(received.c_str() + at, "Receiver:%d %d", &thread, &index), 2);
        ASSERT_TRUE(thread >= 0 && thread < kThreads);
        EXPECT_EQ(index, next[thread]) << "thread " << thread;
        next[thread] = index + 1;
        ++count;
        at = end + 1;
    }
    EXPECT_EQ(count, kThreads * kEach);
    EXPECT_EQ(GetScriptMessageQueue().GetCount(), 0u);
}

// A message with an argument of another kind keeps its place among the text
// messages posted around it; a null text arrives empty.
TEST_F(InputScriptTest, MessagesOfEveryFormArriveInPostingOrder)
{
    MonoString* name = StdStringToScriptString("Receiver");
    CallProbe("InputProbe", "AddReceiver", { name });
    PlayerUpdateFrame();
    CallProbeText("InputProbe", "TakeMessages");

    ScriptMessage number;
    number.objectName = CountedString("Receiver");
    number.methodName = CountedString("OnValue");
    number.argument.kind = ScriptMessageArgument::kInt;
    number.argument.intValue = 12;
    PostScriptMessage("Receiver", "OnMessage", "before");
    GetScriptMessageQueue().Push(std::move(number));
    PostScriptMessage("Receiver", "OnValue", nullptr);
    PostScriptMessage("Receiver", "OnMessage", "after");
    EXPECT_EQ(GetScriptMessageQueue().GetCount(), 4u);
    PlayerUpdateFrame();
    EXPECT_EQ(InputProbe("TakeMessages"), "Receiver:before|Receiver:Int32 12|Receiver:String |Receiver:after");
    EXPECT_EQ(GetScriptMessageQueue().GetCount(), 0u);
}

// Unknown objects and objects without the method are reported on the console
// and dropped, without stopping the messages after them; a path names a child.
TEST_F(InputScriptTest, UndeliverableMessagesAreReportedAndDropped)
{
    MonoString* parent = StdStringToScriptString("Parent");
    MonoString* child = StdStringToScriptString("Child");
    CallProbe("InputProbe", "AddChildReceiver", { parent, child });
    PlayerUpdateFrame();

    PostScriptMessage("Nowhere", "OnMessage", "lost");
    PostScriptMessage("", "OnMessage", "lost");
    PostScriptMessage("Parent", "OnMessage", "no script there");
    PostScriptMessage("Parent/Child", "Missing", "no such method");
    PostScriptMessage("Parent/Child", "OnMessage", "arrives");
    testing::internal::CaptureStdout();
    PlayerUpdateFrame();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("SendMessage: object Nowhere not found!\n"), std::string::npos) << console;
    EXPECT_NE(console.find("SendMessage: object  not found!\n"), std::string::npos) << console;
    EXPECT_NE(console.find("SendMessage: object Parent does not have receiver for function OnMessage!\n"), std::string::npos) << console;
    EXPECT_NE(console.find("SendMessage: object Parent/Child does not have receiver for function Missing!\n"), std::string::npos) << console;
    EXPECT_EQ(InputProbe("TakeMessages"), "Child:arrives");
}

// Arguments of every kind become the managed values the method receives;
// arrays nested more than ten deep become null.
TEST_F(InputScriptTest, MessageArgumentsBecomeManagedValues)
{
    ScriptMessageArgument number;
    number.kind = ScriptMessageArgument::kInt;
    number.intValue = -7;
    ScriptMessageArgument fraction;
    fraction.kind = ScriptMessageArgument::kFloat;
    fraction.floatValue = 2.5f;
    ScriptMessageArgument list;
    list.kind = ScriptMessageArgument::kArray;
    list.array = { number, ScriptMessageArgument("text"), ScriptMessageArgument() };

    auto describe = [](MonoObject* object) -> std::string {
        if (object == nullptr)
            return "null";
        MonoString* text = mono_object_to_string(object, nullptr);
        return std::string(mono_class_get_name(mono_object_get_class(object))) + " " + ScriptStringToStdString(text);
    };
    EXPECT_EQ(describe(ScriptMessageArgumentToScriptObject(number)), "Int32 -7");
    EXPECT_EQ(describe(ScriptMessageArgumentToScriptObject(fraction)), "Single 2.5");
    EXPECT_EQ(describe(ScriptMessageArgumentToScriptObject(ScriptMessageArgument(""))), "String ");
    EXPECT_EQ(describe(ScriptMessageArgumentToScriptObject(ScriptMessageArgument())), "null");
    MonoArray* array = reinterpret_cast<MonoArray*>(ScriptMessageArgumentToScriptObject(list));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(mono_array_length(array), 3u);
    EXPECT_EQ(describe(mono_array_get(array, MonoObject*, 0)), "Int32 -7");
    EXPECT_EQ(describe(mono_array_get(array, MonoObject*, 1)), "String text");
    EXPECT_EQ(describe(mono_array_get(array, MonoObject*, 2)), "null");

    // Ten arrays deep convert; the eleventh level is null.
    const auto nested = [](int depth) {
        ScriptMessageArgument argument = ScriptMessageArgument("bottom");
        for (int level = 0; level < depth; ++level)
        {
            ScriptMessageArgument outer;
            outer.kind = ScriptMessageArgument::kArray;
            outer.array.push_back(argument);
            argument = outer;
        }
        return argument;
    };
    const auto innermost = [&](MonoObject* object) {
        int depth = 0;
        while (object != nullptr && mono_object_get_class(object) != mono_get_string_class())
        {
            object = mono_array_get(reinterpret_cast<MonoArray*>(object), MonoObject*, 0);
            ++depth;
        }
        return std::make_pair(depth, object != nullptr);
    };
    EXPECT_EQ(innermost(ScriptMessageArgumentToScriptObject(nested(9))), std::make_pair(9, true));
    EXPECT_EQ(innermost(ScriptMessageArgumentToScriptObject(nested(10))), std::make_pair(10, false));

    // A copy is deep.
    ScriptMessageArgument copy = list;
    list.array[1] = ScriptMessageArgument("changed");
    EXPECT_STREQ(copy.array[1].stringValue.GetText(), "text");
    const CountedString empty("");
    const CountedString emptyCopy(empty);
    EXPECT_NE(empty.GetData(), nullptr);
    EXPECT_EQ(emptyCopy.GetData(), nullptr) << "a copy of an empty string has no buffer";
}
