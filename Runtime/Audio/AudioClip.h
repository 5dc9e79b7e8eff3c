#pragma once
// The asset that holds one sound: encoded audio data from an asset file. It turns its data into kit
// sounds through the audio manager, chooses how the kit holds them (decoded, compressed or streamed),
// hands out paused channels to sources and keeps extra instances so that one stream clip can play
// on several sources at once.
#include <string>
#include <vector>

#include "Kits/Audio/AudioKit.h"
#include "Runtime/BaseClasses/NamedObject.h"

class WWW;

class AudioClip : public NamedObject
{
    REGISTER_DERIVED_CLASS(AudioClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE(AudioClip)
public:
    enum LoadType
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreamFromFile = 2,
    };
    enum OpenState
    {
        kOpenReady = 0,
        kOpenNotReady = 3,
    };

    AudioClip(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioClip() override;

    void AwakeAfterLoad(int awakeMode) override;
    void AwakeAfterLoadThreaded() override;
    int GetMemorySize() const override;

    // Binds the clip to a download, whose URL's extension names the sound type (an unknown one is
    // refused with the streaming message: false, and the caller drops the clip). The clip holds a
    // reference to the download. Streaming while downloading, it plays from the bytes received so
    // far (the kit reads them through the file callbacks below, and reads on as more arrive);
    // otherwise it becomes ready once the transfer has ended and plays the data from memory.
    bool InitWWWStream(WWW* download, bool streamWhileDownloading);
    bool IsReadyToPlay();
    bool Reload();
    AudioKit::Sound* CreateSound();
    // A paused channel for a source, or a null channel.
    AudioKit::Channel CreateChannel();
    void ReleaseSounds();
    int GetFrequency() const { return m_Frequency; }
    bool StreamsWhileDownloading() const { return m_StreamWhileDownloading; }
    // The kit's file callbacks over a download (the name they open is the `WWW`): they read the
    // bytes received so far, answer 56 before anything arrived and 22 at the end of what arrived,
    // and refuse seeking (20) while the clip streams as the download arrives.
    static void GetDownloadFileCallbacks(AudioKit::CreateSoundInfo& info);
    int GetChannelCount() const { return m_Channels; }

    unsigned GetCreateMode() const;
    AudioKit::CreateSoundInfo FillCreateInfo() const;
    bool IsStreamMode() const { return (GetCreateMode() & AudioKit::kCreateStream) != 0; }

    AudioKit::Sound* GetSound() const { return m_Sound; }
    size_t GetInstanceCount() const { return m_Instances.size(); }
    const std::vector<UInt8>& GetAudioData() const { return m_AudioData; }
    // A stream from memory reads the old bytes while it plays: its sounds are released first.
    void SetAudioData(std::vector<UInt8> data);

    SInt32 m_Format;
    SInt32 m_Type;
    bool m_3D;
    bool m_UseHardware;
    int m_Stream;

private:
    struct Instance
    {
        AudioKit::Sound* sound;
        AudioKit::Channel channel;
    };
    AudioKit::Sound* CreateSoundFromData();
    void ReleaseDownload();

    std::vector<UInt8> m_AudioData;
    int m_Frequency;
    int m_Channels;
    // Where the data lies when it streams from a resource file (empty path: not streamed).
    UInt32 m_StreamedOffset;
    UInt32 m_StreamedSize;
    std::string m_StreamedPath;
    bool m_IsDownload;
    bool m_StreamWhileDownloading;
    WWW* m_Download = nullptr;
    AudioKit::Sound* m_Sound;
    int m_OpenState;
    std::vector<Instance> m_Instances;
};

// The sound type of a lower-case file extension: "mp2" and "mp3" MPEG, "wav", "it", "xm", "s3m",
// "mod"; 0 for anything else.
int AudioTypeFromExtension(const std::string& extension);

// A clip made by code for a download: default allocator, new instance ID, reset, 2D or 3D.
AudioClip* NewAudioClipForDownload(bool threeD);
