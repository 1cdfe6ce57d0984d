// Text entry through the application: the keyboard comes up one turn of the
// loop after a text input became first responder, typed text, backspace and
// return arrive as events, and the keyboard goes when the input resigns.

#include "Platform/App/Application.h"
#include "Platform/App/HeadlessEventSource.h"
#include "Platform/App/Screen.h"
#include "Platform/App/TextInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Serves as delegate, keyboard observer and field delegate at once, so loop turns, keyboard
// notices and the field's return all land in one trace whose order the test can compare.
class TypingShell : public ApplicationDelegate, public KeyboardObserver, public TextInputDelegate
{
public:
    explicit TypingShell(HeadlessEventSource& events) : m_Events(events) {}

    void DidFinishLaunching(Application&) override
    {
        OnScreenKeyboard::Get().AddObserver(this);
        m_Field.SetDelegate(this);
        m_Field.BecomeFirstResponder();
        // Asked right after taking focus, before the loop has turned, so the expected trace starts
        // with "coming up".
        m_Trace.push_back(OnScreenKeyboard::Get().IsVisible() ? "visible at once" : "coming up");
        auto typed = [](const char* text) {
            PlatformEvent event;
            event.type = PlatformEvent::Type::TypeText;
            event.text = text;
            return event;
        };
        PlatformEvent backspace;
        backspace.type = PlatformEvent::Type::DeleteBackward;
        PlatformEvent enter;
        enter.type = PlatformEvent::Type::Return;
        // The text grows to "café", then the first backspace must take both bytes of the é and the
        // second the f, leaving "ca" for "ke" to finish as "cake". Deleting byte by byte would
        // leave "cafke".
        m_Events.Inject({ { 0, typed("ca") }, { 0, typed("f\xC3\xA9") }, { 0, backspace }, { 0, backspace }, { 0, typed("ke") }, { 0, enter } });
    }

    void KeyboardDidShow(const KeyboardNotification& info) override
    {
        char text[120];
        std::snprintf(text, sizeof(text), "shown at (%g,%g) size %gx%g with \"%s\"", info.centerEnd.x, info.centerEnd.y,
            info.bounds.size.width, info.bounds.size.height, m_Field.GetText().c_str());
        // The text is recorded too: it is still empty here, which shows that the keyboard is up
        // before the first typed event arrives.
        m_Trace.push_back(text);
    }

    void KeyboardWillHide(const KeyboardNotification&) override { m_Trace.push_back("hiding"); }

    bool TextInputShouldReturn(TextInputView& field) override
    {
        // Recorded before the field resigns, because resigning sends the keyboard away and
        // "hiding" has to follow in the trace.
        m_Trace.push_back("return with \"" + field.GetText() + "\"");
        field.ResignFirstResponder();
        Application::Get()->Terminate();
        return true;
    }

    // The keyboard is shared and outlives this shell, so it must not keep a pointer to it.
    void WillTerminate(Application&) override { OnScreenKeyboard::Get().RemoveObserver(this); }

    std::vector<std::string> m_Trace;

private:
    HeadlessEventSource& m_Events;
    TextInputView m_Field { false, Rect { Point {}, Size { 200, 30 } } };
};
} // namespace

TEST(TextInput, TheKeyboardComesUpAndTakesTypedEvents)
{
    Screen::SetMain(Size { 320, 480 }, 2.0f);
    HeadlessEventSource events;
    Application app(events);
    TypingShell shell(events);
    EXPECT_EQ(app.Run(shell), 0);
    // The centre is 480 - 216 / 2 = 372 down a screen 480 points high; the scale of 2 does not
    // enter.
    EXPECT_EQ(shell.m_Trace, (std::vector<std::string> {
        "coming up",
        "shown at (160,372) size 320x216 with \"\"",
        "return with \"cake\"",
        "hiding",
    }));
    EXPECT_EQ(OnScreenKeyboard::Get().GetFirstResponder(), nullptr);
    EXPECT_FALSE(OnScreenKeyboard::Get().IsVisible());
}

// In landscape the keyboard is lower; typing without a first responder goes
// nowhere; a destroyed input lets the keyboard go.
TEST(TextInput, LandscapeFrameAndNoFirstResponder)
{
    Screen::SetMain(Size { 480, 320 }, 1.0f);
    OnScreenKeyboard& keyboard = OnScreenKeyboard::Get();
    const KeyboardNotification info = keyboard.GetFrameInfo();
    EXPECT_EQ(info.bounds.size.width, 480);
    EXPECT_EQ(info.bounds.size.height, 162);
    EXPECT_EQ(info.centerEnd.y, 320 - 81);
    // This text is dropped, not kept for later: the view focused below ends up with "kept" alone.
    keyboard.TypeText("lost");
    {
        TextInputView view(true, Rect {});
        view.BecomeFirstResponder();
        // No application runs here, so the test itself completes the showing that a turn of the
        // loop would bring.
        keyboard.FinishShowing();
        EXPECT_TRUE(keyboard.IsVisible());
        keyboard.TypeText("kept");
        EXPECT_EQ(view.GetText(), "kept");
    }
    EXPECT_EQ(keyboard.GetFirstResponder(), nullptr);
    EXPECT_FALSE(keyboard.IsVisible());
    // The main screen is shared by the tests of the process, so the portrait size is put back.
    Screen::SetMain(Size { 320, 480 }, 2.0f);
}
