#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

#ifndef QUARN_OBJECT_SERIALIZE_STANDIN
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#endif

IMPLEMENT_CLASS(NamedObject)

NamedObject::NamedObject(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode)
{
}

NamedObject::~NamedObject()
{
}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    // Byte comparison: assigning an equal text would still reallocate and churn every reader's copy.
    const size_t length = std::strlen(name);
    if (length == m_Name.size() && std::memcmp(name, m_Name.data(), length) == 0)
        return;
    m_Name.assign(name, length);
}

#ifdef QUARN_OBJECT_SERIALIZE_STANDIN
QUARN_STANDIN_OBJECT_SERIALIZE(NamedObject)
#else
template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name", 1);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
// Every asset class in other files runs this routine first.
template void NamedObject::Transfer(TypeDescriptionTransfer&);
template void NamedObject::Transfer(BinaryWriteTransfer&);
template void NamedObject::Transfer(BinaryReadTransfer&);
template void NamedObject::Transfer(ReferenceRemapTransfer&);
#endif
