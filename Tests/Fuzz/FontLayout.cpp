// A Font read from any bytes and woken as the loader does, then asked to lay out text through both
// layouts with cursor queries: every table lookup and every generated index must stay in bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GUI/TextRendering.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"

// Reads a Font from the fuzz bytes through the binary read transfer and wakes it as a disk load.
// It then lays out one fixed UTF-16 text three times with the cached mesh generator and once with
// TextRendering. Engine set-up runs only on the first input, through the static initializer. Any
// generated index at or past its vertex count stops the run with a trap.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialized = [] {
        RecordMainThread();
        InitializeEngineClasses();
        return true;
    }();
    (void)initialized;
    std::vector<UInt8> bytes(data, data + size);
    Font* font = CreateObject<Font>();
    {
        MemoryCacher cache(bytes, (UInt32)bytes.size());
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
        font->VirtualRedirectTransfer(transfer);
        transfer.GetCachedReader().End();
    }
    font->AwakeAfterLoad(kDidLoadFromDisk);

    // The text mixes letters, a space, tabs written both as '\t' and as 9, a newline, code units
    // above 127 and a closing 0.
    static const uint16_t kText[] = {'A', 'V', ' ', 'a', '\t', 0xE9, 0x142, '\n', 'x', 9, 'y', 0xFFFF, 128, 255, 0};
    // The closing 0 is counted too, so length is 15.
    const int length = int(sizeof kText / sizeof kText[0]);
    for (int alignment : {0, 4, 8})
    {
        TextMeshGenerator2& mesh =
            TextMeshGenerator2::Get(MakeUTF16TextView(kText, length), font, alignment, 30.0f, 16.0f, 12, 1);
        for (uint16_t index : mesh.GetIndices())
            if (index >= mesh.GetVertices().size())
                __builtin_trap();
        const Rectf rect(3, 4, 100, 50);
        // i runs from -1 to 16, so cursor positions are asked for outside the 15 units on both
        // sides.
        for (int i = -1; i <= length + 1; ++i)
            mesh.GetCursorIndexAtPosition(rect, mesh.GetCursorPosition(rect, i));
    }
    // The cached meshes are flushed before DeleteObject frees the font they were built from.
    TextMeshGenerator2::Flush();

    TextRendering layout;
    layout.SetFont(font);
    layout.SetText(std::vector<uint16_t>(kText, kText + length));
    layout.lineSpacing = 1;
    layout.tabSize = 4;
    layout.pixelCorrect = true;
    layout.alignment = 1;
    layout.anchor = 4;
    // Four vertices and six indices per code unit: 60 and 90 for the 15 units.
    std::vector<TextVertex> vertices(size_t(length) * 4);
    std::vector<uint16_t> indices(size_t(length) * 6);
    const TextRendering::Result result = layout.RenderText(vertices.data(), indices.data());
    // Only the first indexCount entries are checked, each against vertexCount.
    for (int i = 0; i < result.indexCount; ++i)
        if (indices[size_t(i)] >= result.vertexCount)
            __builtin_trap();
    DeleteObject(font);
    return 0;
}
