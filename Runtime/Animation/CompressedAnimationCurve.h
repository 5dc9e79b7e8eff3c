#pragma once
// The stored form of a rotation curve in a compressed clip: key times as hundredths of a second,
// each rotation in 32 bits and the slopes in 6 bits per component. Lossy by design.
#include <string>

#include "Runtime/Filters/Mesh/PackedBitVector.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct QuaternionCurve;

struct CompressedAnimationCurve
{
    DECLARE_SERIALIZE_NO_PPTR(CompressedAnimationCurve)
public:
    IntBitVector m_Times;
    QuatBitVector m_Values;
    FloatBitVector m_Slopes;
    int m_PreInfinity = 0;
    int m_PostInfinity = 0;
    std::string m_Path;

    void Encode(const QuaternionCurve& source);
    // Replaces the target's keys, wrap codes and path (its binding hash stays). A record that
    // encoding could not have made (item counts that disagree or exceed their data) gives a curve
    // without keys, logged; false then.
    bool Decode(QuaternionCurve& target) const;

    void EncodeKeyTimes(const QuaternionCurve& source);
};

template<class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path", 0);
    transfer.Transfer(m_Times, "m_Times", 0);
    transfer.Transfer(m_Values, "m_Values", 0);
    transfer.Transfer(m_Slopes, "m_Slopes", 0);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", 0);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", 0);
}
