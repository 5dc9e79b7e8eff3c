// A Mesh read from any bytes and woken as the loader does: the checks after loading must leave a
// mesh whose every range and index is inside its arrays and whose submeshes tile the index buffer,
// so reading its triangles and editing them stay in bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Support/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TestSupport::StartEngineForFuzzing();
    std::vector<UInt8> bytes(data, data + size);
    Mesh* mesh = CreateObject<Mesh>();
    {
        MemoryCacher cache(bytes, (UInt32)bytes.size());
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
        mesh->VirtualRedirectTransfer(transfer);
        transfer.GetCachedReader().End();
    }
    mesh->AwakeAfterLoad(kDidLoadFromDisk);
    std::vector<UInt32> triangles;
    mesh->GetAllTriangles(triangles);
    for (UInt32 index : triangles)
        if (index >= (UInt32)mesh->GetVertexCount())
            __builtin_trap();
    // An edit after loading resizes one range in place and moves the later ones: it must stay in
    // the buffer, which needs the ranges tiled.
    if (mesh->GetVertexCount() > 0 && !mesh->m_SubMeshes.empty())
    {
        const UInt32 grown[6] = {0, 0, 0, 0, 0, 0};
        mesh->SetTriangles(grown, 6, 0, false);
        size_t next = 0;
        for (const SubMesh& subMesh : mesh->m_SubMeshes)
        {
            if (subMesh.firstByte != next)
                __builtin_trap();
            next += size_t(subMesh.indexCount) * (mesh->Uses16BitIndices() ? 2 : 4);
        }
        if (next != mesh->m_IndexBuffer.size())
            __builtin_trap();
    }
    mesh->GetSkinInfluences(2);
    mesh->GetMaxBoneIndex();
    DeleteObject(mesh);
    return 0;
}
