#pragma once
// The identity of a network view: a scene ID fixed in the level (type 1, with the level prefix
// stamped in at load) or an ID the server handed out in a batch (type 0). The zero ID means none.
//
// Wire form (most significant bit first):
//   00 + 4-bit prefix + 10-bit ID       scene ID, 16 bits
//   01 + 14-bit ID                      allocated ID, 16 bits
//   100 + 15-bit prefix + 14-bit ID     scene ID, 32 bits
//   101 + 29-bit ID                     allocated ID, 32 bits
//   11                                  reserved: refused by the reader
#include <cstdint>
#include <string>

#include "Kits/Network/NetworkBitStream.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct NetworkViewID
{
    DECLARE_SERIALIZE_NO_PPTR(NetworkViewID)

    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = 0;

    static NetworkViewID Scene(uint32_t id, uint32_t levelPrefix = 0) { return NetworkViewID {levelPrefix, id, 1}; }
    static NetworkViewID Allocated(uint32_t id) { return NetworkViewID {0, id, 0}; }

    bool IsSceneID() const { return m_Type != 0; }
    bool IsZero() const { return m_LevelPrefix == 0 && m_ID == 0 && m_Type == 0; }
    bool operator==(const NetworkViewID& o) const { return m_LevelPrefix == o.m_LevelPrefix && m_ID == o.m_ID && m_Type == o.m_Type; }
    bool operator!=(const NetworkViewID& o) const { return !(*this == o); }

    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %d".
    std::string ToString() const;

    // Whether the ID has a wire form at all (an allocated ID above 536870911 or a scene ID
    // beyond 15 prefix bits / 14 ID bits has none).
    bool IsSendable() const;
    // False, writing nothing, for an ID without a wire form.
    bool Write(NetworkKit::BitStream& stream) const;
    // False (and the zero ID) when the bits are cut short or announce the reserved form.
    bool Read(NetworkKit::BitStream& stream);
};

template<class TransferFunction>
void NetworkViewID::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ID, "m_ID", 0);
    transfer.Transfer(m_Type, "m_Type", 0);
}
