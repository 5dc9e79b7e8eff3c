/*
 * Turns the GUI text element's string into measurements and quads. GetLineWidth walks one line at
 * a time, Measure combines the lines into the block's width, height and line count, and
 * AnchorOrigin places the block's top-left corner relative to the anchor point. RenderText
 * measures first, then walks the text again and writes the quads, shifting each line by its
 * alignment inside the widest line. Only the first kMaxLaidOutCharacters code units are ever read,
 * and a missing font gives zero sizes and no quads.
 */
#include "Runtime/GUI/TextRendering.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Utilities/UTF8.h"

Font* TextRendering::GetFont() const
{
    // Falls back to the built-in font, which can itself be null, so every caller below checks the
    // result.
    return m_Font ? m_Font : GetBuiltinFont();
}

void TextRendering::SetText(const std::string& utf8)
{
    m_Text.clear();
    ConvertUTF8ToUTF16(utf8, m_Text);
}

int TextRendering::GetLaidOutLength() const
{
    // Caps the layout so that 4 vertices per code unit fit 16-bit indices: 16382 * 4 = 65528
    // vertices.
    return std::min(int(m_Text.size()), int(kMaxLaidOutCharacters));
}

float TextRendering::GetLineHeight() const
{
    Font* font = GetFont();
    // With lineSpacing at its default of 0 the line height is 0, so every line is drawn at the
    // same y and the block has no height.
    return font ? lineSpacing * font->GetLineSpacing(fontSize) * characterSize : 0.0f;
}

float TextRendering::GetNextTabStop(float x) const
{
    // The negated test also catches a NaN size, and a tab then leaves the pen where it is.
    if (!(tabSize > 0.0f))
        return x;
    // The stop is always strictly ahead of x: with tabSize 40, x 39 goes to 40, and x 40 goes to
    // 80.
    return tabSize * (std::floor(x / tabSize) + 1);
}

std::pair<float, int> TextRendering::GetLineWidth(int start) const
{
    const int length = GetLaidOutLength();
    // An empty line, or a start past the end, has width 0; start + 1 steps over the newline.
    if (start >= length || m_Text[size_t(start)] == '\n')
        return {0.0f, start + 1};
    Font* font = GetFont();
    float width = 0, pending = 0;
    int i = start;
    for (; i < length && m_Text[size_t(i)] != '\n'; ++i)
    {
        const uint16_t c = m_Text[size_t(i)];
        // Spaces are held back and added only when a visible character follows, so trailing spaces
        // do not widen a line: "ab  " measures as a + b.
        if (c == ' ')
            pending += font ? font->GetCharacterWidth(' ', fontSize, fontStyle) * characterSize : 0.0f;
        else if (c == '\t')
        {
            // The same tab stops the layout uses, measured from the line's start.
            width = GetNextTabStop(width + pending);
            pending = 0;
        }
        else
        {
            width += pending + (font ? font->GetCharacterWidth(c, fontSize, fontStyle) * characterSize : 0.0f);
            pending = 0;
        }
    }
    // i stops on the newline or at length, so i + 1 is the next line's start, or length + 1 at the
    // end, which ends Measure's loop.
    return {width, i + 1};
}

void TextRendering::Measure(float& width, float& height, int& lines) const
{
    width = 0;
    lines = 0;
    const int length = GetLaidOutLength();
    // A trailing newline adds no line ("a\n" is 1 line), but "\n\n" counts 2, and an empty text
    // gives 0 lines and height 0.
    for (int start = 0; start < length;)
    {
        const auto [lineWidth, next] = GetLineWidth(start);
        width = std::max(width, lineWidth);
        ++lines;
        start = next;
    }
    height = float(lines) * GetLineHeight();
}

Vector2f TextRendering::AnchorOrigin(float width, float height) const
{
    // The anchor is read row by row: anchor 4 (centre) gives x = -width/2 and y = height/2, so the
    // block spans downward from y because y points up.
    const int column = anchor % 3, row = anchor / 3;
    const float x = column == 1 ? -width / 2 : (column == 2 ? -width : 0.0f);
    const float y = row == 1 ? height / 2 : (row == 2 ? height : 0.0f);
    return Vector2f(x, y);
}

AABB TextRendering::GetTextBounds() const
{
    float width, height;
    int lines;
    Measure(width, height, lines);
    const Vector2f origin = AnchorOrigin(width, height);
    // The box centre is the origin moved by half the size right and down; the box has zero depth.
    return AABB(Vector3f(origin.x + width / 2, origin.y - height / 2, z), Vector3f(width / 2, height / 2, 0));
}

