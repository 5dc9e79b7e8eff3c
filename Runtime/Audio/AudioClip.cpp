/*
 * Holds one sound asset for the audio kit and turns it into kit sounds and channels. The bytes
 * come from the serialized data, from a byte range of a streaming resource file, or from a web
 * download. GetCreateMode and FillCreateInfo describe the bytes to the kit, CreateSound and Reload
 * build the sound, and CreateChannel plays it. Streams from memory keep a pool of
 * sound-and-channel instances so that each play can take an idle one. Downloads are read by the
 * kit through four file callbacks over the received bytes. ReleaseSounds must run before the data
 * a stream reads is replaced or the download is let go.
 */
#include "Runtime/Audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(AudioClip)

using namespace AudioKit;

// Matches exact lowercase extensions. Any other text gives 0, which InitWWWStream treats as
// unsupported.
int AudioTypeFromExtension(const std::string& extension)
{
    if (extension == "mp2" || extension == "mp3")
        return kTypeMPEG;
    if (extension == "wav")
        return kTypeWAV;
    if (extension == "it")
        return kTypeIT;
    if (extension == "xm")
        return kTypeXM;
    if (extension == "s3m")
        return kTypeS3M;
    if (extension == "mod")
        return kTypeMOD;
    return 0;
}

namespace
{
// What the kit keeps for one opened download: where it reads and the size estimated at opening.
struct DownloadReadHandle
{
    WWW* download;
    // Next byte to hand to the kit. It moves forward on reads and is set by seeks.
    UInt32 position;
    // Seeks beyond this estimate are refused.
    UInt32 estimatedSize;
};

int OpenDownload(const char* name, int, unsigned* fileSize, void** handle, void** userData)
{
    if (name == nullptr || fileSize == nullptr || handle == nullptr || userData == nullptr)
        return kErrInvalidParam;
    // The name argument carries the download object itself, not a path.
    WWW* download = reinterpret_cast<WWW*>(const_cast<char*>(name));
    download->LockPartialData();
    const size_t received = download->GetPartialSize();
    // With no bytes yet the kit is told to retry, and no handle record is made.
    if (received == 0)
    {
        download->UnlockPartialData();
        return kErrNotReady;
    }
    // Received bytes over progress; a finished transfer knows its size exactly (the float progress
    // could make the estimate miss the last byte), and one with no announced size has none.
    UInt32 size = UINT32_MAX;
    const double progress = download->GetProgress();
    if (download->IsDownloadingDone())
        size = UInt32(std::min<size_t>(received, UINT32_MAX));
    else if (progress > 0.0)
        size = UInt32(std::min(std::llround(double(received) / progress), (long long)UINT32_MAX));
    *fileSize = size;
    *handle = download;
    *userData = new DownloadReadHandle{download, 0, size};
    download->UnlockPartialData();
    return kOk;
}

int CloseDownload(void* handle, void* userData)
{
    if (handle == nullptr)
        return kErrInvalidParam;
    // Frees the record that OpenDownload allocated. The download itself stays with the clip.
    delete static_cast<DownloadReadHandle*>(userData);
    return kOk;
}

int ReadDownload(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData)
{
    if (handle == nullptr || userData == nullptr || bytesRead == nullptr)
        return kErrInvalidParam;
    DownloadReadHandle& h = *static_cast<DownloadReadHandle*>(userData);
    *bytesRead = 0;
    h.download->LockPartialData();
    const size_t received = h.download->GetPartialSize();
    // A seek within the estimate can place the read position beyond the bytes that have arrived so
    // far.
    if (received < h.position)
    {
        h.download->UnlockPartialData();
        return kErrNotReady;
    }
    // With 1000 bytes received, position 900 and a request for 256, this copies 100 bytes, moves
    // the position to 1000, and returns the end-of-file code because the read was short.
    const size_t count = std::min<size_t>(received - h.position, size);
    if (count > 0)
        std::memcpy(buffer, h.download->GetPartialData() + h.position, count);
    h.position += UInt32(count);
    h.download->UnlockPartialData();
    *bytesRead = unsigned(count);
    return count < size ? kErrFileEof : kOk;
}

int SeekDownload(void* handle, unsigned position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return kErrInvalidParam;
    DownloadReadHandle& h = *static_cast<DownloadReadHandle*>(userData);
    const AudioClip* clip = h.download->GetAudioClip();
    // A clip streaming while it downloads cannot seek at all. Other downloads can seek up to the
    // size estimated at opening.
    if ((clip && clip->StreamsWhileDownloading()) || position > h.estimatedSize)
        return kErrFileCouldNotSeek;
    h.position = position;
    return kOk;
}
} // namespace

