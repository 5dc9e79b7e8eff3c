/*
 * Add writes into the last block and opens a new one when it is full; Export copies the blocks in
 * order into one array.
 */
#include "Runtime/Filters/Mesh/BlockIntArray.h"

#include <algorithm>

void BlockIntArray::Add(uint32_t value)
{
    if (m_Blocks.empty() || m_Blocks.back().used == m_Blocks.back().capacity)
    {
        // The first block holds 1024 values; later ones hold 2048, 4096 and so on.
        const size_t capacity = m_Blocks.empty() ? kFirstBlockBytes / sizeof(uint32_t) : m_Blocks.back().capacity * 2;
        Block block;
        block.values.reset(new uint32_t[capacity]);
        block.capacity = capacity;
        m_Blocks.push_back(std::move(block));
    }
    Block& block = m_Blocks.back();
    block.values[block.used++] = value;
    ++m_Size;
}

uint32_t* BlockIntArray::Export()
{
    // The previous export is freed first, so its pointer is no longer valid.
    m_Export.reset();
    if (m_Size == 0)
        return nullptr;
    m_Export.reset(new uint32_t[m_Size]);
    uint32_t* out = m_Export.get();
    for (const Block& block : m_Blocks)
        out = std::copy(block.values.get(), block.values.get() + block.used, out);
    return m_Export.get();
}
