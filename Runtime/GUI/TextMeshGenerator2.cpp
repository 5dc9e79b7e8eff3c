/*
 * Lays out UTF-16 text with a font into glyph quads, UVs, 16-bit triangle indices and one cursor
 * position per character plus the end. Each layout is cached in a process-wide list, keyed by
 * font, alignment, wrap width, tab size, size, style and text. Get returns a matching entry or
 * generates a new one. Get and Render stamp the current frame, GarbageCollect deletes entries
 * unused for more than five frames, and Flush deletes them all. Layout coordinates are relative to
 * an origin set by the alignment; GetTextOffset places that origin in a rectangle for cursor
 * queries. The frame source and built-in font can be replaced.
 */
#include "Runtime/GUI/TextMeshGenerator2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Owns its entries: they are allocated in Get and deleted only by GarbageCollect or Flush.
std::vector<TextMeshGenerator2*>& Cache()
{
    static std::vector<TextMeshGenerator2*> cache;
    return cache;
}

int TimeManagerFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager every stamp is frame 0, so GarbageCollect removes nothing.
    return time ? time->GetRenderFrameCount() : 0;
}

TextMeshGenerator2::FrameSource gFrameSource = &TimeManagerFrame;
PPtr<Font> gBuiltinFont;
// The load is tried once; later calls return the stored PPtr even if that load found nothing.
bool gBuiltinFontLoaded = false;
Font* gBuiltinFontOverride = nullptr;

float Round(float value)
{
    // Rounds halves upward: 2.5 becomes 3 and -2.5 becomes -2.
    return std::floor(value + 0.5f);
}

enum HorizontalClass
{
    kLeft,
    kCentre,
    kRight
};
}

Font* GetBuiltinFont()
{
    if (gBuiltinFontOverride)
        return gBuiltinFontOverride;
    if (!gBuiltinFontLoaded)
    {
        gBuiltinFontLoaded = true;
        gBuiltinFont = GetBuiltinResource<Font>("Arial.ttf");
    }
    return gBuiltinFont;
}

void SetBuiltinFontOverride(Font* font)
{
    gBuiltinFontOverride = font;
}

void TextMeshGenerator2::SetFrameSource(FrameSource source)
{
    // Passing null restores the time-manager frame count.
    gFrameSource = source ? source : &TimeManagerFrame;
}

TextMeshGenerator2::TextMeshGenerator2(const UTF16Text& text, InstanceID font, int alignment, float wrapWidth,
                                       float tabSize, int fontSize, int fontStyle)
    : m_WrapWidth(wrapWidth),
      m_Alignment(alignment == 9 ? 0 : alignment),
      m_TabSize(tabSize),
      m_Font(font),
      m_FontSize(fontSize),
      m_FontStyle(fontStyle),
      m_Text(CopyUTF16Text(text))
{
}

TextMeshGenerator2::~TextMeshGenerator2()
{
    FreeUTF16Text(m_Text);
}

size_t TextMeshGenerator2::GetCacheSize()
{
    return Cache().size();
}

TextMeshGenerator2& TextMeshGenerator2::Get(const UTF16Text& text, Font* font, int alignment, float wrapWidth,
                                            float tabSize, int fontSize, int fontStyle)
{
    // A null font falls back to the built-in one, so both share cache entries.
    if (!font)
        font = GetBuiltinFont();
    bool overrideRequested = false;
    // Size and style are zeroed for fonts that cannot use them, so all such requests share one
    // entry; the warning is issued only on a cache miss, not on every lookup.
    if (!font || !font->IsDynamic())
    {
        overrideRequested = fontSize != 0 || fontStyle != 0;
        fontSize = 0;
        fontStyle = 0;
    }
    const InstanceID fontID = font ? font->GetInstanceID() : 0;
    for (TextMeshGenerator2* entry : Cache())
    {
        // A requested alignment of 9 matches an entry of any alignment; the constructor stores 9
        // as 0.
        if (entry->m_Font == fontID && (alignment == 9 || entry->m_Alignment == alignment) &&
            entry->m_WrapWidth == wrapWidth && entry->m_TabSize == tabSize && entry->m_FontSize == fontSize &&
            entry->m_FontStyle == fontStyle && entry->m_Text == text)
        {
            entry->m_LastUsedFrame = gFrameSource();
            return *entry;
        }
    }
    if (overrideRequested)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    TextMeshGenerator2* entry = new TextMeshGenerator2(text, fontID, alignment, wrapWidth, tabSize, fontSize, fontStyle);
    // The layout is generated once, when the entry is created, and reused for every later hit.
    entry->Generate();
    Cache().push_back(entry);
    return *entry;
}

