#pragma once
// Lays out a string for the screen-space GUI text element: measures lines and the block, and
// writes one quad per code unit (y up, lines going down from the anchor), with an anchor apart
// from the line alignment, a character size scaling the font's units and optional pixel snapping.
// No wrapping and no cache: the element builds a layout each time. Main thread only.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Font;

struct TextVertex
{
    Vector3f position;
    Vector2f uv;
};
static_assert(sizeof(TextVertex) == 20, "text vertices are 20 bytes");

class TextRendering
{
public:
    enum
    {
        // 4 vertices per code unit in 16-bit indices: longer texts are laid out up to here.
        kMaxLaidOutCharacters = 16382,
    };

    void SetFont(Font* font) { m_Font = font; }
    Font* GetFont() const;
    void SetText(const std::string& utf8);
    void SetText(std::vector<uint16_t> text) { m_Text = std::move(text); }
    const std::vector<uint16_t>& GetText() const { return m_Text; }

    float GetLineHeight() const;
    float GetNextTabStop(float x) const;
    // Width of the line starting at start, and the index after it (after its newline).
    std::pair<float, int> GetLineWidth(int start) const;
    AABB GetTextBounds() const;
    // Writes up to 4 vertices and 6 indices per laid-out code unit; returns the counts and bounds.
    struct Result
    {
        int vertexCount = 0;
        int indexCount = 0;
        AABB bounds;
    };
    Result RenderText(TextVertex* vertices, uint16_t* indices) const;
    int GetLaidOutLength() const;

    float z = 0;
    int16_t alignment = 0;  // 0 left, 1 centre, 2 right
    int16_t anchor = 0;     // 0..8 upper left .. lower right
    float characterSize = 1;
    float lineSpacing = 0;
    float tabSize = 0;
    bool pixelCorrect = false;
    int fontSize = 0;
    int fontStyle = 0;

private:
    void Measure(float& width, float& height, int& lines) const;
    Vector2f AnchorOrigin(float width, float height) const;

    Font* m_Font = nullptr;
    std::vector<uint16_t> m_Text;
};
