// Any UTF-16 text, wrap width, alignment and tab size through both text layouts with a small
// rectangle font: indices stay inside the vertices and cursor queries inside the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GUI/TextRendering.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Glyphs cover codes 32 to 299 with vertex widths c % 11 and advances c % 13, so some glyphs are
// empty or advance by zero: code 33 has a zero-width rectangle and advances 7, while code 39 draws
// 6 wide and advances 0.
Font* MakeFont()
{
    Font* font = CreateObject<Font>();
    font->SetGrid(false, 16, 16);
    font->m_LineSpacing = 16;
    font->m_FontSize = 16;
    std::vector<CharacterInfo> rects;
    for (int c = 32; c < 300; ++c)
    {
        CharacterInfo info;
        info.index = unsigned(c);
        info.vert = Rectf(0, 0, float(c % 11), -12);
        info.uv = Rectf(0, 0, 0.1f, 0.1f);
        info.width = float(c % 13);
        rects.push_back(info);
    }
    font->SetRects(rects);
    // Besides the usual A and V pair, one kerning pair starts with code 200, outside ASCII.
    font->SetKerningValues({{{'A', 'V'}, -3.0f}, {{200, 65}, 2.0f}});
    font->AwakeAfterLoad(0);
    return font;
}

// Takes four bytes as a float in host byte order, so wrap and tab can be NaN, infinite or
// negative; with fewer than four bytes left it returns 0 and consumes nothing.
float ReadFloat(const uint8_t*& data, size_t& size)
{
    float value = 0;
    if (size >= 4)
    {
        std::memcpy(&value, data, 4);
        data += 4;
        size -= 4;
    }
    return value;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Font* font = [] {
        RecordMainThread();
        InitializeEngineClasses();
        return MakeFont();
    }();
    const float wrap = ReadFloat(data, size);
    const float tab = ReadFloat(data, size);
    const int alignment = size > 0 ? data[0] % 10 : 0;
    if (size > 0)
    {
        ++data;
        --size;
    }
    // An odd last byte is dropped: seven bytes left give three UTF-16 units, and those units may
    // hold any value, lone surrogates included.
    std::vector<uint16_t> text(size / 2);
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * 2);

    TextMeshGenerator2& mesh = TextMeshGenerator2::Get(MakeUTF16TextView(text.data(), int(text.size())), font,
                                                       alignment, wrap, tab, 0, 0);
    for (uint16_t index : mesh.GetIndices())
        if (index >= mesh.GetVertices().size())
            __builtin_trap();
    const Rectf rect(0, 0, 200, 100);
    for (const Vector2f& point : {Vector2f(-5, -5), Vector2f(50, 20), Vector2f(1e9f, 1e9f), Vector2f(3, 90)})
    {
        const int index = mesh.GetCursorIndexAtPosition(rect, point);
        if (index < 0 || index > mesh.GetLaidOutLength())
            __builtin_trap();
    }
    // Asks for a cursor three units past the end of the text; the result is not checked, only that
    // the call returns.
    mesh.GetCursorPosition(rect, int(text.size()) + 3);
    TextMeshGenerator2::Flush();

    TextRendering layout;
    layout.SetFont(font);
    layout.SetText(text);
    layout.lineSpacing = 1;
    layout.tabSize = tab;
    layout.alignment = int16_t(alignment % 3);
    layout.anchor = int16_t(alignment % 9);
    layout.pixelCorrect = (alignment & 1) != 0;
    // Room for one quad more than the text: three units give 16 vertices and 24 indices.
    std::vector<TextVertex> vertices(text.size() * 4 + 4);
    std::vector<uint16_t> indices(text.size() * 6 + 6);
    const TextRendering::Result result = layout.RenderText(vertices.data(), indices.data());
    for (int i = 0; i < result.indexCount; ++i)
        if (indices[size_t(i)] >= result.vertexCount)
            __builtin_trap();
    return 0;
}