void TextMeshGenerator2::GarbageCollect()
{
    std::vector<TextMeshGenerator2*>& cache = Cache();
    const int frame = gFrameSource();
    // The loop runs backwards so that erasing an entry does not skip the one after it.
    for (size_t i = cache.size(); i-- > 0;)
    {
        // An entry last used at frame 10 is deleted from frame 16 onward.
        if (frame - cache[i]->m_LastUsedFrame > 5)
        {
            delete cache[i];
            cache.erase(cache.begin() + std::ptrdiff_t(i));
        }
    }
}

void TextMeshGenerator2::Flush()
{
    std::vector<TextMeshGenerator2*>& cache = Cache();
    while (!cache.empty())
    {
        delete cache.back();
        cache.pop_back();
    }
}

Font* TextMeshGenerator2::GetFont() const
{
    // A font that can no longer be found by instance ID falls back to the built-in font.
    if (Object* object = LookupObjectByInstanceID(m_Font))
        return static_cast<Font*>(object);
    return GetBuiltinFont();
}

int TextMeshGenerator2::HorizontalClass() const
{
    // Alignment modulo 3 selects the column: 4 gives centre and 8 gives right.
    return m_Alignment % 3 == 0 ? kLeft : (m_Alignment % 3 == 1 ? kCentre : kRight);
}

// Moves the four vertices and the cursor position of every character from first to last,
// inclusive.
void TextMeshGenerator2::ShiftCharacters(int first, int last, float dx, float dy)
{
    for (int i = first; i <= last; ++i)
    {
        for (int k = 0; k < 4; ++k)
        {
            m_Vertices[size_t(i) * 4 + k].x += dx;
            m_Vertices[size_t(i) * 4 + k].y += dy;
        }
        m_CursorPositions[size_t(i)].x += dx;
        m_CursorPositions[size_t(i)].y += dy;
    }
}

// Lines are built from x = 0. Right alignment shifts a line left by its full width so it ends at
// 0. Centre alignment shifts it by half the width, rounded, so a 75-wide line moves by -37.
void TextMeshGenerator2::AlignLine(int first, int last, float width)
{
    switch (HorizontalClass())
    {
    case kRight:
        ShiftCharacters(first, last, -width, 0);
        break;
    case kCentre:
        ShiftCharacters(first, last, Round(-0.5f * width), 0);
        break;
    default:
        break;
    }
}

