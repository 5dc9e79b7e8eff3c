#pragma once
// Names the mesh a game object shows and hands it to the game object's mesh renderer.
#include "Runtime/BaseClasses/GameObject.h"

class Mesh;

class MeshFilter : public Quarn::Component
{
    REGISTER_DERIVED_CLASS(MeshFilter, Quarn::Component)
    DECLARE_OBJECT_SERIALIZE(MeshFilter)
public:
    MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MeshFilter() override;
    static void InitializeClass();

    void AwakeAfterLoad(int awakeMode) override;

    PPtr<Mesh> GetMeshReference() const { return m_Mesh; }
    Mesh* GetSharedMesh() const;
    void SetSharedMesh(PPtr<Mesh> mesh);
    void SetMesh(Mesh* mesh);
    // The filter's own mesh: the shared mesh copied once for this filter (see InstantiateMesh).
    Mesh* GetMesh();
    void UpdateRendererMesh();

private:
    PPtr<Mesh> m_Mesh;
};

// A mesh owned by `owner`: the mesh itself when it already belongs to it, else an unquantised copy
// named "<name> Instance" (a new empty mesh named like the owner when there is no mesh).
Mesh* InstantiateMesh(Mesh* mesh, Object* owner);
// The owner recorded for a mesh made by InstantiateMesh (0 for any other mesh).
InstanceID GetMeshOwner(const Mesh& mesh);
