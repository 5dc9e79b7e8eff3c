#pragma once
// The level's lightmaps, and a flat table of their device texture IDs for the render loops.
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class Texture2D;

struct LightmapData
{
    DECLARE_SERIALIZE(LightmapData)
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;
};

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Lightmap, "m_Lightmap", 0);
    transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap", 0);
}

class LightmapSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(LightmapSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE(LightmapSettings)
public:
    enum
    {
        kMaxLightmaps = 254,
    };
    struct TextureEntry
    {
        TextureID lightmap = 0;
        TextureID indirect = 0;
    };

    LightmapSettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LightmapSettings() override;

    void AwakeAfterLoad(int awakeMode) override;
    void RebuildTextureTable();
    // Appends up to the 254-lightmap limit (logging what is dropped).
    void AppendLightmaps(const std::vector<LightmapData>& lightmaps);
    // Null for an index past the table.
    const TextureEntry* GetTextureEntry(int index) const;
    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);

    std::vector<LightmapData> m_Lightmaps;
    int m_LightmapsMode = 1;
    bool m_UseDualLightmapsInForward = false;

private:
    std::vector<TextureEntry> m_TextureTable;
};

LightmapSettings* GetLightmapSettingsPtr();
