/*
 * Creates one-frame renderers for immediate mesh draws and keeps them in a list. Each
 * IntermediateRenderer is placement-constructed in a block from one shared pool. It carries its
 * own SceneNode and SceneEntry, linked to each other and to the renderer. Mesh and material are
 * held as instance IDs and looked up again at draw time. IntermediateRenderers::Add creates and
 * records a renderer; Clear destroys every recorded one and returns its block, and the list's
 * destructor calls Clear.
 */
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Filters/Mesh/MeshSubsetDrawing.h"

#include <new>

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
MemoryPool& IntermediatePool()
{
    // One pool serves every list and is created on first use; each block is sized for exactly one
    // IntermediateRenderer.
    static MemoryPool pool(false, "IntermediateRenderer", sizeof(IntermediateRenderer), 64 * 1024);
    return pool;
}
}

IntermediateRenderer::IntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, Quarn::Material* material, int subset,
                                           int layer)
    : BaseRenderer(kRendererIntermediate)
    , m_Mesh(mesh ? mesh->GetInstanceID() : 0)
    , m_Material(material ? material->GetInstanceID() : 0)
    , m_Subset(subset)
    , m_Layer(layer)
{
    m_Node.matrix = matrix;
    m_Node.inverseScale = 1.0f;
    m_Node.entry = &m_SceneEntry;
    m_Node.transformType = kNonUniformScaleTransform;
    if (mesh)
        m_Node.localBounds = mesh->m_LocalAABB;
    // World bounds are computed once here from the given matrix; UpdateTransformInfo does nothing,
    // so they stay fixed for the renderer's life.
    TransformAABB(m_Node.localBounds, matrix, m_SceneEntry.worldBounds);
    m_SceneEntry.node = &m_Node;
    m_SceneEntry.renderer = this;
    m_SceneEntry.layer = layer;
}

IntermediateRenderer::~IntermediateRenderer()
{
    m_SceneEntry.node = nullptr;
}

Quarn::Material* IntermediateRenderer::GetMaterial(int) const
{
    return PPtr<Quarn::Material>::FromInstanceID(m_Material).Dereference();
}

void IntermediateRenderer::Render(int subsetIndex, const VertexChannelBindings& bindings)
{
    // The mesh is looked up by ID on every draw, so a mesh ID that no longer resolves draws
    // nothing.
    if (Mesh* mesh = PPtr<Mesh>::FromInstanceID(m_Mesh).Dereference())
        DrawMeshSubset(bindings, *mesh, subsetIndex);
}

IntermediateRenderer* IntermediateRenderers::Add(const Matrix4x4f& matrix, Mesh* mesh, Quarn::Material* material, int subset,
                                                 int layer)
{
    void* memory = IntermediatePool().Allocate();
    // When the pool cannot give a block, nothing is constructed or recorded and the caller gets
    // null.
    if (!memory)
        return nullptr;
    IntermediateRenderer* renderer = new (memory) IntermediateRenderer(matrix, mesh, material, subset, layer);
    m_Renderers.push_back(renderer);
    return renderer;
}

void IntermediateRenderers::Clear()
{
    for (IntermediateRenderer* renderer : m_Renderers)
    {
        // Objects built with placement new need an explicit destructor call before their memory
        // goes back to the pool.
        renderer->~IntermediateRenderer();
        IntermediatePool().Deallocate(renderer);
    }
    m_Renderers.clear();
}
