#pragma once
// Soft glowing discs around light sources. The level's halo manager keeps one record per source
// and draws all halos a camera sees as one strip when the render loop reaches queue 3000, so they
// blend over the opaque scene. Main thread only.
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct HaloRecord
{
    Vector3f position = Vector3f(0, 0, 0);
    ColorRGBA8 color = ColorRGBA8(0, 0, 0, 255);
    float size = 1.0f;
    int handle = 0;
    uint32_t layers = 1;
};

enum
{
    kHaloVertexCount = 21,
    // One strip of 16-bit indexed vertices: 3120 halos of 21 vertices fill 65520.
    kMaxHalosPerDraw = 3120,
    kHaloQueue = 3000,
};

// Writes 21 vertices (one colour, a fan of 8 triangles joined by degenerate ones) for each record
// the camera sees, of the first kMaxHalosPerDraw. Returns how many halos were written; out holds
// room for 21 per considered record.
int BuildHaloVertices(const HaloRecord* records, int count, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                      bool swapRedBlue, GUITextureVertex* out);

class HaloManager : public LevelGameManager, public RenderQueueCallback
{
    REGISTER_DERIVED_CLASS(HaloManager, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE(HaloManager)
public:
    HaloManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~HaloManager() override;

    void AwakeAfterLoad(int awakeMode) override;

    int AddHalo();
    // Unknown handles change nothing.
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA8 color, float size, uint32_t layers);
    void DeleteHalo(int handle);
    bool HasHalo(int handle) const;
    const std::vector<HaloRecord>& GetHalos() const { return m_Halos; }

    // Draws the current camera's halos.
    void RenderQueue() override;

private:
    std::vector<HaloRecord> m_Halos;
    bool m_InQueue = false;
};

HaloManager* GetHaloManagerPtr();

class Light;
// A light's halo follows its settings: present while it draws one and is enabled on an active
// game object, gone otherwise.
void UpdateLightHalo(Light& light);
void RemoveLightHalo(Light& light);
