#include "Kits/Audio/AudioMixerMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace AudioKit
{
bool FindVoiceBlock(const unsigned char* head, size_t headSize, uintptr_t address, size_t size, VoiceBlock& block)
{
    constexpr size_t kTable = size_t(kMixerVoices) * sizeof(uintptr_t);
    // The table sits right after the allocator's header, within the first few words.
    for (size_t at = 0; at + kTable <= std::min(headSize, size) && at <= 64; at += sizeof(uintptr_t))
    {
        uintptr_t pointers[kMixerVoices];
        std::memcpy(pointers, head + at, kTable);
        const uintptr_t tableEnd = address + at + kTable;
        if (pointers[0] < tableEnd || pointers[0] > tableEnd + 64 || pointers[1] <= pointers[0])
            continue;
        const uintptr_t stride = pointers[1] - pointers[0];
        bool even = stride >= 256;
        for (int i = 2; even && i < kMixerVoices; ++i)
            even = pointers[i] - pointers[i - 1] == stride;
        const uintptr_t end = pointers[kMixerVoices - 1] + stride;
        if (!even || end > address + size)
            continue;
        block.begin = pointers[0];
        block.end = end;
        return true;
    }
    return false;
}

namespace
{
struct AnonymousRange
{
    uintptr_t begin = 0, end = 0;
};

// The process's private anonymous mappings it may write.
std::vector<AnonymousRange> WritableAnonymousRanges()
{
    std::vector<AnonymousRange> ranges;
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return ranges;
    char line[512];
    while (std::fgets(line, sizeof line, maps))
    {
        unsigned long begin = 0, end = 0, offset = 0, inode = 0;
        char permissions[8] = {}, device[16] = {};
        int nameAt = 0;
        if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu %n", &begin, &end, permissions, &offset, device, &inode, &nameAt) < 6)
            continue;
        const bool anonymous = inode == 0 && (line[nameAt] == '\n' || line[nameAt] == '\0');
        if (anonymous && std::strcmp(permissions, "rw-p") == 0)
            ranges.push_back({begin, end});
    }
    std::fclose(maps);
    return ranges;
}

// Copies what it can of [address, address + size) into `to` with a call that fails on memory
// another thread unmapped meanwhile instead of faulting; returns the bytes copied.
size_t CopyIn(void* to, uintptr_t address, size_t size)
{
    iovec local{to, size}, remote{reinterpret_cast<void*>(address), size};
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    return copied > 0 ? size_t(copied) : 0;
}

// How much of the context object the search reads for the table's address.
constexpr size_t kContextSearch = 2048;
} // namespace

size_t ReleaseUnusedMixerVoices(const void* context)
{
    if (!context)
        return 0;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const std::vector<AnonymousRange> ranges = WritableAnonymousRanges();
    uintptr_t words[kContextSearch / sizeof(uintptr_t)] = {};
    const size_t wordCount = CopyIn(words, reinterpret_cast<uintptr_t>(context), sizeof words) / sizeof(uintptr_t);
    VoiceBlock block;
    bool found = false;
    for (size_t w = 0; w < wordCount && !found; ++w)
    {
        const uintptr_t table = words[w];
        if (table % sizeof(uintptr_t) != 0)
            continue;
        for (const AnonymousRange& range : ranges)
        {
            if (table < range.begin || table >= range.end || range.end - table < kMixerVoices * 256)
                continue;
            unsigned char head[kVoiceTableSearch];
            const size_t headSize = CopyIn(head, table, std::min<size_t>(sizeof head, range.end - table));
            found = FindVoiceBlock(head, headSize, table, range.end - table, block);
            break;
        }
    }
    if (!found)
        return 0;
    // Whole pages of the voices only: the table and any page shared with other data stay. One call
    // for the whole stretch (each call stops every core the process runs on to flush its address
    // cache): the few pages holding more than zeros are set aside and written back.
    const uintptr_t first = (block.begin + page - 1) & ~(page - 1), last = block.end & ~(page - 1);
    if (first >= last)
        return 0;
    std::vector<std::pair<uintptr_t, std::vector<unsigned char>>> kept;
    for (uintptr_t at = first; at < last; at += page)
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(at);
        bool zero = true;
        for (uintptr_t i = 0; zero && i < page; i += sizeof(uint64_t))
            zero = *reinterpret_cast<const uint64_t*>(bytes + i) == 0;
        if (!zero)
            kept.emplace_back(at, std::vector<unsigned char>(bytes, bytes + page));
    }
    // Small pages from here on: where the heap is backed by huge pages, each page written back
    // would otherwise bring a whole huge page in again, as would the kernel's background merging of
    // a huge page's worth of mostly empty pages.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_NOHUGEPAGE);
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
        return 0;
    for (const auto& [at, bytes] : kept)
        std::memcpy(reinterpret_cast<void*>(at), bytes.data(), bytes.size());
    return last - first - kept.size() * page;
}
} // namespace AudioKit
