// The showcase level's panel of immediate-mode controls in the player on the
// built data, over a headless window: touches on its button and its toolbar
// reach the controls through the mouse the touches make, the button hides
// the title below the board and the toolbar picks another tint.

#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/Input/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/KeyboardDelegate.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <mono/metadata/object.h>

#include <string>
#include <vector>

namespace ControlPanelTests
{

namespace
{
HeadlessGfxWindow* gWindow = nullptr;
double gSeconds = 0.0;
std::vector<std::string> gErrors;

void Frame()
{
    PlayerUpdateTouches();
    PlayerUpdateFrame();
}

struct GUIRect
{
    float x, y, width, height;
};

class ControlPanelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (IsPlayerInitialized())
            return;
        gWindow = new HeadlessGfxWindow();
        if (!gWindow->HasHost())
            return;
        PlayerInitialize(QUARN_BUILD_DIR "/bundle", "Sandbox");
        for (int frame = 0; frame < 3; ++frame)
            Frame();
    }

    // The run ends as the platform's termination ends it: what the panel's
    // script wrappers still own (its styles, the keyboard a field opened)
    // goes with the runtime instead of outliving the process.
    static void TearDownTestSuite() { EndInProcessPlayer(gWindow); }

    void SetUp() override
    {
        ASSERT_TRUE(gWindow && gWindow->HasHost()) << (gWindow ? gWindow->GetError() : std::string());
        ASSERT_TRUE(IsPlayerInitialized());
        SetLogCallback(
            [](const std::string& message, const std::string&, LogType type) {
                if (type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException)
                    gErrors.push_back(message);
            },
            false);
        gErrors.clear();
        m_Panel = FindPanel();
        ASSERT_NE(m_Panel, nullptr) << "the level has a ControlPanel";
    }

    void TearDown() override
    {
        SetLogCallback(nullptr, false);
        EXPECT_TRUE(gErrors.empty()) << gErrors.front();
    }

    static MonoBehaviour* FindPanel()
    {
        std::vector<Object*> behaviours;
        Object::FindAllDerivedObjects(MonoBehaviour::GetClassIDStatic(), &behaviours);
        for (Object* object : behaviours)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
            if (behaviour->GetInstance() != nullptr && behaviour->GetScriptClassName() == "ControlPanel")
                return behaviour;
        }
        return nullptr;
    }

    static Quarn::GameObject* FindGameObject(const char* name)
    {
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &objects);
        for (Object* object : objects)
        {
            if (std::string(object->GetName()) == name)
                return static_cast<Quarn::GameObject*>(object);
        }
        return nullptr;
    }

    int IntField(const char* name) const
    {
        MonoObject* instance = m_Panel->GetInstance();
        int value = 0;
        mono_field_get_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), name), &value);
        return value;
    }

    float FloatField(const char* name) const
    {
        MonoObject* instance = m_Panel->GetInstance();
        float value = 0;
        mono_field_get_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), name), &value);
        return value;
    }

    std::string StringField(const char* name) const
    {
        MonoObject* instance = m_Panel->GetInstance();
        MonoString* value = nullptr;
        mono_field_get_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), name), &value);
        if (value == nullptr)
            return std::string();
        char* text = mono_string_to_utf8(value);
        std::string copy(text);
        mono_free(text);
        return copy;
    }

    GUIRect RectOf(const char* method) const
    {
        MonoObject* instance = m_Panel->GetInstance();
        MonoMethod* m = mono_class_get_method_from_name(mono_object_get_class(instance), method, 0);
        EXPECT_NE(m, nullptr) << method;
        MonoObject* exception = nullptr;
        MonoObject* boxed = mono_runtime_invoke(m, instance, nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return *static_cast<GUIRect*>(mono_object_unbox(boxed));
    }

    // A touch down for a frame and up for a frame at a point of the GUI
    // (pixels from the top left of the screen as it is turned): the window
    // point whose screen position, through the orientation, is that point.
    static void Tap(float guiX, float guiY)
    {
        Touch({ { guiX, guiY } });
    }

    // The window point whose screen position, through the orientation, is
    // the GUI point.
    static Point WindowPointOf(float guiX, float guiY)
    {
        const float screenX = guiX;
        const float screenY = static_cast<float>(GetScreenManager().GetHeight()) - guiY;
        // The orientation's map from window pixels to screen pixels is affine.
        const Vector2f origin = ConvertTouchPositionForOrientation(0.0f, 0.0f);
        const Vector2f ex = ConvertTouchPositionForOrientation(1.0f, 0.0f) - origin;
        const Vector2f ey = ConvertTouchPositionForOrientation(0.0f, 1.0f) - origin;
        const float determinant = ex.x * ey.y - ex.y * ey.x;
        EXPECT_NE(determinant, 0.0f);
        if (determinant == 0.0f)
            return Point {};
        const float dx = screenX - origin.x, dy = screenY - origin.y;
        const float px = (dx * ey.y - dy * ey.x) / determinant;
        const float py = (ex.x * dy - ex.y * dx) / determinant;
        const float scale = GetScreenScaleFactor();
        return Point { px / scale, py / scale };
    }

    // One finger down at the first point, moved through the others, up at
    // the last; a frame each.
    static void Touch(std::vector<std::pair<float, float>> path)
    {
        Point previous = WindowPointOf(path.front().first, path.front().second);
        for (size_t i = 0; i <= path.size(); ++i)
        {
            const bool last = i == path.size();
            const Point at = last ? previous : WindowPointOf(path[i].first, path[i].second);
            const TouchPhase phase = i == 0 ? TouchPhase::Began : (last ? TouchPhase::Ended : TouchPhase::Moved);
            gSeconds += 1.0 / 60.0;
            PlatformTouch touch(7, phase, at, previous, 1, gSeconds);
            const PlatformTouch* changed = &touch;
            ProcessTouches(TouchSet(&changed, 1), phase != TouchPhase::Ended ? TouchSet(&changed, 1) : TouchSet());
            Frame();
            previous = at;
        }
        Frame();
    }

    MonoBehaviour* m_Panel = nullptr;
};
} // namespace

