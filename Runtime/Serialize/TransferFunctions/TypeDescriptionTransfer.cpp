/*
 * Builds a TypeDescription tree while a class's transfer routine visits its fields. BeginField
 * opens a child of the current node and makes it current; EndField closes it and adds its byte
 * size and align mark to its father. Nodes are numbered in visit order. Offsets are relative to
 * the described object.
 */
#include "Runtime/Serialize/TransferFunctions/TypeDescriptionTransfer.h"

#include <cstring>

namespace
{
// Value types whose nodes carry the vector-like mark.
bool IsVectorLikeType(const char* typeName)
{
    return std::strcmp(typeName, "Vector3f") == 0 || std::strcmp(typeName, "Vector4f") == 0 ||
           std::strcmp(typeName, "Quaternionf") == 0 || std::strcmp(typeName, "ColorRGBA") == 0;
}
}

TypeDescriptionTransfer::TypeDescriptionTransfer(TypeDescription& root, UInt32 options, const void* objectBase,
                                                 size_t objectSize)
    : m_Root(root), m_Options(options), m_ObjectBase(static_cast<const UInt8*>(objectBase)), m_ObjectSize(objectSize)
{
}

void TypeDescriptionTransfer::BeginField(const char* name, const char* typeName, const void* address,
                                         TransferMetaFlags flags)
{
    TypeDescription* node;
    // The first field opened becomes the root, and its flags are combined with no father's.
    if (!m_Current)
    {
        node = &m_Root;
        node->m_Father = nullptr;
        node->m_MetaFlag = flags;
    }
    else
    {
        m_Current->m_Children.emplace_back();
        node = &m_Current->m_Children.back();
        node->m_Father = m_Current;
        // A child inherits its father's flags except the some-child-aligns mark, which travels
        // only upward in EndField.
        node->m_MetaFlag = (flags | m_Current->m_MetaFlag) & ~(TransferMetaFlags)kAnyChildUsesAlignBytesFlag;
    }
    node->m_Name = name ? name : "";
    node->m_Type = typeName ? typeName : "";
    node->m_ByteSize = 0;
    if (IsVectorLikeType(node->m_Type.c_str()))
        node->m_MetaFlag |= kTransferAsArrayEntryNameInMetaFiles;

    // Nodes skipped for meta files take index -1 and use up no number, so the remaining nodes stay
    // consecutive.
    if ((node->m_MetaFlag & kIgnoreInMetaFiles) && (m_Options & kIgnoreDebugPropertiesForIndex))
        node->m_Index = -1;
    else
        node->m_Index = m_NextIndex++;

    m_Current = node;

    if (m_ObjectBase && address)
    {
        const std::ptrdiff_t offset = static_cast<const UInt8*>(address) - m_ObjectBase;
        // Only addresses inside the object get an offset; heap storage leaves the node's offset
        // untouched.
        if (offset >= 0 && (size_t)offset < m_ObjectSize)
            node->m_ByteOffset = (SInt32)offset;
    }
    node->m_DirectPtr = const_cast<void*>(address);
}

void TypeDescriptionTransfer::EndField()
{
    TypeDescription* child = m_Current;
    TypeDescription* father = child->m_Father;
    if (!father)
    {
        // The root closes the build.
        m_Current = nullptr;
        return;
    }
    m_Current = father;
    // Byte size -1 means variable: one variable child makes the father variable, otherwise sizes
    // add up, e.g. two SInt32 children give 8.
    if (father->m_ByteSize == -1 || child->m_ByteSize == -1)
        father->m_ByteSize = -1;
    else
        father->m_ByteSize += child->m_ByteSize;
    if (child->m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        father->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeDescriptionTransfer::BeginArrayField(const char* name, const char* typeName, SInt32* sizeAddress,
                                              TransferMetaFlags flags)
{
    BeginField(name, typeName, nullptr, flags);
    m_Current->m_IsArray = 1;
    TransferBasicData(*sizeAddress, "size", "SInt32", kNoTransferFlags);
}

void TypeDescriptionTransfer::EndArrayField()
{
    // An array's length is known only from the stream, so its size is variable whatever its
    // element.
    m_Current->m_ByteSize = -1;
    EndField();
}

void TypeDescriptionTransfer::Align()
{
    // Align marks the field just finished, the last child, and tells the father that some child
    // aligns.
    if (!m_Current || m_Current->m_Children.empty())
        return;
    m_Current->m_Children.back().m_MetaFlag |= kAlignBytesFlag;
    m_Current->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeDescriptionTransfer::SetVersion(int version)
{
    if (m_Current)
        m_Current->m_Version = version;
}

void TypeDescriptionTransfer::TransferRawBytes(SInt32& byteCount, const char* name, TransferMetaFlags flags)
{
    // Raw bytes are described as an array of UInt8 typed TypelessData and aligned afterwards.
    BeginArrayField(name, "TypelessData", &byteCount, flags);
    UInt8 element = 0;
    TransferBasicData(element, "data", "UInt8", kNoTransferFlags);
    EndArrayField();
    Align();
}

namespace
{
size_t MinimumBytesOf(const TypeDescription& node)
{
    // An array counts only its 4-byte count, since it may be empty.
    if (node.m_IsArray)
        return 4;
    if (node.m_Children.empty())
        return node.m_ByteSize > 0 ? size_t(node.m_ByteSize) : 0;
    size_t sum = 0;
    for (const TypeDescription& child : node.m_Children)
        sum += MinimumBytesOf(child);
    return sum;
}
} // namespace

size_t MinimumStreamSizeOfDescription(const TypeDescription& node)
{
    const size_t size = MinimumBytesOf(node);
    return size == 0 ? 1 : size;
}
