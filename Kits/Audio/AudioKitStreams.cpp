// Streams: a few decoded blocks queued on the source, refilled as they are played by the streaming
// thread (or by the caller's render on the loopback output); downloads fed through the caller's file
// callbacks on the caller's thread.
#include "Kits/Audio/AudioKitInternal.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace AudioKit
{
// Interleaved frames of `from` channels into `to` channels: mono takes the average, stereo takes the
// even channels left and the odd ones right (a mono source is copied to both).
void MixFrames(const float* in, int from, float* out, int to, size_t frames)
{
    // Each output frame is built from one input frame. For example, six channels to stereo average
    // channels 0, 2 and 4 into the left and 1, 3 and 5 into the right.
    for (size_t f = 0; f < frames; ++f)
    {
        const float* frame = in + f * size_t(from);
        if (to == 1)
        {
            float sum = 0.0f;
            for (int c = 0; c < from; ++c)
                sum += frame[c];
            out[f] = sum / float(from);
        }
        else
        {
            float left = 0.0f, right = 0.0f;
            int nl = 0, nr = 0;
            for (int c = 0; c < from; ++c)
                (c % 2 == 0 ? (left += frame[c], ++nl) : (right += frame[c], ++nr));
            out[f * 2] = left / float(std::max(nl, 1));
            // With one input channel, nr stays 0, so the right takes the left's value and a mono
            // source plays equally on both sides.
            out[f * 2 + 1] = nr ? right / float(nr) : out[f * 2];
        }
    }
}

void System::Impl::FillStream(SoundImpl& sound)
{
    StreamState& st = *sound.stream;
    const int from = st.decoder->Channels();
    bool rewoundEmpty = false;
    // The loop runs while there is a free block, the decoder has more to give and a source is
    // attached. A stream not yet placed on a source decodes nothing.
    while (!st.free.empty() && !st.atEnd && st.source)
    {
        // The scratch holds the decoder's own channel count, which can exceed the sound's: a 3D
        // stream is mono, and other streams are capped at two channels.
        st.scratch.resize(kStreamBlockFrames * size_t(from));
        StreamDecoder::ReadState state = StreamDecoder::kMore;
        const size_t n = st.decoder->Read(st.scratch.data(), kStreamBlockFrames, &state);
        st.fresh = false;
        if (n > 0)
        {
            const float* data = st.scratch.data();
            if (from != sound.channels)
            {
                st.mixed.resize(n * size_t(sound.channels));
                MixFrames(st.scratch.data(), from, st.mixed.data(), sound.channels, n);
                data = st.mixed.data();
            }
            const ALuint buffer = st.free.back();
            st.free.pop_back();
            // Stream blocks are always uploaded as float, matching the float format CreateStream
            // chose. BytesPerFrame depends on that format.
            alBufferData(buffer, sound.alFormat, data, ALsizei(n * size_t(sound.channels) * sizeof(float)), sound.frequency);
            alSourceQueueBuffers(st.source, 1, &buffer);
            // Each block records the frame of the sound it begins with. StreamPosition walks these
            // records to turn a source offset into a sound position.
            st.queued.push_back({buffer, st.decodedPosition, n});
            st.decodedPosition += n;
            rewoundEmpty = false;
        }
        // Fed data that has not arrived yet: stop filling and try again at the next service,
        // keeping whatever blocks are already queued.
        if (state == StreamDecoder::kPending)
            break;
        if (state == StreamDecoder::kEnd)
        {
            // A looping stream starts over; one that gives nothing even from its start is over.
            if (st.loop && !rewoundEmpty && st.decoder->Seek(0) == kOk)
            {
                // Positions restart at 0, so the blocks after the wrap report frames from the
                // sound's start.
                st.decodedPosition = 0;
                rewoundEmpty = true;
                continue;
            }
            st.atEnd = true;
        }
    }
}

void System::Impl::ServiceStream(SoundImpl& sound)
{
    StreamState& st = *sound.stream;
    if (!st.source)
        return;
    ALint processed = 0;
    // Played blocks come back from the source in the order they were queued, which is the same
    // order as the queued deque.
    alGetSourcei(st.source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed)
    {
        ALuint done = 0;
        alSourceUnqueueBuffers(st.source, 1, &done);
        // The lead-in silence is not one of the stream's own blocks and has no entry in queued, so
        // it is deleted rather than recycled.
        if (done == st.leadIn)
        {
            alDeleteBuffers(1, &st.leadIn);
            st.leadIn = 0;
            st.leadInFrames = 0;
            continue;
        }
        if (!st.queued.empty())
            st.queued.pop_front();
        st.free.push_back(done);
    }
    FillStream(sound);
    ALint state = AL_INITIAL, queued = 0;
    alGetSourcei(st.source, AL_SOURCE_STATE, &state);
    alGetSourcei(st.source, AL_BUFFERS_QUEUED, &queued);
    // The data came later than the output needed it: go on from where it stopped.
    if (state == AL_STOPPED && st.shouldPlay && queued > 0)
        alSourcePlay(st.source);
}

void System::Impl::ServiceStreams()
{
    std::lock_guard<std::recursive_mutex> lock(streamMutex);
    for (SoundImpl* sound : streams)
        ServiceStream(*sound);
}

void System::Impl::DetachStream(SoundImpl& sound)
{
    StreamState& st = *sound.stream;
    if (st.source)
    {
        alSourceStop(st.source);
        // Clearing AL_BUFFER on a stopped source unqueues everything, so every block can be
        // counted as free again below.
        alSourcei(st.source, AL_BUFFER, 0);
    }
    st.source = 0;
    st.queued.clear();
    st.free.assign(std::begin(st.buffers), std::end(st.buffers));
    if (st.leadIn)
        alDeleteBuffers(1, &st.leadIn);
    st.leadIn = 0;
    st.leadInFrames = 0;
}

bool System::Impl::StreamEnded(SoundImpl& sound, ALuint source)
{
    std::lock_guard<std::recursive_mutex> lock(streamMutex);
    StreamState& st = *sound.stream;
    // If the stream is no longer on this source, it was detached or moved, and the channel asking
    // counts as ended.
    if (st.source != source)
        return true;
    // Stopped with its data all given: a source that merely ran dry is not at its end.
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // The stream must be both stopped and at its end; a source that is only starved reads as still
    // playing.
    return state == AL_STOPPED && st.atEnd;
}

unsigned System::Impl::StreamPosition(SoundImpl& sound, ALuint source)
{
    std::lock_guard<std::recursive_mutex> lock(streamMutex);
    StreamState& st = *sound.stream;
    if (st.source != source)
        return 0;
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    // The lead-in sits at the front of the queue, so its frames are taken out of the offset.
    offset -= st.leadIn ? st.leadInFrames : 0;
    if (st.queued.empty())
        return unsigned(std::min<uint64_t>(st.decodedPosition, UINT32_MAX));
    // A negative offset means playback is still inside the lead-in, so the position is the first
    // block's start.
    if (offset < 0)
        return unsigned(st.queued.front().start);
    size_t left = size_t(offset);
    // For example, with blocks starting at 8192 and 12288, each 4096 frames long, and an offset of
    // 5000: the first block uses 4096 frames, leaving 904, so the result is 12288 + 904 = 13192.
    for (const QueuedBlock& block : st.queued)
    {
        if (left < block.frames)
            return unsigned(std::min<uint64_t>(block.start + left, UINT32_MAX));
        left -= block.frames;
    }
    return unsigned(std::min<uint64_t>(st.decodedPosition, UINT32_MAX));
}

unsigned System::Impl::ChannelPosition(Slot& slot)
{
    // A channel not yet handed to OpenAL reports the offset it was asked to start from.
    if (!slot.started)
        return slot.startOffset;
    if (slot.sound->stream)
        return StreamPosition(*slot.sound, slot.source);
    ALint offset = 0;
    alGetSourcei(slot.source, AL_SAMPLE_OFFSET, &offset);
    offset -= slot.leadInFrames;
    // While the lead-in plays, the offset is negative after the subtraction and reads as 0.
    return offset > 0 ? unsigned(offset) : 0u;
}

void System::Impl::StartStreamer()
{
    // Calling this again while the thread runs does nothing.
    if (streamer.joinable())
        return;
    stopStreamer = false;
    typedef ALCboolean(ALC_APIENTRY * SetThreadContext)(ALCcontext*);
    SetThreadContext setThreadContext = nullptr;
    // With the thread-local context extension, the thread binds this system's context, captured
    // here, so its AL calls do not go to whichever context is current for the process.
    if (alcIsExtensionPresent(device, "ALC_EXT_thread_local_context"))
        setThreadContext = reinterpret_cast<SetThreadContext>(alcGetProcAddress(device, "alcSetThreadContext"));
    streamer = std::thread([this, setThreadContext, streamContext = context] {
        // This system's context, whichever system the caller made current last.
        if (setThreadContext)
            setThreadContext(streamContext);
        // The lock is held during each servicing pass. wait_for releases it while waiting, which
        // lets the main thread change streams or stop the thread between passes.
        std::unique_lock<std::recursive_mutex> lock(streamMutex);
        while (!stopStreamer)
        {
            for (SoundImpl* sound : streams)
                ServiceStream(*sound);
            streamWake.wait_for(lock, std::chrono::milliseconds(5));
        }
        // The lock is released before the thread drops its context binding.
        lock.unlock();
        if (setThreadContext)
            setThreadContext(nullptr);
    });
}

void System::Impl::StopStreamer()
{
    if (!streamer.joinable())
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(streamMutex);
        // The flag is set under the lock, so the thread sees it at its next check, after the
        // current pass has finished.
        stopStreamer = true;
    }
    streamWake.notify_all();
    streamer.join();
}

