#pragma once
// What the scene database keeps per renderer (SceneEntry, embedded in the renderer) and per
// renderer seen by a camera this frame (SceneNode, from the "SceneSlot" pool).
#include <cstdint>

#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class BaseRenderer;
struct SceneNode;

struct SceneEntry
{
    SceneEntry() : sceneLink(this) {}
    AABB worldBounds;
    SceneNode* node = nullptr;
    BaseRenderer* renderer = nullptr;
    int layer = 0;
    ListNode<SceneEntry> sceneLink;
    int visibilityIndex = -1;
};

enum SceneNodeFlags
{
    kSceneNodeBeingRemoved = 2,
    kSceneNodeMatrixDirty = 4,
    kSceneNodeBoundsDirty = 8,
};

struct SceneNode
{
    Matrix4x4f matrix;          // drawing matrix
    float inverseScale = 1.0f;  // 1 / uniform scale folded out of the matrix
    AABB localBounds;
    SceneEntry* entry = nullptr;
    uint16_t flags = 0;
    uint16_t lastFrame = 0;
    uint16_t willRender = 0;
    uint16_t transformType = 0;
};

typedef List<ListNode<SceneEntry>> SceneEntryList;
