#pragma once
// An in-game page with a Close button: the page in (0, 16, 320, 432), the button below it; Close takes
// both away, hides the status bar and resumes the player.
#include <memory>
#include <string>
#include "Kits/Host/HostWebView.h"

class WebViewController : public HostWebViewDelegate
{
public:
    WebViewController();   // init
    ~WebViewController() override;  // dealloc

    void Load(const std::string& url);
    void Action();  // the Close button
    void WebViewDidStartLoad() override {}
    void WebViewDidFinishLoad() override {}
    void WebViewDidFailLoad(const std::string& description) override;

    HostWebView* GetWebView() const { return m_webView.get(); }

private:
    std::unique_ptr<HostWebView> m_webView;
};

// The page shown when a load fails; the description is escaped, so it shows as text whatever it holds.
std::string WebViewErrorPage(const std::string& description);
