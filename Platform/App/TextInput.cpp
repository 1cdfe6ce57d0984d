/*
 * Routes typing to the one text input that holds the shared keyboard, and lays out toolbars whose
 * buttons run actions. Inputs take or release the keyboard through Attach and Detach, which keep
 * the first responder, the pending flag and the serial in step. Attach only marks the keyboard as
 * coming up; FinishShowing, posted to the application's loop, makes it visible and tells the
 * observers.
 */
#include "TextInput.h"

#include "Platform/App/Application.h"
#include "Platform/App/Screen.h"

#include <algorithm>

namespace
{
// The platform's keyboard heights, in points.
constexpr float kPortraitKeyboardHeight = 216.0f;
constexpr float kLandscapeKeyboardHeight = 162.0f;

// Toolbar layout, in points.
constexpr float kToolbarSpacing = 12.0f;
constexpr float kDoneButtonWidth = 50.0f;
constexpr float kDoneButtonHeight = 30.0f;
} // namespace

// ---- Text inputs ----

TextInputView::TextInputView(bool multiline, const Rect& frame) : View(frame), m_Multiline(multiline)
{
}

TextInputView::~TextInputView()
{
    // An input destroyed while editing must let go here, or the keyboard would keep a dangling
    // first responder.
    ResignFirstResponder();
}

void TextInputView::SetKeyboardType(int type)
{
    // Accepts 0 to 7; -1 or 8 leaves the current type in place.
    if (type >= 0 && type < kKeyboardTypeCount)
        m_KeyboardType = type;
}

bool TextInputView::BecomeFirstResponder()
{
    OnScreenKeyboard::Get().Attach(*this);
    return true;
}

void TextInputView::ResignFirstResponder()
{
    OnScreenKeyboard::Get().Detach(*this);
}

bool TextInputView::IsFirstResponder() const
{
    return OnScreenKeyboard::Get().GetFirstResponder() == this;
}

void TextInputView::InsertText(const std::string& text)
{
    m_Text += text;
}

void TextInputView::DeleteBackward()
{
    if (m_Text.empty())
        return;
    // Back over continuation bytes to the start of the last character.
    size_t start = m_Text.size() - 1;
    // Continuation bytes look like 10xxxxxx, hence the 0xC0 mask. For the bytes 61 C3 A9, start
    // goes from 2 to 1 and the erase leaves 61.
    while (start > 0 && (static_cast<unsigned char>(m_Text[start]) & 0xC0) == 0x80)
        --start;
    m_Text.erase(start);
}

void TextInputView::InsertReturn()
{
    if (m_Multiline)
    {
        m_Text += '\n';
        return;
    }
    // The text stays unchanged, and without a delegate the key does nothing.
    if (m_Delegate != nullptr)
        m_Delegate->TextInputShouldReturn(*this);
}

// ---- Toolbars ----

BarButton::BarButton(std::function<void()> action) : View(Rect {}), m_Action(std::move(action))
{
}

void BarButton::TouchesEnded(TouchSet touches, const TouchEvent&)
{
    const Rect frame = GetFrameInWindow();
    for (const PlatformTouch* touch : touches)
    {
        // Both sides are in window coordinates, so a finger that slid off the button before
        // lifting runs nothing.
        if (touch != nullptr && frame.Contains(touch->GetLocation()) && m_Action)
        {
            // The action may take the button's toolbar away.
            std::function<void()> action = m_Action;
            action();
            // The button may be gone by now, so no member may be used after the action; the local
            // copy kept the running callable alive.
            return;
        }
    }
}

Toolbar::Toolbar(const Rect& frame) : View(frame)
{
}

void Toolbar::SetItems(std::vector<ToolbarItem> items)
{
    // The toolbar doesn't own custom views, yet it reads the old ones here, so they must still
    // exist when items are replaced. One that has moved to another superview stays there.
    for (const ToolbarItem& item : m_Items)
    {
        if (item.customView != nullptr && item.customView->GetSuperview() == this)
            item.customView->RemoveFromSuperview();
    }
    // m_Buttons points into m_OwnedButtons, so both are emptied together.
    m_OwnedButtons.clear();
    m_Buttons.clear();
    m_Items = std::move(items);
    for (const ToolbarItem& item : m_Items)
    {
        if (item.customView != nullptr)
        {
            AddSubview(item.customView);
        }
        else
        {
            m_OwnedButtons.push_back(std::make_unique<BarButton>(item.action));
            m_Buttons.push_back(m_OwnedButtons.back().get());
            AddSubview(m_Buttons.back());
        }
    }
    Layout();
}

const std::vector<BarButton*>& Toolbar::GetButtons() const
{
    return m_Buttons;
}

void Toolbar::SetFrame(const Rect& frame)
{
    View::SetFrame(frame);
    Layout();
}

