#pragma once
// The textures whose every texel is opaque white, as far as a GL ES device uploaded them. A
// fixed-function stage sampling such a texture reads (1, 1, 1, 1) whatever its coordinates, filter
// or wrap, so the devices draw the stage without a texture fetch (the ES 2.0 program uses the
// constant, the ES 1.1 combiner drops the texture argument where that keeps its result): on a
// software rasteriser the fetch is most of the cost of a pixel, and untextured materials sample
// the built-in white texture over most of the screen.
//
// A texture counts only while GL would sample it complete: a single level sampled without mipmaps,
// or a chain GL accepts for mipmapped sampling. Everything else that writes a texture's texels
// (sub-image uploads, rendering into it, grabs, deletion) forgets it.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

class WhiteTextures
{
public:
    // After a whole upload of a 2D texture: whether every uploaded level is white and whether the
    // uploaded levels satisfy mipmapped sampling.
    void Uploaded(int texture, bool allWhite, bool mipChainComplete);
    // The texture's sampler now does or does not read mipmaps (GL's initial filter does).
    void SetMipmapped(int texture, bool mipmapped);
    // Levels were generated from the base level: a white base gives white levels.
    void MipmapsGenerated(int texture);
    void Forget(int texture);
    bool IsWhite(int texture) const;

    // Whether uploaded pixels of 8-bit RGBA or RGB layout are all white.
    static bool PixelsAreWhite(const uint8_t* pixels, size_t bytes);

private:
    struct Entry
    {
        bool mipmapped = true;
        bool mipChainComplete = false;
    };
    std::unordered_map<int, Entry> m_Entries;
};
