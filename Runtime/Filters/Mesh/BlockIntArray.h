#pragma once
// An append-only store of 32-bit values in a chain of blocks that never move; each new block
// holds twice as much as the one before. Exported once into one contiguous array.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class BlockIntArray
{
public:
    static constexpr size_t kFirstBlockBytes = 4096;

    void Add(uint32_t value);
    size_t GetSize() const { return m_Size; }
    // A contiguous copy of every value, owned by the store (replacing an earlier export); null
    // when the store is empty.
    uint32_t* Export();

private:
    struct Block
    {
        std::unique_ptr<uint32_t[]> values;
        size_t capacity = 0;
        size_t used = 0;
    };
    std::vector<Block> m_Blocks;
    size_t m_Size = 0;
    std::unique_ptr<uint32_t[]> m_Export;
};
