/*
 * Reads or writes a view's state, delta-compressed against the bytes stored after the previous
 * packet. Without a previous state, every value goes in full with no flags. With one, each value
 * gets a changed bit and its data follows only when that bit is set. The raw bytes of each value
 * are also appended to the new state, to serve as the next previous state. When writing, the new
 * state is filled only from the first change on, so an unchanged packet leaves it empty. Both
 * sides must call Serialize in the same order every time, since positions in the previous bytes
 * follow from that order.
 */
#include "Runtime/Network/StatePacker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

StatePacker::StatePacker(NetworkKit::BitStream& stream, bool reading, const std::vector<uint8_t>* previous,
                         std::vector<uint8_t>* newState)
    : m_Stream(stream), m_Reading(reading), m_Previous(previous), m_New(previous ? newState : nullptr)
{
    if (m_New)
    {
        m_New->clear();
        m_New->reserve(previous->size());
    }
}

template<class T>
T StatePacker::ReadPrevious()
{
    T value {};
    // Beyond the previous state's end a value reads as 0, and the position still advances.
    if (m_Previous && m_PreviousPosition + sizeof(T) <= m_Previous->size())
        std::memcpy(&value, m_Previous->data() + m_PreviousPosition, sizeof(T));
    // The position advances even past the end, so later values stay aligned with their slots.
    m_PreviousPosition += sizeof(T);
    return value;
}

void StatePacker::MarkChanged(size_t valueStart)
{
    // Until the first change the new state is the previous one: it is only written out now.
    if (!m_Changed && m_New && !m_Reading)
    {
        // With 8 previous bytes and a first change at byte 4, bytes 0 to 3 are copied and the
        // changed value is appended after them. A start beyond the previous end is zero-padded.
        const size_t kept = std::min(valueStart, m_Previous ? m_Previous->size() : 0);
        // m_New is only set when a previous state exists, so m_Previous is non-null here.
        m_New->assign(m_Previous->begin(), m_Previous->begin() + std::ptrdiff_t(kept));
        m_New->resize(valueStart, 0);
    }
    m_Changed = true;
}

template<class T>
void StatePacker::StoreNew(const T& value)
{
    // Writes before the first change are skipped, because MarkChanged copies that unchanged prefix
    // later.
    if (!m_New || (!m_Reading && !m_Changed))
        return;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    m_New->insert(m_New->end(), bytes, bytes + sizeof(T));
}

template<class T, class Changed, class WriteValue, class ReadValue>
void StatePacker::DeltaValue(T& value, Changed changed, WriteValue write, ReadValue read)
{
    if (!m_Previous)
    {
        if (m_Reading)
        {
            // When a full read fails, the caller's value is left as it was.
            T read_value = value;
            if (read(read_value))
                value = read_value;
            else
                m_Ok = false;
        }
        else
        {
            write(value);
            m_Changed = true;
        }
        return;
    }
    const T previous = ReadPrevious<T>();
    if (m_Reading)
    {
        bool flag = false;
        // A clear flag means unchanged: the value takes the previous one.
        T result = previous;
        if (!m_Stream.ReadBit(&flag) || (flag && !read(result)))
        {
            m_Ok = false;
            // Even after a failed read, the previous value is stored so the new state keeps its
            // layout.
            StoreNew(previous);
            return;
        }
        value = result;
        StoreNew(value);
        return;
    }
    if (changed(previous, value))
    {
        m_Stream.WriteBit(true);
        write(value);
        // The position has already moved past this value, hence the subtraction to find its start.
        MarkChanged(m_PreviousPosition - sizeof(T));
        StoreNew(value);
    }
    else
    {
        m_Stream.WriteBit(false);
        StoreNew(previous);
    }
}

void StatePacker::Serialize(bool& value)
{
    // A bool is its own flag: always one bit.
    uint8_t previous = m_Previous ? ReadPrevious<uint8_t>() : 0;
    if (m_Reading)
    {
        bool read = false;
        if (m_Stream.ReadBit(&read))
            value = read;
        else
            m_Ok = false;
    }
    else
    {
        // The bit is always written, with no change flag, since the flag would cost as much as the
        // value.
        m_Stream.WriteBit(value);
        if (!m_Previous)
            m_Changed = true;
        else if ((previous != 0) != value)
            MarkChanged(m_PreviousPosition - 1);
    }
    StoreNew(uint8_t(value ? 1 : 0));
}

