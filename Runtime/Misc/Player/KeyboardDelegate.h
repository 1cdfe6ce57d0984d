#pragma once

// The on-screen keyboard as scripts open it: a hidden view controller in the
// main window whose view holds a single-line text field or a multi-line text
// view with a toolbar and a Done button; the delegate that owns those views,
// keeps the keyboard's text and its active, done and visible flags and
// follows the platform keyboard's appearance; the record behind each managed
// keyboard; and the autorotation answers. One keyboard is open at a time.
//
// The controller and the delegate are made once and live until the process
// ends. Main thread only.

#include "Platform/App/TextInput.h"

#include <memory>
#include <string>

class KeyboardViewController
{
public:
    // Its view covers the main screen and is hidden until the keyboard shows.
    KeyboardViewController();

    View& GetView() { return m_View; }
    // The autorotation flag of an interface orientation 1 to 4; any other
    // value is always accepted.
    bool ShouldAutorotateToInterfaceOrientation(int orientation) const;

private:
    View m_View;
};

class KeyboardDelegate : public KeyboardObserver, public TextInputDelegate
{
public:
    // Builds the text field, the text view and their toolbars, and listens
    // to the keyboard's notifications.
    KeyboardDelegate();
    ~KeyboardDelegate() override;
    KeyboardDelegate(const KeyboardDelegate&) = delete;
    KeyboardDelegate& operator=(const KeyboardDelegate&) = delete;

    // The platform keyboard came up: the toolbar and the input sit on top of
    // it, everything is shown.
    void KeyboardDidShow(const KeyboardNotification& notification) override;
    // It is going: the views are hidden; no longer active or visible.
    void KeyboardWillHide(const KeyboardNotification& notification) override;
    // The return key of the text field: the user finished.
    bool TextInputShouldReturn(TextInputView& field) override;
    // The Done buttons.
    void TextFieldDone();
    void TextViewDone();

    // The keyboard text: set when a keyboard opens, refreshed from the input
    // when read or when the user finishes.
    std::string m_Text;
    std::unique_ptr<TextInputView> m_TextView;
    std::unique_ptr<TextInputView> m_TextField;
    // The input in use: the text field or the text view; null until a
    // keyboard opened.
    TextInputView* m_InputView = nullptr;
    std::unique_ptr<Toolbar> m_ViewToolbar;
    std::unique_ptr<Toolbar> m_FieldToolbar;
    Toolbar* m_Toolbar = nullptr;
    bool m_Multiline = false;
    // Open (set when opened and when shown, cleared when it hides).
    bool m_Active = false;
    // The user finished, or the keyboard was closed; cleared when one opens.
    bool m_Done = false;
    // The platform keyboard is on screen.
    bool m_Visible = false;
};

// What a managed keyboard owns: its options. Making one opens the keyboard.
class NativeKeyboard
{
public:
    NativeKeyboard(const std::string& text, int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
        const std::string& placeholder);

    int m_KeyboardType;
    std::string m_Placeholder;
    bool m_Autocorrection;
    bool m_Multiline;
    bool m_Secure;
    bool m_Alert;
};

// Start-up, once the window exists: the controller (its view hidden) and the
// delegate, the view added to the main window.
void InitKeyboardViewController();
// The delegate, made on first use.
void CreateKeyboardDelegate();
// Opens the keyboard, closing one that is open first. Keyboard types 0 to 7
// as the platform numbers them; any other value is taken as 0. Without a main
// window nothing opens (an open keyboard is still closed).
void ShowKeyboard(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const std::string& placeholder);
// Closes the keyboard: done, no longer active.
void HideKeyboard();
// HideKeyboard when the delegate exists; at the end of a level load.
void HideKeyboardIfCreated();
// The text of the keyboard's input as typed so far.
std::string GetKeyboardText(const NativeKeyboard& keyboard);
bool IsKeyboardDone();
bool IsKeyboardActive();
// The autorotation flag of orientation 1 (portrait) to 4 (landscape right);
// other indices are ignored.
void SetKeyboardAutorotation(int orientation, bool autorotate);
// The flag as the view controller answers it (index 0 for any other value).
bool GetKeyboardAutorotation(int orientation);
// Around a full-screen movie: the controller's view leaves the window and
// comes back.
void RemoveKeyboardView();
void ReattachKeyboardView();

// Null before they are made.
KeyboardViewController* GetKeyboardViewController();
KeyboardDelegate* GetKeyboardDelegate();
