/*
 * Owns a host web view laid out for a 320-wide screen, shows it on Load and closes it from its own
 * Close button.
 */
#include "PlatformDependent/iPhonePlayer/WebViewController.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"

WebViewController::WebViewController() : m_webView(std::make_unique<HostWebView>())
{
    m_webView->frame = {0, 16, 320, 432};
    m_webView->scalesPageToFit = true;
    m_webView->SetDelegate(this);
    // The button is the view's own: one overlay draws both and takes their touches.
    m_webView->buttonFrame = {0, 448, 320, 32};
    m_webView->buttonTitle = "Close";
    m_webView->buttonAction = [this] { Action(); };
}

WebViewController::~WebViewController()
{
    // The view is hidden and its delegate cleared before the owning pointer destroys it.
    m_webView->Show(false);
    m_webView->SetDelegate(nullptr);
}

void WebViewController::Load(const std::string& url)
{
    m_webView->Show(true);
    m_webView->SetStatusBarHidden(false);
    m_webView->LoadRequest(url);
}

void WebViewController::Action()
{
    m_webView->Show(false);
    m_webView->SetStatusBarHidden(true);
    // Passing 0 resumes the player.
    PlayerSetPauseState(0);
}

std::string WebViewErrorPage(const std::string& description)
{
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + EscapeHTMLText(description) +
           "</font></center></html>";
}

void WebViewController::WebViewDidFailLoad(const std::string& description)
{
    // A failed load replaces the page with the escaped error text.
    m_webView->LoadHTMLString(WebViewErrorPage(description));
}