void System::Impl::PullFed(SoundImpl& sound)
{
    StreamState& st = *sound.stream;
    if (!st.fed || !st.fileOpen)
        return;
    // A bounded amount per call, so a fast download never stalls the frame.
    std::vector<uint8_t> block(16384);
    bool finished = false;
    // At most 16 reads of 16384 bytes, or 256 KiB, are taken per call.
    for (int pass = 0; pass < 16 && !finished; ++pass)
    {
        unsigned got = 0;
        const int r = st.callbacks.fileRead(st.fileHandle, block.data(), unsigned(block.size()), &got, st.fileUserData);
        // The count is clamped so a callback that reports more bytes than the block holds cannot
        // make Append read past it.
        got = std::min<unsigned>(got, unsigned(block.size()));
        if (got > 0)
        {
            // The decoder reads the fed source on the streaming thread, so appending takes the
            // same lock.
            std::lock_guard<std::recursive_mutex> lock(streamMutex);
            st.fed->Append(block.data(), got);
        }
        st.pulled += got;
        if (r == kErrNotReady)
            break;
        if (r == kErrFileEof || (r == kOk && got == 0))
        {
            // The end of what arrived: the end of the file only once its whole size is there. A
            // size not known at opening is asked again (a finished transfer knows it).
            if (st.fileSize == UINT64_MAX)
            {
                unsigned size = 0;
                void* handle = nullptr;
                void* userData = st.callbacks.userData;
                // This opens a second, temporary handle only to learn the size, and closes it at
                // once. The stream's own handle stays open.
                if (st.callbacks.fileOpen(st.fileName, 0, &size, &handle, &userData) == kOk)
                {
                    if (size != 0xFFFFFFFFu)
                        st.fileSize = size;
                    if (st.callbacks.fileClose)
                        st.callbacks.fileClose(handle, userData);
                }
            }
            // Running out of data counts as the end only once the known size has all been pulled.
            // Otherwise the next call reads again.
            finished = st.fileSize != UINT64_MAX && st.pulled >= st.fileSize;
            break;
        }
        if (r != kOk)
            finished = true;   // a broken transfer: play what arrived
    }
    if (finished)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(streamMutex);
            // Finish tells the fed source that no more bytes will come. fileOpen is then cleared,
            // so later calls return at once.
            st.fed->Finish();
        }
        if (st.callbacks.fileClose)
            st.callbacks.fileClose(st.fileHandle, st.fileUserData);
        st.fileOpen = false;
    }
}

