// The showcase level's panel of immediate-mode controls in the player on the
// built data, over a headless window: touches on its button and its toolbar
// reach the controls through the mouse the touches make, the button hides
// the title below the board and the toolbar picks another tint.

#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <mono/metadata/object.h>

#include <string>
#include <vector>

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
        PlayerInitialize(QUARN_BUILD_DIR "/bundle");
        for (int frame = 0; frame < 3; ++frame)
            Frame();
    }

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
        const float screenX = guiX;
        const float screenY = static_cast<float>(GetScreenManager().GetHeight()) - guiY;
        // The orientation's map from window pixels to screen pixels is affine.
        const Vector2f origin = ConvertTouchPositionForOrientation(0.0f, 0.0f);
        const Vector2f ex = ConvertTouchPositionForOrientation(1.0f, 0.0f) - origin;
        const Vector2f ey = ConvertTouchPositionForOrientation(0.0f, 1.0f) - origin;
        const float determinant = ex.x * ey.y - ex.y * ey.x;
        ASSERT_NE(determinant, 0.0f);
        const float dx = screenX - origin.x, dy = screenY - origin.y;
        const float px = (dx * ey.y - dy * ey.x) / determinant;
        const float py = (ex.x * dy - ex.y * dx) / determinant;
        const float scale = GetScreenScaleFactor();
        const Point at { px / scale, py / scale };
        for (TouchPhase phase : { TouchPhase::Began, TouchPhase::Ended })
        {
            gSeconds += 1.0 / 60.0;
            PlatformTouch touch(7, phase, at, at, 1, gSeconds);
            const PlatformTouch* changed = &touch;
            ProcessTouches(TouchSet(&changed, 1), phase == TouchPhase::Began ? TouchSet(&changed, 1) : TouchSet());
            Frame();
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
