/*
 * Hands a web address to the desktop's opener and puts two views over the key window: an empty
 * area where the page would be and a close strip below it. Load adds the views, shows the status
 * bar and records an error page if the opener refuses or fails. A touch ending on the strip runs
 * Action, which undoes the overlay and sets the player running again.
 */
#include "PlatformDependent/iPhonePlayer/WebViewController.h"

#include "Platform/App/Application.h"
#include "Platform/App/OpenURL.h"
#include "Platform/App/PlatformSettings.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Utilities/LogAssert.h"

// Touched up inside: the controller's Action.
class WebViewController::CloseButton : public View
{
public:
    CloseButton(const Rect& frame, WebViewController& controller) : View(frame), m_Controller(controller) {}

    void TouchesEnded(TouchSet touches, const TouchEvent&) override
    {
        // Locations are window points; the button lies in the window.
        const Point at = touches.size() > 0 ? touches[0]->GetLocation() : Point {};
        const Rect& frame = GetFrame();
        // Left and top edges count, right and bottom don't: with the strip at y 448 and 32 high,
        // 479 closes and 480 does not.
        if (at.x >= frame.origin.x && at.x < frame.origin.x + frame.size.width && at.y >= frame.origin.y &&
            at.y < frame.origin.y + frame.size.height)
            m_Controller.Action();
    }

private:
    WebViewController& m_Controller;
};

WebViewController::WebViewController()
    : m_webView(std::make_unique<View>(Rect { Point { 0, 16 }, Size { 320, 432 } }))
    , m_closeButton(std::make_unique<CloseButton>(Rect { Point { 0, 448 }, Size { 320, 32 } }, *this))
    , m_CloseTitle("Close")
{
}

WebViewController::~WebViewController()
{
    // The window was given raw pointers, so both views leave it before their owners free them.
    m_webView->RemoveFromSuperview();
    m_closeButton->RemoveFromSuperview();
}

View& WebViewController::GetCloseButton()
{
    return *m_closeButton;
}

void WebViewController::Load(const std::string& url)
{
    Application* application = Application::Get();
    // Without an application or key window the views stay off screen, but the address is still
    // opened.
    if (Window* window = application ? application->GetKeyWindow() : nullptr)
    {
        window->AddSubview(m_webView.get());
        window->AddSubview(m_closeButton.get());
    }
    m_StatusBarHidden = false;
    // Drops an earlier failure's page, so after this load any text here is its own.
    m_ShownHTML.clear();
    switch (OpenURLWithDesktop(url, !PlatformSettings::FromEnvironment().headless))
    {
    case OpenURLResult::kStarted:
        break;
    case OpenURLResult::kNoDisplay:
        LogDebugMessageString("Web view: no display to show " + url + " on", 0, __FILE__, __LINE__, kLog);
        break;
    case OpenURLResult::kRefused:
    case OpenURLResult::kFailed:
        WebViewDidFailLoadWithError("The page " + url + " could not be opened");
        break;
    }
}

void WebViewController::Action()
{
    // The views are detached, not destroyed, so a later Load can add them again.
    m_webView->RemoveFromSuperview();
    m_closeButton->RemoveFromSuperview();
    m_StatusBarHidden = true;
    SetPlayerPause(kPlayerRunning);
}

void WebViewController::WebViewDidFailLoadWithError(const std::string& description)
{
    m_ShownHTML = "<html><center><font size=+5 color='red'>An error occurred:<br>" + description + "</font></center></html>";
}
