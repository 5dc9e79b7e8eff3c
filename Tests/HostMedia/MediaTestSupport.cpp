/*
 * Helpers for the media tests: one encodes a solid-colour fixture movie through FFmpeg, and the
 * others bring up a headless GL context, draw the overlays and read back a single pixel.
 * WriteTestMovie turns each frame's colour into YUV, fills a 4:2:0 frame and sends it through the
 * encoder and muxer. It then flushes the encoder with a null frame before writing the trailer.
 * StartHeadlessGL must come before DrawOverlaysAndRead. StopHeadlessGL destroys the graphics
 * device before the window and context.
 */
#include "MediaTestSupport.h"
#include "Classes/GlesSupport.h"
#include "Kits/Host/HostGLContext.h"
#include "Kits/Host/HostOptions.h"
#include "Kits/Host/HostOverlay.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace
{
// RGB to the full-range-free BT.601 YUV the encoder stores.
void ToYUV(const RGB& c, uint8_t& y, uint8_t& u, uint8_t& v)
{
    // Y spans 16 to 235 and U and V centre on 128, with +0.5 rounding before truncation. White
    // gives Y = 16 + 219 + 0.5, stored as 235, and U = 128 + 0 + 0.5, stored as 128.
    const double r = c.r, g = c.g, b = c.b;
    y = static_cast<uint8_t>(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0 + 0.5);
    u = static_cast<uint8_t>(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0 + 0.5);
    v = static_cast<uint8_t>(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0 + 0.5);
}

// Sends one frame, or null to flush, then writes every packet the encoder has ready, rescaled from
// the codec's time base to the stream's. Draining continues after a failed write so the packets
// are still consumed, and the result turns false once any write fails.
bool WriteEncoded(AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    while (avcodec_receive_packet(codec, packet) == 0)
    {
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ok = ok && av_interleaved_write_frame(format, packet) >= 0;
    }
    av_packet_free(&packet);
    return ok;
}
}

bool WriteTestMovie(const std::string& path, int width, int height, int fps, int frames, const std::vector<RGB>& colours)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    AVFormatContext* format = nullptr;
    // Returns before anything else is allocated when the encoder is missing or the Matroska output
    // cannot be set up.
    if (!encoder || avformat_alloc_output_context2(&format, nullptr, "matroska", path.c_str()) < 0)
        return false;
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, fps};
    stream->time_base = codec->time_base;
    // The chain stops at the first failing step, but the frame is still allocated and everything
    // is freed below, whatever ok holds.
    bool ok = avcodec_open2(codec, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, codec) >= 0 &&
              avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    frame->format = codec->pix_fmt;
    frame->width = width;
    frame->height = height;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    for (int i = 0; ok && i < frames; ++i)
    {
        ok = av_frame_make_writable(frame) >= 0;
        uint8_t y, u, v;
        // Colours cycle by frame index, so ten frames over three colours repeat from frame 3.
        ToYUV(colours[size_t(i) % colours.size()], y, u, v);
        for (int row = 0; row < height; ++row)
            std::fill(frame->data[0] + row * frame->linesize[0], frame->data[0] + row * frame->linesize[0] + width, y);
        // Chroma planes are half the width and half the height of luma in 4:2:0.
        for (int row = 0; row < height / 2; ++row)
        {
            std::fill(frame->data[1] + row * frame->linesize[1], frame->data[1] + row * frame->linesize[1] + width / 2, u);
            std::fill(frame->data[2] + row * frame->linesize[2], frame->data[2] + row * frame->linesize[2] + width / 2, v);
        }
        // pts counts frames in the 1/fps time base, so frame 5 at 10 fps sits at half a second.
        frame->pts = i;
        ok = ok && WriteEncoded(format, codec, stream, frame);
    }
    // The null frame drains the encoder's delayed packets before the trailer is written.
    ok = ok && WriteEncoded(format, codec, stream, nullptr) && av_write_trailer(format) >= 0;
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    // pb is set only when avio_open succeeded.
    if (format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

bool StartHeadlessGL(int width, int height, bool forceES1)
{
    HostOptions options;
    options.headless = true;
    options.forceES1 = forceES1;
    options.width = width;
    options.height = height;
    // The options are stored before the device starts, so the device comes up headless at this
    // size.
    SetHostOptions(options);
    return InitializeGfxDevice();
}

void StopHeadlessGL()
{
    DestroyGfxDevice();
    DestroyWindowAndContext();
}

RGB DrawOverlaysAndRead(int x, int y)
{
    HostGLContext* context = HostGLContext::Shared();
    if (!context)
        return {0, 0, 0};
    const float black[4] = {0, 0, 0, 1};
    // Clears to black first, so any pixel no overlay covers reads as black.
    GetGfxDevice().Clear(kClearColor, black, 1.0f, 0);
    HostDrawOverlays(*context, 0);
    uint8_t pixel[4] = {0, 0, 0, 0};
    // Readback rows count from the bottom, so the top-down y is flipped: y 0 on a 480-high
    // drawable reads row 479.
    GetGfxDevice().ReadbackPixels(x, context->GetDrawableHeight() - 1 - y, 1, 1, pixel);
    return {pixel[0], pixel[1], pixel[2]};
}

bool Near(const RGB& pixel, const RGB& expected, int tolerance)
{
    // The uint8_t channels promote to int, so each difference can go negative before abs; every
    // channel must fall within the tolerance.
    return std::abs(pixel.r - expected.r) <= tolerance && std::abs(pixel.g - expected.g) <= tolerance &&
           std::abs(pixel.b - expected.b) <= tolerance;
}
