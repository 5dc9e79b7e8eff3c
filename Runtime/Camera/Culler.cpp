/*
 * Culls one camera at a time. CullVisibleObjects guards against re-entry, points the results at
 * the camera's visible list and walks the scene through AddVisibleRenderer. It then sends
 * OnWillRenderObject by instance ID and drops nodes whose entry was released, all while node
 * release is held. Every CullResults joins a global set, so FlushCullerCaches can empty every list
 * before the scene releases its nodes. A nesting counter marks culling and rendering, so flushes
 * during them are logged as errors.
 */
#include "Runtime/Camera/Culler.h"

#include <algorithm>
#include <set>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Line numbers the culler's messages are reported with.
const int kFlushDuringRenderLine = 173;
const int kRecursiveCullLine = 187;
const int kFlushCachesDuringRenderLine = 233;
const char* const kFlushDuringRenderMessage =
    "Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?";

// A depth, not a flag, so nested sections are counted; every Enter needs a matching Leave, early
// returns included.
int gRenderingSection = 0;

// A function-local static, built on first use; it stores pointers only and owns none of the
// results.
std::set<CullResults*>& AllCullResults()
{
    static std::set<CullResults*> all;
    return all;
}

struct CullContext
{
    CullResults* results;
    uint16_t frame;
};

// Only non-intermediate entries get a scene node and a will-render check; any entry whose node is
// set goes into the visible list.
void AddVisibleRenderer(SceneEntry& entry, bool intermediate, void* userData)
{
    CullContext& context = *static_cast<CullContext*>(userData);
    if (!intermediate)
    {
        SceneNode* node = GetOrCreateSceneNode(entry, context.frame);
        // Kept by ID: a script answering the message may destroy another renderer of the list.
        if (node && node->willRender)
            if (Object* owner = entry.renderer->GetOwnerObject())
                context.results->willRender.push_back(owner->GetInstanceID());
    }
    if (entry.node)
        context.results->visible->push_back(entry.node);
}
} // namespace

void EnterRenderingSection()
{
    ++gRenderingSection;
}

void LeaveRenderingSection()
{
    --gRenderingSection;
}

int GetRenderingSectionDepth()
{
    return gRenderingSection;
}

CullResults::CullResults()
{
    AllCullResults().insert(this);
}

CullResults::~CullResults()
{
    AllCullResults().erase(this);
}

void CullResults::Flush()
{
    // Before the first cull there is no list to clear.
    if (!visible)
        return;
    if (gRenderingSection > 0 && !visible->empty())
        LogMessage(kFlushDuringRenderMessage, 0, QUARN_LOG_SOURCE, kFlushDuringRenderLine, kLogModeError);
    visible->clear();
}

void CullVisibleObjects(CullResults& results, const Vector3f& position, const Matrix4x4f& worldToClip,
                        uint32_t cullingMask, IntermediateRenderers* cameraIntermediate, VisibleNodes& visible,
                        bool useVisibilityData, uint16_t frame)
{
    EnterRenderingSection();
    // A script answering the messages below may cull this same camera; the inner call logs, leaves
    // its section and returns without touching the list.
    if (results.inUse)
    {
        LogMessage("Recursive culling with the same camera is not possible", 0, QUARN_LOG_SOURCE, kRecursiveCullLine,
                   kLogModeError);
        LeaveRenderingSection();
        return;
    }
    results.inUse = true;
    results.visible = &visible;
    results.willRender.clear();

    // The walk itself runs no script; the scripts answering the visibility messages after it may
    // enable, disable or destroy any renderer, so nodes they release stay readable until the
    // visible list has dropped them.
    HoldSceneNodeRelease();
    Quarn::Scene* scene = GetScenePtr();
    // With a zero mask or no scene the walk is skipped, but messages are still delivered and the
    // list is still filtered.
    if (cullingMask != 0 && scene)
    {
        Plane planes[kPlaneCount];
        ExtractProjectionPlanes(worldToClip, planes);
        CullContext context{&results, frame};
        scene->CullRenderers(position, &AddVisibleRenderer, &context, planes, cullingMask, cameraIntermediate,
                             useVisibilityData, frame);
    }
    DeliverVisibilityMessages();
    // Each ID is looked up again, so a renderer destroyed by an earlier message resolves to null
    // and is skipped.
    for (size_t i = 0; i < results.willRender.size(); ++i)
    {
        Object* owner = LookupObjectByInstanceID(results.willRender[i]);
        if (owner && owner->IsDerivedFrom(ClassID(Component)))
            static_cast<Quarn::Component*>(owner)->SendMessageToGameObject(kOnWillRenderObject);
    }
    results.willRender.clear();
    // Runs before the hold ends, while released nodes can still be read.
    visible.erase(std::remove_if(visible.begin(), visible.end(), [](SceneNode* node) { return node->entry == nullptr; }),
                  visible.end());
    EndSceneNodeReleaseHold();
    results.inUse = false;
    LeaveRenderingSection();
}

void FlushCullerCaches()
{
    if (gRenderingSection > 0)
        LogMessage(kFlushDuringRenderMessage, 0, QUARN_LOG_SOURCE, kFlushCachesDuringRenderLine, kLogModeError);
    // Lists are emptied before the scene releases its nodes, so none of them keeps a pointer to a
    // freed node.
    for (CullResults* results : AllCullResults())
        results->Flush();
    if (Quarn::Scene* scene = GetScenePtr())
        scene->ReleaseAllNodes();
}
