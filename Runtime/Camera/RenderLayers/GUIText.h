#pragma once
// One string drawn in screen space over a camera's image. The transform's world x and y are
// viewport coordinates; the anchor hangs the text block from that point. In pixel-correct mode
// the text keeps the font's pixel size, snapped to whole pixels; otherwise it scales with the
// transform and the viewport. Main thread only.
#include <string>
#include <utility>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Vector2.h"

class Font;
class TextRendering;
namespace Quarn
{
class Material;
}

class GUIText : public GUIElement
{
    REGISTER_DERIVED_CLASS(GUIText, GUIElement)
    DECLARE_OBJECT_SERIALIZE(GUIText)
public:
    GUIText(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GUIText() override;

    void Reset() override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The font and material drawn with (the built-in font and its material stand in for missing
    // ones); either may be null.
    std::pair<Font*, Quarn::Material*> GetFontAndMaterial();
    Font* GetFont();

    void SetText(const std::string& text) { m_Text = text; }
    const std::string& GetText() const { return m_Text; }
    void SetFont(Font* font);
    void SetMaterial(Quarn::Material* material);
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    void SetPixelCorrect(bool pixelCorrect) { m_PixelCorrect = pixelCorrect; }
    void SetAnchor(int anchor) { m_Anchor = SInt16(anchor); }
    void SetAlignment(int alignment) { m_Alignment = SInt16(alignment); }

    // Forgets the cached built-in font (tests and engine clean-up).
    static void CleanupClass();

private:
    void FillTextSettings(TextRendering& settings, Font& font) const;

    std::string m_Text;
    SInt16 m_Alignment = 0;
    SInt16 m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    Vector2f m_PixelOffset;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    PPtr<Font> m_Font;
    PPtr<Quarn::Material> m_Material;
};