void System::Impl::PullFedStreams()
{
    // This runs on the main thread without streamMutex, because the caller's callbacks are called
    // only from here.
    for (SoundImpl* sound : sounds)
        if (sound->stream)
            PullFed(*sound);
}

namespace
{
// Samples that came from 16-bit data are whole multiples of 1/32768: held as 16-bit they take half
// the output's memory and play the same.
bool AsPCM16(const std::vector<float>& samples, std::vector<int16_t>& out)
{
    out.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const float scaled = samples[i] * 32768.0f;
        // A NaN fails the range test. For example, 0.5 scales to 16384 and passes, while 1.0
        // scales to 32768, which is out of range, so the whole sound stays float.
        if (!(scaled >= -32768.0f && scaled <= 32767.0f) || scaled != float(int32_t(scaled)))
            return false;
        out[i] = int16_t(scaled);
    }
    return true;
}
} // namespace

size_t BytesPerFrame(const SoundImpl& sound)
{
    const bool pcm16 = sound.alFormat == AL_FORMAT_MONO16 || sound.alFormat == AL_FORMAT_STEREO16;
    // For example, stereo 16-bit is 4 bytes per frame and stereo float is 8.
    return size_t(sound.channels) * (pcm16 ? sizeof(int16_t) : sizeof(float));
}