void AudioClip::GetDownloadFileCallbacks(AudioKit::CreateSoundInfo& info)
{
    info.fileOpen = &OpenDownload;
    info.fileClose = &CloseDownload;
    info.fileRead = &ReadDownload;
    info.fileSeek = &SeekDownload;
}

AudioClip::AudioClip(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode),
      m_Format(0),
      m_Type(0),
      m_3D(true),
      m_UseHardware(false),
      m_Stream(kDecompressOnLoad),
      m_Frequency(0),
      m_Channels(0),
      m_StreamedOffset(0),
      m_StreamedSize(0),
      m_IsDownload(false),
      m_StreamWhileDownloading(false),
      m_Sound(nullptr),
      m_OpenState(kOpenNotReady)
{
}

AudioClip::~AudioClip()
{
    ReleaseSounds();
    ReleaseDownload();
}

void AudioClip::ReleaseDownload()
{
    if (m_Download == nullptr)
        return;
    // The back-pointer is cleared only when it names this clip, so another clip attached later
    // keeps its own.
    if (m_Download->GetAudioClip() == this)
        m_Download->SetAudioClip(nullptr);
    m_Download->Release();
    m_Download = nullptr;
}

void AudioClip::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The kit is used from the main thread only, so a clip read on the loading thread creates its
    // sound here rather than in the threaded hook.
    if (!(awakeMode & 0x2) || !m_Sound)
        Reload();
}

void AudioClip::AwakeAfterLoadThreaded()
{
}

int AudioClip::GetMemorySize() const
{
    // Only clips kept compressed in memory report their bytes, using capacity and clamped to int.
    return m_Stream == kCompressedInMemory ? int(std::min<size_t>(m_AudioData.capacity(), INT32_MAX)) : 0;
}

unsigned AudioClip::GetCreateMode() const
{
    // The order of checks sets precedence: a streamed file range first, then a download, then any
    // load mode other than compressed-in-memory, and finally the clip's type.
    unsigned mode = kCustomRolloff3D | kMpegSearch | kSoftware | kLoopNormal | (m_3D ? kMode3D : kMode2D);
    if (!m_StreamedPath.empty())
        return mode | kCreateStream;
    // A download's body stays in memory and is streamed from there.
    if (m_IsDownload)
        return mode | kOpenMemory | kCreateStream;
    if (m_Stream != kCompressedInMemory)
        return mode | kOpenMemory;
    switch (m_Type)
    {
    case 2:
    case 9:
    case kTypeIT:
    case kTypeMOD:
    case kTypeMPEG:
    case kTypeS3M:
    case kTypeWAV:
    case kTypeXM:
    case 22:
        return mode | kOpenMemory | kCreateCompressedSample;
    default:
        // Compressed data whose type is not in the list above is streamed from memory instead.
        return mode | kOpenMemory | kCreateStream;
    }
}

AudioKit::CreateSoundInfo AudioClip::FillCreateInfo() const
{
    CreateSoundInfo info;
    // For a file range, the length and offset name the bytes inside the file; for data in memory,
    // the length is the whole buffer.
    info.length = m_StreamedPath.empty() ? unsigned(std::min<size_t>(m_AudioData.size(), UINT32_MAX)) : m_StreamedSize;
    info.fileOffset = m_StreamedPath.empty() ? 0 : m_StreamedOffset;
    info.channels = m_Channels;
    info.defaultFrequency = m_Frequency;
    info.format = m_Format;
    info.suggestedSoundType = m_Type;
    return info;
}

AudioKit::Sound* AudioClip::CreateSoundFromData()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return nullptr;
    // A streamed file range takes precedence over in-memory bytes. Without a manager or any data
    // there is no sound.
    if (!m_StreamedPath.empty())
        return manager->CreateSound(m_StreamedPath.c_str(), FillCreateInfo(), GetCreateMode(), m_UseHardware);
    if (m_AudioData.empty())
        return nullptr;
    return manager->CreateSound(reinterpret_cast<const char*>(m_AudioData.data()), FillCreateInfo(), GetCreateMode(), m_UseHardware);
}

