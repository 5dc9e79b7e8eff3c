/*
 * Serves banner pictures, and draws and handles touches for the banners as one host overlay. Each
 * load request gets a ticket. Folder sources go to a single worker thread that reads and decodes,
 * while URL sources are downloaded by the host URL connection on the main thread and only their
 * bytes are decoded on the worker. Finished results wait in a locked list until Update, called
 * each frame on the main thread, hands each one to the banner still holding its ticket and then
 * ticks every banner. Drawing and hit-testing share one placement that walks a banner's view chain
 * to its window.
 */
#include "Kits/Ads/AdService.h"
#include "Kits/Ads/AdBannerViews.h"
#include "Kits/Host/HostInput.h"
#include "Kits/Host/HostURLConnection.h"
#include <chrono>
#include <map>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

// ---- Sources.

AdSourceSetting ParseAdSourceSetting(const std::string& text)
{
    AdSourceSetting setting;
    if (text.empty() || text == "none")
        return setting;
    setting.location = text;
    setting.kind = (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) ? AdSourceSetting::kURL
                                                                                       : AdSourceSetting::kFolder;
    return setting;
}

AdSourceSetting AdSourceSettingFromEnvironment(const std::string& defaultFolder)
{
    // A set variable wins even when empty, which turns loading off; only an unset variable falls
    // back to the default folder.
    const char* value = std::getenv("QUARN_AD_SOURCE");
    if (value)
        return ParseAdSourceSetting(value);
    AdSourceSetting setting;
    setting.kind = AdSourceSetting::kFolder;
    setting.location = defaultFolder;
    return setting;
}

bool IsAdFrameworkAvailable()
{
    const char* value = std::getenv("QUARN_AD_FRAMEWORK");
    // Only the exact value "0" disables the framework; unset, empty or "false" all leave it
    // available.
    return !(value && std::strcmp(value, "0") == 0);
}

std::string ChooseAdImageFile(const std::string& folder, int width, int height)
{
    std::error_code error;
    std::vector<std::string> pngs;
    // A folder that cannot be opened, or an error mid-scan, ends the listing early. Only regular
    // files with the exact lower-case ".png" extension count.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (!it->is_regular_file(error) || it->path().extension() != ".png")
            continue;
        pngs.push_back(it->path().filename().string());
    }
    if (pngs.empty())
        return std::string();
    // Sorting makes the choice independent of directory order.
    std::sort(pngs.begin(), pngs.end());
    // For a 320 x 50 request the suffix is "-320x50.png". "banner-320x50.png" wins over "a.png",
    // but a file named just "-320x50.png" does not count, because something must precede the
    // suffix.
    const std::string suffix = "-" + std::to_string(width) + "x" + std::to_string(height) + ".png";
    for (const std::string& name : pngs)
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return (fs::path(folder) / name).string();
    // With no size match the alphabetically first picture is used.
    return (fs::path(folder) / pngs.front()).string();
}

namespace
{
// Banner pictures are small; anything larger is not a banner.
const size_t kMaxAdBytes = 4u << 20;

AdFetchResult DecodeReply(const std::vector<uint8_t>& bytes, AdImageDecoder decoder, const std::string& origin)
{
    AdFetchResult result;
    auto image = std::make_shared<AdImage>();
    // A picture is accepted only when the decoder exists and succeeds with positive dimensions and
    // exactly four bytes per pixel, for example 64000 bytes for 320 x 50.
    if (!decoder || !decoder(bytes.data(), bytes.size(), *image) || image->width <= 0 || image->height <= 0 ||
        image->rgba.size() != size_t(image->width) * size_t(image->height) * 4)
    {
        result.error = "bad image: " + origin + " is not a PNG picture";
        return result;
    }
    // Each decoded picture gets a new overlay image id.
    image->id = HostNewOverlayImageId();
    result.image = std::move(image);
    return result;
}
}

