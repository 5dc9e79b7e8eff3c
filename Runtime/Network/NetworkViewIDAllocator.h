#pragma once
// Hands out allocated view IDs in batches. The server owns the owner table (batch index to player);
// each peer keeps the batches it was given and takes IDs from their free ranges, asking for another
// batch before it runs short.
#include <cstdint>
#include <vector>

#include "Runtime/Network/NetworkViewID.h"

class NetworkViewIDAllocator
{
public:
    explicit NetworkViewIDAllocator(uint32_t batchSize = 50) : m_BatchSize(batchSize) {}

    void Clear(uint32_t batchSize, uint32_t minimumAllocatable, int serverPlayer, int myPlayer);

    // Server: a new batch index owned by the player.
    uint32_t AllocateBatch(int player);
    // How many batches the server handed to a player.
    int CountBatchesOwnedBy(int player) const;
    // A batch of this peer's own: its range joins the free ranges.
    void FeedAvailableBatch(uint32_t batchIndex);

    // The next free ID of this peer's batches, lowest first (the zero ID when none is left).
    NetworkViewID AllocateViewID();
    // Free IDs left in this peer's batches.
    uint32_t CountFreeIDs() const;
    // True when fewer than the minimum allocatable IDs remain and no request is outstanding.
    bool ShouldRequestBatch() const;
    void AddOutstandingRequest() { ++m_OutstandingRequests; }
    void RemoveOutstandingRequest() { if (m_OutstandingRequests > 0) --m_OutstandingRequests; }

    // The player that owns an ID (-1 when unknown).
    int FindOwner(const NetworkViewID& id) const;
    bool IsMine(const NetworkViewID& id) const { return FindOwner(id) == m_MyPlayer; }

    uint32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetMinimumAllocatable() const { return m_MinimumAllocatable; }
    int GetMyPlayer() const { return m_MyPlayer; }
    int GetServerPlayer() const { return m_ServerPlayer; }

private:
    struct Range
    {
        uint32_t first;
        uint32_t count;
    };
    uint32_t m_BatchSize;
    uint32_t m_MinimumAllocatable = 100;
    std::vector<int> m_BatchOwner;          // server: batch index -> player
    std::vector<uint32_t> m_OwnBatches;
    std::vector<Range> m_FreeRanges;
    int m_ServerPlayer = 0;
    int m_MyPlayer = -1;
    int m_OutstandingRequests = 0;
};
