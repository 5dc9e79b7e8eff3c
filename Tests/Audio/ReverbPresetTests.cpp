// The reverb preset table and the properties a zone hands the kit.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Audio/AudioReverbZone.h"

namespace
{
// The 32-bit word at `index`, counting 4-byte steps from the record's start, is copied out so
// float and integer fields compare by their bits alike.
uint32_t Field(const AudioKit::ReverbProperties& r, int index)
{
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&r) + size_t(index) * 4, 4);
    return word;
}

// Byte-wise comparison, so float fields must match bit for bit rather than only compare equal.
bool SameRecord(const AudioKit::ReverbProperties& a, const AudioKit::ReverbProperties& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ReverbPresets, TheTableHoldsOffTheStandardEnvironmentsInOrderAndTheUserStart)
{
    using AudioReverb::GetPreset;
    EXPECT_EQ(GetPreset(0).environment, -1);
    EXPECT_EQ(GetPreset(0).room, -10000) << "off is silent";
    // Table indices 1 to 26 hold the standard environments numbered from 0.
    for (int i = 1; i <= 26; ++i)
        EXPECT_EQ(GetPreset(i).environment, i - 1) << i;
    // Entry 27, the user start, is the same record as off.
    EXPECT_TRUE(SameRecord(GetPreset(27), GetPreset(0)));

    // Values converted from gains to millibels and from fractions to percent.
    struct Case
    {
        int index;
        int32_t room, roomHF;
        float decayTime, density;
        uint32_t flags;
    };
    const Case cases[] = {
        {1, -1000, -100, 1.49f, 100.0f, AudioKit::kReverbDecayHFLimit},    // generic
        {2, -1000, -6000, 0.17f, 17.15f, AudioKit::kReverbDecayHFLimit},   // padded cell
        {23, -1000, -4000, 1.49f, 36.45f, AudioKit::kReverbDecayHFLimit},  // underwater
        {26, -1000, -151, 7.56f, 6.25f, 0u},                               // psychotic
    };
    for (const Case& c : cases)
    {
        const AudioKit::ReverbProperties& r = GetPreset(c.index);
        EXPECT_EQ(r.room, c.room) << c.index;
        EXPECT_EQ(r.roomHF, c.roomHF) << c.index;
        EXPECT_NEAR(r.decayTime, c.decayTime, 1e-4) << c.index;
        EXPECT_NEAR(r.density, c.density, 0.01) << c.index;
        EXPECT_EQ(r.flags, c.flags) << c.index;
    }
    // Indices outside the table read as "off" rather than outside it.
    EXPECT_TRUE(SameRecord(GetPreset(-3), GetPreset(0)));
    EXPECT_TRUE(SameRecord(GetPreset(28), GetPreset(0)));
}

TEST(ReverbPresets, AZoneAboveTheStandardPresetsTakesItsFourteenUserValues)
{
    // Each user word differs in its low bits, so a value written to the wrong field fails its
    // comparison.
    std::array<uint32_t, 14> user;
    for (size_t i = 0; i < user.size(); ++i)
        user[i] = 0xA0000000u + uint32_t(i);
    // Presets up to 26 ignore the user values entirely.
    for (int preset : {0, 5, 26})
        EXPECT_TRUE(SameRecord(AudioReverb::GetZoneProperties(preset, user), AudioReverb::GetPreset(preset))) << preset;

    const AudioKit::ReverbProperties zone = AudioReverb::GetZoneProperties(40, user);
    const AudioKit::ReverbProperties& start = AudioReverb::GetPreset(AudioReverb::kUserPreset);
    size_t next = 0;
    // A single cursor walks the user indices, so kUserFieldIndices must be ascending and below 31
    // for every one to be met.
    for (int field = 0; field < 31; ++field)
    {
        if (next < AudioReverb::kUserFieldIndices.size() && AudioReverb::kUserFieldIndices[next] == field)
            EXPECT_EQ(Field(zone, field), user[next++]) << "field " << field;
        else
            EXPECT_EQ(Field(zone, field), Field(start, field)) << "field " << field;
    }
    // All 14 user values were placed.
    EXPECT_EQ(next, user.size());
    // Named fields land where their indices say: room (4), reverb delay (16), density (29).
    EXPECT_EQ(uint32_t(zone.room), user[0]);
    // The float fields are compared by their bits, as the user words were stored.
    uint32_t reverbDelay = 0, density = 0;
    std::memcpy(&reverbDelay, &zone.reverbDelay, 4);
    std::memcpy(&density, &zone.density, 4);
    EXPECT_EQ(reverbDelay, user[8]);
    EXPECT_EQ(density, user[13]);
}
} // namespace
