#pragma once
// Writes and reads the values of a network state, with or without delta against the state last
// exchanged. Each value kept in a state buffer has a fixed size (bool and byte 1, int and float 4,
// view ID 12, byte block 4-byte length plus bytes), so a state buffer is the values in packing order.
//
// Delta form: writing compares with the previous value and sends a flag bit, then the value only
// when it changed (floats: when it moved by at least the precision); reading takes the previous
// value when the flag is clear. A bool is always sent as its one bit. The non-delta form sends every
// value and always counts as changed. A failed read clears the ok flag and leaves the value as it was.
// While writing with delta, the new state is only filled once a value changed: a state with no
// change is the previous one, and costs one bit per value and nothing else.
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Network/NetworkBitStream.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"

class StatePacker
{
public:
    // previous null: the non-delta form. newState receives the state (delta form only).
    StatePacker(NetworkKit::BitStream& stream, bool reading, const std::vector<uint8_t>* previous = nullptr,
                std::vector<uint8_t>* newState = nullptr);

    bool IsReading() const { return m_Reading; }
    bool IsOk() const { return m_Ok; }
    bool HasChanged() const { return m_Changed; }
    bool IsDelta() const { return m_Previous != nullptr; }

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float precision = 0.0f);
    void Serialize(Vector3f& value, float precision = 0.0f);
    void Serialize(Quaternionf& value, float precision = 0.0f);
    void Serialize(NetworkViewID& value);
    // A block of bytes; when reading, the length comes from the stream is bounded by the bits left.
    void Serialize(std::string& block, size_t length);

    NetworkKit::BitStream& GetStream() { return m_Stream; }

private:
    void MarkChanged(size_t valueStart);
    template<class T> T ReadPrevious();
    template<class T> void StoreNew(const T& value);
    template<class T, class Changed, class WriteValue, class ReadValue>
    void DeltaValue(T& value, Changed changed, WriteValue write, ReadValue read);

    NetworkKit::BitStream& m_Stream;
    bool m_Reading;
    bool m_Ok = true;
    bool m_Changed = false;
    const std::vector<uint8_t>* m_Previous;
    size_t m_PreviousPosition = 0;
    std::vector<uint8_t>* m_New;
};
