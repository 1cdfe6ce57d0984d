// The on-screen keyboard behind the managed keyboard: opening it with its
// options, its place once the platform keyboard is up, typing, the three ways
// the user finishes, one keyboard at a time, the autorotation answers; and
// the location service's record.

#include "Runtime/Misc/Player/KeyboardDelegate.h"

#include "PlatformDependent/iPhonePlayer/LocationServiceDelegate.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
bool IsSubviewOf(const View& view, const View& parent)
{
    return view.GetSuperview() == &parent;
}

// A touch that begins and ends at the middle of view, handed to it.
void Tap(View& view)
{
    const Rect frame = view.GetFrameInWindow();
    const Point middle { frame.origin.x + frame.size.width * 0.5f, frame.origin.y + frame.size.height * 0.5f };
    const PlatformTouch touch(1, TouchPhase::Ended, middle, middle, 1, 1.0);
    const PlatformTouch* touches[1] = { &touch };
    view.TouchesEnded(TouchSet(touches, 1), TouchEvent { TouchSet(touches, 1), 1.0 });
}

class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainWindow(&m_Window);
        InitKeyboardViewController();
        // The keyboard lives for the process: start each test closed.
        HideKeyboard();
        m_Delegate = GetKeyboardDelegate();
        ASSERT_NE(m_Delegate, nullptr);
    }

    void TearDown() override
    {
        HideKeyboardIfCreated();
        GetKeyboardViewController()->GetView().RemoveFromSuperview();
        SetMainWindow(nullptr);
    }

    View& ControllerView() { return GetKeyboardViewController()->GetView(); }

    Window m_Window { Rect { Point {}, Size { 320, 480 } } };
    KeyboardDelegate* m_Delegate = nullptr;
};
} // namespace

// A single-line keyboard: the text field takes the options and the
// placeholder; once the platform keyboard (216 points at the bottom of the
// portrait screen) is up, the toolbar sits on it with the field inside; the
// text can be read while typing; the return key finishes.
TEST_F(KeyboardTest, ASingleLineKeyboardOpensShowsAndEndsWithReturn)
{
    View game(m_Window.GetBounds());
    m_Window.AddSubview(&game);
    NativeKeyboard keyboard("hello", 3, false, false, true, true, "your name");
    TextInputView& field = *m_Delegate->m_TextField;
    EXPECT_EQ(field.GetText(), "hello");
    EXPECT_EQ(field.GetPlaceholder(), "your name");
    EXPECT_EQ(field.GetKeyboardType(), 3);
    EXPECT_EQ(field.GetAutocorrectionType(), 1);
    EXPECT_TRUE(field.IsSecureTextEntry());
    EXPECT_EQ(field.GetKeyboardAppearance(), 1);
    EXPECT_EQ(field.GetReturnKeyType(), 0);
    EXPECT_TRUE(field.IsFirstResponder());
    EXPECT_TRUE(m_Delegate->m_Active);
    EXPECT_FALSE(m_Delegate->m_Done);
    EXPECT_FALSE(m_Delegate->m_Visible) << "until the platform keyboard is up";
    EXPECT_EQ(m_Window.GetSubviews().back(), &ControllerView()) << "in front of the game's view";
    EXPECT_TRUE(IsSubviewOf(*m_Delegate->m_FieldToolbar, ControllerView()));
    EXPECT_TRUE(IsSubviewOf(field, *m_Delegate->m_FieldToolbar));
    EXPECT_TRUE(ControllerView().IsHidden());

    OnScreenKeyboard::Get().FinishShowing();
    const Rect toolbar = m_Delegate->m_FieldToolbar->GetFrame();
    EXPECT_EQ(toolbar.origin.y, 480 - 216 - 48);
    EXPECT_EQ(toolbar.size.width, 320);
    EXPECT_EQ(toolbar.size.height, 48);
    EXPECT_EQ(field.GetFrame().size.width, 320 - 36 - 50);
    EXPECT_EQ(field.GetFrame().size.height, 30);
    EXPECT_FALSE(ControllerView().IsHidden());
    EXPECT_FALSE(m_Delegate->m_FieldToolbar->IsHidden());
    EXPECT_TRUE(m_Delegate->m_Visible);
    EXPECT_EQ(m_Window.HitTest(Point { 160, 100 }), &ControllerView()) << "the game's view gets no touches meanwhile";

    OnScreenKeyboard::Get().DeleteBackward();
    OnScreenKeyboard::Get().TypeText("o!");
    EXPECT_EQ(GetKeyboardText(keyboard), "hello!");
    EXPECT_FALSE(IsKeyboardDone());

    OnScreenKeyboard::Get().PressReturn();
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_FALSE(IsKeyboardActive());
    EXPECT_FALSE(m_Delegate->m_Visible);
    EXPECT_EQ(m_Delegate->m_Text, "hello!");
    EXPECT_FALSE(field.IsFirstResponder());
    EXPECT_EQ(m_Delegate->m_FieldToolbar->GetSuperview(), nullptr);
    EXPECT_TRUE(ControllerView().IsHidden());
    EXPECT_EQ(m_Window.HitTest(Point { 160, 100 }), &game);
    game.RemoveFromSuperview();
}