TEST_F(ControlPanelTest, TouchesPressTheButtonAndTheToolbar)
{
    Quarn::GameObject* title = FindGameObject("Title");
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->IsActive());
    const GUIRect button = RectOf("ButtonRect");
    Tap(button.x + button.width / 2, button.y + button.height / 2);
    EXPECT_EQ(IntField("buttonPresses"), 1);
    EXPECT_FALSE(title->IsActive()) << "the button hides the title";
    Tap(button.x + button.width / 2, button.y + button.height / 2);
    EXPECT_EQ(IntField("buttonPresses"), 2);
    EXPECT_TRUE(title->IsActive()) << "and shows it again";

    const GUIRect toolbar = RectOf("ToolbarRect");
    ASSERT_EQ(IntField("tint"), 0);
    Tap(toolbar.x + toolbar.width * 5 / 6, toolbar.y + toolbar.height / 2);
    EXPECT_EQ(IntField("tint"), 2) << "the third segment";
    EXPECT_EQ(IntField("tintChanges"), 1);
    // A touch beside the panel presses nothing.
    Tap(toolbar.x - 40, toolbar.y + toolbar.height / 2);
    EXPECT_EQ(IntField("tint"), 2);
    EXPECT_EQ(IntField("buttonPresses"), 2);
}

