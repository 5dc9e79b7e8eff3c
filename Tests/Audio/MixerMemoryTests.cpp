// The output context's untouched mixer voices are given back as zero pages: the voice block is found
// only where its table really is, and every voice still mixes afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Kits/Audio/AudioMixerMemory.h"
#include "Tests/Audio/AudioTestSupport.h"

using namespace AudioKit;
using namespace AudioTest;

namespace
{
// A block as the library lays it out: a header of `header` bytes, the pointer table, then the voices.
std::vector<uintptr_t> VoiceTable(uintptr_t address, size_t header, uintptr_t stride)
{
    std::vector<uintptr_t> words(header / sizeof(uintptr_t), 0);
    const uintptr_t first = address + header + kMixerVoices * sizeof(uintptr_t);
    for (int i = 0; i < kMixerVoices; ++i)
        words.push_back(first + uintptr_t(i) * stride);
    return words;
}

TEST(MixerMemory, TheVoiceBlockIsFoundOnlyWhereItsWholeTableFits)
{
    constexpr uintptr_t kAddress = 0x10000000, kStride = 4096 + 512;
    const size_t whole = 16 + kMixerVoices * sizeof(uintptr_t) + kMixerVoices * kStride;
    struct Case
    {
        const char* what;
        size_t header;
        int brokenAt;   // an entry off the stride, or -1
        size_t size;    // of the memory searched
        bool found;
    };
    const Case cases[] = {
        {"after the allocator's header", 16, -1, whole, true},
        {"at the mapping's start", 0, -1, whole - 16, true},
        {"one pointer off the stride", 16, 200, whole, false},
        {"the last voice past the memory", 16, -1, whole - 1, false},
        {"the table too far in", 128, -1, whole + 112, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uintptr_t> words = VoiceTable(kAddress, c.header, kStride);
        if (c.brokenAt >= 0)
            words[c.header / sizeof(uintptr_t) + size_t(c.brokenAt)] += 8;
        std::vector<unsigned char> memory(std::max(c.size, words.size() * sizeof(uintptr_t)), 0);
        std::memcpy(memory.data(), words.data(), words.size() * sizeof(uintptr_t));
        VoiceBlock block;
        ASSERT_EQ(FindVoiceBlock(memory.data(), std::min(memory.size(), kVoiceTableSearch), kAddress, c.size, block), c.found) << c.what;
        if (c.found)
        {
            EXPECT_EQ(block.begin, words[c.header / sizeof(uintptr_t)]) << c.what;
            EXPECT_EQ(block.end, block.begin + kMixerVoices * kStride) << c.what;
        }
    }
    // Zeros are no table.
    std::vector<unsigned char> zeros(whole, 0);
    VoiceBlock block;
    EXPECT_FALSE(FindVoiceBlock(zeros.data(), kVoiceTableSearch, kAddress, zeros.size(), block));
}

// The kit gave the zero pages back when it opened the output: voices that then come into use read
// zeros there as they did before, so many sounds at once mix to exactly their sum.
TEST(MixerMemory, ManySoundsAtOnceStillMixToTheirSumAfterTheVoicesAreGivenBack)
{
    System* system = nullptr;
    ASSERT_EQ(System::Create(&system), kOk);
    ASSERT_EQ(system->SetOutput(kOutputLoopback), kOk);
    ASSERT_EQ(system->Init(100, 0, nullptr), kOk);
    const std::vector<uint8_t> wav = ConstantWav(0.01f, 0.5f);
    CreateSoundInfo info;
    info.length = unsigned(wav.size());
    Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSound(reinterpret_cast<const char*>(wav.data()), kMode2D | kLoopOff | kOpenMemory, &info, &sound), kOk);
    double single = 0;
    for (const int voices : {1, 64})
    {
        std::vector<Channel> channels(static_cast<size_t>(voices));
        for (Channel& channel : channels)
            ASSERT_EQ(system->PlaySound(-1, sound, false, &channel), kOk);
        const Rendered rendered = Render(*system, 4096);
        const double level = Rms(rendered, 0, 512, 4096);
        if (voices == 1)
            single = level;
        else
            EXPECT_NEAR(level / single, double(voices), 0.01 * voices);
        for (Channel& channel : channels)
            channel.Stop();
    }
    EXPECT_GT(single, 0.0);
    system->Release();
}
} // namespace