TextRendering::Result TextRendering::RenderText(TextVertex* vertices, uint16_t* indices) const
{
    Result result;
    Font* font = GetFont();
    const int length = GetLaidOutLength();
    // Asks for every laid-out character at once, before the per-character render info below is
    // read.
    if (font)
        font->PrepareCharacters(m_Text.data(), length, fontSize, fontStyle);
    float width, height;
    int lines;
    Measure(width, height, lines);
    const Vector2f origin = AnchorOrigin(width, height);
    result.bounds = AABB(Vector3f(origin.x + width / 2, origin.y - height / 2, z), Vector3f(width / 2, height / 2, 0));
    // Without a font only the bounds are filled in; both counts stay 0.
    if (!font)
        return result;

    // Grid fonts are never snapped, even when pixelCorrect is set.
    const bool snap = pixelCorrect && !font->IsGridFont();
    auto snapped = [snap, this](float x, float y) {
        return snap ? Vector3f(std::floor(x + 0.5f), std::floor(y + 0.5f), z) : Vector3f(x, y, z);
    };
    const float lineHeight = GetLineHeight();
    float penX = origin.x, penY = origin.y, lineStartX = origin.x;
    bool lineStart = true;
    for (int i = 0; i < length; ++i)
    {
        const uint16_t c = m_Text[size_t(i)];
        if (lineStart)
        {
            lineStart = false;
            const float lineWidth = GetLineWidth(i).first;
            if (alignment == 1)
                penX += (width - lineWidth) / 2;
            else if (alignment == 2)
                penX += width - lineWidth;
            lineStartX = penX;
        }
        TextVertex* quad = vertices + result.vertexCount;
        // Whitespace still takes four vertices, all at one point and with no triangles, so that
        // code unit i keeps vertices 4i to 4i+3; GetLineWidth's measurements stay in step with
        // this walk.
        if (c == ' ' || c == '\t' || c == '\n')
        {
            if (c == ' ')
            {
                for (int k = 0; k < 4; ++k)
                    quad[k] = {snapped(penX, penY), Vector2f(0, 0)};
                penX += font->GetCharacterWidth(' ', fontSize, fontStyle) * characterSize;
            }
            else if (c == '\t')
            {
                // Stops are counted from the aligned start of the line, as GetLineWidth counts
                // them from 0.
                penX = lineStartX + GetNextTabStop(penX - lineStartX);
                for (int k = 0; k < 4; ++k)
                    quad[k] = {snapped(penX, penY), Vector2f(0, 0)};
            }
            else
            {
                penY -= lineHeight;
                penX = origin.x;
                for (int k = 0; k < 4; ++k)
                    quad[k] = {snapped(penX, penY), Vector2f(0, 0)};
                // The next character then applies alignment again, starting from origin.x.
                lineStart = true;
            }
            result.vertexCount += 4;
            continue;
        }
        Rectf v, t;
        bool flipped = false;
        font->GetCharacterRenderInfo(c, fontSize, fontStyle, v, t, flipped);
        // Render info comes in the font's units and is scaled like the advances.
        v = Rectf(v.x * characterSize, v.y * characterSize, v.width * characterSize, v.height * characterSize);
        float kerning = 0;
        // Kerning pairs with the previous code unit even when that unit is whitespace or a
        // newline.
        if (i > 0 && font->HasKerning() && font->GetKerning(m_Text[size_t(i) - 1], c, &kerning))
            penX += kerning * characterSize;
        // The corners go counter-clockwise from (v.x, v.y), and the UV rectangle's t.y + t.height
        // edge goes on the v.y edge.
        quad[0] = {snapped(penX + v.x, penY + v.y), Vector2f(t.x, t.y + t.height)};
        quad[1] = {snapped(penX + v.x + v.width, penY + v.y), Vector2f(t.x + t.width, t.y + t.height)};
        quad[2] = {snapped(penX + v.x + v.width, penY + v.y + v.height), Vector2f(t.x + t.width, t.y)};
        quad[3] = {snapped(penX + v.x, penY + v.y + v.height), Vector2f(t.x, t.y)};
        if (flipped)
            std::swap(quad[0].uv, quad[2].uv);
        const uint16_t k = uint16_t(result.vertexCount);
        // Two triangles share corner k: for k = 8 the indices are 9, 10, 8 and 10, 11, 8.
        const uint16_t triangles[6] = {uint16_t(k + 1), uint16_t(k + 2), k, uint16_t(k + 2), uint16_t(k + 3), k};
        std::copy(triangles, triangles + 6, indices + result.indexCount);
        result.indexCount += 6;
        result.vertexCount += 4;
        penX += font->GetCharacterWidth(c, fontSize, fontStyle) * characterSize;
        // Rounding after each advance keeps the pen on whole pixels, so the rounding errors do not
        // add up along the line.
        if (snap)
            penX = std::floor(penX + 0.5f);
    }
    return result;
}
