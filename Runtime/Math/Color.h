/*
 * Float and byte RGBA colours, with conversions and serialisation. Byte to float divides each
 * channel by 255; float to byte clamps to 0..1 and rounds. The byte colour is compared and
 * serialised as one packed 32-bit word with red in the lowest byte.
 */
#pragma once
#include <cstdint>
#include "Runtime/Math/FloatConversion.h"

class ColorRGBA8;

class ColorRGBAf
{
public:
    float r, g, b, a;

    // The default is transparent black, every channel 0.
    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}
    inline ColorRGBAf(const ColorRGBA8& c);

    void Set(float inR, float inG, float inB, float inA) { r = inR; g = inG; b = inB; a = inA; }
    void SetFromColorRGBA8(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA)
    {
        r = inR / 255.0f;
        g = inG / 255.0f;
        b = inB / 255.0f;
        a = inA / 255.0f;
    }

    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
    // Index 0 to 3 reads r, g, b, a counting from &r; other indices are out of range.
    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }

    // Exact float comparison with no tolerance, so colours that differ only by rounding are
    // unequal.
    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
    ColorRGBAf operator*(float s) const { return ColorRGBAf(r * s, g * s, b * s, a * s); }
    ColorRGBAf operator+(const ColorRGBAf& c) const { return ColorRGBAf(r + c.r, g + c.g, b + c.b, a + c.a); }
    ColorRGBAf operator-(const ColorRGBAf& c) const { return ColorRGBAf(r - c.r, g - c.g, b - c.b, a - c.a); }
    ColorRGBAf operator*(const ColorRGBAf& c) const { return ColorRGBAf(r * c.r, g * c.g, b * c.b, a * c.a); }

    // The same type string as ColorRGBA8; the two differ in what Transfer writes.
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r", 0);
        transfer.Transfer(g, "g", 0);
        transfer.Transfer(b, "b", 0);
        transfer.Transfer(a, "a", 0);
    }
};

// t is not clamped: from 0 to 1 at t = 2 gives 2.
inline ColorRGBAf Lerp(const ColorRGBAf& from, const ColorRGBAf& to, float t) { return from + (to - from) * t; }

class ColorRGBA8
{
public:
    uint8_t r, g, b, a;

    constexpr ColorRGBA8() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA8(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    // The four bytes as one word, red in the lowest byte: the order they have in memory on a
    // little-endian machine, and the order files store.
    uint32_t GetUInt32() const { return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | ((uint32_t)a << 24); }
    // The inverse of GetUInt32: 0xAABBCCDD gives r 0xDD and a 0xAA.
    void SetUInt32(uint32_t v)
    {
        r = (uint8_t)(v & 0xFF);
        g = (uint8_t)((v >> 8) & 0xFF);
        b = (uint8_t)((v >> 16) & 0xFF);
        a = (uint8_t)(v >> 24);
    }

    // All four bytes are compared at once as one word.
    bool operator==(const ColorRGBA8& c) const { return GetUInt32() == c.GetUInt32(); }
    bool operator!=(const ColorRGBA8& c) const { return !(*this == c); }

    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // On writing, the word is packed here and unpacked back unchanged; on reading, the
        // transfer fills rgba and SetUInt32 spreads it over the channels.
        uint32_t rgba = GetUInt32();
        transfer.Transfer(rgba, "rgba", 1);
        SetUInt32(rgba);
    }
};

inline ColorRGBAf::ColorRGBAf(const ColorRGBA8& c)
{
    SetFromColorRGBA8(c.r, c.g, c.b, c.a);
}

// Each channel clamped to 0..1 and rounded to the nearest byte.
inline ColorRGBA8 ConvertToColorRGBA8(const ColorRGBAf& c)
{
    // Adding 0.5 before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. Values such as
    // -0.2 and 1.3 clamp to 0 and 255.
    auto channel = [](float f) { return (uint8_t)(clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA8(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}