void StatePacker::Serialize(uint8_t& value)
{
    DeltaValue(value, [](uint8_t a, uint8_t b) { return a != b; }, [&](uint8_t v) { m_Stream.WriteUInt8(v); },
               [&](uint8_t& v) { return m_Stream.ReadUInt8(&v); });
}

void StatePacker::Serialize(int32_t& value)
{
    DeltaValue(value, [](int32_t a, int32_t b) { return a != b; }, [&](int32_t v) { m_Stream.WriteInt32(v); },
               [&](int32_t& v) { return m_Stream.ReadInt32(&v); });
}

void StatePacker::Serialize(float& value, float precision)
{
    DeltaValue(
        value, [precision](float a, float b) { return !(std::fabs(a - b) < precision); },
        [&](float v) { m_Stream.WriteFloat(v); }, [&](float& v) { return m_Stream.ReadFloat(&v); });
}

void StatePacker::Serialize(Vector3f& value, float precision)
{
    // Each component carries its own flag, so a vector costs three bits when unchanged.
    Serialize(value.x, precision);
    Serialize(value.y, precision);
    Serialize(value.z, precision);
}

void StatePacker::Serialize(Quaternionf& value, float precision)
{
    Serialize(value.x, precision);
    Serialize(value.y, precision);
    Serialize(value.z, precision);
    Serialize(value.w, precision);
}

void StatePacker::Serialize(NetworkViewID& value)
{
    DeltaValue(value, [](const NetworkViewID& a, const NetworkViewID& b) { return a != b; },
               [&](const NetworkViewID& v) { v.Write(m_Stream); }, [&](NetworkViewID& v) { return v.Read(m_Stream); });
}

void StatePacker::Serialize(std::string& block, size_t length)
{
    // Stored as a 4-byte length and the bytes, so the previous block can be found again.
    std::string previous;
    const size_t blockStart = m_PreviousPosition;
    if (m_Previous)
    {
        const uint32_t previousLength = ReadPrevious<uint32_t>();
        // The previous bytes are used only if the stored length fits what remains; the position
        // advances by that length either way.
        if (m_PreviousPosition <= m_Previous->size() && previousLength <= m_Previous->size() - m_PreviousPosition)
            previous.assign(reinterpret_cast<const char*>(m_Previous->data() + m_PreviousPosition), previousLength);
        m_PreviousPosition += previousLength;
    }
    auto store = [&](const std::string& bytes) {
        if (!m_New || (!m_Reading && !m_Changed))
            return;
        StoreNew(uint32_t(bytes.size()));
        m_New->insert(m_New->end(), bytes.begin(), bytes.end());
    };
    auto readBytes = [&](std::string& out) {
        // The whole block must be present in the stream before anything is read.
        if (length > m_Stream.GetNumberOfUnreadBits() / 8)
            return false;
        std::string bytes(length, '\0');
        if (!m_Stream.ReadBytes(bytes.data(), length))
            return false;
        out.swap(bytes);
        return true;
    };
    if (!m_Previous)
    {
        if (m_Reading)
        {
            if (!readBytes(block))
                m_Ok = false;
        }
        else
        {
            // Padded or cut to exactly the given length: "abc" with length 5 is sent as abc and
            // two NULs.
            std::string padded = block;
            padded.resize(length);
            m_Stream.WriteBytes(padded.data(), padded.size());
            m_Changed = true;
        }
        return;
    }
    if (m_Reading)
    {
        bool flag = false;
        std::string result = previous;
        if (!m_Stream.ReadBit(&flag) || (flag && !readBytes(result)))
        {
            m_Ok = false;
            store(previous);
            return;
        }
        block = result;
        store(block);
        return;
    }
    std::string current = block;
    current.resize(length);
    // Compared after padding, so trailing NULs beyond the block's text never count as a change.
    if (current != previous)
    {
        m_Stream.WriteBit(true);
        m_Stream.WriteBytes(current.data(), current.size());
        MarkChanged(blockStart);
        store(current);
    }
    else
    {
        m_Stream.WriteBit(false);
        store(previous);
    }
}