AdFetchResult FetchAdImage(const AdSourceSetting& source, int width, int height, AdImageDecoder decoder)
{
    AdFetchResult result;
    switch (source.kind)
    {
    case AdSourceSetting::kNone:
        result.error = "no ad source";
        return result;
    // Runs on the worker thread; StartLoad sends URL sources to StartURLFetch instead, so this
    // case is not reached from it.
    case AdSourceSetting::kURL:
        // URLs are fetched by the URL connection on the main thread's pump; only their bytes come here.
        result.error = "no ad source: an ad URL is fetched through the URL connection";
        return result;
    case AdSourceSetting::kFolder:
        break;
    }
    const std::string path = ChooseAdImageFile(source.location, width, height);
    if (path.empty())
    {
        result.error = "no ad source: no banner pictures in \"" + source.location + "\"";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in)
    {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0);
        // An empty file, one over 4 MiB or a short read all leave the bytes empty and report a
        // read failure.
        if (size > 0 && static_cast<size_t>(size) <= kMaxAdBytes)
        {
            bytes.resize(static_cast<size_t>(size));
            in.read(reinterpret_cast<char*>(bytes.data()), size);
            if (!in)
                bytes.clear();
        }
    }
    if (bytes.empty())
    {
        result.error = "bad image: cannot read \"" + path + "\"";
        return result;
    }
    return DecodeReply(bytes, decoder, "\"" + path + "\"");
}

// ---- The service: one worker thread fetches, the main thread delivers.

struct AdService::Impl
{
    struct Job
    {
        unsigned ticket;
        int width, height;
        AdSourceSetting source;
        AdImageDecoder decoder;
        // A reply the URL connection fetched: only decoded here.
        bool fetched = false;
        std::vector<uint8_t> bytes;
    };
    struct Done
    {
        unsigned ticket;
        AdFetchResult result;
    };

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Job> jobs;
    std::vector<Done> done;
    // Counts jobs taken off the queue but not yet finished, so idle waiters can tell an empty
    // queue from a finished worker.
    int busy = 0;
    bool quit = false;
    std::thread worker;
    // Tickets start at 1 because a banner ticket of 0 means no load in flight.
    unsigned nextTicket = 1;
    // URL loads in flight (main thread only).
    struct Fetch
    {
        std::shared_ptr<HostURLConnection> connection;
        std::vector<uint8_t> body;
        long status = 0;
    };
    // Keyed by ticket; the URL callbacks look up their entry and ignore tickets that are already
    // gone.
    std::map<unsigned, Fetch> fetches;
    // Connections whose last callback ran; let go on the next update, outside their callbacks.
    std::vector<std::shared_ptr<HostURLConnection>> retired;

    // Reports a failure from a main-thread URL callback; it takes the mutex because the done list
    // is shared with the worker.
    void Finish(unsigned ticket, const std::string& error)
    {
        std::lock_guard<std::mutex> lock(mutex);
        done.push_back({ticket, AdFetchResult{nullptr, error}});
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            // quit is checked before the queue, so shutdown leaves any queued jobs undone.
            wake.wait(lock, [&] { return quit || !jobs.empty(); });
            if (quit)
                return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            ++busy;
            // The lock is dropped while reading and decoding, so StartLoad and Update never wait
            // on a slow picture.
            lock.unlock();
            AdFetchResult result = job.fetched ? DecodeReply(job.bytes, job.decoder, "the reply of \"" + job.source.location + "\"")
                                               : FetchAdImage(job.source, job.width, job.height, job.decoder);
            lock.lock();
            --busy;
            done.push_back({job.ticket, std::move(result)});
            // Wakes WaitForLoads and Update's in-frame wait, which both wait for an empty queue
            // with busy back at zero.
            idle.notify_all();
        }
    }

    ~Impl()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // quit is set under the lock so the worker cannot miss it between checking its wait
            // condition and sleeping.
            quit = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }
};