TEST_F(ControlPanelTest, TheWindowTakesTypingTheSliderTheScrollViewAndADrag)
{
    // The keyboard opens in the application's window, which the shell
    // makes; here the test does.
    Window window { Rect { Point {}, Size { 320, 480 } } };
    SetMainWindow(&window);
    InitKeyboardViewController();
    const GUIRect field = RectOf("FieldRect");
    Tap(field.x + field.width / 2, field.y + field.height / 2);
    KeyboardDelegate* keyboard = GetKeyboardDelegate();
    ASSERT_NE(keyboard, nullptr) << "the press opened the keyboard";
    ASSERT_NE(keyboard->m_InputView, nullptr);
    EXPECT_EQ(keyboard->m_InputView->GetText(), "Quarn") << "the keyboard opens with the field's text";
    EXPECT_FALSE(keyboard->m_Multiline);
    EXPECT_FALSE(keyboard->m_InputView->IsSecureTextEntry());
    if (OnScreenKeyboard::Get().IsShowPending())
        OnScreenKeyboard::Get().FinishShowing();
    OnScreenKeyboard::Get().TypeText(" and a name longer than the field");
    Frame();
    EXPECT_EQ(StringField("playerName"), "Quarn and a name longer ") << "cut to 24 characters";
    OnScreenKeyboard::Get().PressReturn();
    Frame();
    Frame();

    const GUIRect password = RectOf("PasswordRect");
    Tap(password.x + password.width / 2, password.y + password.height / 2);
    EXPECT_TRUE(keyboard->m_InputView->IsSecureTextEntry()) << "a password opens a secure keyboard";
    if (OnScreenKeyboard::Get().IsShowPending())
        OnScreenKeyboard::Get().FinishShowing();
    OnScreenKeyboard::Get().TypeText("pw");
    Frame();
    EXPECT_EQ(StringField("password"), "") << "a password changes when the user is done";
    OnScreenKeyboard::Get().PressReturn();
    Frame();
    EXPECT_EQ(StringField("password"), "pw");

    const GUIRect slider = RectOf("SliderRect");
    Tap(slider.x + slider.width * 0.9f, slider.y + slider.height / 2);
    EXPECT_GT(FloatField("volume"), 80.0f) << "the thumb jumps towards the touch";

    const GUIRect item = RectOf("FirstItemRect");
    Tap(item.x + 20, item.y + item.height / 2);
    EXPECT_EQ(IntField("itemPresses"), 1);
    EXPECT_EQ(IntField("lastItem"), 0);

    // Dragged by its title 30 pixels left and 10 up.
    const GUIRect title = RectOf("TitleRect");
    const float x = title.x + 60, y = title.y + 10;
    Touch({ { x, y }, { x - 10, y - 4 }, { x - 30, y - 10 } });
    const GUIRect moved = RectOf("TitleRect");
    EXPECT_FLOAT_EQ(moved.x, title.x - 30);
    EXPECT_FLOAT_EQ(moved.y, title.y - 10);
    // After the drag the buttons answer at their new place.
    const GUIRect itemAfter = RectOf("FirstItemRect");
    Tap(itemAfter.x + 20, itemAfter.y + itemAfter.height / 2);
    EXPECT_EQ(IntField("itemPresses"), 2);
    GetKeyboardViewController()->GetView().RemoveFromSuperview();
    SetMainWindow(nullptr);
}

// A dialog holds the screen while it is open: the panel and its window,
// which draw over every camera (the dialog's too), step aside, so a touch
// where the panel's button was presses nothing; once the dialog is
// answered the panel is back.
TEST_F(ControlPanelTest, TheShowcasesDialogHoldsTheScreenWhileItIsOpen)
{
    const int presses = IntField("buttonPresses");
    const GUIRect button = RectOf("ButtonRect");
    // The showcase's popup button, in the overlay's top left.
    Tap(80, 172);
    ASSERT_NE(FindGameObject("PopupDialog(Clone)"), nullptr) << "the popup button opened the dialog";
    // Above the dialog's panel, where the panel's button was drawn.
    Tap(button.x + button.width / 2, button.y + 6);
    EXPECT_EQ(IntField("buttonPresses"), presses) << "the panel stepped aside";
    // Return confirms the dialog.
    GetInputManager().SetKeyState(13, true);
    Frame();
    GetInputManager().SetKeyState(13, false);
    Frame();
    EXPECT_EQ(FindGameObject("PopupDialog(Clone)"), nullptr) << "answered";
    Tap(button.x + button.width / 2, button.y + 6);
    EXPECT_EQ(IntField("buttonPresses"), presses + 1) << "the panel is back";
    // The title back as it was.
    Tap(button.x + button.width / 2, button.y + 6);
}
} // namespace ControlPanelTests
