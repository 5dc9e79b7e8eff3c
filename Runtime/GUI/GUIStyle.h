#pragma once
// The native half of a GUI style: the look settings the managed style copies in, and drawing a
// control with them: one of eight state looks by the control's situation, the look's background
// stretched with fixed borders, the content (text, image or both) placed in the padding by image
// position and alignment, text as a cached text mesh, everything cut to the GUI clip through the
// clip mask. The same placement answers size, cursor position and index-under-point queries.
// Main thread only, inside GUI passes; drawing happens on repaint after the clip has loaded the
// projection.
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GUI/UTF16Text.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Font;
class Texture;
class Texture2D;
class TextMeshGenerator2;
namespace Quarn
{
class Material;
}

struct GUIStyleState
{
    PPtr<Texture2D> background;
    ColorRGBAf textColor = ColorRGBAf(0, 0, 0, 1);
};

struct RectOffset
{
    int left = 0, right = 0, top = 0, bottom = 0;
    Rectf Remove(const Rectf& r) const { return Rectf(r.x + left, r.y + top, r.width - left - right, r.height - top - bottom); }
    Rectf Add(const Rectf& r) const { return Rectf(r.x - left, r.y - top, r.width + left + right, r.height + top + bottom); }
};

enum ImagePosition
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

// Where content lands inside a style's content rectangle.
struct GUIContentPlacement
{
    Rectf imageRect;  // zero width: no image drawn
    Rectf textRect;   // zero width: no text drawn
    Vector2f contentSize;
};

class GUIStyle
{
public:
    GUIStyleState normal, hover, active, focused, onNormal, onHover, onActive, onFocused;
    RectOffset border, margin, padding, overflow;
    PPtr<Font> font;
    int alignment = 0;
    bool wordWrap = false;
    int clipping = 0;
    int imagePosition = kImageLeft;
    Vector2f contentOffset = Vector2f(0, 0);
    Vector2f clipOffset = Vector2f(0, 0);
    float fixedWidth = 0, fixedHeight = 0;
    int fontSize = 0;
    int fontStyle = 0;

    Font* GetCurrentFont() const;
    const GUIStyleState& SelectState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    TextMeshGenerator2* GetGeneratedText(const UTF16Text& text, const Rectf& rect, Texture* image) const;
    GUIContentPlacement PlaceContent(const Rectf& rect, const UTF16Text& text, Texture* image) const;

    void Draw(const Rectf& rect, const UTF16Text& text, Texture* image, bool isHover, bool isActive, bool on,
              bool hasKeyboardFocus) const;
    void DrawWithTextSelection(const Rectf& rect, const UTF16Text& text, Texture* image, bool isHover, bool isActive,
                               bool on, bool hasKeyboardFocus, bool composition, int first, int last,
                               const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawCursor(const Rectf& rect, const UTF16Text& text, Texture* image, int index, const ColorRGBAf& cursorColor) const;
    Vector2f CalcSize(const UTF16Text& text, Texture* image) const;
    float GetLineHeight() const;
    Vector2f GetCursorPixelPosition(const Rectf& rect, const UTF16Text& text, Texture* image, int index) const;
    int GetCursorStringIndex(const Rectf& rect, const UTF16Text& text, Texture* image, const Vector2f& point) const;

    // The rectangles that highlight first..last (cursor-relative pixel positions of a text mesh),
    // inside a content rectangle: 1 on one line, up to 3 across lines.
    std::vector<Rectf> CalculateSelectionRects(const Rectf& contentRect, const Vector2f& from, const Vector2f& to,
                                               float lineHeight) const;

    static void SetDefaultFont(Font* font);
    static Quarn::Material* GetBlitMaterial();
    static Quarn::Material* GetBlendMaterial();
    static Quarn::Material* GetTextMaterial();
    static void InitializeGUIClipTexture();

private:
    Rectf PrepareRect(const Rectf& rect, bool flooring) const;
    void DrawBackground(const Rectf& rect, const GUIStyleState& state) const;
    void DrawContent(const Rectf& rect, const UTF16Text& text, Texture* image, const GUIStyleState& state) const;
    void DrawTextMesh(TextMeshGenerator2& mesh, const Rectf& textRect, const ColorRGBAf& color) const;
    void DrawTextSelection(const Rectf& rect, const UTF16Text& text, Texture* image, int first, int last,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawCompositionUnderline(const Rectf& rect, const UTF16Text& text, Texture* image, int first, int last,
                                  const ColorRGBAf& color) const;
};

// The process-wide GUI tint colours and enabled flag the managed GUI sets.
void SetGUIColor(const ColorRGBAf& color);
void SetGUIBackgroundColor(const ColorRGBAf& color);
void SetGUIContentColor(const ColorRGBAf& color);
void SetGUIEnabled(bool enabled);
bool GetGUIEnabled();
ColorRGBAf GetGUIColor();
// Forgets the lazily made materials, mask and fonts (engine clean-up; tests start again).
void CleanupGUIStyleResources();
