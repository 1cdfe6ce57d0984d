#pragma once

// Text entry as the platform offers it: a single-line text field or a
// multi-line text view that the on-screen keyboard types into while it is the
// first responder, toolbars with a Done button, and the keyboard itself,
// which tells its observers when it has come up (with its frame) and when it
// is about to go.
//
// On this machine the keyboard is the desktop's: with a window, SDL's text
// input (typed text, backspace, return) reaches the first responder; without
// one, tests inject the same events (HeadlessEventSource) or call the typing
// functions directly. The keyboard "comes up" one turn of the application's
// loop after a text input became first responder; with no application running
// it comes up when FinishShowing is called.
//
// Main thread only.

#include "Platform/App/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TextInputView;

// Single-line inputs ask their delegate what the return key does.
class TextInputDelegate
{
public:
    virtual ~TextInputDelegate() = default;
    // The return key in a single-line input; true lets it end editing (the
    // delegate does what that means).
    virtual bool TextInputShouldReturn(TextInputView&) { return true; }
};

class TextInputView : public View
{
public:
    // Keyboard types as the platform numbers them; other values are refused
    // (SetKeyboardType keeps the current one).
    enum
    {
        kKeyboardTypeCount = 8,
    };

    TextInputView(bool multiline, const Rect& frame);
    ~TextInputView() override;

    bool IsMultiline() const { return m_Multiline; }

    const std::string& GetText() const { return m_Text; }
    void SetText(const std::string& text) { m_Text = text; }
    // Shown while the text is empty; single-line inputs only.
    const std::string& GetPlaceholder() const { return m_Placeholder; }
    void SetPlaceholder(const std::string& placeholder) { m_Placeholder = placeholder; }
    int GetKeyboardType() const { return m_KeyboardType; }
    void SetKeyboardType(int type);
    // 0 default, 1 no correction.
    int GetAutocorrectionType() const { return m_AutocorrectionType; }
    void SetAutocorrectionType(int type) { m_AutocorrectionType = type; }
    bool IsSecureTextEntry() const { return m_Secure; }
    void SetSecureTextEntry(bool secure) { m_Secure = secure; }
    // 0 default, 1 alert.
    int GetKeyboardAppearance() const { return m_KeyboardAppearance; }
    void SetKeyboardAppearance(int appearance) { m_KeyboardAppearance = appearance; }
    int GetReturnKeyType() const { return m_ReturnKeyType; }
    void SetReturnKeyType(int type) { m_ReturnKeyType = type; }
    float GetFontSize() const { return m_FontSize; }
    void SetFontSize(float size) { m_FontSize = size; }
    // 3 rounded rectangle.
    int GetBorderStyle() const { return m_BorderStyle; }
    void SetBorderStyle(int style) { m_BorderStyle = style; }
    // 1 while editing.
    int GetClearButtonMode() const { return m_ClearButtonMode; }
    void SetClearButtonMode(int mode) { m_ClearButtonMode = mode; }
    void SetDelegate(TextInputDelegate* delegate) { m_Delegate = delegate; }

    // Becomes the input the keyboard types into, taking over from any other,
    // and brings the keyboard up. Always succeeds.
    bool BecomeFirstResponder();
    // Lets the keyboard go when this is the first responder.
    void ResignFirstResponder();
    bool IsFirstResponder() const;

    // ---- Typing, from the keyboard ----

    void InsertText(const std::string& text);
    // Removes the last character (a whole UTF-8 sequence).
    void DeleteBackward();
    // A line break in a multi-line input; in a single-line one the delegate
    // is asked.
    void InsertReturn();

private:
    bool m_Multiline;
    std::string m_Text;
    std::string m_Placeholder;
    int m_KeyboardType = 0;
    int m_AutocorrectionType = 0;
    bool m_Secure = false;
    int m_KeyboardAppearance = 0;
    int m_ReturnKeyType = 0;
    float m_FontSize = 17.0f;
    int m_BorderStyle = 0;
    int m_ClearButtonMode = 0;
    TextInputDelegate* m_Delegate = nullptr;
};

// A button of a toolbar; its action runs when a touch that began on it ends
// inside it.
class BarButton : public View
{
public:
    explicit BarButton(std::function<void()> action);

    void TouchesEnded(TouchSet touches, const TouchEvent& event) override;

private:
    std::function<void()> m_Action;
};

struct ToolbarItem
{
    // A view shown as the item (kept at its height, resized to its width), or
    // null for a Done button that runs action.
    View* customView = nullptr;
    std::function<void()> action;
};

// A bar of items: custom views from the left, Done buttons at the right;
// its Done buttons are its own.
class Toolbar : public View
{
public:
    explicit Toolbar(const Rect& frame);

    void SetItems(std::vector<ToolbarItem> items);
    // The Done buttons, in item order.
    const std::vector<BarButton*>& GetButtons() const;

    void SetFrame(const Rect& frame) override;

private:
    void Layout();

    std::vector<ToolbarItem> m_Items;
    std::vector<std::unique_ptr<BarButton>> m_OwnedButtons;
    std::vector<BarButton*> m_Buttons;
};

// What the keyboard tells with its notifications: where it ends up, in window
// points (its centre and its bounds).
struct KeyboardNotification
{
    bool hasUserInfo = true;
    Point centerEnd;
    Rect bounds;
};

class KeyboardObserver
{
public:
    virtual ~KeyboardObserver() = default;
    virtual void KeyboardDidShow(const KeyboardNotification&) {}
    virtual void KeyboardWillHide(const KeyboardNotification&) {}
};

class OnScreenKeyboard
{
public:
    // The one keyboard; never destroyed.
    static OnScreenKeyboard& Get();

    // An observer stays registered until removed.
    void AddObserver(KeyboardObserver* observer);
    void RemoveObserver(KeyboardObserver* observer);

    TextInputView* GetFirstResponder() const { return m_FirstResponder; }
    // On screen (came up and has not gone since).
    bool IsVisible() const { return m_Visible; }
    // A first responder is waiting for the keyboard to come up.
    bool IsShowPending() const { return m_ShowPending; }
    // Where the keyboard stands on the main screen, in window points: the
    // bottom 216 points in portrait, 162 in landscape.
    KeyboardNotification GetFrameInfo() const;

    // The keyboard comes up: observers are told (once per showing).
    void FinishShowing();

    // Typing into the first responder; nothing without one.
    void TypeText(const std::string& text);
    void DeleteBackward();
    void PressReturn();

private:
    friend class TextInputView;

    OnScreenKeyboard() = default;
    void Attach(TextInputView& view);
    void Detach(TextInputView& view);

    TextInputView* m_FirstResponder = nullptr;
    bool m_Visible = false;
    bool m_ShowPending = false;
    // Counts showings, so that a show posted for an earlier one is ignored.
    uint64_t m_ShowSerial = 0;
    std::vector<KeyboardObserver*> m_Observers;
};