// On a bar 320 by 44, two custom views 100 wide start at x 12 and 124; two Done buttons start at x
// 196 and 258, both at y 7.
void Toolbar::Layout()
{
    // Custom views from the left edge, Done buttons against the right one.
    const Size bar = GetFrame().size;
    float left = kToolbarSpacing;
    float right = bar.width - kToolbarSpacing;
    size_t button = 0;
    for (const ToolbarItem& item : m_Items)
    {
        if (item.customView != nullptr)
        {
            const Size size = item.customView->GetFrame().size;
            item.customView->SetFrame(Rect { Point { left, (bar.height - size.height) * 0.5f }, size });
            left += size.width + kToolbarSpacing;
        }
    }
    for (auto it = m_Items.rbegin(); it != m_Items.rend(); ++it)
    {
        if (it->customView != nullptr)
            continue;
        right -= kDoneButtonWidth;
        // Items are walked backwards, so the index counts down from the last button: with two
        // buttons, 1 and then 0. This relies on one entry per item without a custom view.
        m_Buttons[m_Buttons.size() - 1 - button++]->SetFrame(
            Rect { Point { right, (bar.height - kDoneButtonHeight) * 0.5f }, Size { kDoneButtonWidth, kDoneButtonHeight } });
        right -= kToolbarSpacing;
    }
}

// ---- The keyboard ----

OnScreenKeyboard& OnScreenKeyboard::Get()
{
    // Never destroyed: views that outlive static destruction still resign.
    static OnScreenKeyboard* s_Keyboard = new OnScreenKeyboard();
    return *s_Keyboard;
}

void OnScreenKeyboard::AddObserver(KeyboardObserver* observer)
{
    // A second registration is ignored, so an observer is told once per change.
    if (observer != nullptr && std::find(m_Observers.begin(), m_Observers.end(), observer) == m_Observers.end())
        m_Observers.push_back(observer);
}

void OnScreenKeyboard::RemoveObserver(KeyboardObserver* observer)
{
    m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer), m_Observers.end());
}

KeyboardNotification OnScreenKeyboard::GetFrameInfo() const
{
    const Rect screen = Screen::GetMain().GetBounds();
    const float width = screen.size.width;
    // A square screen counts as landscape. At 320 by 480 the height is 216 and the centre (160,
    // 372); bounds starts at the origin, so only centerEnd gives the position.
    const float height = width < screen.size.height ? kPortraitKeyboardHeight : kLandscapeKeyboardHeight;
    KeyboardNotification info;
    info.centerEnd = Point { width * 0.5f, screen.size.height - height * 0.5f };
    info.bounds = Rect { Point {}, Size { width, height } };
    return info;
}

void OnScreenKeyboard::Attach(TextInputView& view)
{
    if (m_FirstResponder == &view)
        return;
    // The former input is detached first, so observers hear a visible keyboard hide before the
    // next showing begins.
    if (m_FirstResponder != nullptr)
        Detach(*m_FirstResponder);
    m_FirstResponder = &view;
    m_ShowPending = true;
    const uint64_t serial = ++m_ShowSerial;
    if (Application* app = Application::Get())
    {
        app->SetTextInputActive(true);
        // The platform's keyboard slides in: it is there at the next turn of
        // the loop, not at once.
        app->PerformOnMainThread([this, serial] {
            // Moving from one input to another within a turn takes the serial from 1 through 2 to
            // 3, and only the callback holding 3 finishes.
            if (serial == m_ShowSerial)
                FinishShowing();
        }, false);
    }
}

void OnScreenKeyboard::Detach(TextInputView& view)
{
    if (m_FirstResponder != &view)
        return;
    // State is cleared before observers run, so one that asks finds no first responder.
    m_FirstResponder = nullptr;
    m_ShowPending = false;
    ++m_ShowSerial;
    if (Application* app = Application::Get())
        app->SetTextInputActive(false);
    // A keyboard that was still pending never showed, so nobody is told that it hides.
    if (!m_Visible)
        return;
    m_Visible = false;
    const KeyboardNotification info = GetFrameInfo();
    // Iterating over a copy lets an observer add or remove registrations from its callback.
    const std::vector<KeyboardObserver*> observers = m_Observers;
    for (KeyboardObserver* observer : observers)
        observer->KeyboardWillHide(info);
}

void OnScreenKeyboard::FinishShowing()
{
    // Clearing the pending flag makes a repeated call for the same showing do nothing.
    if (!m_ShowPending || m_FirstResponder == nullptr)
        return;
    m_ShowPending = false;
    m_Visible = true;
    const KeyboardNotification info = GetFrameInfo();
    const std::vector<KeyboardObserver*> observers = m_Observers;
    for (KeyboardObserver* observer : observers)
        observer->KeyboardDidShow(info);
}

void OnScreenKeyboard::TypeText(const std::string& text)
{
    if (m_FirstResponder != nullptr)
        m_FirstResponder->InsertText(text);
}

void OnScreenKeyboard::DeleteBackward()
{
    if (m_FirstResponder != nullptr)
        m_FirstResponder->DeleteBackward();
}

void OnScreenKeyboard::PressReturn()
{
    if (m_FirstResponder != nullptr)
        m_FirstResponder->InsertReturn();
}
