/*
 * Plays a movie as a host overlay. A Decoder thread loads FFmpeg through dlopen on first use,
 * opens the URL, decodes the best video stream to RGBA, and queues at most kQueuedFrames frames.
 * On the main thread, OverlayUpdate reads the decoder state under its mutex, reports the preload
 * once, starts the playback clock, takes every frame whose time has come, and decides when
 * playback finishes. OverlayDraw paints the background and the current frame at the rectangle from
 * FrameRect. The queue, state, error, ended and quit fields are shared by both threads and touched
 * only under the decoder mutex.
 */
#include "Kits/Host/HostMoviePlayer.h"
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace
{
// Frames larger than this are refused rather than decoded into memory we cannot spare.
const int kMaxFrameSide = 4096;
// Bounds how far decoding runs ahead of playback. Push blocks the decoder thread while this many
// frames wait.
const size_t kQueuedFrames = 4;
const char kSystemCertificates[] = "/etc/ssl/certs/ca-certificates.crt";

// One frame ready to draw: packed RGBA at width*4 bytes per row, and pts in seconds from the
// stream start.
struct DecodedFrame
{
    double pts = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// FFmpeg's entries, from the libraries loaded the first time a movie opens. Linked to the player
// they would load over a hundred further libraries into every start, for the few runs that play
// a movie.
#define QUARN_FFMPEG_ENTRIES(X)                                                                                        \
    X(avutil, av_strerror) X(avutil, av_dict_set) X(avutil, av_dict_free) X(avutil, av_frame_alloc)                   \
    X(avutil, av_frame_free) X(avutil, av_frame_unref) X(avformat, avformat_open_input)                               \
    X(avformat, avformat_find_stream_info) X(avformat, av_find_best_stream) X(avformat, av_guess_frame_rate)          \
    X(avformat, av_read_frame) X(avformat, avformat_close_input) X(avcodec, avcodec_alloc_context3)                   \
    X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_open2) X(avcodec, avcodec_free_context)              \
    X(avcodec, avcodec_send_packet) X(avcodec, avcodec_receive_frame) X(avcodec, av_packet_alloc)                    \
    X(avcodec, av_packet_free) X(avcodec, av_packet_unref) X(swscale, sws_getCachedContext) X(swscale, sws_scale)     \
    X(swscale, sws_freeContext)

// Holds one pointer per QUARN_FFMPEG_ENTRIES entry, typed from its FFmpeg header declaration, so
// calls through the table are type-checked.
struct FFmpeg
{
#define QUARN_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    QUARN_FFMPEG_ENTRIES(QUARN_FFMPEG_MEMBER)
#undef QUARN_FFMPEG_MEMBER
};

#define QUARN_STRINGIFY_VALUE(x) #x
// Example: a major of 58 gives "libavutil.so.58". The extra macro level stringifies the expanded
// version number rather than the macro's name.
#define QUARN_SONAME(library, major) "lib" library ".so." QUARN_STRINGIFY_VALUE(major)

// The table, or null with the reason when a library or entry is missing; loaded once per process
// (the libraries stay loaded).
const FFmpeg* LoadFFmpeg(std::string& error)
{
    // These are shared by every caller. call_once loads only once, and later calls just reread
    // failure, so a failed load is never retried.
    static FFmpeg table;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        // The versions the player was built against: the headers name the same libraries.
        struct Library
        {
            const char* soname;
            void* handle;
        } avutil{QUARN_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), nullptr},
            avcodec{QUARN_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), nullptr},
            avformat{QUARN_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), nullptr},
            swscale{QUARN_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), nullptr};
        // The first library that cannot be opened ends loading, leaving dlerror's text in failure.
        for (Library* library : {&avutil, &avcodec, &avformat, &swscale})
            if (!(library->handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL)))
            {
                failure = std::string("movie playback is not available: ") + dlerror();
                return;
            }
// Expands once per entry. Each entry looks its symbol up in its own library's handle, and loading
// stops at the first missing symbol.
#define QUARN_FFMPEG_LOAD(library, name)                                                                               \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(library.handle, #name));                                \
    if (!table.name)                                                                                                   \
    {                                                                                                                  \
        failure = "movie playback is not available: " #name " is missing from " + std::string(library.soname);       \
        return;                                                                                                        \
    }
        QUARN_FFMPEG_ENTRIES(QUARN_FFMPEG_LOAD)
#undef QUARN_FFMPEG_LOAD
    });
    error = failure;
    return failure.empty() ? &table : nullptr;
}

