/*
 * Fetches or takes a page, reduces it to text runs, and renders those runs and a titled button
 * into RGBA images that the host's overlay canvas draws. LoadRequest creates a Load record that
 * the connection callbacks fill in. The finished and failed callbacks act only if that record is
 * still current, and they hand the connection to m_Retired. SetPage only marks the page dirty, so
 * the next OverlayDraw calls RenderPage, which wraps words to the frame width and blends glyph
 * surfaces into the buffers. OverlayUpdate later releases the retired connection, outside its own
 * callback.
 */
#include "Kits/Host/HostWebView.h"
#include "Kits/Host/HostInput.h"
#include "Kits/Host/HostURLConnection.h"
#include <SDL2/SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
const char kFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int kBodySize = 14;
const float kMargin = 8;
// 8 MiB, passed to the connection as the request's maxBodySize.
const size_t kMaxPageBytes = 8u << 20;

// Fonts by pixel size, opened on first use and kept for the process. The list is never destroyed:
// at exit, a destroyed list would drop the only pointers to fonts that are still open (a leak to a
// leak checker), and closing them then would call the font library after its table was torn down.
TTF_Font* FontOfSize(int size)
{
    static std::vector<std::pair<int, TTF_Font*>>& fonts = *new std::vector<std::pair<int, TTF_Font*>>;
    for (const auto& [s, font] : fonts)
        if (s == size)
            return font;
    // Initialises the font library on the first font asked for. A failed initialisation or a
    // failed open is not stored, so a later call tries again.
    if (!TTF_WasInit() && TTF_Init() != 0)
        return nullptr;
    TTF_Font* font = TTF_OpenFont(kFontPath, size);
    if (font)
        fonts.emplace_back(size, font);
    return font;
}

// Blends SDL_ttf's blended (ARGB8888) glyph surface into an RGBA image at (x, y).
void Blit(SDL_Surface* glyphs, std::vector<uint8_t>& rgba, int width, int height, int x, int y)
{
    // After conversion each pixel is four bytes in R, G, B, A order, so s[0..3] can be read
    // directly.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
    if (!converted)
        return;
    SDL_LockSurface(converted);
    for (int row = 0; row < converted->h; ++row)
    {
        const int ty = y + row;
        // Glyph rows and columns that fall outside the target image are clipped, not wrapped.
        if (ty < 0 || ty >= height)
            continue;
        const uint8_t* src = static_cast<const uint8_t*>(converted->pixels) + row * converted->pitch;
        for (int col = 0; col < converted->w; ++col)
        {
            const int tx = x + col;
            if (tx < 0 || tx >= width)
                continue;
            const uint8_t* s = src + col * 4;
            uint8_t* d = &rgba[(size_t(ty) * width + tx) * 4];
            const int a = s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a)) / 255);
            d[3] = static_cast<uint8_t>(std::max<int>(d[3], a));
        }
    }
    SDL_UnlockSurface(converted);
    SDL_FreeSurface(converted);
}

// One whitespace-separated word. Its width includes a trailing space, and its height is its font's
// line skip. breakBefore is set only on the first word of a run that starts a new line.
struct Word
{
    std::string text;
    // Points into m_Runs, so it is valid only within one RenderPage.
    const HostTextRun* run;
    int width, height;
    bool breakBefore;
};
}

struct HostWebView::Load
{
    std::shared_ptr<HostURLConnection> connection;
    std::string body;
    long status = 0;
};

HostWebView::HostWebView() = default;

HostWebView::~HostWebView()
{
    // Cancels any pending load before the overlay is removed and both images are released.
    if (m_Load && m_Load->connection)
        m_Load->connection->Cancel();
    HostRemoveOverlay(this);
    HostReleaseOverlayImage(m_PageImage);
    HostReleaseOverlayImage(m_ButtonImage);
}

void HostWebView::Show(bool shown)
{
    m_Shown = shown;
    if (shown)
        HostAddOverlay(this);
    else
        HostRemoveOverlay(this);
}

