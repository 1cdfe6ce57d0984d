/*
 * Runs one on-screen keyboard shared by the whole program, with a single-line field inside a
 * toolbar or a multiline view above one. The controller, the delegate and the rotation flags live
 * in gKeyboard. ShowKeyboard picks and configures the input and makes it first responder;
 * KeyboardDidShow then lays it out against the keyboard's reported frame. The Done buttons and the
 * return key store the text and call HideKeyboard, which hides and detaches the views.
 * InitKeyboardViewController has to come first, because ShowKeyboard opens nothing without a
 * controller.
 */
#include "Runtime/Misc/Player/KeyboardDelegate.h"

#include "Platform/App/Screen.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"
#include "Runtime/Mono/Coroutine.h"

namespace
{
// Keyboard types outside the platform's eight are never handed on.
const int kKeyboardTypes[TextInputView::kKeyboardTypeCount] = { 0, 1, 2, 3, 4, 5, 6, 7 };

constexpr float kToolbarHeight = 48.0f;
constexpr float kTextViewHeight = 100.0f;
// What the text field leaves of the toolbar's width: the margins and the Done button.
constexpr float kFieldToolbarMargins = 36.0f;
constexpr float kDoneButtonWidth = 50.0f;

struct KeyboardState
{
    KeyboardViewController* controller = nullptr;
    // Index 0 answers orientations outside 1 to 4 and never changes.
    bool autorotate[5] = { true, true, true, true, true };
    KeyboardDelegate* delegate = nullptr;
};

KeyboardState gKeyboard;

// The argument is ignored: there is one shared keyboard, so whichever keyboard a coroutine waits
// on gets the same answer.
bool IsKeyboardActiveFor(void*)
{
    return IsKeyboardActive();
}

const Coroutine::KeyboardHooks kKeyboardHooks = { &IsKeyboardActiveFor };

// Copies the delegate's m_Text into the input, so the wanted text must be stored there before
// ShowKeyboard runs. The delegate must already exist.
void ApplyOptions(TextInputView& input, int keyboardType, bool autocorrection, bool secure, bool alert)
{
    input.SetText(gKeyboard.delegate->m_Text);
    input.SetKeyboardType(keyboardType);
    // The platform value runs opposite to the flag: autocorrection true gives 0, false gives 1.
    input.SetAutocorrectionType(autocorrection ? 0 : 1);
    input.SetSecureTextEntry(secure);
    input.SetKeyboardAppearance(alert ? 1 : 0);
}
} // namespace

// ---- The controller ----

KeyboardViewController::KeyboardViewController() : m_View(Screen::GetMain().GetBounds())
{
    m_View.SetHidden(true);
    m_View.SetAutoresizesSubviews(true);
}

bool KeyboardViewController::ShouldAutorotateToInterfaceOrientation(int orientation) const
{
    // Orientations 1 to 4 read their own flag; anything else, say 7, reads entry 0 and so answers
    // true.
    return gKeyboard.autorotate[orientation >= 1 && orientation <= 4 ? orientation : 0];
}

// ---- The delegate ----

KeyboardDelegate::KeyboardDelegate()
{
    // This frame is only a starting one; KeyboardDidShow replaces it before the view is unhidden.
    m_TextView = std::make_unique<TextInputView>(true, Rect { Point { 0, 480 }, Size { 480, 30 } });
    m_TextView->SetFontSize(18.0f);
    m_TextView->SetDelegate(this);
    m_TextView->SetHidden(true);

    m_TextField = std::make_unique<TextInputView>(false, Rect { Point { 0, 0 }, Size { 480, 30 } });
    m_TextField->SetDelegate(this);
    m_TextField->SetBorderStyle(3);
    m_TextField->SetFontSize(20.0f);
    m_TextField->SetClearButtonMode(1);

    const Rect toolbarFrame { Point { 0, 160 }, Size { 320, 64 } };
    m_ViewToolbar = std::make_unique<Toolbar>(toolbarFrame);
    m_ViewToolbar->SetHidden(true);
    m_ViewToolbar->SetItems({ ToolbarItem { nullptr, [this] { TextViewDone(); } } });
    m_FieldToolbar = std::make_unique<Toolbar>(toolbarFrame);
    m_FieldToolbar->SetHidden(true);
    // The toolbar item takes a raw pointer to the field, so the field has to be created first. The
    // button callbacks capture this, which ties them to the delegate's lifetime and address.
    m_FieldToolbar->SetItems({ ToolbarItem { m_TextField.get(), {} }, ToolbarItem { nullptr, [this] { TextFieldDone(); } } });

    OnScreenKeyboard::Get().AddObserver(this);
}

KeyboardDelegate::~KeyboardDelegate()
{
    OnScreenKeyboard::Get().RemoveObserver(this);
}