std::string ErrorText(const FFmpeg& ff, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    ff.av_strerror(code, text, sizeof text);
    return text;
}
}

struct HostMoviePlayer::Decoder
{
    // The state is kOpening until the stream and decoder are ready, then kOpen or kFailed.
    // OverlayUpdate reads it to report the preload.
    enum State
    {
        kOpening,
        kOpen,
        kFailed,
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<DecodedFrame> frames;
    State state = kOpening;
    std::string error;
    bool ended = false;     // every frame has been queued
    bool quit = false;
    // This sets how long the last frame stays up. It is replaced by the inverse of the guessed
    // frame rate when that rate is positive.
    double frameDuration = 1.0 / 30.0;
    std::thread thread;

    // thread is assigned in the constructor body, after every other member is initialised, so Run
    // sees them ready. url is captured by value.
    explicit Decoder(const std::string& url) { thread = std::thread([this, url] { Run(url); }); }
    // quit is set under the lock and every waiter is woken, so a Push blocked on a full queue
    // returns false. join then waits until Run has freed its FFmpeg objects.
    ~Decoder()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void Fail(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        state = kFailed;
        error = text;
    }

    // Queues a frame, waiting while the queue is full; false once asked to quit.
    bool Push(DecodedFrame&& frame)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Sleeps until quit is set or OverlayUpdate pops a frame and notifies.
        wake.wait(lock, [&] { return quit || frames.size() < kQueuedFrames; });
        if (quit)
            return false;
        frames.push_back(std::move(frame));
        return true;
    }

    void Run(const std::string& url)
    {
        std::string loadError;
        const FFmpeg* library = LoadFFmpeg(loadError);
        if (!library)
        {
            Fail(loadError);
            return;
        }
        const FFmpeg& ff = *library;
        AVFormatContext* format = nullptr;
        AVDictionary* options = nullptr;
        // Network movies are fetched with the server's certificate checked, which FFmpeg leaves off.
        ff.av_dict_set(&options, "tls_verify", "1", 0);
        ff.av_dict_set(&options, "ca_file", kSystemCertificates, 0);
        // Option entries the input does not use are left in options, which is freed next in every
        // case.
        int result = ff.avformat_open_input(&format, url.c_str(), nullptr, &options);
        ff.av_dict_free(&options);
        if (result < 0)
        {
            Fail(ErrorText(ff, result));
            return;
        }
        AVCodecContext* codec = nullptr;
        SwsContext* scaler = nullptr;
        AVPacket* packet = ff.av_packet_alloc();
        AVFrame* frame = ff.av_frame_alloc();
        const AVCodec* decoderCodec = nullptr;
        int stream = -1;
        // stream is still -1 when stream info fails, so the error text comes from result. A search
        // failure after successful stream info gives "the file holds no picture".
        if ((result = ff.avformat_find_stream_info(format, nullptr)) < 0 ||
            (stream = ff.av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoderCodec, 0)) < 0)
            Fail(stream < 0 && result >= 0 ? "the file holds no picture" : ErrorText(ff, result));
        else
        {
            codec = ff.avcodec_alloc_context3(decoderCodec);
            AVStream* video = format->streams[stream];
            // result keeps the non-negative stream-info value unless avcodec_open2 fails. So only
            // that failure appends FFmpeg's text; a null context or a failed parameter copy gives
            // the bare message.
            if (!codec || ff.avcodec_parameters_to_context(codec, video->codecpar) < 0 ||
                (result = ff.avcodec_open2(codec, decoderCodec, nullptr)) < 0)
                Fail("the picture cannot be decoded" + (result < 0 ? ": " + ErrorText(ff, result) : std::string()));
            else
            {
                // Example: a 25/1 rate gives frameDuration 0.04 s, while a 0/1 rate keeps the 1/30
                // default.
                const AVRational rate = ff.av_guess_frame_rate(format, video, nullptr);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (rate.num > 0 && rate.den > 0)
                        frameDuration = av_q2d(av_inv_q(rate));
                    // Set under the same lock as frameDuration, so the main thread sees kOpen only
                    // with the final duration.
                    state = kOpen;
                }
                Decode(ff, format, codec, stream, packet, frame, scaler);
            }
        }
        ff.sws_freeContext(scaler);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&codec);
        ff.avformat_close_input(&format);
        std::lock_guard<std::mutex> lock(mutex);
        // Set on every path that reaches here, including after a quit or a decode failure.
        // Finishing waits for this and an empty queue.
        ended = true;
    }

    void Decode(const FFmpeg& ff, AVFormatContext* format, AVCodecContext* codec, int stream, AVPacket* packet, AVFrame* frame,
                SwsContext*& scaler)
    {
        const AVRational timeBase = format->streams[stream]->time_base;
        const int64_t start = format->streams[stream]->start_time;
        // Once av_read_frame fails, a null packet starts draining. Frames are then received until
        // the decoder reports AVERROR_EOF.
        bool draining = false;
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (quit)
                    return;
            }
            if (!draining)
            {
                const int read = ff.av_read_frame(format, packet);
                if (read < 0)
                {
                    draining = true;
                    ff.avcodec_send_packet(codec, nullptr);
                }
                else
                {
                    // Packets of other streams are dropped. Every packet is unreferenced so the
                    // one AVPacket can be reused.
                    if (packet->stream_index == stream)
                        ff.avcodec_send_packet(codec, packet);
                    ff.av_packet_unref(packet);
                }
            }
            for (;;)
            {
                // Takes every frame the last packet produced. EAGAIN or any other error goes back
                // to reading.
                const int got = ff.avcodec_receive_frame(codec, frame);
                if (got == AVERROR_EOF)
                    return;
                if (got < 0)
                    break;
                // Skipping frames with no size, or a side over 4096, keeps one RGBA buffer at most
                // 4096*4096*4 bytes = 64 MiB.
                if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxFrameSide ||
                    frame->height > kMaxFrameSide)
                {
                    ff.av_frame_unref(frame);
                    continue;
                }
                // Input and output sizes match, so only the pixel format changes. The cached
                // context is reused while the size and format stay the same.
                scaler = ff.sws_getCachedContext(scaler, frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                              AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (!scaler)
                {
                    ff.av_frame_unref(frame);
                    continue;
                }
                DecodedFrame out;
                out.width = frame->width;
                out.height = frame->height;
                out.rgba.resize(size_t(out.width) * out.height * 4);
                uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
                int strides[4] = {out.width * 4, 0, 0, 0};
                ff.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                // Example: with time base 1/90000 and start_time 3600, a timestamp of 93600 gives
                // (93600-3600)/90000 = 1.0 s. A missing timestamp counts as 0, and a negative
                // result becomes 0.
                int64_t ts = frame->best_effort_timestamp;
                if (ts == AV_NOPTS_VALUE)
                    ts = 0;
                if (start != AV_NOPTS_VALUE)
                    ts -= start;
                out.pts = std::max(0.0, ts * av_q2d(timeBase));
                ff.av_frame_unref(frame);
                // false means the player is being destroyed.
                if (!Push(std::move(out)))
                    return;
            }
        }
    }
};