bool UploadSound(SoundImpl& sound, const std::vector<float>& samples)
{
    // Any older error is cleared first, so the check at the end covers only the calls made here.
    alGetError();
    if (sound.stream)
    {
        // A stream gets empty blocks, all of them free. The samples argument is not read for a
        // stream.
        alGenBuffers(kStreamBuffers, sound.stream->buffers);
        sound.stream->free.assign(std::begin(sound.stream->buffers), std::end(sound.stream->buffers));
    }
    else
    {
        alGenBuffers(1, &sound.buffer);
        std::vector<int16_t> pcm16;
        if (AsPCM16(samples, pcm16))
        {
            sound.alFormat = sound.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
            alBufferData(sound.buffer, sound.alFormat, pcm16.data(), ALsizei(pcm16.size() * sizeof(int16_t)), sound.frequency);
        }
        else
        {
            sound.alFormat = sound.channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
            alBufferData(sound.buffer, sound.alFormat, samples.data(), ALsizei(samples.size() * sizeof(float)), sound.frequency);
        }
    }
    return alGetError() == AL_NO_ERROR;
}

int System::Impl::CreateStream(const char* nameOrData, unsigned mode, const CreateSoundInfo& in, int type, Sound** sound)
{
    std::unique_ptr<ByteSource> source;
    FedSource* fed = nullptr;
    void* fileHandle = nullptr;
    void* fileUserData = in.userData;
    uint64_t fileSize = UINT64_MAX;
    if (mode & kOpenMemory)
    {
        // A memory stream of length 0 is rejected before any source is made.
        if (in.length == 0)
            return kErrInvalidParam;
        source = NewMemorySource(nameOrData, in.length);
    }
    else if (in.fileOpen && in.fileRead)
    {
        unsigned size = 0;
        const int r = in.fileOpen(nameOrData, 0, &size, &fileHandle, &fileUserData);
        if (r != kOk)
            return r;
        // A size of 0xFFFFFFFF is kept as unknown, and PullFed asks for the size again when the
        // data runs out.
        fileSize = size == 0xFFFFFFFFu ? UINT64_MAX : size;
        auto feed = std::make_unique<FedSource>();
        // The decoder takes ownership of the fed source. The raw pointer stays valid for Append
        // and Finish as long as the decoder holds the source.
        fed = feed.get();
        source = std::move(feed);
    }
    else
    {
        const int r = NewFileRangeSource(nameOrData, in.fileOffset, in.length, &source);
        if (r != kOk)
            return r;
    }
    auto created = std::make_unique<SoundImpl>();
    created->system = this;
    created->mode = mode;
    created->stream = std::make_unique<StreamState>();
    StreamState& st = *created->stream;
    st.fed = fed;
    // Only the caller's pointer is stored here. PullFed passes it to fileOpen again when it asks
    // for the size.
    st.fileName = nameOrData;
    st.callbacks = in;
    st.fileHandle = fileHandle;
    st.fileUserData = fileUserData;
    st.fileSize = fileSize;
    st.fileOpen = fed != nullptr;
    // What has arrived so far; the format must be readable from it.
    if (fed)
        PullFed(*created);
    const int r = OpenStreamDecoder(std::move(source), type, &in, &st.decoder);
    if (r != kOk)
    {
        if (st.fileOpen && in.fileClose)
            in.fileClose(fileHandle, fileUserData);
        return r;
    }
    created->frequency = st.decoder->Frequency();
    // A 3D stream is always mono and any other stream keeps at most two channels. FillStream
    // downmixes wider decoder output with MixFrames.
    created->channels = (mode & kMode3D) ? 1 : std::min(st.decoder->Channels(), 2);
    created->frames = unsigned(std::min<uint64_t>(st.decoder->LengthFrames(), UINT32_MAX));
    created->alFormat = created->channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
    if (!UploadSound(*created, {}))
    {
        // UploadSound can fail after generating the buffers, so they are deleted only if the first
        // one was made.
        if (st.buffers[0])
            alDeleteBuffers(kStreamBuffers, st.buffers);
        if (st.fileOpen && in.fileClose)
            in.fileClose(fileHandle, fileUserData);
        return kErrMemory;
    }
    SoundImpl* made = created.release();
    sounds.push_back(made);
    {
        std::lock_guard<std::recursive_mutex> lock(streamMutex);
        // The sound is added to the streams list under the lock. The streaming thread can then see
        // it, but it decodes nothing until a source is attached.
        streams.push_back(made);
    }
    *sound = made;
    return kOk;
}
} // namespace AudioKit
