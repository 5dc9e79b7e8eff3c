#pragma once
// The process-wide keeper of flare sources (lights with a flare, lens-flare components): one
// record per source and, per camera with a flare layer, one brightness per record. Each camera's
// flares fade in while a ray from the camera reaches the source and out while it is blocked or
// off screen, and are drawn after the camera's scene. Main thread only.
#include <map>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Flare;
class Light;

struct FlareRecord
{
    ColorRGBAf color;
    Vector3f position = Vector3f(0, 0, 0);  // or the direction towards a directional source
    InstanceID flare = 0;
    uint32_t layers = ~0u;
    uint32_t ignoreLayers = ~0u;
    float brightness = 0;
    bool directional = false;
    bool used = true;
};

class FlareManager
{
public:
    static FlareManager& Get();

    int AddFlare();
    void UpdateFlare(int handle, Flare* flare, const Vector3f& position, bool directional, float brightness,
                     const ColorRGBAf& color, uint32_t layers, uint32_t ignoreLayers);
    void DeleteFlare(int handle);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);

    // Fades the current camera's flares, then draws them.
    void RenderFlares();
    // The fading step alone, for the given camera: brightness rises by stepUp a frame and falls by
    // half of it (tests call it directly).
    void UpdateBrightness(Camera& camera, float stepUp);
    // 3 per second of frame time while time runs, else 3: in over a third of a second.
    static float GetFadeStep();

    const std::vector<FlareRecord>& GetRecords() const { return m_Records; }
    // The camera's brightness of each record; null when the camera has no flare layer.
    const std::vector<float>* GetCameraBrightness(Camera& camera) const;

private:
    std::vector<FlareRecord> m_Records;
    std::map<Camera*, std::vector<float>> m_Cameras;
};

// A light's flare follows its settings: present while its flare asset resolves and it is enabled
// on an active game object.
void UpdateLightFlare(Light& light);
void RemoveLightFlare(Light& light);