void KeyboardDelegate::KeyboardDidShow(const KeyboardNotification& notification)
{
    // Before ShowKeyboard has chosen an input and toolbar there is nothing to lay out, so such a
    // notification is ignored.
    if (!notification.hasUserInfo || m_InputView == nullptr || m_Toolbar == nullptr)
        return;
    const float width = notification.bounds.size.width;
    // The notification gives the keyboard's centre, so half the height is taken off to find its
    // top edge. With a height of 216 centred at y 372 the top is 264; the toolbar then starts at
    // 216 and a multiline view at 116, stacked without gaps.
    const float top = notification.centerEnd.y - 0.5f * notification.bounds.size.height;
    m_Toolbar->SetFrame(Rect { Point { 0, top - kToolbarHeight }, Size { width, kToolbarHeight } });
    if (m_Multiline)
    {
        m_InputView->SetFrame(Rect { Point { 0, top - kToolbarHeight - kTextViewHeight }, Size { width, kTextViewHeight } });
        m_InputView->SetHidden(false);
    }
    else
    {
        // The field sits inside the toolbar, so its origin and height are kept and only the width
        // follows the keyboard: 320 wide leaves 320 - 36 - 50 = 234.
        Rect frame = m_InputView->GetFrame();
        frame.size.width = width - kFieldToolbarMargins - kDoneButtonWidth;
        m_InputView->SetFrame(frame);
    }
    m_Toolbar->SetHidden(false);
    if (gKeyboard.controller != nullptr)
        gKeyboard.controller->GetView().SetHidden(false);
    m_Active = true;
    m_Visible = true;
}

// Reached both as an observer callback and directly from HideKeyboard. It only hides views and
// clears flags, so running twice for one closing changes nothing further. Detaching the views and
// setting m_Done are left to HideKeyboard.
void KeyboardDelegate::KeyboardWillHide(const KeyboardNotification&)
{
    if (m_InputView == nullptr)
        return;
    if (gKeyboard.controller != nullptr)
        gKeyboard.controller->GetView().SetHidden(true);
    if (m_Toolbar != nullptr)
        m_Toolbar->SetHidden(true);
    m_TextView->SetHidden(true);
    m_Active = false;
    m_Visible = false;
}

bool KeyboardDelegate::TextInputShouldReturn(TextInputView& field)
{
    // The text is saved before closing because HideKeyboard itself does not read the input.
    m_Text = field.GetText();
    HideKeyboard();
    return true;
}

void KeyboardDelegate::TextFieldDone()
{
    m_Text = m_TextField->GetText();
    HideKeyboard();
}

void KeyboardDelegate::TextViewDone()
{
    m_Text = m_TextView->GetText();
    HideKeyboard();
}

// ---- The managed keyboard's record ----

NativeKeyboard::NativeKeyboard(const std::string& text, int keyboardType, bool autocorrection, bool multiline, bool secure,
    bool alert, const std::string& placeholder)
    : m_KeyboardType(keyboardType)
    , m_Placeholder(placeholder)
    , m_Autocorrection(autocorrection)
    , m_Multiline(multiline)
    , m_Secure(secure)
    , m_Alert(alert)
{
    // The delegate must exist before the text can be stored, and the text must be stored before
    // ShowKeyboard copies it into the input.
    CreateKeyboardDelegate();
    gKeyboard.delegate->m_Text = text;
    ShowKeyboard(m_KeyboardType, m_Autocorrection, m_Multiline, m_Secure, m_Alert, m_Placeholder);
}

// ---- Opening and closing ----

void InitKeyboardViewController()
{
    // A repeated call reuses the existing controller, hides its view again and adds it to the
    // current main window.
    if (gKeyboard.controller == nullptr)
        gKeyboard.controller = new KeyboardViewController();
    gKeyboard.controller->GetView().SetHidden(true);
    gKeyboard.controller->GetView().SetAutoresizesSubviews(true);
    CreateKeyboardDelegate();
    if (Window* window = GetMainWindow())
        window->AddSubview(&gKeyboard.controller->GetView());
}

void CreateKeyboardDelegate()
{
    // Later calls return here, so the delegate is built and the coroutine hooks are installed
    // once. Callers can therefore call this freely before using the delegate.
    if (gKeyboard.delegate != nullptr)
        return;
    gKeyboard.delegate = new KeyboardDelegate();
    // A script that yields its keyboard resumes once the keyboard is up.
    Coroutine::SetKeyboardHooks(&kKeyboardHooks);
}

