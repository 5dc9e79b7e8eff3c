#pragma once
// Per-camera culling: the scene database fills the camera's visible list; renderers seen for the
// first time get a node and hear they became visible.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct SceneNode;
class IntermediateRenderers;

typedef std::vector<SceneNode*> VisibleNodes;

struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;
    // Empties the visible list (complaining when a render is still running).
    void Flush();

    VisibleNodes* visible = nullptr;
    std::vector<int> willRender;  // instance IDs of renderers that want "OnWillRenderObject"
    bool inUse = false;
};

void CullVisibleObjects(CullResults& results, const Vector3f& position, const Matrix4x4f& worldToClip,
                        uint32_t cullingMask, IntermediateRenderers* cameraIntermediate, VisibleNodes& visible,
                        bool useVisibilityData, uint16_t frame);
// Level unloads: every camera's results and every node go.
void FlushCullerCaches();

// Raised while a camera culls or renders.
void EnterRenderingSection();
void LeaveRenderingSection();
int GetRenderingSectionDepth();
