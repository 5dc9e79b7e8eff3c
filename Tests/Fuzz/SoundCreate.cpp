// Any bytes as a sound of each type, created from memory the way clips create theirs: every decoder
// must refuse or decode them without reading or writing outside their buffers, and a sound that was
// created must have a sane layout. Streams are also played for a few blocks, so the decoders that
// read a block at a time see the bytes too.
#include <cstddef>
#include <cstdint>

#include "Kits/Audio/AudioKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace AudioKit;
    static System* system = [] {
        System* created = nullptr;
        System::Create(&created);
        created->SetOutput(kOutputLoopback);
        created->Init(8, 0, nullptr);
        return created;
    }();
    if (size < 3)
        return 0;
    static const int kTypes[] = {kTypeUnknown, kTypeIT, kTypeMOD, kTypeMPEG, kTypeOggVorbis, kTypeRaw,
                                 kTypeS3M, kTypeWAV, kTypeXM, kTypeAudioQueue};
    CreateSoundInfo info;
    info.suggestedSoundType = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    // Raw data takes its layout from the creation info: let the input choose it too.
    info.channels = data[1] % 9;
    info.format = data[2] % 7;
    info.defaultFrequency = 1000 * (data[2] >> 3);
    info.length = unsigned(size - 3);
    const bool stream = (data[1] & 0x40) != 0;
    const unsigned mode = kOpenMemory | ((data[1] & 0x80) ? kMode3D : kMode2D) | (stream ? kCreateStream | kLoopNormal : kLoopOff);
    Sound* sound = nullptr;
    if (system->CreateSound(reinterpret_cast<const char*>(data + 3), mode, &info, &sound) == kOk)
    {
        int channels = 0;
        float frequency = 0.0f;
        sound->GetFormat(&channels, nullptr);
        sound->GetDefaults(&frequency, nullptr);
        if (channels < 1 || channels > 2 || frequency < float(kMinFrequency) || frequency > float(kMaxFrequency))
            __builtin_trap();
        if (stream)
        {
            static float mix[3 * 4096 * 8];
            Channel channel;
            if (system->PlaySound(-1, sound, false, &channel) == kOk)
            {
                system->RenderLoopback(mix, 3 * 4096);
                unsigned position = 0;
                channel.GetPosition(&position);
                channel.SetPosition(0);
                system->RenderLoopback(mix, 4096);
                channel.Stop();
            }
        }
        sound->Release();
    }
    return 0;
}
