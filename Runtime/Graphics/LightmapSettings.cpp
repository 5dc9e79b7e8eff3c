/*
 * Keeps the level's serialised lightmap list and mirrors it into m_TextureTable, one pair of
 * device texture IDs per entry, with 0 for a missing texture. Loading through AwakeAfterLoad,
 * SetLightmaps and AppendLightmaps all rebuild the table, so indices passed to GetTextureEntry
 * match the list. Writing the public m_Lightmaps directly skips the rebuild, so
 * RebuildTextureTable must then be called.
 */
#include "Runtime/Graphics/LightmapSettings.h"

#include <cstdio>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(LightmapSettings)

LightmapSettings::LightmapSettings(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

LightmapSettings::~LightmapSettings() = default;

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Lightmaps, "m_Lightmaps", 0);
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode", 0);
    transfer.Transfer(m_UseDualLightmapsInForward, "m_UseDualLightmapsInForward", 0);
    // Pads the stream after the trailing bool.
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

void LightmapSettings::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    RebuildTextureTable();
}

void LightmapSettings::RebuildTextureTable()
{
    // Every entry is reset, so no stale IDs survive from a longer earlier list.
    m_TextureTable.assign(m_Lightmaps.size(), TextureEntry());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        Texture2D* lightmap = m_Lightmaps[i].m_Lightmap;
        Texture2D* indirect = m_Lightmaps[i].m_IndirectLightmap;
        m_TextureTable[i].lightmap = lightmap ? lightmap->GetTextureID() : 0;
        m_TextureTable[i].indirect = indirect ? indirect->GetTextureID() : 0;
    }
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildTextureTable();
}

void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& lightmaps)
{
    const int existing = (int)m_Lightmaps.size();
    int count = (int)lightmaps.size();
    // With 250 lightmaps present and 10 appended, room is 4: four are appended and the message
    // names the other six.
    if (existing + count > kMaxLightmaps)
    {
        // A list already at or past the limit takes none (never a negative count).
        const int room = existing >= kMaxLightmaps ? 0 : kMaxLightmaps - existing;
        char message[256];
        std::snprintf(message, sizeof message,
                      "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending only %i "
                      "lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.",
                      count, (int)kMaxLightmaps, room);
        ErrorString(message);
        count = room;
    }
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + count);
    RebuildTextureTable();
}

const LightmapSettings::TextureEntry* LightmapSettings::GetTextureEntry(int index) const
{
    if (index < 0 || index >= (int)m_TextureTable.size())
        return nullptr;
    return &m_TextureTable[index];
}

LightmapSettings* GetLightmapSettingsPtr()
{
    return GetManagerFromTableAs<LightmapSettings>(kLightmapSettings);
}
