#pragma once
// A tree of the serialized fields of one object: type and field names, stream sizes, visit order,
// flags, and where each live value sits inside the object.
#include "Runtime/Serialize/SerializeUtility.h"

#include <list>
#include <string>

class TypeDescription
{
public:
    TypeDescription() = default;
    // Copies the whole subtree (children keep their byte offsets: they hold for every object of the
    // class). Each copied child's father is the copy.
    TypeDescription(const TypeDescription& other);
    TypeDescription(TypeDescription&& other) noexcept;
    // Copies the subtree and the node's own description; the destination keeps its own byte
    // offset and direct pointer.
    TypeDescription& operator=(const TypeDescription& other);
    TypeDescription& operator=(TypeDescription&& other) noexcept;

    // Back to a new empty node.
    void Reset();

    std::list<TypeDescription> m_Children;
    TypeDescription* m_Father = nullptr;
    std::string m_Type;
    std::string m_Name;
    SInt32 m_ByteSize = -1;
    SInt32 m_Index = -1;
    SInt32 m_IsArray = 0;
    SInt32 m_Version = 1;
    TransferMetaFlags m_MetaFlag = 0;
    // Offset of the field inside the object, -1 when it lies outside (heap storage the object owns).
    SInt32 m_ByteOffset = -1;
    // The live value that was visited; valid only for the described object while its storage lasts.
    void* m_DirectPtr = nullptr;

private:
    void CopyChildrenFrom(const TypeDescription& other);
    void AdoptChildren();
};

class Object;

// Describes an object (its dynamic class) into `out`, which is reset first. Byte offsets are
// recorded for fields inside the class's registered instance size.
void GenerateTypeDescription(Object& object, TypeDescription& out, UInt32 options);

// Finds a descendant by its '.'-separated field names, searched from node's children downward.
const TypeDescription* FindChildByPath(const TypeDescription& node, const char* path);
TypeDescription* FindChildByPath(TypeDescription& node, const char* path);
