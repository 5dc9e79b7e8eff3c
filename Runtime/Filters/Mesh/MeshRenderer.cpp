#include "Runtime/Filters/Mesh/MeshRenderer.h"

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

IMPLEMENT_CLASS_FULL(MeshRenderer, nullptr, &MeshRenderer::InitializeClass, nullptr)

void MeshRenderer::InitializeClass()
{
    REGISTER_MESSAGE(MeshRenderer, kOnTransformChanged, MeshTransformChanged, 0);
    REGISTER_MESSAGE_VOID(MeshRenderer, kOnDidModifyMeshBounds, MeshBoundsChanged);
    REGISTER_MESSAGE_VOID(MeshRenderer, kOnDidModifyMeshDelete, MeshDeleted);
    REGISTER_MESSAGE_VOID(MeshRenderer, kOnDidModifyMesh, MeshChanged);
}

MeshRenderer::MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode, kRendererMesh)
{
}

MeshRenderer::~MeshRenderer()
{
    DestroyScaledCopy();
    if (m_CachedMesh)
        m_CachedMesh->RemoveObjectUser(*this);
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

void MeshRenderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_SharedMesh = mesh;
    UpdateCachedMesh();
    // New bounds for the scene database.
    TransformChanged(0);
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_SharedMesh;
    if (mesh == m_CachedMesh)
        return;
    if (m_CachedMesh)
        m_CachedMesh->RemoveObjectUser(*this);
    m_CachedMesh = mesh;
    m_TransformDirty = m_MeshDirty = true;
    if (m_CachedMesh)
        m_CachedMesh->AddObjectUser(*this);
}

void MeshRenderer::MeshTransformChanged(MessagePayload& payload)
{
    const int flags = payload.GetInt();
    TransformChanged(flags);
    if (flags & kScaleChanged)
        m_TransformDirty = true;
}

void MeshRenderer::MeshBoundsChanged()
{
    TransformChanged(0);
}

void MeshRenderer::MeshDeleted()
{
    m_CachedMesh = nullptr;
}

void MeshRenderer::MeshChanged()
{
    m_MeshDirty = m_TransformDirty = true;
}

void MeshRenderer::DestroyScaledCopy()
{
    if (!m_Scaled)
        return;
    if (Object* copy = LookupObjectByInstanceID(m_Scaled->mesh))
        DeleteObject(copy);
    m_Scaled.reset();
}

Mesh* MeshRenderer::GetMeshUsedForRendering()
{
    if (!m_CachedMesh)
        return nullptr;
    Mesh* scaled = m_Scaled ? PPtr<Mesh>::FromInstanceID(m_Scaled->mesh).Dereference() : nullptr;
    if (!m_TransformDirty || !m_SubsetIndices.empty())
        return scaled ? scaled : m_CachedMesh;
    m_TransformDirty = false;
    Matrix4x4f scaleMatrix;
    const int type = GetTransform().GetWorldScaleMatrixIfNonUniform(scaleMatrix);
    if (!(type & kNonUniformScaleTransform))
    {
        DestroyScaledCopy();
        m_MeshDirty = false;
        return m_CachedMesh;
    }
    if (scaled && ApproximatelyEqual(scaleMatrix, m_Scaled->matrix, 0.00001f) && !m_MeshDirty)
        return scaled;
    if (!scaled)
    {
        scaled = CreateObject<Mesh>(&QuarnDefaultAllocator);
        scaled->Reset();
        scaled->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        scaled->SetHideFlags(13);
        if (!m_Scaled)
            m_Scaled = std::make_unique<ScaledMesh>();
        m_Scaled->mesh = scaled->GetInstanceID();
    }
    m_MeshDirty = false;
    m_Scaled->matrix = scaleMatrix;
    TransformMeshInto(*m_CachedMesh, scaleMatrix, *scaled);
    return scaled;
}

void MeshRenderer::Render(int subsetIndex, const VertexChannelBindings& bindings)
{
    if (Mesh* mesh = GetMeshUsedForRendering())
        DrawMeshSubsetForRenderer(*mesh, subsetIndex, bindings);
}

void MeshRenderer::GetLocalAABB(AABB& outBounds)
{
    Mesh* mesh = m_CachedMesh;
    if (!mesh || mesh->GetSubMeshCount() == 0)
    {
        outBounds = AABB(Vector3f::zero, Vector3f::zero);
        return;
    }
    if (m_SubsetIndices.empty())
    {
        outBounds = mesh->m_LocalAABB;
        return;
    }
    const int last = mesh->GetSubMeshCount() - 1;
    MinMaxAABB box;
    for (int i = 0; i < GetMaterialCount(); ++i)
    {
        const int subset = std::min((unsigned)GetSubsetIndex(i), (unsigned)last);
        box.EncapsulateAABB(mesh->m_SubMeshes[subset].localAABB);
    }
    outBounds = box.IsValid() ? AABB(box) : AABB(Vector3f::zero, Vector3f::zero);
}

