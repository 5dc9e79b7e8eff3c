// Arbitrary bytes into the native layout reader and check: they end as a layout or an error, never
// read outside the bytes, and whatever reads writes back to bytes that read the same.
#include <cstdlib>
#include <span>

#include "Tools/LayoutFile/LayoutCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the name the bytes must carry: the empty one or a short one.
    const std::string name = size > 0 && data[0] % 2 ? "T" : "";
    const std::span<const uint8_t> bytes(data, size);
    for (LayoutFile::ReadMode mode : {LayoutFile::ReadMode::Lenient, LayoutFile::ReadMode::Whole})
    {
        LayoutFile::Layout layout;
        std::string error;
        if (!LayoutFile::ReadLayout(bytes, name, layout, error, mode))
        {
            if (error.empty())
                abort();
            continue;
        }
        LayoutFile::CheckLayout(layout, {16, 4}, error);
        LayoutFile::Layout again;
        const std::vector<uint8_t> written = LayoutFile::WriteLayout(layout);
        if (!LayoutFile::ReadLayout(written, name, again, error, LayoutFile::ReadMode::Whole) ||
            LayoutFile::WriteLayout(again) != written)
            abort();  // what was read must survive a write and a read unchanged
    }
    return 0;
}