AdService& AdService::Shared()
{
    // Built on first use and destroyed at program exit.
    static AdService service;
    return service;
}

AdService::~AdService()
{
    // The overlay is removed in the destructor body, before the Impl member is destroyed and its
    // worker joined.
    HostRemoveOverlay(this);
}

AdService::Impl& AdService::GetImpl()
{
    if (!m_Impl)
    {
        m_Impl = std::make_unique<Impl>();
        // The worker holds a raw pointer to the Impl; ~Impl joins the thread before the Impl goes
        // away.
        m_Impl->worker = std::thread([impl = m_Impl.get()] { impl->Run(); });
    }
    return *m_Impl;
}

void AdService::Configure(const AdSourceSetting& source, AdImageDecoder decoder)
{
    m_Source = source;
    m_Decoder = decoder;
    m_Configured = true;
}

void AdService::SetScreenSize(float width, float height)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
}

void AdService::GetScreenSize(float& width, float& height) const
{
    width = m_ScreenWidth;
    height = m_ScreenHeight;
}

void AdService::AddBanner(AdBannerBase* banner)
{
    m_Banners.push_back(banner);
    HostAddOverlay(this);
}

void AdService::RemoveBanner(AdBannerBase* banner)
{
    m_Banners.erase(std::remove(m_Banners.begin(), m_Banners.end(), banner), m_Banners.end());
    // Forgetting the opened banner keeps Draw and EndAction from reaching a destroyed banner.
    if (m_ActionBanner == banner)
        m_ActionBanner = nullptr;
    // With no banners left, no finger can still be captured by one.
    if (m_Banners.empty())
        m_CapturedFingers.clear();
}

unsigned AdService::StartLoad(AdBannerBase*, int width, int height)
{
    Impl& impl = GetImpl();
    std::unique_lock<std::mutex> lock(impl.mutex);
    const unsigned ticket = impl.nextTicket++;
    // Skips 0 on wrap-around: after the largest unsigned ticket, the next one issued is 1.
    if (impl.nextTicket == 0)
        impl.nextTicket = 1;
    if (m_Source.kind != AdSourceSetting::kURL)
    {
        impl.jobs.push_back({ticket, width, height, m_Source, m_Decoder});
        impl.wake.notify_one();
        return ticket;
    }
    // The URL path runs without the lock; its callbacks take the same mutex later.
    lock.unlock();
    StartURLFetch(ticket, width, height);
    return ticket;
}

void AdService::StartURLFetch(unsigned ticket, int width, int height)
{
    Impl& impl = GetImpl();
    HostURLRequest request;
    request.url = m_Source.location;
    request.maxBodySize = kMaxAdBytes;
    HostURLCallbacks callbacks;
    Impl* state = &impl;
    callbacks.response = [state, ticket](const HostURLResponse& response) {
        auto it = state->fetches.find(ticket);
        if (it != state->fetches.end())
            it->second.status = response.status;
    };
    callbacks.data = [state, ticket](const uint8_t* bytes, size_t length) {
        auto it = state->fetches.find(ticket);
        if (it != state->fetches.end())
            it->second.body.insert(it->second.body.end(), bytes, bytes + length);
    };
    // Source and decoder are copied so a later Configure does not change a download in flight.
    const AdSourceSetting source = m_Source;
    const AdImageDecoder decoder = m_Decoder;
    callbacks.finished = [state, ticket, width, height, source, decoder] {
        auto it = state->fetches.find(ticket);
        if (it == state->fetches.end())
            return;
        const long status = it->second.status;
        std::vector<uint8_t> body = std::move(it->second.body);
        // The connection is parked in retired instead of being released inside its own callback;
        // Update clears it on its next call.
        state->retired.push_back(std::move(it->second.connection));
        state->fetches.erase(it);
        // Status 0 passes as well as 200. A 404 reply, for example, reports "HTTP error 404 from"
        // the source, and its body is not decoded.
        if (status != 200 && status != 0)
        {
            state->Finish(ticket, "HTTP error " + std::to_string(status) + " from \"" + source.location + "\"");
            return;
        }
        // Decoding goes to the worker, so a large picture never holds up a frame.
        std::lock_guard<std::mutex> lock(state->mutex);
        Impl::Job job{ticket, width, height, source, decoder};
        job.fetched = true;
        job.bytes = std::move(body);
        state->jobs.push_back(std::move(job));
        state->wake.notify_one();
    };
    callbacks.failed = [state, ticket](const std::string& error) {
        auto it = state->fetches.find(ticket);
        if (it == state->fetches.end())
            return;
        state->retired.push_back(std::move(it->second.connection));
        state->fetches.erase(it);
        state->Finish(ticket, error);
    };
    // The entry exists before Start is called, so the callbacks find it from the first one on.
    Impl::Fetch& fetch = impl.fetches[ticket];
    fetch.connection = HostURLConnection::Start(request, std::move(callbacks));
}

