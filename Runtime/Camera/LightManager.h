#pragma once
// The level's active lights, the brightest directional light (the main light), and the per-object
// light selection the render loops ask for: main light, per-pixel lights, up to four vertex lights
// and a spherical-harmonics term, with fades where a light crosses a boundary.
#include <cstdint>
#include <vector>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"

class Light;
struct SceneEntry;

// One object's lights, followed in the buffer by P pixel-light and V vertex-light pointers.
// The main light is pointer-wide (the record is never written to a file).
struct ForwardLightsBlock
{
    float sh[27];  // 9 coefficients x (r, g, b)
    Light* mainLight;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float pixelFade;
    float vertexFade;

    Light* const* GetLights() const { return reinterpret_cast<Light* const*>(this + 1); }
    size_t GetTotalSize() const { return sizeof(*this) + sizeof(Light*) * size_t(pixelLightCount + vertexLightCount); }
};

// A growable byte buffer for light blocks (kept by the render loop between frames).
class LightBuffer
{
public:
    explicit LightBuffer(size_t capacity = 8192) { m_Data.reserve(capacity); }
    size_t Size() const { return m_Data.size(); }
    void Clear() { m_Data.clear(); }
    void Resize(size_t size) { m_Data.resize(size); }
    uint8_t* At(size_t offset) { return m_Data.data() + offset; }
    const uint8_t* At(size_t offset) const { return m_Data.data() + offset; }
    size_t Append(size_t bytes);

private:
    std::vector<uint8_t> m_Data;
};

struct LightRecord
{
    AABB bounds;
    Light* light = nullptr;
};

class LightManager
{
public:
    int AddLight(Light& light);
    void RemoveLight(Light& light, int index);
    void UpdateLightRecord(Light& light, int index);
    void UpdateMainLight(Light& light);
    void RecomputeMainLight();
    Light* GetMainLight() const { return m_MainLight; }

    // Appends a ForwardLightsBlock to output; the temporary buffer is scratch.
    size_t FindForwardLightsForObject(const SceneEntry& entry, bool lightmapped, bool vertexLitOnly, int pixelLightCount,
                                      bool disallowAdditive, const ColorRGBAf& ambient, LightBuffer& output,
                                      LightBuffer& temporary) const;
    // Appends a block with only vertex lights (up to min(device lights, 8)).
    size_t FindVertexLightsForObject(const SceneEntry& entry, bool lightmapped, LightBuffer& output,
                                     LightBuffer& temporary) const;

    const std::vector<LightRecord>& GetRecords() const { return m_Records; }

private:
    struct RankedLight
    {
        Light* light;
        float importance;
    };
    int CollectLightsForObject(const SceneEntry& entry, bool lightmapped, LightBuffer& temporary) const;

    std::vector<LightRecord> m_Records;
    // Scratch of the per-object selection, kept so a frame allocates nothing once warm.
    mutable std::vector<RankedLight> m_SortedScratch;
    mutable std::vector<Light*> m_PixelScratch;
    mutable std::vector<Light*> m_VertexScratch;
    mutable std::vector<float> m_ImportanceScratch;
    Light* m_MainLight = nullptr;
    float m_MainLightImportance = 0;
};

LightManager* GetLightManagerPtr();
int GetMaxVertexLights();

// Set-up before drawing, by light mode.
void SetupForwardObjectLights(const ForwardLightsBlock& block);
void SetupForwardAddLight(Light& light, float fade);
void SetupVertexLights(int count, Light* const* lights);
