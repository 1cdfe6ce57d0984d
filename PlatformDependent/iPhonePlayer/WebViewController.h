#pragma once

// A web page over the game with a "Close" button under it. This platform has
// no web view of its own: the page opens in the desktop's browser (and is
// only logged when there is no display); the view stands where the page
// would be and the button closes it. Opening leaves the pause state as it
// is; closing resumes the player (also when it was paused for another
// reason). Nothing in this program opens a page: this is the platform
// layer's service.
//
// Threads: main thread only.

#include "Platform/App/View.h"

#include <memory>
#include <string>

class WebViewController
{
public:
    // The page's view (0, 16, 320, 432) and the button (0, 448, 320, 32).
    WebViewController();
    // Takes its views out of the window.
    ~WebViewController();
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Puts both views into the key window, shows the status bar and opens url.
    void Load(const std::string& url);
    // The close button, touched up inside: takes both views out, hides the
    // status bar and resumes the player.
    void Action();
    // The page failed: its view shows the error instead.
    void WebViewDidFailLoadWithError(const std::string& description);

    View& GetWebView() { return *m_webView; }
    View& GetCloseButton();
    const std::string& GetCloseTitle() const { return m_CloseTitle; }
    // What the page's view shows instead of the page: "" or the error page.
    const std::string& GetShownHTML() const { return m_ShownHTML; }
    bool IsStatusBarHidden() const { return m_StatusBarHidden; }

private:
    class CloseButton;

    std::unique_ptr<View> m_webView;
    std::unique_ptr<CloseButton> m_closeButton;
    std::string m_CloseTitle;
    std::string m_ShownHTML;
    bool m_StatusBarHidden = true;
};