void TextMeshGenerator2::Generate()
{
    Font* font = GetFont();
    int n = m_Text.length;
    // Glyphs are prepared for the whole text before any width or render info is read.
    if (font)
        font->PrepareCharacters(m_Text.text, n, m_FontSize, m_FontStyle);
    // Indices are 16-bit and each character uses four vertices plus four for the end slot, so
    // longer texts are cut to kMaxLaidOutCharacters.
    if (4 * (n + 1) > 65535)
        n = kMaxLaidOutCharacters;
    const uint16_t* text = m_Text.text;
    const float lineHeight = font ? Round(font->GetLineSpacing(m_FontSize)) : 0.0f;
    m_LineHeight = lineHeight;

    // There are n+1 slots: the extra one holds the end-of-text cursor and its empty quad.
    m_Vertices.assign(size_t(4) * (n + 1), Vector3f(0, 0, 0));
    m_UVs.assign(size_t(4) * (n + 1), Vector2f(0, 0));
    m_CursorPositions.assign(size_t(n) + 1, Vector2f(0, 0));
    m_Indices.clear();
    m_Indices.reserve(size_t(6) * n);

    // A wrap width of 0 turns wrapping off.
    const bool wrap = m_WrapWidth != 0.0f;
    // lineWidth excludes trailing whitespace, because pendingWhitespace is added to it only when a
    // glyph follows. whitespaceStartX is where the whitespace before the current word begins,
    // afterWhitespaceX is where that word starts, and lastBreak is the first index after the last
    // break character.
    float penX = 0, y = 0, lineWidth = 0, maxWidth = 0, pendingWhitespace = 0, wordWidth = 0;
    float whitespaceStartX = 0, afterWhitespaceX = 0;
    int lineStart = 0, lastBreak = 0;

    // Spaces, tabs, newlines and the end slot get zero-size quads and no indices, so their vertex
    // slots draw nothing.
    auto collapsedQuad = [&](int i, float x, float atY) {
        for (int k = 0; k < 4; ++k)
            m_Vertices[size_t(i) * 4 + k] = Vector3f(x, atY, 0);
    };

    for (int i = 0; i <= n; ++i)
    {
        // Each cursor position is recorded before the character moves the pen, so cursor i is the
        // left edge of character i.
        m_CursorPositions[size_t(i)] = Vector2f(penX, y);
        const int c = i < n ? text[i] : -1;
        if (c == -1 || c == '\n')
        {
            collapsedQuad(i, penX, y);
            lastBreak = i + 1;
            // The line is aligned by its width without trailing spaces: for "ab  \n" only the
            // width of "ab" counts.
            AlignLine(lineStart, i, lineWidth);
            lineStart = i + 1;
            maxWidth = std::max(maxWidth, lineWidth);
            // Lines stack downward by lineHeight, so after the end slot y is the total height
            // stored in m_Bounds.
            y += lineHeight;
            penX = pendingWhitespace = lineWidth = 0;
        }
        else if (c == ' ')
        {
            collapsedQuad(i, penX, y);
            if (pendingWhitespace == 0)
                whitespaceStartX = penX;
            lastBreak = i + 1;
            // The space advance is not rounded, unlike glyph advances.
            const float advance = font ? font->GetCharacterWidth(' ', m_FontSize, m_FontStyle) : 0.0f;
            penX += advance;
            pendingWhitespace += advance;
            afterWhitespaceX = penX;
            wordWidth = 0;
        }
        else if (c == '\t')
        {
            if (pendingWhitespace == 0)
                whitespaceStartX = penX;
            // The next tab stop always lies strictly beyond the pen: with a tab size of 40, a pen
            // at 35 goes to 40 and a pen at 40 goes to 80.
            const float stop = m_TabSize * (std::floor(penX / m_TabSize) + 1);
            // If the stop would pass the wrap width, the line ends before the tab and the tab
            // starts the next line, leaving the pen one tab stop in.
            if (wrap && stop > m_WrapWidth)
            {
                AlignLine(lineStart, i - 1, lineWidth);
                maxWidth = std::max(maxWidth, lineWidth);
                y += lineHeight;
                lineStart = lastBreak = i + 1;
                penX = lineWidth = m_TabSize;
                pendingWhitespace = 0;
                collapsedQuad(i, m_TabSize, y);
            }
            else
            {
                collapsedQuad(i, stop, y);
                // Unlike spaces, a tab counts fully toward the line width.
                penX = lineWidth = afterWhitespaceX = stop;
                pendingWhitespace = 0;
                wordWidth = 0;
                lastBreak = i + 1;
            }
        }
        else
        {
            Rectf v, t;
            bool flipped = false;
            float advance = 0;
            if (font)
            {
                font->GetCharacterRenderInfo(c, m_FontSize, m_FontStyle, v, t, flipped);
                advance = Round(font->GetCharacterWidth(c, m_FontSize, m_FontStyle));
                float kerning = 0;
                // Kerning between the previous and current character moves the pen before the
                // glyph is placed.
                if (i > 0 && font->HasKerning() && font->GetKerning(text[i - 1], uint16_t(c), &kerning))
                    penX += kerning;
            }
            v = Rectf(Round(v.x), Round(v.y), Round(v.width), Round(v.height));
            Vector3f* quad = &m_Vertices[size_t(i) * 4];
            Vector2f* uv = &m_UVs[size_t(i) * 4];
            quad[0] = Vector3f(penX + v.x, y - v.y, 0);
            quad[1] = Vector3f(penX + v.x + v.width, y - v.y, 0);
            quad[2] = Vector3f(penX + v.x + v.width, y - (v.y + v.height), 0);
            quad[3] = Vector3f(penX + v.x, y - (v.y + v.height), 0);
            uv[0] = Vector2f(t.x, t.y + t.height);
            uv[1] = Vector2f(t.x + t.width, t.y + t.height);
            uv[2] = Vector2f(t.x + t.width, t.y);
            uv[3] = Vector2f(t.x, t.y);
            // For glyphs the font reports as flipped, UV corners 0 and 2 are swapped.
            if (flipped)
                std::swap(uv[0], uv[2]);
            const uint16_t k = uint16_t(4 * i);
            // Two triangles per glyph, (1,2,0) and (2,3,0). 4*i fits in 16 bits because of the cap
            // on n above.
            const uint16_t triangles[6] = {uint16_t(k + 1), uint16_t(k + 2), k, uint16_t(k + 2), uint16_t(k + 3), k};
            m_Indices.insert(m_Indices.end(), triangles, triangles + 6);

            // The test uses the glyph's right edge before the pen advances. With a wrap width of
            // 100, an advance of 20 and a pen at 90, the glyph would end at 110 and so wraps.
            if (wrap && penX + advance > m_WrapWidth)
            {
                // No break has occurred on this line yet.
                if (lastBreak == lineStart)
                {
                    // A word longer than the line breaks before the first character that does not fit.
                    lastBreak = i;
                    // The forced break puts the current character at the start of the next line,
                    // so the next line starts with no word width behind it.
                    whitespaceStartX = afterWhitespaceX = penX;
                    wordWidth = 0;
                }
                AlignLine(lineStart, lastBreak - 1, whitespaceStartX);
                // In "aaa bbb" with advances of 20, a space of 10 and a wrap width of 100, the
                // second b at pen 90 wraps. Characters 4..5 move by -70 and down one line, the
                // first line is aligned with width 60, and the pen becomes 20.
                ShiftCharacters(lastBreak, i, -afterWhitespaceX, lineHeight);
                // The finished line ends where its trailing whitespace starts; the word that moved
                // down belongs to the next line's width.
                maxWidth = std::max(maxWidth, whitespaceStartX);
                lineStart = lastBreak;
                penX -= afterWhitespaceX;
                y += lineHeight;
                // The new line's width so far is the width of the word that moved down.
                lineWidth = wordWidth;
                afterWhitespaceX = 0;
                pendingWhitespace = 0;
            }
            penX += advance;
            wordWidth += advance;
            lineWidth += pendingWhitespace + advance;
            pendingWhitespace = 0;
        }
    }

    // The bounds sit around the origin the same way the lines do: starting at minus half the width
    // when centred, or minus the full width when right-aligned.
    const float width = Round(maxWidth);
    float x = 0;
    if (HorizontalClass() == kCentre)
        x = -Round(0.5f * maxWidth);
    else if (HorizontalClass() == kRight)
        x = -width;
    m_Bounds = Rectf(x, 0, width, y);
}

