// The output context's untouched mixer voices are given back as zero pages: the voice block is found
// only where its table really is, and every voice still mixes afterwards.
#include <gtest/gtest.h>

#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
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

// The block is found through the context that points at it wherever its mapping starts: the kernel
// merges a new mapping with the one before it, and the block then starts pages into a larger one.
// Only its zero pages go back; a voice's data and the table stay. Where the block was on huge pages
// (a heap backed by them), the page of data written back stays a single small page.
TEST(MixerMemory, TheVoiceBlockIsFoundThroughItsContextInsideALargerMapping)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    struct Case
    {
        const char* what;
        uintptr_t stride;
        int advice;
        int voiceWithData;   // well inside the block, so huge pages around it are whole
    };
    const Case cases[] = {
        {"small pages", 4096 + 512, MADV_NORMAL, 5},
        {"huge pages", 32768 + 512, MADV_HUGEPAGE, kMixerVoices / 2},
    };
    for (const Case& c : cases)
    {
        const size_t lead = 2 * page;   // the neighbour the block's mapping was merged with
        const size_t tableBytes = kMixerVoices * sizeof(uintptr_t);
        const size_t length = lead + 16 + tableBytes + kMixerVoices * c.stride + page;
        void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED) << c.what;
        madvise(mapped, length, c.advice);
        unsigned char* bytes = static_cast<unsigned char*>(mapped);
        std::memset(bytes, 0, length);   // cleared, as the library clears its voices: every page resident
        const uintptr_t table = reinterpret_cast<uintptr_t>(bytes) + lead + 16;
        const std::vector<uintptr_t> words = VoiceTable(table, 0, c.stride);
        std::memcpy(reinterpret_cast<void*>(table), words.data(), tableBytes);
        unsigned char* voice = reinterpret_cast<unsigned char*>(words[size_t(c.voiceWithData)]);
        voice[100] = 0x5a;
        // Context objects on a page of their own (the search reads well past a context's first
        // words): other fields around the table's address, or no table at all.
        void* contextPage = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(contextPage, MAP_FAILED) << c.what;
        uintptr_t* context = static_cast<uintptr_t*>(contextPage);
        const uintptr_t elsewhere = reinterpret_cast<uintptr_t>(bytes) + 8;
        const uintptr_t noTable[] = {1, elsewhere, 0, 7};
        std::memcpy(context, noTable, sizeof noTable);
        EXPECT_EQ(ReleaseUnusedMixerVoices(context), 0u) << c.what;
        EXPECT_EQ(ReleaseUnusedMixerVoices(nullptr), 0u) << c.what;
        context[4] = table;
        const size_t released = ReleaseUnusedMixerVoices(context);
        const uintptr_t first = (words[0] + page - 1) & ~(page - 1);
        const uintptr_t last = (words[0] + kMixerVoices * c.stride) & ~(page - 1);
        EXPECT_EQ(released, last - first - page) << c.what << ": every whole page of the voices but the one holding data";
        std::vector<unsigned char> resident((length + page - 1) / page);
        ASSERT_EQ(mincore(mapped, length, resident.data()), 0) << c.what;
        size_t kept = 0;
        for (uintptr_t at = first; at < last; at += page)
            kept += resident[(at - reinterpret_cast<uintptr_t>(bytes)) / page] & 1;
        EXPECT_EQ(kept, 1u) << c.what;
        EXPECT_EQ(voice[100], 0x5a) << c.what;
        EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(table), words.data(), tableBytes), 0) << c.what;
        munmap(contextPage, page);
        munmap(mapped, length);
    }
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

// The kit plays no sound through effect slots, and every voice the library makes keeps room for each
// auxiliary send it allows, all of it cleared with the context: the output asks for none.
TEST(MixerMemory, TheOutputContextAllowsNoAuxiliarySends)
{
    System* system = nullptr;
    ASSERT_EQ(System::Create(&system), kOk);
    ASSERT_EQ(system->SetOutput(kOutputLoopback), kOk);
    ASSERT_EQ(system->Init(32, 0, nullptr), kOk);
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    ALCint sends = -1;
    alcGetIntegerv(alcGetContextsDevice(context), ALC_MAX_AUXILIARY_SENDS, 1, &sends);
    EXPECT_EQ(sends, 0);
    system->Release();
}
} // namespace