void AdService::WaitForLoads()
{
    if (!m_Impl)
        return;
    // URL loads finish through the main thread's pump.
    while (!m_Impl->fetches.empty())
    {
        // Sleeps between pumps so the wait does not spin at full speed.
        HostURLPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::unique_lock<std::mutex> lock(m_Impl->mutex);
    // Results stay in the done list until the next Update delivers them.
    m_Impl->idle.wait(lock, [&] { return m_Impl->jobs.empty() && m_Impl->busy == 0; });
}

void AdService::Update(double now)
{
    std::vector<Impl::Done> finished;
    if (m_Impl)
    {
        // Connections retired during earlier callbacks are released here, outside any of their
        // callbacks.
        m_Impl->retired.clear();
        std::unique_lock<std::mutex> lock(m_Impl->mutex);
        // With in-frame loads on, the frame waits for the worker to drain, so a folder load
        // requested during one Update's ticks arrives in the next Update.
        if (m_LocalLoadsWithinFrame)
            m_Impl->idle.wait(lock, [&] { return m_Impl->jobs.empty() && m_Impl->busy == 0; });
        // Swapping empties the shared list under the lock; delivery then runs without the lock, so
        // delegate code may start new loads.
        finished.swap(m_Impl->done);
    }
    // Delegates may create or destroy banners: every step re-checks that its banner still lives.
    auto alive = [&](AdBannerBase* banner) {
        return std::find(m_Banners.begin(), m_Banners.end(), banner) != m_Banners.end();
    };
    for (Impl::Done& item : finished)
    {
        // A banner that has since started another load holds a different ticket, so a stale result
        // matches nobody and is dropped.
        const std::vector<AdBannerBase*> banners = m_Banners;
        for (AdBannerBase* banner : banners)
            if (alive(banner) && banner->m_LoadTicket == item.ticket)
            {
                // The ticket is cleared before the callback so the banner counts as idle if it
                // requests again from inside it.
                banner->m_LoadTicket = 0;
                banner->AdLoadFinished(std::move(item.result.image), item.result.error);
                break;
            }
    }
    // Banners are ticked after delivery, over a copy because a tick may add or remove banners.
    const std::vector<AdBannerBase*> banners = m_Banners;
    for (AdBannerBase* banner : banners)
        if (alive(banner))
            banner->Tick(now);
}

namespace
{
struct Placement
{
    float cx, cy;       // centre of the window view on screen
    float left, top;    // the banner's top-left corner relative to the window view's bounds centre
    AdTransform transform;
    float alpha;
};

// Walks from the banner up to its window: any hidden view hides it, alphas multiply, and the frame
// offsets of every view below the window add up. For example, a banner at (0, 430) directly in an
// unrotated window with frame {0, 0, 320, 480} gives centre (160, 240) and corner (-160, 190),
// which ToScreen maps back to (0, 430).
bool PlaceBanner(const AdBannerBase& banner, Placement& out, double now)
{
    const AdView* window = banner.WindowAncestor();
    if (!window || !banner.HasAd())
        return false;
    float alpha = 1.0f, offsetX = 0, offsetY = 0;
    for (const AdView* view = &banner; view; view = view->superview)
    {
        if (view->hidden)
            return false;
        alpha *= view->alpha;
        if (view == window)
            break;
        offsetX += view->frame.x;
        offsetY += view->frame.y;
    }
    if (alpha <= 0.0f || banner.frame.width <= 0 || banner.frame.height <= 0)
        return false;
    // A negative time uses the window's frame as set; otherwise it uses the frame at that moment
    // of an animation.
    const AdRect f = now < 0 ? window->frame : window->PresentationFrame(now);
    const bool quarter = window->transform.IsQuarterTurn();
    // A quarter-turned window's frame is its bounds turned, so width and height swap: frame {270,
    // 80, 50, 320} gives bounds 320 x 50.
    const float boundsW = quarter ? f.height : f.width, boundsH = quarter ? f.width : f.height;
    out = {f.x + f.width / 2, f.y + f.height / 2, offsetX - boundsW / 2, offsetY - boundsH / 2, window->transform,
           alpha};
    return true;
}

void ToScreen(const Placement& p, float x, float y, float& sx, float& sy)
{
    const AdTransform& t = p.transform;
    // Applies the window's linear transform about its centre; translation comes only from the
    // centre.
    sx = p.cx + t.a * x + t.c * y;
    sy = p.cy + t.b * x + t.d * y;
}
}

bool AdService::BannerQuad(const AdBannerBase& banner, float corners[8], double now)
{
    Placement p;
    if (!PlaceBanner(banner, p, now))
        return false;
    const float w = banner.frame.width, h = banner.frame.height;
    // Corners run from the top-left through top-right and bottom-right to bottom-left, the order
    // QuadContains walks as edges.
    const float local[8] = {p.left, p.top, p.left + w, p.top, p.left + w, p.top + h, p.left, p.top + h};
    for (int i = 0; i < 4; ++i)
        ToScreen(p, local[i * 2], local[i * 2 + 1], corners[i * 2], corners[i * 2 + 1]);
    return true;
}

namespace
{
bool QuadContains(const float c[8], float x, float y)
{
    // Convex quad with corners in order: the point is inside when it is on one side of every edge.
    int sign = 0;
    for (int i = 0; i < 4; ++i)
    {
        const float ax = c[i * 2], ay = c[i * 2 + 1];
        const float bx = c[((i + 1) % 4) * 2], by = c[((i + 1) % 4) * 2 + 1];
        const float cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        // A point on an edge's line gives zero and is skipped, so points on the border count as
        // inside. The first non-zero side fixes the sign, so either winding works.
        const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
        if (s == 0)
            continue;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}
}

bool AdService::HasVisibleBanner() const
{
    float corners[8];
    // Visible means placeable: in a window, with an ad, with no hidden view in the chain and with
    // non-zero alpha.
    for (const AdBannerBase* banner : m_Banners)
        if (BannerQuad(*banner, corners))
            return true;
    return false;
}

void AdService::Draw(HostOverlayCanvas& canvas)
{
    if (m_ActionBanner)
    {
        // The opened ad fills the screen: the picture scaled to the width, centred on black.
        static const float kBlack[4] = {0, 0, 0, 1};
        const float w = static_cast<float>(canvas.Width()), h = static_cast<float>(canvas.Height());
        canvas.FillRect(0, 0, w, h, kBlack);
        if (const auto& image = m_ActionBanner->GetImage())
        {
            // The scale fits the whole picture on screen. A 320 x 50 picture on a 1024 x 768
            // canvas scales by min(3.2, 15.36) = 3.2 to 1024 x 160, drawn at y 304.
            const float scale = std::min(w / image->width, h / image->height);
            const float iw = image->width * scale, ih = image->height * scale;
            canvas.DrawImageRect(image->id, image->width, image->height, image->rgba.data(), (w - iw) / 2,
                                 (h - ih) / 2, iw, ih, 1.0f);
        }
        return;
    }
    std::vector<const AdBannerBase*> order(m_Banners.begin(), m_Banners.end());
    // Ascending front order draws front-most windows last. Banners without a window sort as 0, and
    // the stable sort keeps registration order among ties.
    std::stable_sort(order.begin(), order.end(), [](const AdBannerBase* a, const AdBannerBase* b) {
        const AdView* wa = a->WindowAncestor();
        const AdView* wb = b->WindowAncestor();
        return (wa ? wa->frontOrder : 0) < (wb ? wb->frontOrder : 0);
    });
    const double now = HostTimeSinceStartup();
    for (const AdBannerBase* banner : order)
    {
        Placement p;
        float corners[8];
        // PlaceBanner is repeated for the alpha with the same time, so the quad and the alpha
        // agree.
        if (!PlaceBanner(*banner, p, now) || !BannerQuad(*banner, corners, now))
            continue;
        if (banner->blackBackground)
        {
            const float black[4] = {0, 0, 0, p.alpha};
            canvas.FillQuad(corners, black);
        }
        const AdImage& image = *banner->GetImage();
        canvas.DrawImage(image.id, image.width, image.height, image.rgba.data(), corners, p.alpha);
    }
}

bool AdService::HandleTouch(const HostTouch& touch)
{
    // Captured fingers belong to the ad layer from touch down to lift, so none of their events
    // reach the game.
    const auto captured = std::find(m_CapturedFingers.begin(), m_CapturedFingers.end(), touch.id);
    const bool isCaptured = captured != m_CapturedFingers.end();
    const bool ends = touch.phase == kHostTouchEnded || touch.phase == kHostTouchCancelled;
    if (touch.phase == kHostTouchBegan)
    {
        AdBannerBase* hit = nullptr;
        // While an ad is open every new touch is captured; otherwise the hit banner with the
        // highest front order wins.
        if (!m_ActionBanner)
        {
            int front = -1;
            float corners[8];
            for (AdBannerBase* banner : m_Banners)
                if (BannerQuad(*banner, corners) && QuadContains(corners, touch.x, touch.y) &&
                    banner->WindowAncestor()->frontOrder > front)
                {
                    hit = banner;
                    front = banner->WindowAncestor()->frontOrder;
                }
        }
        // Returning false leaves the touch to the game.
        if (!m_ActionBanner && !hit)
            return false;
        if (!isCaptured)
            m_CapturedFingers.push_back(touch.id);
        return true;
    }
    // Uncaptured touches are swallowed only while an ad is open.
    if (!isCaptured)
        return m_ActionBanner != nullptr;
    if (!ends)
        return true;
    m_CapturedFingers.erase(captured);
    // A cancelled touch releases its finger without opening or closing anything.
    if (touch.phase == kHostTouchCancelled)
        return true;
    if (m_ActionBanner)
    {
        EndAction();
        return true;
    }
    // The tap ends on the banner it began on: that opens the ad.
    float corners[8];
    // The banner is chosen from the lift point alone, as the first registered banner under it; a
    // false answer from ActionShouldBegin leaves nothing open.
    for (AdBannerBase* banner : m_Banners)
        if (BannerQuad(*banner, corners) && QuadContains(corners, touch.x, touch.y))
        {
            if (banner->ActionShouldBegin())
                m_ActionBanner = banner;
            break;
        }
    return true;
}

void AdService::EndAction()
{
    // The field is cleared before the callback, so the delegate sees no ad open and may open
    // another or remove the banner.
    AdBannerBase* banner = m_ActionBanner;
    m_ActionBanner = nullptr;
    if (banner)
        banner->ActionDidFinish();
}
