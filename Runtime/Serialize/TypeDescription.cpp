/*
 * Builds and navigates a tree of serialized-field descriptions. Each node owns its children by
 * value in a std::list, and each child points back through m_Father, so every copy or move
 * re-points the children at their new owner. Copy assignment carries the node's own description
 * but keeps the destination's byte offset, direct pointer and father. FindChildByPath walks the
 * tree one dot-separated name at a time.
 */
#include "Runtime/Serialize/TypeDescription.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferFunctions/TypeDescriptionTransfer.h"

#include <cstring>

void GenerateTypeDescription(Object& object, TypeDescription& out, UInt32 options)
{
    // A class with no record passes size 0 to the sized overload.
    const ClassRecord* record = FindClassRecord(object.GetClassID());
    GenerateTypeDescription(object, out, options, record ? record->size : 0);
}

// The copy starts as a root with no father; CopyChildrenFrom then copies the subtree and points
// the copied children at this node.
TypeDescription::TypeDescription(const TypeDescription& other)
    : m_Father(nullptr), m_Type(other.m_Type), m_Name(other.m_Name), m_ByteSize(other.m_ByteSize),
      m_Index(other.m_Index), m_IsArray(other.m_IsArray), m_Version(other.m_Version), m_MetaFlag(other.m_MetaFlag),
      m_ByteOffset(other.m_ByteOffset), m_DirectPtr(other.m_DirectPtr)
{
    CopyChildrenFrom(other);
}

// Moving a std::list keeps the child nodes where they are, so only their father pointers need to
// move to this node, which itself starts as a root.
TypeDescription::TypeDescription(TypeDescription&& other) noexcept
    : m_Children(std::move(other.m_Children)), m_Father(nullptr), m_Type(std::move(other.m_Type)),
      m_Name(std::move(other.m_Name)), m_ByteSize(other.m_ByteSize), m_Index(other.m_Index),
      m_IsArray(other.m_IsArray), m_Version(other.m_Version), m_MetaFlag(other.m_MetaFlag),
      m_ByteOffset(other.m_ByteOffset), m_DirectPtr(other.m_DirectPtr)
{
    AdoptChildren();
}

TypeDescription& TypeDescription::operator=(const TypeDescription& other)
{
    if (this == &other)
        return *this;
    // Copy first: `other` may be one of our own descendants, freed when our children are replaced.
    TypeDescription copy(other);
    // The old children go into `copy` and are destroyed with it when the function returns, after
    // `other` has already been read.
    m_Children.swap(copy.m_Children);
    // The swapped-in children still name `copy` as their father.
    AdoptChildren();
    m_Type.swap(copy.m_Type);
    m_Name.swap(copy.m_Name);
    m_ByteSize = copy.m_ByteSize;
    m_Index = copy.m_Index;
    m_IsArray = copy.m_IsArray;
    m_Version = copy.m_Version;
    m_MetaFlag = copy.m_MetaFlag;
    return *this;
}

TypeDescription& TypeDescription::operator=(TypeDescription&& other) noexcept
{
    if (this == &other)
        return *this;
    // Take `other` out before our children (which may hold it) are replaced.
    TypeDescription taken(std::move(other));
    m_Children.swap(taken.m_Children);
    AdoptChildren();
    m_Type.swap(taken.m_Type);
    m_Name.swap(taken.m_Name);
    m_ByteSize = taken.m_ByteSize;
    m_Index = taken.m_Index;
    m_IsArray = taken.m_IsArray;
    m_Version = taken.m_Version;
    m_MetaFlag = taken.m_MetaFlag;
    return *this;
}

void TypeDescription::CopyChildrenFrom(const TypeDescription& other)
{
    // Copy first: `other` may be one of our own descendants.
    std::list<TypeDescription> copy(other.m_Children);
    // Copying the list runs the copy constructor for each child, which fixes the fathers below it;
    // only this level is left to adopt.
    m_Children.swap(copy);
    AdoptChildren();
}

void TypeDescription::AdoptChildren()
{
    for (TypeDescription& child : m_Children)
        child.m_Father = this;
}

void TypeDescription::Reset()
{
    m_Children.clear();
    m_Father = nullptr;
    m_Type.clear();
    m_Name.clear();
    m_ByteSize = -1;
    m_Index = -1;
    m_IsArray = 0;
    m_Version = 1;
    m_MetaFlag = 0;
    m_ByteOffset = -1;
    m_DirectPtr = nullptr;
}

const TypeDescription* FindChildByPath(const TypeDescription& node, const char* path)
{
    const TypeDescription* current = &node;
    while (true)
    {
        // Each pass matches one segment against current's direct children by exact length and
        // bytes, and the first child with that name wins. For "a.b", pass one matches "a" (length
        // 1), then path becomes "b" and the search moves into a's children. An empty segment, as
        // in "a..b", matches only a child with an empty name.
        const char* dot = std::strchr(path, '.');
        const size_t length = dot ? (size_t)(dot - path) : std::strlen(path);
        const TypeDescription* found = nullptr;
        for (const TypeDescription& child : current->m_Children)
        {
            if (child.m_Name.size() == length && std::memcmp(child.m_Name.data(), path, length) == 0)
            {
                found = &child;
                break;
            }
        }
        if (!found || !dot)
            return found;
        current = found;
        path = dot + 1;
    }
}

TypeDescription* FindChildByPath(TypeDescription& node, const char* path)
{
    return const_cast<TypeDescription*>(FindChildByPath(static_cast<const TypeDescription&>(node), path));
}
