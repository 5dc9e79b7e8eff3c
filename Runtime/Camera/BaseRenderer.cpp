/*
 * Implements the non-virtual parts of BaseRenderer: lightmap index storage, world matrix lookup,
 * and leaving the scene database. A renderer counts as in the scene while its sceneLink is in a
 * list, and as visible while its entry has a node. RemoveFromScene undoes both and then notifies
 * the subclass.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Camera/Scene.h"
#include "Runtime/Utilities/LogAssert.h"

BaseRenderer::BaseRenderer(int rendererType)
    : m_LightmapTilingOffset(1, 1, 0, 0)
    , m_RendererType(uint8_t(rendererType))
    , m_LightmapIndex(kNoLightmapIndex)
    , m_CastShadows(true)
    , m_ReceiveShadows(true)
{
}

BaseRenderer::~BaseRenderer()
{
    // Unlinking here stops the scene list from referring to this renderer after it is freed.
    m_SceneEntry.sceneLink.RemoveFromList();
}

void BaseRenderer::GetWorldMatrix(Matrix4x4f& outMatrix) const
{
    if (m_SceneEntry.node)
        outMatrix = m_SceneEntry.node->matrix;
    else
        outMatrix.SetIdentity();
}

void BaseRenderer::SetLightmapIndexInt(int index)
{
    if (index == -1)
        m_LightmapIndex = kNoLightmapIndex;
    else if (index >= 0 && index <= 255)
        m_LightmapIndex = uint8_t(index);
    else
    {
        ErrorString("Lightmap index must be less than 256");
        m_LightmapIndex = kNoLightmapIndex;
    }
}

void BaseRenderer::RemoveFromScene()
{
    if (!m_SceneEntry.sceneLink.IsInList())
        return;
    // Read before removal alters the entry, so the invisibility callback still knows the earlier
    // state.
    const bool wasVisible = m_SceneEntry.node != nullptr;
    if (Quarn::Scene* scene = GetScenePtr())
        scene->RemoveRenderer(m_SceneEntry);
    else
    {
        if (m_SceneEntry.node)
        {
            // Without a scene, the node is flagged as being removed and released directly.
            m_SceneEntry.node->flags |= kSceneNodeBeingRemoved;
            ReleaseSceneNode(m_SceneEntry);
        }
        m_SceneEntry.sceneLink.RemoveFromList();
    }
    if (wasVisible)
        RendererBecameInvisible();
}
