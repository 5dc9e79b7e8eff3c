#pragma once
// A texture drawn as a screen rectangle over a camera's image: its transform gives the viewport
// position and size, a pixel inset adjusts it, and four borders keep their pixel size while the
// middle stretches. Main thread only.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Color.h"

class Texture;
namespace Quarn
{
class Material;
}

class GUITexture : public GUIElement
{
    REGISTER_DERIVED_CLASS(GUITexture, GUIElement)
    DECLARE_OBJECT_SERIALIZE(GUITexture)
public:
    GUITexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GUITexture() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    void SetTexture(Texture* texture);
    Texture* GetTexture() const;
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int left, int right, int top, int bottom);

    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;

private:
    void BuildPropertySheet();
    void DestroyPropertySheet();

    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color;
    Rectf m_PixelInset;
    // The element's own material for the GUI-texture shader, rebuilt only when the texture's size
    // or the quality level in use changes. Held by reference: a sweep of all objects may take it first.
    PPtr<Quarn::Material> m_Sheet;
    int m_CachedWidth = 0;
    int m_CachedHeight = 0;
    int m_CachedQuality = 0;
};
