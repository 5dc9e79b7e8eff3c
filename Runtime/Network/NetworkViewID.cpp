/*
 * Renders view IDs as text, checks whether they fit the wire, and packs them into the four forms
 * documented with NetworkViewID. Write picks the shortest form that fits; Read accepts any of them
 * and rewinds when it cannot finish.
 */
#include "Runtime/Network/NetworkViewID.h"

#include "Runtime/Utilities/Word.h"

std::string NetworkViewID::ToString() const
{
    if (IsSceneID())
        return Format("SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    return Format("AllocatedID: %d", int(m_ID));
}

bool NetworkViewID::IsSendable() const
{
    // These bounds are exactly those of Write's 32-bit forms.
    if (IsSceneID())
        return m_LevelPrefix <= 32767 && m_ID <= 16383;
    return m_ID <= 536870911u;
}

bool NetworkViewID::Write(NetworkKit::BitStream& stream) const
{
    if (IsSceneID())
    {
        // Prefix 3 and ID 500 fit the short form: 00, 0011, 0111110100, 16 bits in all.
        if (m_LevelPrefix <= 15 && m_ID < 1024)
        {
            stream.WriteUIntBits(0, 2);
            stream.WriteUIntBits(m_LevelPrefix, 4);
            stream.WriteUIntBits(m_ID, 10);
            return true;
        }
        if (m_LevelPrefix <= 32767 && m_ID <= 16383)
        {
            // 4 in three bits is 100: head 10 followed by the scene flag 0.
            stream.WriteUIntBits(4, 3);
            stream.WriteUIntBits(m_LevelPrefix, 15);
            stream.WriteUIntBits(m_ID, 14);
            return true;
        }
        return false;
    }
    if (m_ID <= 16383)
    {
        stream.WriteUIntBits(1, 2);
        stream.WriteUIntBits(m_ID, 14);
        return true;
    }
    if (m_ID <= 536870911u)
    {
        // 5 in three bits is 101: head 10 followed by the allocated flag 1.
        stream.WriteUIntBits(5, 3);
        stream.WriteUIntBits(m_ID, 29);
        return true;
    }
    return false;
}

bool NetworkViewID::Read(NetworkKit::BitStream& stream)
{
    *this = NetworkViewID();
    const size_t available = stream.GetNumberOfUnreadBits();
    const size_t start = stream.GetReadOffset();
    uint32_t head = 0;
    // Both 16-bit forms are fully covered by this check, so their reads need no further test.
    if (available < 16 || !stream.ReadUIntBits(&head, 2))
        return false;
    uint32_t prefix = 0, id = 0, type = 0;
    if (head == 0)
    {
        stream.ReadUIntBits(&prefix, 4);
        stream.ReadUIntBits(&id, 10);
        type = 1;
    }
    else if (head == 1)
        stream.ReadUIntBits(&id, 14);
    else if (head == 2 && available >= 32)
    {
        uint32_t allocated = 0;
        stream.ReadUIntBits(&allocated, 1);
        if (allocated)
            stream.ReadUIntBits(&id, 29);
        else
        {
            stream.ReadUIntBits(&prefix, 15);
            stream.ReadUIntBits(&id, 14);
            type = 1;
        }
    }
    else
    {
        // Reserved head 11, or a 32-bit form cut short: the two head bits are un-read, and *this
        // remains the zero ID.
        stream.SetReadOffset(start);
        return false;
    }
    m_LevelPrefix = prefix;
    m_ID = id;
    m_Type = type;
    return true;
}
