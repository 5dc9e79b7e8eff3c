// Visibility data comes from level files: any byte stream must decode or be refused, and the
// queries on an accepted stream must stay inside its arrays and end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Camera/PVSData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t objectArraySize = data[0];
    PVSData pvs;
    PVSData::ComputeSize(data + 1, size - 1);
    if (!pvs.Decode(data + 1, size - 1, objectArraySize))
        return 0;
    const Vector3f probes[] = {{0, 0, 0}, {1, -1, 2}, {-3, 5, 0.5f}, {100, 100, 100}};
    for (const Vector3f& p : probes)
    {
        const int cell = pvs.FindCell(p);
        std::vector<int> visible(size_t(pvs.CountVisibleObjects(cell)));
        pvs.ListVisibleObjects(cell, visible.data());
        for (int index : visible)
            if (index < 0 || size_t(index) >= objectArraySize)
                __builtin_trap();
        pvs.IsAABBVisible(cell, p - Vector3f(1, 1, 1), p + Vector3f(1, 1, 1));
    }
    return 0;
}
