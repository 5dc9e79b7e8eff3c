/*
 * Maps allocated view IDs to batches: batch b covers IDs b times the batch size up to one less
 * than the next batch's start. The server's owner table records which player each batch index went
 * to. A peer feeds the batches it receives and takes IDs from the front free range.
 * ShouldRequestBatch and the outstanding-request counter together keep at most one request in
 * flight.
 */
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::Clear(uint32_t batchSize, uint32_t minimumAllocatable, int serverPlayer, int myPlayer)
{
    // A zero batch size becomes 1, since FindOwner divides by it.
    m_BatchSize = batchSize ? batchSize : 1;
    m_MinimumAllocatable = minimumAllocatable;
    m_BatchOwner.clear();
    m_OwnBatches.clear();
    m_FreeRanges.clear();
    m_ServerPlayer = serverPlayer;
    m_MyPlayer = myPlayer;
    m_OutstandingRequests = 0;
}

uint32_t NetworkViewIDAllocator::AllocateBatch(int player)
{
    m_BatchOwner.push_back(player);
    // Batch indices are handed out in order and never reused.
    return uint32_t(m_BatchOwner.size() - 1);
}

int NetworkViewIDAllocator::CountBatchesOwnedBy(int player) const
{
    return int(std::count(m_BatchOwner.begin(), m_BatchOwner.end(), player));
}

void NetworkViewIDAllocator::FeedAvailableBatch(uint32_t batchIndex)
{
    m_OwnBatches.push_back(batchIndex);
    // Batch 2 of size 50 gives IDs 100 to 149; batch 0 gives only 1 to 49, since ID 0 is skipped.
    uint64_t first = uint64_t(batchIndex) * m_BatchSize;
    uint64_t count = m_BatchSize;
    // ID 0 is the zero ID ("no ID"): never handed out.
    if (first == 0)
    {
        first = 1;
        --count;
    }
    // IDs beyond the 29-bit wire form could never be sent.
    if (first + count > 536870912ull)
        count = first < 536870912ull ? 536870912ull - first : 0;
    if (count)
        m_FreeRanges.push_back(Range {uint32_t(first), uint32_t(count)});
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    // Exhausted ranges are dropped here, lazily, from the front.
    while (!m_FreeRanges.empty() && m_FreeRanges.front().count == 0)
        m_FreeRanges.erase(m_FreeRanges.begin());
    if (m_FreeRanges.empty())
        return NetworkViewID();
    Range& range = m_FreeRanges.front();
    // IDs come from the earliest fed range first, in ascending order within it.
    const uint32_t id = range.first++;
    --range.count;
    return NetworkViewID::Allocated(id);
}

uint32_t NetworkViewIDAllocator::CountFreeIDs() const
{
    uint32_t total = 0;
    for (const Range& range : m_FreeRanges)
        total += range.count;
    return total;
}

bool NetworkViewIDAllocator::ShouldRequestBatch() const
{
    return m_OutstandingRequests == 0 && CountFreeIDs() < m_MinimumAllocatable;
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.IsSceneID())
        return m_ServerPlayer;
    const uint32_t batch = id.m_ID / m_BatchSize;
    // The server, with its owner table, or a peer holding no batches, looks the ID up, and
    // anything past the table is unknown. Otherwise a peer treats its own batches as its own and
    // attributes every other ID to the server.
    if (m_OwnBatches.empty() || !m_BatchOwner.empty())
        return batch < m_BatchOwner.size() ? m_BatchOwner[batch] : -1;
    if (std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end())
        return m_MyPlayer;
    return m_ServerPlayer;
}
