/*
 * Keeps one entry per texture whose last whole upload was white. Uploads create or drop entries,
 * while the sampler and mip-generation calls only adjust existing entries. IsWhite needs an entry
 * whose sampling is either unmipmapped or backed by a complete chain.
 */
#include "Runtime/GfxDevice/WhiteTextures.h"

#include <cstring>

void WhiteTextures::Uploaded(int texture, bool allWhite, bool mipChainComplete)
{
    if (!allWhite)
    {
        m_Entries.erase(texture);
        return;
    }
    // A new upload keeps the sampler state the texture already had.
    Entry& entry = m_Entries[texture];
    entry.mipChainComplete = mipChainComplete;
}

void WhiteTextures::SetMipmapped(int texture, bool mipmapped)
{
    const auto found = m_Entries.find(texture);
    if (found != m_Entries.end())
        found->second.mipmapped = mipmapped;
}

void WhiteTextures::MipmapsGenerated(int texture)
{
    const auto found = m_Entries.find(texture);
    if (found != m_Entries.end())
        found->second.mipChainComplete = true;
}

void WhiteTextures::Forget(int texture)
{
    m_Entries.erase(texture);
}

bool WhiteTextures::IsWhite(int texture) const
{
    const auto found = m_Entries.find(texture);
    // Example: a new white upload with an incomplete chain stays non-white until
    // SetMipmapped(texture, false) or MipmapsGenerated is called.
    return found != m_Entries.end() && (!found->second.mipmapped || found->second.mipChainComplete);
}

bool WhiteTextures::PixelsAreWhite(const uint8_t* pixels, size_t bytes)
{
    // Null or empty pixels never count as white.
    if (!pixels || bytes == 0)
        return false;
    static const uint8_t kWhite[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (size_t at = 0; at < bytes; at += sizeof kWhite)
    {
        // Compares in 64-byte chunks against all-0xFF bytes, with a shorter last chunk; for
        // example, 100 bytes compare 64 and then 36.
        const size_t n = bytes - at < sizeof kWhite ? bytes - at : sizeof kWhite;
        if (std::memcmp(pixels + at, kWhite, n) != 0)
            return false;
    }
    return true;
}