void HostWebView::LoadRequest(const std::string& url)
{
    if (m_Load && m_Load->connection)
        m_Load->connection->Cancel();
    // Replacing m_Load makes the previous load's finished and failed callbacks fail their identity
    // check.
    auto load = std::make_shared<Load>();
    m_Load = load;
    if (m_Delegate)
        m_Delegate->WebViewDidStartLoad();
    HostURLRequest request;
    request.url = url;
    request.maxBodySize = kMaxPageBytes;
    HostURLCallbacks callbacks;
    // The callbacks hold the load's record, not the view: a view released meanwhile has cancelled it.
    Load* record = load.get();
    callbacks.response = [record](const HostURLResponse& response) { record->status = response.status; };
    callbacks.data = [record](const uint8_t* bytes, size_t length) {
        record->body.append(reinterpret_cast<const char*>(bytes), length);
    };
    callbacks.finished = [this, record] {
        // Ignores the callback if a later LoadRequest or LoadHTMLString has replaced or cleared
        // this record.
        if (m_Load.get() != record)
            return;
        // Moving the record out makes IsLoading false before the delegate hears of the result.
        std::shared_ptr<Load> done = std::move(m_Load);
        // The connection is still running this callback, so it is kept alive until the next
        // OverlayUpdate.
        m_Retired = done->connection;
        // A status of 400 or above discards the body. For example, 404 reports "The server
        // answered with HTTP status 404."
        if (done->status >= 400)
        {
            if (m_Delegate)
                m_Delegate->WebViewDidFailLoad("The server answered with HTTP status " + std::to_string(done->status) +
                                               ".");
            return;
        }
        SetPage(ReducePageToRuns(done->body.data(), done->body.size()));
        if (m_Delegate)
            m_Delegate->WebViewDidFinishLoad();
    };
    callbacks.failed = [this, record](const std::string& error) {
        if (m_Load.get() != record)
            return;
        std::shared_ptr<Load> done = std::move(m_Load);
        m_Retired = done->connection;
        if (m_Delegate)
            m_Delegate->WebViewDidFailLoad(error);
    };
    // The connection is stored only after Start returns; the callbacks never read it.
    load->connection = HostURLConnection::Start(request, std::move(callbacks));
}

void HostWebView::LoadHTMLString(const std::string& html)
{
    if (m_Load && m_Load->connection)
        m_Load->connection->Cancel();
    // Clears the load, so IsLoading turns false and any late callback of the cancelled load is
    // ignored.
    m_Load.reset();
    SetPage(ReducePageToRuns(html.data(), html.size()));
}

bool HostWebView::IsLoading() const
{
    return m_Load != nullptr;
}

std::string HostWebView::GetPageText() const
{
    std::string text;
    for (const HostTextRun& run : m_Runs)
    {
        // Runs are joined with '\n' only where a run asks for a line break; otherwise they are
        // joined directly.
        if (run.lineBreakBefore)
            text += '\n';
        text += run.text;
    }
    return text;
}

void HostWebView::SetPage(std::vector<HostTextRun> runs)
{
    m_Runs = std::move(runs);
    // Rendering is deferred to the next OverlayDraw.
    m_PageDirty = true;
}

void HostWebView::OverlayUpdate(double)
{
    m_Retired.reset();
}