Vector2f TextMeshGenerator2::GetTextOffset(const Rectf& rect) const
{
    float x = rect.x;
    if (HorizontalClass() == kCentre)
        x = rect.x + rect.width * 0.5f;
    else if (HorizontalClass() == kRight)
        x = rect.x + rect.width;
    float y = rect.y;
    if (m_Alignment >= 3 && m_Alignment <= 5)
        y = rect.y + (rect.height - m_Bounds.height) * 0.5f;
    else if (m_Alignment >= 6 && m_Alignment <= 8)
        y = rect.y + rect.height - m_Bounds.height;
    return Vector2f(Round(x), Round(y));
}

Vector2f TextMeshGenerator2::GetCursorPosition(const Rectf& rect, int index) const
{
    const int last = GetLaidOutLength();
    // Out-of-range indices are clamped to 0..GetLaidOutLength().
    index = std::clamp(index, 0, last);
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f& position = m_CursorPositions[size_t(index)];
    return Vector2f(position.x + offset.x, position.y + offset.y);
}

// Binary search over cursor positions, which are ordered by line and then by x. Each cursor owns
// the band from its line's top to one line height below, and from the midpoint with its left
// neighbour to the midpoint with its right neighbour. Line ends extend to ±10000. With cursors at
// x 0, 20 and 40, a point at x 25 returns index 1.
int TextMeshGenerator2::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f q(point.x - offset.x, point.y - offset.y);
    const int count = int(m_CursorPositions.size());
    int low = 0, high = count - 1;
    while (low <= high)
    {
        const int middle = (low + high) / 2;
        const Vector2f& p = m_CursorPositions[size_t(middle)];
        // The point is at least one line below this cursor, so the answer lies later.
        if (q.y - m_LineHeight >= p.y)
        {
            low = middle + 1;
            continue;
        }
        if (q.y < p.y)
        {
            high = middle - 1;
            continue;
        }
        const bool nextOnLine = middle + 1 < count && m_CursorPositions[size_t(middle) + 1].y == p.y;
        const float right = nextOnLine ? (p.x + m_CursorPositions[size_t(middle) + 1].x) * 0.5f : 10000.0f;
        if (q.x > right)
        {
            low = middle + 1;
            continue;
        }
        float left;
        if (middle == 0)
            left = p.x;
        else if (m_CursorPositions[size_t(middle) - 1].y == p.y)
            left = (p.x + m_CursorPositions[size_t(middle) - 1].x) * 0.5f;
        else
            left = -10000.0f;
        if (q.x < left)
        {
            high = middle - 1;
            continue;
        }
        return middle;
    }
    // With no matching band, the last high is returned, clamped so a point above the text gives 0.
    return std::max(high, 0);
}