AudioKit::Sound* AudioClip::CreateSound()
{
    if (m_IsDownload)
    {
        // Streaming while it arrives: the kit reads the received bytes through the file callbacks.
        if (m_Download != nullptr && m_StreamWhileDownloading)
        {
            AudioManager* manager = GetAudioManagerPtr();
            m_Sound = manager ? manager->CreateSoundFromWWW(m_Download, m_3D, m_Type, m_Format, m_Frequency, m_Channels) : nullptr;
            return m_Sound;
        }
        // Otherwise the whole body is needed before the kit opens it; then the download is let go.
        if (m_Download != nullptr)
        {
            if (!m_Download->IsDownloadingDone())
                return nullptr;
            const uint8_t* data = m_Download->GetData();
            // The body is copied into the clip before ReleaseDownload drops the download.
            m_AudioData.assign(data, data + m_Download->GetSize());
            ReleaseDownload();
        }
        if (m_AudioData.empty())
            return nullptr;
        m_Sound = CreateSoundFromData();
        return m_Sound;
    }
    Sound* sound = CreateSoundFromData();
    // The kit keeps its own copy of a decoded or compressed sample; a stream from memory keeps
    // reading the data.
    if (sound && m_StreamedPath.empty() && !IsStreamMode())
    {
        // The clip's copy is freed only once the kit holds its own, which happens for samples but
        // not for streams from memory.
        m_AudioData.clear();
        m_AudioData.shrink_to_fit();
    }
    m_Sound = sound;
    return sound;
}

bool AudioClip::Reload()
{
    ReleaseSounds();
    if (!CreateSound())
        return false;
    // Reload marks the clip ready, so IsReadyToPlay stops retrying.
    m_OpenState = kOpenReady;
    const bool stream = IsStreamMode();
    if (stream && !m_UseHardware && !m_StreamWhileDownloading)
        m_Instances.push_back({m_Sound, Channel()});
    // The stored channel count and frequency are overwritten with what the kit reports for the
    // sound.
    m_Sound->GetFormat(&m_Channels, nullptr);
    float frequency = 0.0f;
    m_Sound->GetDefaults(&frequency, nullptr);
    m_Frequency = int(frequency);
    if (stream && m_UseHardware)
    {
        // A hardware stream holds the decoder only while a channel plays it.
        m_Sound->Release();
        m_Sound = nullptr;
    }
    return true;
}

AudioKit::Channel AudioClip::CreateChannel()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return Channel();
    Channel channel;
    // A sample can play on many channels at once from the one sound.
    if (!IsStreamMode())
        channel = manager->PlaySound(m_Sound, true);
    else if (m_StreamWhileDownloading || m_UseHardware)
    {
        if (m_Sound)
            m_Sound->Release();
        m_Sound = nullptr;
        // A fresh stream over what has been received so far.
        Sound* sound = m_StreamWhileDownloading && m_Download ? CreateSound() : CreateSoundFromData();
        m_Sound = sound;
        channel = manager->PlaySound(sound, true);
    }
    else
    {
        for (Instance& instance : m_Instances)
        {
            m_Sound = instance.sound;
            bool playing = false;
            // An instance whose channel is still playing is busy, so the loop looks at the next
            // one.
            if (instance.channel && instance.channel.IsPlaying(&playing) == kOk && playing)
                continue;
            // The old channel's source is stopped only when that channel is still its main channel:
            // a one-shot's record is gone, and a reused handle would name another source.
            void* userData = nullptr;
            if (instance.channel && instance.channel.GetUserData(&userData) == kOk && userData &&
                !(reinterpret_cast<uintptr_t>(userData) & 1))
            {
                AudioSource* source = static_cast<AudioSource*>(userData);
                if (source->GetMainChannel() == instance.channel)
                    source->Stop();
            }
            instance.channel = manager->PlaySound(instance.sound, true);
            if (instance.channel)
            {
                channel = instance.channel;
                break;
            }
        }
        if (!channel)
        {
            // When every instance is busy or fails to play, a new sound is made and joins the pool
            // only if it plays.
            Sound* sound = CreateSoundFromData();
            if (!sound)
                return Channel();
            m_Sound = sound;
            channel = manager->PlaySound(sound, true);
            if (channel)
                m_Instances.push_back({sound, channel});
            else
            {
                sound->Release();
                // On failure, m_Sound is pointed back at the pool's first sound, or cleared if the
                // pool is empty.
                m_Sound = m_Instances.empty() ? nullptr : m_Instances.front().sound;
            }
        }
    }
    if (channel)
        channel.SetMode(m_3D ? kMode3D : kMode2D);
    return channel;
}