// A multi-line keyboard ignores the placeholder, takes line breaks, sits its
// text view above the toolbar and ends with the toolbar's Done button.
TEST_F(KeyboardTest, AMultiLineKeyboardEndsWithItsDoneButton)
{
    NativeKeyboard keyboard("first", 0, true, true, false, false, "ignored");
    TextInputView& view = *m_Delegate->m_TextView;
    EXPECT_EQ(view.GetText(), "first");
    EXPECT_EQ(view.GetPlaceholder(), "");
    EXPECT_EQ(view.GetAutocorrectionType(), 0);
    EXPECT_EQ(view.GetKeyboardAppearance(), 0);
    EXPECT_TRUE(IsSubviewOf(view, ControllerView()));
    EXPECT_TRUE(IsSubviewOf(*m_Delegate->m_ViewToolbar, ControllerView()));

    OnScreenKeyboard::Get().FinishShowing();
    EXPECT_EQ(view.GetFrame().origin.y, 480 - 216 - 48 - 100);
    EXPECT_EQ(view.GetFrame().size.height, 100);
    EXPECT_FALSE(view.IsHidden());
    OnScreenKeyboard::Get().PressReturn();
    OnScreenKeyboard::Get().TypeText("second");
    EXPECT_FALSE(IsKeyboardDone()) << "return is a line break here";
    EXPECT_EQ(GetKeyboardText(keyboard), "first\nsecond");

    ASSERT_EQ(m_Delegate->m_ViewToolbar->GetButtons().size(), 1u);
    Tap(*m_Delegate->m_ViewToolbar->GetButtons()[0]);
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_EQ(m_Delegate->m_Text, "first\nsecond");
    EXPECT_EQ(view.GetSuperview(), nullptr);
    EXPECT_TRUE(view.IsHidden());
}

TEST_F(KeyboardTest, TheTextFieldsDoneButtonEndsItToo)
{
    NativeKeyboard keyboard("", 0, true, false, false, false, "");
    OnScreenKeyboard::Get().FinishShowing();
    OnScreenKeyboard::Get().TypeText("typed");
    ASSERT_EQ(m_Delegate->m_FieldToolbar->GetButtons().size(), 1u);
    const BarButton& done = *m_Delegate->m_FieldToolbar->GetButtons()[0];
    EXPECT_EQ(done.GetFrame().origin.x + done.GetFrame().size.width, 320 - 12) << "at the right end of the toolbar";
    Tap(*m_Delegate->m_FieldToolbar->GetButtons()[0]);
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_EQ(m_Delegate->m_Text, "typed");
}