int MeshRenderer::GetStaticBatchIndex() const
{
    return !m_SubsetIndices.empty() && m_CachedMesh ? m_CachedMesh->GetInstanceID() : 0;
}

void TransformMeshInto(const Mesh& source, const Matrix4x4f& matrix, Mesh& destination)
{
    destination.m_Use16BitIndices = source.m_Use16BitIndices;
    destination.m_IndexBuffer = source.m_IndexBuffer;
    destination.m_SubMeshes = source.m_SubMeshes;
    destination.m_UV = source.m_UV;
    destination.m_UV1 = source.m_UV1;
    destination.m_Colors = source.m_Colors;
    destination.m_Vertices.resize(source.m_Vertices.size());
    matrix.MultiplyPoints(source.m_Vertices.data(), destination.m_Vertices.data(), source.m_Vertices.size());
    // Normals go through the inverse transpose, renormalised.
    Matrix4x4f normalMatrix;
    Matrix4x4f::Invert(matrix, normalMatrix);
    normalMatrix.Transpose();
    destination.m_Normals.resize(source.m_Normals.size());
    for (size_t i = 0; i < source.m_Normals.size(); ++i)
        destination.m_Normals[i] = NormalizeSafe(normalMatrix.MultiplyVector3(source.m_Normals[i]));
    destination.m_Tangents.resize(source.m_Tangents.size());
    for (size_t i = 0; i < source.m_Tangents.size(); ++i)
    {
        const Vector4f& t = source.m_Tangents[i];
        const Vector3f v = NormalizeSafe(matrix.MultiplyVector3(Vector3f(t.x, t.y, t.z)));
        destination.m_Tangents[i] = Vector4f(v.x, v.y, v.z, t.w);
    }
    destination.RecalculateBounds();
    destination.SetChannelsDirty(Mesh::kVerticesDirty | Mesh::kIndicesDirty);
}

void DrawMeshSubsetForRenderer(Mesh& mesh, int subsetIndex, const VertexChannelBindings& bindings)
{
    const int count = mesh.GetSubMeshCount();
    VBO* vbo = mesh.GetVBO();
    if (count == 0 || !vbo)
        return;
    const unsigned index = std::min((unsigned)subsetIndex, (unsigned)(count - 1));
    const SubMesh& sub = mesh.m_SubMeshes[index];
    if (mesh.AreVerticesDirty() || mesh.AreIndicesDirty())
    {
        VBOSourceData source;
        source.channels[kVertexChannelVertex] = mesh.m_Vertices.empty() ? nullptr : mesh.m_Vertices.data();
        source.channels[kVertexChannelNormal] = mesh.m_Normals.empty() ? nullptr : mesh.m_Normals.data();
        source.channels[kVertexChannelColor] = mesh.m_Colors.empty() ? nullptr : mesh.m_Colors.data();
        source.channels[kVertexChannelUV0] = mesh.m_UV.empty() ? nullptr : mesh.m_UV.data();
        source.channels[kVertexChannelUV1] = mesh.m_UV1.empty() ? nullptr : mesh.m_UV1.data();
        source.channels[kVertexChannelTangent] = mesh.m_Tangents.empty() ? nullptr : mesh.m_Tangents.data();
        source.indices = mesh.m_IndexBuffer.empty() ? nullptr : mesh.m_IndexBuffer.data();
        source.indexSize = mesh.GetIndexSize();
        source.vertexCount = mesh.GetVertexCount();
        source.indexCount = mesh.GetIndexCount();
        vbo->SetVertexData(source);
        vbo->SetIndexData(source);
    }
    uint32_t present = 0;
    present |= mesh.m_Vertices.empty() ? 0 : kVertexChannelMaskVertex;
    present |= mesh.m_Normals.empty() ? 0 : kVertexChannelMaskNormal;
    present |= mesh.m_Colors.empty() ? 0 : kVertexChannelMaskColor;
    present |= mesh.m_UV.empty() ? 0 : kVertexChannelMaskUV0;
    present |= mesh.m_UV1.empty() ? 0 : kVertexChannelMaskUV1;
    present |= mesh.m_Tangents.empty() ? 0 : kVertexChannelMaskTangent;
    const uint32_t missing = bindings.GetSourceMask() & ~present;
    vbo->DrawSubmesh(bindings, sub.firstByte, (int)sub.indexCount, sub.isTriStrip != 0, (int)sub.triangleCount,
                     (int)sub.firstVertex, (int)sub.vertexCount, missing);
}