void HostWebView::RenderPage()
{
    m_PageDirty = false;
    // Both images get fresh ids on every render, and the old ids are released first.
    HostReleaseOverlayImage(m_PageImage);
    HostReleaseOverlayImage(m_ButtonImage);
    m_PageImage = HostNewOverlayImageId();
    m_ButtonImage = HostNewOverlayImageId();
    // At least one pixel, so a zero-sized frame still gets a non-empty buffer.
    m_PageWidth = std::max(1, static_cast<int>(frame.width));
    m_PageHeight = std::max(1, static_cast<int>(frame.height));
    m_PageRGBA.assign(size_t(m_PageWidth) * m_PageHeight * 4, 0);

    // Words laid out left to right, wrapped at the view's width; a run may ask for centred lines.
    const int maxWidth = m_PageWidth - static_cast<int>(2 * kMargin);
    std::vector<Word> words;
    for (const HostTextRun& run : m_Runs)
    {
        // Size is round(14 * scale), but never below 6. For example, scale 1.5 gives 21 and scale
        // 0.3 gives 6. If any font is missing, rendering stops and the page stays all clear.
        TTF_Font* font = FontOfSize(std::max(6, static_cast<int>(std::lround(kBodySize * run.scale))));
        if (!font)
            return;
        std::istringstream in(run.text);
        std::string text;
        bool first = true;
        while (in >> text)
        {
            int w = 0, h = 0;
            // Measuring with a trailing space makes x advance by the word plus its gap.
            TTF_SizeUTF8(font, (text + " ").c_str(), &w, &h);
            words.push_back({text, &run, w, TTF_FontLineSkip(font), first && run.lineBreakBefore});
            first = false;
        }
    }
    int y = static_cast<int>(kMargin);
    size_t i = 0;
    // Layout stops once a line would start below the page.
    while (i < words.size() && y < m_PageHeight)
    {
        size_t end = i;
        int lineWidth = 0, lineHeight = 0;
        // The first word of a line is always taken, even if too wide, so the loop always advances.
        // For example, with maxWidth 284, three 100-pixel words put two on one line (200), and the
        // third (300 > 284) starts the next line.
        while (end < words.size() && (end == i || (!words[end].breakBefore && lineWidth + words[end].width <= maxWidth)))
        {
            lineWidth += words[end].width;
            lineHeight = std::max(lineHeight, words[end].height);
            ++end;
        }
        int x = static_cast<int>(kMargin);
        // Centring follows the line's first word's run. For example, lineWidth 200 and maxWidth
        // 284 give x = 8 + 42 = 50.
        if (words[i].run->centred)
            x += std::max(0, (maxWidth - lineWidth) / 2);
        for (size_t k = i; k < end; ++k)
        {
            const HostTextRun& run = *words[k].run;
            TTF_Font* font = FontOfSize(std::max(6, static_cast<int>(std::lround(kBodySize * run.scale))));
            const SDL_Color colour = {run.rgb[0], run.rgb[1], run.rgb[2], 255};
            if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, words[k].text.c_str(), colour))
            {
                // Words share a baseline row by bottom-aligning each word to the tallest word's
                // line skip.
                Blit(glyphs, m_PageRGBA, m_PageWidth, m_PageHeight, x, y + lineHeight - words[k].height);
                SDL_FreeSurface(glyphs);
            }
            x += words[k].width;
        }
        y += lineHeight;
        i = end;
    }

    m_ButtonWidth = std::max(1, static_cast<int>(buttonFrame.width));
    m_ButtonHeight = std::max(1, static_cast<int>(buttonFrame.height));
    m_ButtonRGBA.assign(size_t(m_ButtonWidth) * m_ButtonHeight * 4, 0);
    if (TTF_Font* font = FontOfSize(kBodySize + 2))
    {
        const SDL_Color blue = {30, 80, 200, 255};
        if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, buttonTitle.c_str(), blue))
        {
            // A title wider than the button gets a negative offset and is clipped by Blit.
            Blit(glyphs, m_ButtonRGBA, m_ButtonWidth, m_ButtonHeight, (m_ButtonWidth - glyphs->w) / 2,
                 (m_ButtonHeight - glyphs->h) / 2);
            SDL_FreeSurface(glyphs);
        }
    }
}

void HostWebView::OverlayDraw(HostOverlayCanvas& canvas)
{
    if (m_PageDirty)
        RenderPage();
    // A black strip 16 pixels high across the whole canvas.
    if (m_StatusBarShown)
    {
        static const float kBlack[4] = {0, 0, 0, 1};
        canvas.FillRect(0, 0, static_cast<float>(canvas.Width()), 16, kBlack);
    }
    // Despite its name, this colour is the view's background.
    const float white[4] = {background[0], background[1], background[2], 1};
    canvas.FillRect(frame.x, frame.y, frame.width, frame.height, white);
    canvas.DrawImageRect(m_PageImage, m_PageWidth, m_PageHeight, m_PageRGBA.data(), frame.x, frame.y,
                         static_cast<float>(m_PageWidth), static_cast<float>(m_PageHeight), 1.0f);
    // The rounded-rectangle button on its clear background: a light face, then the title.
    const float face[4] = {0.93f, 0.93f, 0.95f, 1};
    // The face is inset 2 pixels on each side of the button frame.
    canvas.FillRect(buttonFrame.x + 2, buttonFrame.y + 2, buttonFrame.width - 4, buttonFrame.height - 4, face);
    canvas.DrawImageRect(m_ButtonImage, m_ButtonWidth, m_ButtonHeight, m_ButtonRGBA.data(), buttonFrame.x,
                         buttonFrame.y, static_cast<float>(m_ButtonWidth), static_cast<float>(m_ButtonHeight), 1.0f);
}

bool HostWebView::OverlayHandleTouch(const HostTouch& touch)
{
    if (!m_Shown)
        return false;
    // Remembers the finger that went down on the button. Any other finger's end leaves it
    // unchanged.
    if (touch.phase == kHostTouchBegan && buttonFrame.Contains(touch.x, touch.y))
        m_ButtonFinger = touch.id;
    else if (touch.id == m_ButtonFinger && (touch.phase == kHostTouchEnded || touch.phase == kHostTouchCancelled))
    {
        m_ButtonFinger = -1;
        // Touch-up inside: the finger lifted over the button it went down on.
        if (touch.phase == kHostTouchEnded && buttonFrame.Contains(touch.x, touch.y) && buttonAction)
            buttonAction();  // last: the action may take the view down
    }
    // Every touch is consumed while the view is shown, whether or not it hit the button.
    return true;
}
