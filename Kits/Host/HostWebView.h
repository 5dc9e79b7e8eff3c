#pragma once
// The web view, text only: a page (any URL the URL connection loads, or HTML given directly) is reduced to its text
// (HostPageText.h) and drawn with DejaVu Sans on white in the view's frame; images, scripts, links and
// forms are not shown. A button with a title sits below it. Both are drawn through the host's overlay
// step while shown, and take every touch while shown. Loads go through the URL connection (server
// certificates verified), ending on the main thread.
#include "Kits/Host/HostOverlay.h"
#include "Kits/Host/HostPageText.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HostURLConnection;

struct HostRect
{
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

class HostWebViewDelegate
{
public:
    virtual ~HostWebViewDelegate() = default;
    virtual void WebViewDidStartLoad() {}
    virtual void WebViewDidFinishLoad() {}
    virtual void WebViewDidFailLoad(const std::string& description) {}
};

class HostWebView : public HostOverlay
{
public:
    HostWebView();
    ~HostWebView() override;

    HostRect frame;
    float background[3] = {1, 1, 1};
    bool scalesPageToFit = false;  // kept; text is laid out to the view's width anyway
    void SetDelegate(HostWebViewDelegate* delegate) { m_Delegate = delegate; }

    // The button below the page: its frame, title and touch-up-inside action.
    HostRect buttonFrame;
    std::string buttonTitle;
    std::function<void()> buttonAction;

    // Puts the view (and its button) on screen, or takes them off.
    void Show(bool shown);
    bool IsShown() const { return m_Shown; }
    void SetStatusBarHidden(bool hidden) { m_StatusBarShown = !hidden; }

    void LoadRequest(const std::string& url);
    void LoadHTMLString(const std::string& html);
    // The text on screen now (tests read it).
    std::string GetPageText() const;
    const std::vector<HostTextRun>& GetPageRuns() const { return m_Runs; }
    bool IsLoading() const;

    void OverlayUpdate(double now) override;
    bool OverlayWantsDraw() const override { return m_Shown; }
    void OverlayDraw(HostOverlayCanvas& canvas) override;
    bool OverlayHandleTouch(const HostTouch& touch) override;
    bool OverlayNeedsFramesWhilePaused() const override { return m_Shown; }

    struct Load;

private:
    void SetPage(std::vector<HostTextRun> runs);
    void RenderPage();

    HostWebViewDelegate* m_Delegate = nullptr;
    bool m_Shown = false;
    bool m_StatusBarShown = false;
    std::vector<HostTextRun> m_Runs;
    std::shared_ptr<Load> m_Load;
    std::shared_ptr<HostURLConnection> m_Retired;  // kept until outside its last callback
    // The page and the button title rendered for the canvas.
    uint64_t m_PageImage = 0, m_ButtonImage = 0;
    int m_PageWidth = 0, m_PageHeight = 0, m_ButtonWidth = 0, m_ButtonHeight = 0;
    std::vector<uint8_t> m_PageRGBA, m_ButtonRGBA;
    bool m_PageDirty = true;
    int m_ButtonFinger = -1;
};