void ShowKeyboard(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const std::string& placeholder)
{
    CreateKeyboardDelegate();
    KeyboardDelegate& delegate = *gKeyboard.delegate;
    // An open keyboard is closed while m_Multiline and m_Toolbar still describe it; HideKeyboard
    // uses them to decide what to detach. Setting the new mode first could leave the old text view
    // attached.
    if (delegate.m_Active)
        HideKeyboard();
    Window* window = GetMainWindow();
    // Without a window or controller nothing opens, though the delegate now exists and a
    // previously open keyboard has already been closed.
    if (window == nullptr || gKeyboard.controller == nullptr)
        return;

    // Guards the table lookup: -1 or 8 falls back to entry 0.
    const bool known = keyboardType >= 0 && keyboardType < TextInputView::kKeyboardTypeCount;
    const int platformType = kKeyboardTypes[known ? keyboardType : 0];
    View& controllerView = gKeyboard.controller->GetView();
    delegate.m_Multiline = multiline;
    if (!multiline)
    {
        TextInputView& field = *delegate.m_TextField;
        field.SetPlaceholder(placeholder);
        ApplyOptions(field, platformType, autocorrection, secure, alert);
        field.SetReturnKeyType(0);
        delegate.m_InputView = &field;
        delegate.m_Toolbar = delegate.m_FieldToolbar.get();
    }
    else
    {
        TextInputView& view = *delegate.m_TextView;
        ApplyOptions(view, platformType, autocorrection, secure, alert);
        delegate.m_InputView = &view;
        delegate.m_Toolbar = delegate.m_ViewToolbar.get();
        // The text view is attached to the controller's view directly, unlike the field, which is
        // already an item of its toolbar.
        controllerView.AddSubview(&view);
    }
    controllerView.AddSubview(delegate.m_Toolbar);
    window->BringSubviewToFront(&controllerView);
    delegate.m_InputView->BecomeFirstResponder();
    // Clears the flag that HideKeyboard may just have set for the previous keyboard. m_Active is
    // set without waiting for KeyboardDidShow, whereas m_Visible is set only there.
    delegate.m_Done = false;
    delegate.m_Active = true;
}

void HideKeyboard()
{
    KeyboardDelegate* delegate = gKeyboard.delegate;
    if (delegate == nullptr)
        return;
    // Called directly, so the views are hidden and m_Active is cleared without depending on a
    // notification.
    delegate->KeyboardWillHide(OnScreenKeyboard::Get().GetFrameInfo());
    if (delegate->m_InputView != nullptr)
        delegate->m_InputView->ResignFirstResponder();
    // Only multiline mode attached the text view; the single-line field leaves together with its
    // toolbar.
    if (delegate->m_Multiline)
        delegate->m_TextView->RemoveFromSuperview();
    if (delegate->m_Toolbar != nullptr)
        delegate->m_Toolbar->RemoveFromSuperview();
    delegate->m_Done = true;
}

void HideKeyboardIfCreated()
{
    if (gKeyboard.delegate != nullptr)
        HideKeyboard();
}

// The record only selects which shared input is read, by its multiline flag. The result is also
// kept in m_Text; without a delegate the text is empty.
std::string GetKeyboardText(const NativeKeyboard& keyboard)
{
    KeyboardDelegate* delegate = gKeyboard.delegate;
    if (delegate == nullptr)
        return std::string();
    const TextInputView& input = keyboard.m_Multiline ? *delegate->m_TextView : *delegate->m_TextField;
    delegate->m_Text = input.GetText();
    return delegate->m_Text;
}

bool IsKeyboardDone()
{
    return gKeyboard.delegate != nullptr && gKeyboard.delegate->m_Done;
}

bool IsKeyboardActive()
{
    return gKeyboard.delegate != nullptr && gKeyboard.delegate->m_Active;
}

void SetKeyboardAutorotation(int orientation, bool autorotate)
{
    if (orientation >= 1 && orientation <= 4)
        gKeyboard.autorotate[orientation] = autorotate;
}

bool GetKeyboardAutorotation(int orientation)
{
    return gKeyboard.autorotate[orientation >= 1 && orientation <= 4 ? orientation : 0];
}

// Only detaches the view; controller and delegate stay alive, so ReattachKeyboardView can add the
// same view to the main window again.
void RemoveKeyboardView()
{
    if (gKeyboard.delegate != nullptr && gKeyboard.controller != nullptr)
        gKeyboard.controller->GetView().RemoveFromSuperview();
}

void ReattachKeyboardView()
{
    Window* window = GetMainWindow();
    if (window != nullptr && gKeyboard.delegate != nullptr && gKeyboard.controller != nullptr)
        window->AddSubview(&gKeyboard.controller->GetView());
}

KeyboardViewController* GetKeyboardViewController()
{
    return gKeyboard.controller;
}

KeyboardDelegate* GetKeyboardDelegate()
{
    return gKeyboard.delegate;
}