HostMoviePlayer::HostMoviePlayer(const std::string& url, HostMoviePlayerDelegate* delegate)
    : m_Decoder(std::make_unique<Decoder>(url)), m_Delegate(delegate)
{
    // Registers with the host so the overlay methods run each frame. The destructor unregisters
    // before m_Decoder's destructor joins the thread.
    HostAddOverlay(this);
}

HostMoviePlayer::~HostMoviePlayer()
{
    HostRemoveOverlay(this);
    // Releases the last frame's image id. Destroying m_Decoder afterwards stops and joins the
    // decoding thread.
    HostReleaseOverlayImage(m_ImageId);
}

void HostMoviePlayer::SetBackgroundColor(float r, float g, float b, float a)
{
    m_Background[0] = r;
    m_Background[1] = g;
    m_Background[2] = b;
    m_Background[3] = a;
}

void HostMoviePlayer::Play()
{
    // A finished player never plays again. The clock actually starts in OverlayUpdate once the
    // decoder is open.
    if (m_Finished)
        return;
    m_PlayRequested = true;
    m_Shown = true;
}

void HostMoviePlayer::Pause()
{
    m_PlayRequested = false;
    m_Playing = false;
}

void HostMoviePlayer::Stop()
{
    if (m_Finished)
        return;
    m_PlayRequested = false;
    m_Playing = false;
    m_FinishPending = true;
}