void TextMeshGenerator2::Render(const VertexChannelBindings& bindings)
{
    // The frame is stamped even when nothing is drawn, so the entry stays cached while the text is
    // in use.
    m_LastUsedFrame = gFrameSource();
    // A text with no glyph quads, such as one made only of spaces, has no indices and draws
    // nothing.
    if (m_Indices.empty() || !IsGfxDevice())
        return;
    // Vertices are interleaved as position then UV, in the order the channel mask below declares.
    struct TextVertex
    {
        Vector3f position;
        Vector2f uv;
    };
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertexOut = nullptr;
    void* indexOut = nullptr;
    const int vertexCount = int(m_Vertices.size());
    const int indexCount = int(m_Indices.size());
    // If no chunk is available, nothing is drawn this call.
    if (!vbo.GetChunk(kVertexChannelMaskVertex | kVertexChannelMaskUV0, vertexCount, indexCount, kChunkTriangles,
                      &vertexOut, &indexOut))
        return;
    TextVertex* out = static_cast<TextVertex*>(vertexOut);
    for (int i = 0; i < vertexCount; ++i)
        out[i] = {m_Vertices[size_t(i)], m_UVs[size_t(i)]};
    std::memcpy(indexOut, m_Indices.data(), sizeof(uint16_t) * size_t(indexCount));
    vbo.ReleaseChunk(vertexCount, indexCount);
    // Each glyph adds six indices, so indexCount / 3 is two triangles per glyph.
    vbo.DrawChunk(bindings, indexCount / 3);
}
