/*
 * Tests the web view controller on a 320x480 headless context. A file page is loaded, reduced to
 * text and drawn as an overlay, and taps on its close button resume the game. A failed load shows
 * its escaped error text in red. The fixture pauses the game first, as the page's opener does, and
 * writes pages under the build's media folder. Pixel reads come from a cached frame that is
 * redrawn only when gGeneration changes, so a test must increment it after anything that alters
 * what is drawn.
 */
#include "MediaTestSupport.h"
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostInput.h"
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostPageText.h"
#include "Kits/Host/HostURLConnection.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/WebViewController.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace
{
class WebView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartHeadlessGL(320, 480));
        PlayerSetPauseState(2);  // whoever opens the page has paused the game
        m_Folder = std::filesystem::path(QUARN_BINARY_DIR) / "host-media-tests";
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override
    {
        PlayerSetPauseState(0);
        StopHeadlessGL();
    }
    // Pumps the connection until the page stops loading, giving up after 2000 rounds of about 2
    // ms. It then updates the overlays once so the loaded page reaches them before anything is
    // drawn.
    static void WaitForLoad(WebViewController& controller)
    {
        // The run loop pumps the URL connection in the player; here the test does.
        for (int i = 0; i < 2000 && controller.GetWebView()->IsLoading(); ++i)
        {
            HostURLPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        HostUpdateOverlays(0);
    }
    static void Touch(HostTouchPhase phase, float x, float y)
    {
        HostTouch touch;
        touch.id = 2;
        touch.phase = phase;
        touch.x = x;
        touch.y = y;
        HostOverlaysHandleTouch(touch);
    }
    // How many pixels of the page area are close to the colour.
    static int CountInPage(const RGB& colour, int tolerance)
    {
        int count = 0;
        // Samples every third pixel from y 20 to 437 and x 2 to 317, which is 140 rows by 106
        // columns, or 14,840 samples in all.
        for (int y = 20; y < 440; y += 3)
            for (int x = 2; x < 318; x += 3)
                count += Near(DrawOverlaysAndReadCached(x, y), colour, tolerance) ? 1 : 0;
        return count;
    }
    static RGB DrawOverlaysAndReadCached(int x, int y)
    {
        static std::vector<uint8_t> frame;
        static int generation = -1;
        // The whole drawable is drawn and read once per generation, and later reads index the
        // cached copy.
        if (generation != gGeneration)
        {
            frame.assign(320 * 480 * 4, 0);
            const float black[4] = {0, 0, 0, 1};
            GetGfxDevice().Clear(kClearColor, black, 1.0f, 0);
            HostDrawOverlays(*HostGLContext::Shared(), 0);
            // Rows come back bottom first.
            GetGfxDevice().ReadbackPixels(0, 0, 320, 480, frame.data());
            generation = gGeneration;
        }
        // Flips the top-down y to a bottom-up row: y 0 reads row 479, and each row holds 320
        // pixels of 4 bytes.
        const uint8_t* p = &frame[(size_t(479 - y) * 320 + x) * 4];
        return {p[0], p[1], p[2]};
    }
    static int gGeneration;
    std::filesystem::path m_Folder;
};
int WebView::gGeneration = 0;
}

TEST_F(WebView, FilePageShowsItsTextAndCloseResumes)
{
    const std::string page = (m_Folder / "page.html").string();
    // Collapsed spaces, a title and a script, so the page text keeps only the body. Whitespace
    // must be folded, with line breaks at the heading, paragraph and br boundaries.
    std::ofstream(page) << "<html><head><title>T</title><script>var hidden = 1;</script></head>"
                           "<body><h1>High   scores</h1><p>Alice 1200<br>Bob 900</p></body></html>";
    WebViewController controller;
    controller.Load("file://" + page);
    WaitForLoad(controller);
    EXPECT_EQ(controller.GetWebView()->GetPageText(), "High scores\nAlice 1200\nBob 900");
    // Invalidates the cached frame now that the page is drawn.
    ++gGeneration;
    EXPECT_TRUE(Near(DrawOverlaysAndReadCached(160, 8), RGB {0, 0, 0}));       // the status bar
    EXPECT_TRUE(Near(DrawOverlaysAndReadCached(300, 400), RGB {255, 255, 255}));  // the page
    EXPECT_GT(CountInPage(RGB {0, 0, 0}, 90), 20);                              // its text

    // A touch that leaves the button before lifting does nothing; a tap on it closes.
    Touch(kHostTouchBegan, 160, 464);
    // Lifts far from the button, so the touch is not taken as a tap.
    Touch(kHostTouchEnded, 160, 300);
    EXPECT_TRUE(controller.GetWebView()->IsShown());
    EXPECT_EQ(GetPauseState(), 2);
    Touch(kHostTouchBegan, 160, 464);
    // Both ends land inside the button, so the page closes and the game resumes.
    Touch(kHostTouchEnded, 160, 470);
    EXPECT_FALSE(controller.GetWebView()->IsShown());
    EXPECT_EQ(GetPauseState(), 0);
}

TEST_F(WebView, FailedLoadShowsTheEscapedErrorInRed)
{
    WebViewController controller;
    controller.Load("file://" + (m_Folder / "missing-page.html").string());
    WaitForLoad(controller);
    const std::string text = controller.GetWebView()->GetPageText();
    // The text must start with the fixed heading, followed by a non-empty error description.
    EXPECT_EQ(text.find("An error occurred:\n"), 0u) << text;
    EXPECT_GT(text.size(), std::string("An error occurred:\n").size()) << text;
    // Every run, heading and description alike, must be centred with full red and no green.
    for (const HostTextRun& run : controller.GetWebView()->GetPageRuns())
    {
        EXPECT_EQ(run.rgb[0], 255);
        EXPECT_EQ(run.rgb[1], 0);
        EXPECT_TRUE(run.centred);
    }
    ++gGeneration;
    EXPECT_GT(CountInPage(RGB {255, 0, 0}, 60), 20);

    // A description holding markup shows as text: it cannot close the error's font or add elements.
    controller.WebViewDidFailLoad("<b>bold</b></font><font color='green'>& \"quoted\"");
    // The markup comes back as literal characters, so it was escaped before the page was built,
    // and the text stays red.
    EXPECT_EQ(controller.GetWebView()->GetPageText(),
              "An error occurred:\n<b>bold</b></font><font color='green'>& \"quoted\"");
    for (const HostTextRun& run : controller.GetWebView()->GetPageRuns())
        EXPECT_EQ(run.rgb[0], 255);
}

TEST(PageText, ReducesMarkupToLinesOfText)
{
    // Whitespace folds to single spaces, block elements and li start new lines, and style, script
    // and noscript contents are dropped. Entities are decoded, and the last row's bytes yield
    // empty text.
    const struct { const char* html; const char* text; } cases[] = {
        {"<p>a  b\n\tc</p>", "a b c"},
        {"<div>one</div><div>two</div>", "one\ntwo"},
        {"<style>p{}</style><script>x()</script><noscript>n</noscript>kept", "kept"},
        {"x&amp;y &lt;z&gt;", "x&y <z>"},
        {"<ul><li>1<li>2</ul>", "1\n2"},
        {"", ""},
        {"\xff\xfe<p>\x01\x02", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReducePageToText(c.html, std::strlen(c.html)), c.text) << c.html;
    // Single quotes become &#39; alongside the usual escapes for <, >, & and double quotes.
    EXPECT_EQ(EscapeHTMLText("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
}
