#pragma once
// Small fonts for the text tests: a rectangle font whose letters advance 10 pixels and draw
// 8 x 12 quads, whose space advances 5, with line spacing 16 at size 16.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Misc/Font.h"

namespace GUITestFonts
{
inline CharacterInfo Glyph(int code, float advance)
{
    CharacterInfo info;
    info.index = unsigned(code);
    info.vert = Rectf(0, 0, 8, -12);
    info.uv = Rectf(code / 256.0f, 0, 1 / 256.0f, 1);
    info.width = advance;
    return info;
}

inline Font* MakeRectangleFont(Font::KerningValues kerning = {})
{
    Font* font = CreateObject<Font>();
    font->SetGrid(false, 16, 16);
    font->m_LineSpacing = 16;
    font->m_FontSize = 16;
    std::vector<CharacterInfo> rects;
    rects.push_back(Glyph(' ', 5));
    for (int c = '!'; c <= '~'; ++c)
        rects.push_back(Glyph(c, 10));
    font->SetRects(rects);
    font->SetKerningValues(std::move(kerning));
    font->AwakeAfterLoad(0);
    return font;
}
}
