#pragma once
// Packed bit vectors: items of one bit width stored back to back in a byte array. Three record
// forms share the stored type name "PackedBitVector": quantised floats, unsigned integers and unit
// quaternions at 32 bits. Only the stored records live here so far; meshes keep them inside their
// compressed form.
#include <vector>

#include "Runtime/Serialize/SerializeUtility.h"

struct FloatBitVector
{
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)
public:
    UInt32 m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    UInt8 m_BitSize = 0;
    std::vector<UInt8> m_Data;
};

struct IntBitVector
{
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)
public:
    UInt32 m_NumItems = 0;
    UInt8 m_BitSize = 0;
    std::vector<UInt8> m_Data;
};

struct QuatBitVector
{
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)
public:
    UInt32 m_NumItems = 0;
    std::vector<UInt8> m_Data;
};

template<class TransferFunction>
void FloatBitVector::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Range);
    TRANSFER(m_Start);
    TRANSFER(m_Data);
    transfer.Align();
    TRANSFER(m_BitSize);
    transfer.Align();
}

template<class TransferFunction>
void IntBitVector::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Data);
    transfer.Align();
    TRANSFER(m_BitSize);
    transfer.Align();
}

template<class TransferFunction>
void QuatBitVector::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Data);
    transfer.Align();
}
