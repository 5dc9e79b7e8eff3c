#pragma once
// Random fixtures for the vector-unit routine tests.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vector_unit_test
{
constexpr uint8_t kGuardByte = 0xCD;
constexpr size_t kGuardBytes = 64;

inline float RandomFloat(std::mt19937& rng, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

inline void PutFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }
inline float GetFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
inline void PutWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
inline uint32_t GetWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// A quiet and a signalling NaN with payloads: copied words must keep them bit for bit.
constexpr uint32_t kQuietNaN = 0xFFC0BEEFu;
constexpr uint32_t kSignallingNaN = 0x7F800123u;

// An output buffer with guard bytes behind the part the routine may write.
struct GuardedOutput
{
    std::vector<uint8_t> bytes;
    size_t size;
    explicit GuardedOutput(size_t writable) : bytes(writable + kGuardBytes, kGuardByte), size(writable) {}
    uint8_t* data() { return bytes.data(); }
    bool GuardIntact() const
    {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kGuardByte)
                return false;
        return true;
    }
    bool Untouched() const
    {
        for (uint8_t b : bytes)
            if (b != kGuardByte)
                return false;
        return true;
    }
};

// A double-precision model value with the sum of the magnitudes of its terms: a float result
// computed term by term lies within a few roundings of that magnitude.
struct Model
{
    double value = 0;
    double magnitude = 0;
    void Add(double term)
    {
        value += term;
        magnitude += term < 0 ? -term : term;
    }
    void Add(const Model& scaled, double factor)
    {
        value += scaled.value * factor;
        magnitude += scaled.magnitude * (factor < 0 ? -factor : factor);
    }
};
inline bool Near(const Model& expected, float actual)
{
    const double diff = expected.value - actual;
    return (diff < 0 ? -diff : diff) <= 1e-5 * expected.magnitude + 1e-30;
}
}