void HostMoviePlayer::FrameRect(int mode, int frameWidth, int frameHeight, float canvasWidth, float canvasHeight,
                                float rect[4])
{
    float w = static_cast<float>(frameWidth), h = static_cast<float>(frameHeight);
    // Fill, or an unknown frame size, stretches the frame over the whole canvas. None keeps the
    // frame's pixel size, centred.
    if (mode == kHostMovieScalingFill || frameWidth <= 0 || frameHeight <= 0)
    {
        w = canvasWidth;
        h = canvasHeight;
    }
    else if (mode == kHostMovieScalingAspectFit || mode == kHostMovieScalingAspectFill)
    {
        // Example: a 640x480 frame on a 1280x720 canvas gives sx = 2 and sy = 1.5. AspectFit takes
        // 1.5, giving 960x720 at x = 160. AspectFill takes 2, giving 1280x960 at y = -120.
        const float sx = canvasWidth / w, sy = canvasHeight / h;
        const float scale = mode == kHostMovieScalingAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        w *= scale;
        h *= scale;
    }
    rect[0] = (canvasWidth - w) / 2;
    rect[1] = (canvasHeight - h) / 2;
    rect[2] = w;
    rect[3] = h;
}

void HostMoviePlayer::OverlayUpdate(double now)
{
    m_LastUpdate = now;
    Decoder& decoder = *m_Decoder;
    std::unique_lock<std::mutex> lock(decoder.mutex);
    const Decoder::State state = decoder.state;
    // The preload is reported once, on the first update after opening ends. That update does
    // nothing else, so playback starts at the earliest on the next one.
    if (!m_PreloadReported && state != Decoder::kOpening)
    {
        m_PreloadReported = true;
        const std::string error = state == Decoder::kFailed ? decoder.error : std::string();
        lock.unlock();
        if (state == Decoder::kFailed)
            m_FinishPending = true;  // a movie that cannot open ends at once
        if (m_Delegate)
            m_Delegate->MoviePreloadDidFinish(*this, error);
        return;  // the delegate may have stopped or released the player
    }
    // A Play issued before the preload finished is remembered in m_PlayRequested and acted on
    // here. Playback time 0 is the update where playing begins.
    if (m_PlayRequested && state == Decoder::kOpen && !m_Playing && !m_Finished)
    {
        m_Playing = true;
        m_PlayStart = now;
    }
    if (m_Playing)
    {
        const double t = now - m_PlayStart;
        bool popped = false;
        // All due frames are consumed in one update, and only the newest is kept. Example: at t =
        // 0.1 with 0.0, 0.04, 0.08 and 0.12 queued, three are popped and 0.08 shows.
        while (!decoder.frames.empty() && decoder.frames.front().pts <= t)
        {
            DecodedFrame& frame = decoder.frames.front();
            m_FrameWidth = frame.width;
            m_FrameHeight = frame.height;
            m_FrameRGBA.swap(frame.rgba);
            m_LastFramePts = frame.pts;
            decoder.frames.pop_front();
            popped = true;
        }
        if (popped)
        {
            // Each shown frame gets a fresh image id after the previous one is released. The
            // notify wakes a decoder blocked in Push now that the queue has room.
            HostReleaseOverlayImage(m_ImageId);
            m_ImageId = HostNewOverlayImageId();
            ++m_FramesShown;
            decoder.wake.notify_all();
        }
        // The last frame stays up for one frame duration. Example: a last pts of 9.96 s at 25 fps
        // ends playback once t reaches 10.0 s.
        if (decoder.ended && decoder.frames.empty() && t >= m_LastFramePts + decoder.frameDuration)
            m_FinishPending = true;
    }
    lock.unlock();
    // Finishing comes from Stop, a failed open or the end of the last frame, and is handled after
    // unlocking. From then on m_Finished makes Play and Stop return early.
    if (m_FinishPending)
    {
        m_FinishPending = false;
        m_Finished = true;
        m_Playing = false;
        m_Shown = false;
        if (m_Delegate)
            m_Delegate->MoviePlaybackDidFinish(*this);  // last: the delegate may release the player
    }
}

void HostMoviePlayer::OverlayDraw(HostOverlayCanvas& canvas)
{
    const float w = static_cast<float>(canvas.Width()), h = static_cast<float>(canvas.Height());
    // The background fills the whole canvas, so it shows before the first frame arrives and around
    // a frame that does not cover the canvas.
    canvas.FillRect(0, 0, w, h, m_Background);
    if (m_FrameRGBA.empty())
        return;
    float rect[4];
    FrameRect(m_ScalingMode, m_FrameWidth, m_FrameHeight, w, h, rect);
    canvas.DrawImageRect(m_ImageId, m_FrameWidth, m_FrameHeight, m_FrameRGBA.data(), rect[0], rect[1], rect[2], rect[3],
                         1.0f);
}