// Opening a keyboard closes the open one first; the new one starts not done.
TEST_F(KeyboardTest, OneKeyboardAtATime)
{
    NativeKeyboard first("one", 0, true, false, false, false, "");
    OnScreenKeyboard::Get().FinishShowing();
    NativeKeyboard second("two", 0, true, true, false, false, "");
    EXPECT_FALSE(m_Delegate->m_TextField->IsFirstResponder());
    EXPECT_EQ(m_Delegate->m_FieldToolbar->GetSuperview(), nullptr);
    EXPECT_TRUE(m_Delegate->m_TextView->IsFirstResponder());
    EXPECT_FALSE(IsKeyboardDone());
    EXPECT_TRUE(IsKeyboardActive());
    EXPECT_EQ(GetKeyboardText(second), "two");
    EXPECT_EQ(GetKeyboardText(first), "one") << "the field keeps what it had";

    // A level load closes it.
    HideKeyboardIfCreated();
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_FALSE(IsKeyboardActive());
}

// Only the platform's eight keyboard types are passed on; anything else is
// the default type.
TEST_F(KeyboardTest, KeyboardTypesOutsideTheTableAreTheDefault)
{
    const struct
    {
        int asked;
        int given;
    } cases[] = { { 0, 0 }, { 4, 4 }, { 7, 7 }, { 8, 0 }, { -1, 0 }, { 1000, 0 } };
    for (const auto& c : cases)
    {
        ShowKeyboard(c.asked, true, false, false, false, "");
        EXPECT_EQ(m_Delegate->m_TextField->GetKeyboardType(), c.given) << c.asked;
    }
}

// Without a main window an open keyboard is closed and nothing opens: done,
// active and multi-line keep their values.
TEST_F(KeyboardTest, WithoutAMainWindowNothingOpens)
{
    ShowKeyboard(0, true, true, false, false, "");
    HideKeyboard();
    SetMainWindow(nullptr);
    ShowKeyboard(0, true, false, false, false, "");
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_FALSE(IsKeyboardActive());
    EXPECT_TRUE(m_Delegate->m_Multiline);
    EXPECT_EQ(OnScreenKeyboard::Get().GetFirstResponder(), nullptr);
}

TEST_F(KeyboardTest, AutorotationAnswersFollowTheFlags)
{
    KeyboardViewController& controller = *GetKeyboardViewController();
    SetKeyboardAutorotation(1, false);
    SetKeyboardAutorotation(0, false);
    SetKeyboardAutorotation(5, false);
    const struct
    {
        int orientation;
        bool accepted;
    } cases[] = { { 1, false }, { 2, true }, { 3, true }, { 4, true }, { 0, true }, { 5, true }, { -1, true } };
    for (const auto& c : cases)
        EXPECT_EQ(controller.ShouldAutorotateToInterfaceOrientation(c.orientation), c.accepted) << c.orientation;
    SetKeyboardAutorotation(1, true);
    EXPECT_TRUE(controller.ShouldAutorotateToInterfaceOrientation(1));
}

TEST(LocationService, KeepsTheLastFixOrTheFailure)
{
    const LocationServiceState& state = GetLocationServiceState();
    EXPECT_EQ(state.status, LocationServiceState::kStopped);
    EXPECT_EQ(state.desiredAccuracy, 1000.0f);
    EXPECT_EQ(state.distanceFilter, 500.0f);

    LocationServiceDelegate delegate;
    LocationManager manager;
    manager.SetDelegate(&delegate);
    Location fix;
    fix.latitude = 48.8584;
    fix.longitude = 2.2945;
    fix.altitude = 35.0;
    fix.horizontalAccuracy = 65.0;
    fix.verticalAccuracy = 10.0;
    fix.timestamp = 1300000000.25;
    manager.DeliverFix(fix);
    EXPECT_EQ(state.status, LocationServiceState::kRunning);
    EXPECT_EQ(state.latitude, 48.8584f);
    EXPECT_EQ(state.longitude, 2.2945f);
    EXPECT_EQ(state.altitude, 35.0f);
    EXPECT_EQ(state.horizontalAccuracy, 65.0f);
    EXPECT_EQ(state.verticalAccuracy, 10.0f);
    EXPECT_EQ(state.timestamp, 1300000000.25);

    manager.DeliverError(1);
    EXPECT_EQ(state.status, LocationServiceState::kFailed);
    EXPECT_EQ(state.latitude, 48.8584f) << "the last fix stays";
}
