#pragma once
// Strings turned into meshes of one textured quad per code unit, laid out in lines with word wrap,
// tab stops, kerning and per-line alignment, and cached: immediate-mode GUI code asks for the
// same texts every event and every frame and gets them generated once. Each entry also keeps the
// position of every character index for cursor queries. Entries unused for 6 frames are dropped.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GUI/UTF16Text.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Font;
class VertexChannelBindings;

class TextMeshGenerator2
{
public:
    enum
    {
        // 16-bit indices address 65536 vertices: 4 per code unit plus the end's slot.
        kMaxLaidOutCharacters = 16382,
    };

    static TextMeshGenerator2& Get(const UTF16Text& text, Font* font, int alignment, float wrapWidth, float tabSize,
                                   int fontSize, int fontStyle);
    static void GarbageCollect();
    static void Flush();
    static size_t GetCacheSize();

    // Where the anchor lies in a rectangle.
    Vector2f GetTextOffset(const Rectf& rect) const;
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    int GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;
    // Draws the quads through the device's per-frame buffer with the current pass's channels.
    void Render(const VertexChannelBindings& bindings);
    Font* GetFont() const;
    Vector2f GetSize() const { return Vector2f(m_Bounds.width, m_Bounds.height); }
    const Rectf& GetBounds() const { return m_Bounds; }
    float GetLineHeight() const { return m_LineHeight; }
    int GetLaidOutLength() const { return int(m_CursorPositions.size()) - 1; }

    // Generated geometry: 4 vertices per laid-out code unit plus the end's; triangles only for
    // drawn characters.
    const std::vector<Vector3f>& GetVertices() const { return m_Vertices; }
    const std::vector<Vector2f>& GetUVs() const { return m_UVs; }
    const std::vector<uint16_t>& GetIndices() const { return m_Indices; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }

    // The frame counter entries are aged by: the time manager's render frames unless replaced.
    typedef int (*FrameSource)();
    static void SetFrameSource(FrameSource source);

    ~TextMeshGenerator2();

private:
    TextMeshGenerator2(const UTF16Text& text, InstanceID font, int alignment, float wrapWidth, float tabSize,
                       int fontSize, int fontStyle);
    void Generate();
    void ShiftCharacters(int first, int last, float dx, float dy);
    void AlignLine(int first, int last, float width);
    int HorizontalClass() const;

    float m_WrapWidth;
    int m_Alignment;
    float m_TabSize;
    InstanceID m_Font;
    int m_FontSize;
    int m_FontStyle;
    Rectf m_Bounds;
    UTF16Text m_Text;
    float m_LineHeight = 0;
    std::vector<Vector3f> m_Vertices;
    std::vector<Vector2f> m_UVs;
    std::vector<uint16_t> m_Indices;
    std::vector<Vector2f> m_CursorPositions;
    int m_LastUsedFrame = 0;
};

// The built-in "Arial.ttf" font, loaded once; null when the resources lack it.
Font* GetBuiltinFont();
// Tests and tools: a font to answer in place of the built-in resource (null restores it).
void SetBuiltinFontOverride(Font* font);