void AudioClip::SetAudioData(std::vector<UInt8> data)
{
    // Streams from memory read the buffer about to be replaced, so their sounds go first. Samples
    // have their own copy.
    if (m_StreamedPath.empty() && IsStreamMode())
        ReleaseSounds();
    m_AudioData = std::move(data);
}

void AudioClip::ReleaseSounds()
{
    // With instances, each instance's sound is stopped and released once. m_Sound, which
    // CreateChannel points at one of them, is then only cleared.
    if (m_Instances.empty())
    {
        if (m_Sound)
            m_Sound->Release();
    }
    else
    {
        for (Instance& instance : m_Instances)
        {
            if (instance.channel)
                instance.channel.Stop();
            instance.sound->Release();
        }
        m_Instances.clear();
    }
    m_Sound = nullptr;
}

bool AudioClip::IsReadyToPlay()
{
    // Clips that are not downloads are always ready. A download is reloaded on each call until a
    // sound can be made.
    if (!m_IsDownload || m_OpenState == kOpenReady)
        return true;
    if (!Reload())
    {
        m_OpenState = kOpenNotReady;
        return false;
    }
    m_OpenState = kOpenReady;
    return true;
}

bool AudioClip::InitWWWStream(WWW* download, bool streamWhileDownloading)
{
    const std::string url = download && download->GetUrl() ? download->GetUrl() : "";
    std::string extension;
    const size_t slash = url.find_last_of('/');
    const size_t dot = url.find_last_of('.');
    // The extension is taken only from a dot after the last slash, and is lowercased. For example,
    // "music/Song.MP3" gives "mp3".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        extension = url.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (AudioTypeFromExtension(extension) == 0)
    {
        ErrorString("Streaming of '" + extension + "' on this platform is not supported");
        return false;
    }
    m_Type = AudioTypeFromExtension(extension);
    m_IsDownload = true;
    m_StreamWhileDownloading = streamWhileDownloading;
    m_OpenState = kOpenNotReady;
    m_Download = download;
    // The download is retained and points back at this clip. ReleaseDownload undoes both.
    download->Retain();
    download->SetAudioClip(this);
    return true;
}

AudioClip* NewAudioClipForDownload(bool threeD)
{
    AudioClip* clip = CreateObject<AudioClip>(&QuarnDefaultAllocator);
    clip->Reset();
    clip->m_3D = threeD;
    // The clip is awakened from code right after Reset, with only its 3D flag changed.
    clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return clip;
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Field order and the alignment after the two bools form the binary layout, so reading and
    // writing must keep the same sequence.
    transfer.SetVersion(3);
    transfer.Transfer(m_Format, "m_Format", 16);
    transfer.Transfer(m_Type, "m_Type", 16);
    transfer.Transfer(m_3D, "m_3D", 16);
    transfer.Transfer(m_UseHardware, "m_UseHardware", 16);
    transfer.Align();
    transfer.Transfer(m_Stream, "m_Stream", 16);
    // This branch is compiled only for binary reading. Other transfers always carry m_AudioData.
    if constexpr (std::is_base_of_v<BinaryReadTransfer, TransferFunction>)
    {
        // A clip streamed from the file's streaming resource image stores only where its bytes lie;
        // the kit reads that range of the image file while the clip plays.
        if (m_Stream == kStreamFromFile && transfer.GetResourceImage(BinaryReadTransfer::kStreamingResourceImage))
        {
            UInt32 size = 0, offset = 0;
            transfer.Transfer(size, "ri_size");
            transfer.Transfer(offset, "ri_offset");
            transfer.AttachResourceImage(BinaryReadTransfer::kStreamingResourceImage);
            StreamedDataInfo info;
            transfer.GetStreamedDataInfo(offset, size, info);
            // The resource image is detached once the range is resolved. The early return then
            // skips m_AudioData, which the clip does not hold in this case.
            transfer.m_ResourceImage = nullptr;
            m_StreamedOffset = info.offset;
            m_StreamedSize = info.size;
            m_StreamedPath = info.path;
            m_AudioData.clear();
            return;
        }
    }
    transfer.Transfer(m_AudioData, "m_AudioData", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)
