/*
 * Draws styled GUI elements from module-wide tint, enabled and font state. Draw and
 * DrawWithTextSelection snap the rect, choose a state by hover, active, on and focus, draw the
 * background, then place and draw text and image; text-editing draws put selection, caret or
 * composition underline between background and content. Materials and a small generated clip mask
 * are made on first use; the mask is installed as a global shader texture whose matrix
 * SetGUIClipTextureMatrix writes, and clipped draws swap that clip rect and restore it afterwards.
 */
#include "Runtime/GUI/GUIStyle.h"

#include <algorithm>
#include <cmath>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/properties.h"
#include "External/shivra/Library/texenv.h"
#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

using Quarn::Material;

namespace
{
// Tab width handed to the text generator for every mesh.
const float kTabSize = 16.0f;

// Tints combine by multiplication: background uses gColor times gBackgroundColor, text the state's
// text colour times gColor times gContentColor, images gColor times gContentColor.
ColorRGBAf gColor(1, 1, 1, 1);
ColorRGBAf gBackgroundColor(1, 1, 1, 1);
ColorRGBAf gContentColor(1, 1, 1, 1);
bool gEnabled = true;
PPtr<Font> gDefaultFont;
// CleanupGUIStyleResources only nulls these, so the next Get*Material call makes new ones.
Material* gBlitMaterial = nullptr;
Material* gBlendMaterial = nullptr;
Material* gTextMaterial = nullptr;
Texture2D* gClipTexture = nullptr;

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Half alpha while the GUI is disabled.
ColorRGBAf DisabledAware(ColorRGBAf color)
{
    // Alpha 0.8 becomes 0.4 while disabled.
    if (!gEnabled)
        color.a *= 0.5f;
    return color;
}

bool HasBackground(const GUIStyleState& state)
{
    return !state.background.IsNull();
}

float Round(float value)
{
    // Rounds halves up: 2.5 gives 3, -2.5 gives -2.
    return std::floor(value + 0.5f);
}

Material* MakeMaterial(Material*& slot, const char* shaderName)
{
    // Made once per slot; a missing shader leaves the slot null, so the next call tries again.
    if (!slot)
    {
        if (Shader* shader = GetBuiltinResource<Shader>(shaderName))
        {
            slot = Material::CreateMaterial(shader, 13);
            // Every material creation also makes sure the clip mask exists, so any draw with these
            // materials finds _GUIClipTexture set.
            GUIStyle::InitializeGUIClipTexture();
        }
    }
    return slot;
}

void ClipMaskTexel(Texture2D*, uint8_t* pixel, int x, int y, int width, int height)
{
    *pixel = (x == 0 || y == 0 || x == width - 1 || y == height - 1) ? 0 : 255;
}

int PropertyName(const char* name)
{
    return InternShaderPropertyName(name);
}

// Runs draw with the clip mask cut to rect for its duration, then restores the previous clip.
template<class Draw>
void WithClipRect(const Rectf& rect, Draw draw)
{
    // The new rect is intersected with the current clip, so a nested clip can never widen it, and
    // the previous rect is restored after draw.
    const Rectf previous = GetGUIClipRect();
    Rectf cut = rect;
    cut.Intersect(previous);
    SetGUIClipTextureMatrix(cut);
    draw();
    SetGUIClipTextureMatrix(previous);
}
}

// These setters only store; every later draw reads them until CleanupGUIStyleResources resets them
// to opaque white and enabled.
void SetGUIColor(const ColorRGBAf& color)
{
    gColor = color;
}
void SetGUIBackgroundColor(const ColorRGBAf& color)
{
    gBackgroundColor = color;
}
void SetGUIContentColor(const ColorRGBAf& color)
{
    gContentColor = color;
}
void SetGUIEnabled(bool enabled)
{
    gEnabled = enabled;
}
bool GetGUIEnabled()
{
    return gEnabled;
}
ColorRGBAf GetGUIColor()
{
    return gColor;
}

void CleanupGUIStyleResources()
{
    gBlitMaterial = gBlendMaterial = gTextMaterial = nullptr;
    gClipTexture = nullptr;
    gDefaultFont = PPtr<Font>();
    gColor = gBackgroundColor = gContentColor = ColorRGBAf(1, 1, 1, 1);
    gEnabled = true;
}

void GUIStyle::SetDefaultFont(Font* font)
{
    // Null falls back to the built-in font.
    gDefaultFont = font ? font : GetBuiltinFont();
}

Material* GUIStyle::GetBlitMaterial()
{
    return MakeMaterial(gBlitMaterial, "Internal-GUITextureBlit.shader");
}
Material* GUIStyle::GetBlendMaterial()
{
    return MakeMaterial(gBlendMaterial, "Internal-GUITextureClip.shader");
}
Material* GUIStyle::GetTextMaterial()
{
    return MakeMaterial(gTextMaterial, "Internal-GUITextureClipText.shader");
}

void GUIStyle::InitializeGUIClipTexture()
{
    // Made once and only with a graphics device; if generation fails the pointer stays null and a
    // later call retries.
    if (gClipTexture || !IsGfxDevice())
        return;
    gClipTexture = CreateGeneratedTexture(16, 16, kTexFormatAlpha8, &ClipMaskTexel, false);
    if (!gClipTexture)
        return;
    gClipTexture->SetHideFlags(13);
    // Nearest filtering keeps the mask edge hard, and clamping extends the transparent ring beyond
    // the texture.
    gClipTexture->SetFilterMode(kTexFilterNearest);
    gClipTexture->SetWrapMode(kTexWrapClamp);
    TexEnvTextureInfo info = DescribeTextureForTexEnv(*gClipTexture);
    Shivra::PropertyStore& globals = Shivra::GetGlobalProperties();
    const int name = PropertyName("_GUIClipTexture");
    globals.SetTexture(name, &info);
    if (TexEnv* env = globals.GetOrCreateTextureProperty(name).texEnv)
    {
        env->SetMatrixProperty(PropertyName("_GUIClipTextureMatrix"));
        // GUI vertices carry no clip coordinates: the mask is looked up at the eye-space position,
        // which is the GUI's local pixel space (the text path's view matrix included).
        env->SetTexGen(kTexGenEyeLinear);
    }
}

Font* GUIStyle::GetCurrentFont() const
{
    // Fallback order: the style's own font, the default font, the built-in font; null when none
    // loads, and callers then draw no text.
    if (Font* own = font)
        return own;
    if (Font* fallback = gDefaultFont)
        return fallback;
    if (Font* builtin = GetBuiltinFont())
        return builtin;
    LogMessage("Couldn't load default font or font material!", 0, QUARN_LOG_SOURCE, __LINE__, kLogModeLog);
    return nullptr;
}

const GUIStyleState& GUIStyle::SelectState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    const GUIStyleState& familyNormal = on ? onNormal : normal;
    const GUIStyleState& familyHover = on ? onHover : hover;
    const GUIStyleState& familyActive = on ? onActive : active;
    const GUIStyleState& familyFocused = on ? onFocused : focused;
    // Inside the on or off family the later checks win: active (only while also hovering) over
    // focused over hover; a state is only taken when it has a background.
    const GUIStyleState* candidate = (isHover && HasBackground(familyHover)) ? &familyHover : nullptr;
    if (hasKeyboardFocus)
    {
        if (HasBackground(familyFocused))
            candidate = &familyFocused;
        else if (HasBackground(familyHover))
            candidate = &familyHover;
    }
    if (isActive && isHover && HasBackground(familyActive))
        candidate = &familyActive;
    // While the GUI is disabled the hover, focus and active states are never used.
    const bool usable = gEnabled && candidate && HasBackground(*candidate);
    if (!on)
        return usable ? *candidate : normal;
    if (usable)
        return *candidate;
    // On, hovering, onHover without background and onNormal with one gives onNormal; without
    // onNormal's background the off normal state is used.
    return HasBackground(onNormal) ? onNormal : normal;
}

Rectf GUIStyle::PrepareRect(const Rectf& rect, bool flooring) const
{
    Rectf r = rect;
    // A non-zero fixed size replaces the rect's size before rounding.
    if (fixedWidth != 0)
        r.width = fixedWidth;
    if (fixedHeight != 0)
        r.height = fixedHeight;
    if (flooring)
        return Rectf(std::floor(r.x), std::floor(r.y), std::floor(r.width), std::floor(r.height));
    // Floors the edges rather than the size: x 1.6 and width 2.6 give x 1 and width 3 (right edge
    // 4.2 floors to 4), while flooring gives width 2.
    return Rectf(std::floor(r.x), std::floor(r.y), std::floor(r.x + r.width) - std::floor(r.x),
                 std::floor(r.y + r.height) - std::floor(r.y));
}

TextMeshGenerator2* GUIStyle::GetGeneratedText(const UTF16Text& text, const Rectf& rect, Texture* image) const
{
    Font* current = GetCurrentFont();
    if (!current)
        return nullptr;
    // A wrap width of 0 is what the generator gets when the style does not wrap.
    float wrapWidth = 0;
    int size = fontSize, style = fontStyle;
    if (wordWrap)
    {
        const Rectf content = padding.Remove(rect);
        // Only under word wrap does an image-only style produce no mesh.
        if (imagePosition == kImageOnly)
            return nullptr;
        wrapWidth = content.width;
        if (imagePosition == kImageLeft && image && image->GetDataWidth() > 0 && image->GetDataHeight() > 0)
        {
            const float scale = std::clamp(std::min(content.width / image->GetDataWidth(),
                                                    content.height / image->GetDataHeight()),
                                           0.0f, 1.0f);
            // Content 100 by 20 with a 64 by 32 image: scale min(1.5625, 0.625) is 0.625, so the
            // text wraps at 100 - 40 = 60.
            wrapWidth = content.width - Round(scale * image->GetDataWidth());
        }
        if (font.IsNull())
            size = style = 0;
    }
    return &TextMeshGenerator2::Get(text, current, alignment, wrapWidth, kTabSize, size, style);
}

GUIContentPlacement GUIStyle::PlaceContent(const Rectf& rect, const UTF16Text& text, Texture* image) const
{
    GUIContentPlacement placement;
    const Rectf content = padding.Remove(rect);
    Vector2f textSize(0, 0);
    if (imagePosition != kImageOnly && text.length > 0)
        if (TextMeshGenerator2* mesh = GetGeneratedText(text, rect, image))
            textSize = mesh->GetSize();
    float iw = 0, ih = 0;
    if (image && imagePosition != kTextOnly)
    {
        iw = float(image->GetDataWidth());
        ih = float(image->GetDataHeight());
    }
    const float tw = textSize.x, th = textSize.y, cw = content.width, ch = content.height;
    float contentWidth = 0, contentHeight = 0;
    switch (imagePosition)
    {
    case kImageLeft:
        if (iw > 0)
        {
            // Text width is reserved first: content 100 by 50, text 60 wide, image 64 by 64 gives
            // scale min(40/64, 50/64), so the image shrinks to 40 by 40; the scale never exceeds
            // 1.
            const float scale = std::clamp(std::min((cw - tw) / iw, ch / ih), 0.0f, 1.0f);
            iw = Round(scale * iw);
            ih = Round(scale * ih);
        }
        contentWidth = iw + tw;
        contentHeight = std::max(ih, th);
        break;
    case kImageAbove:
        if (iw > 0)
        {
            const float scale = std::clamp(std::min(cw / iw, (ch - th) / ih), 0.0f, 1.0f);
            iw = Round(scale * iw);
            ih = Round(scale * ih);
        }
        contentWidth = std::max(iw, tw);
        contentHeight = ih + th;
        break;
    case kImageOnly:
        if (iw > 0)
        {
            // Image-only scaling has no lower clamp, unlike the two mixed layouts.
            const float scale = std::min(std::min(cw / iw, ch / ih), 1.0f);
            iw = Round(scale * iw);
            ih = Round(scale * ih);
        }
        contentWidth = iw;
        contentHeight = ih;
        break;
    case kTextOnly:
        contentWidth = tw;
        contentHeight = th;
        break;
    default:
        // An unknown image position returns the placement as default-constructed.
        return placement;
    }
    placement.contentSize = Vector2f(contentWidth, contentHeight);

    // Alignments 1 to 8 pick a column from a % 3 and a row from a / 3, each as 0, 0.5 or 1 of the
    // spare space; 4 centres both ways, and anything outside 1 to 8 acts as 0, putting content at
    // the content rect's x and y.
    const int a = (alignment >= 1 && alignment <= 8) ? alignment : 0;
    const float h = (a % 3) * 0.5f, v = (a / 3) * 0.5f;
    const float x0 = std::floor((cw - contentWidth) * h + content.x + contentOffset.x + 0.5f);
    const float y0 = std::floor((ch - contentHeight) * v + content.y + contentOffset.y + 0.5f);
    switch (imagePosition)
    {
    case kImageLeft:
        if (iw > 0)
            placement.imageRect = Rectf(x0, y0 + (contentHeight - ih) * 0.5f, iw, ih);
        if (tw > 0)
            placement.textRect = Rectf(iw > 0 ? x0 + iw + 1 : x0, y0 + (contentHeight - th) * 0.5f, tw, th);
        break;
    case kImageAbove:
        if (iw > 0)
            placement.imageRect = Rectf(Round(x0 + (contentWidth - iw) * 0.5f), y0, iw, ih);
        if (tw > 0)
            placement.textRect = Rectf(Round(x0 + (contentWidth - tw) * 0.5f), y0 + ih, tw, th);
        break;
    case kImageOnly:
        if (iw > 0)
            placement.imageRect = Rectf(Round(x0 + (contentWidth - iw) * 0.5f), y0, iw, ih);
        break;
    default:
        if (tw > 0)
            placement.textRect = Rectf(x0, y0, tw, th);
        break;
    }
    return placement;
}

void GUIStyle::DrawBackground(const Rectf& rect, const GUIStyleState& state) const
{
    Texture2D* background = state.background;
    if (!background)
        return;
    const ColorRGBAf tint = DisabledAware(Multiply(gColor, gBackgroundColor));
    // The rect is grown by overflow and the border widths go to DrawGUITexture; nothing is drawn
    // when the state has no background.
    DrawGUITexture(overflow.Add(rect), background, border.left, border.right, border.top, border.bottom,
                   ConvertToColorRGBA8(tint), GetBlendMaterial());
}

void GUIStyle::DrawTextMesh(TextMeshGenerator2& mesh, const Rectf& textRect, const ColorRGBAf& color) const
{
    Material* material = GetTextMaterial();
    Font* current = mesh.GetFont();
    if (!material || !current || !IsGfxDevice())
        return;
    // Property IDs are interned once, on the first text draw.
    static const int colorName = PropertyName("_Color");
    static const int mainTexName = PropertyName("_MainTex");
    material->SetColor(colorName, color);
    material->SetTexture(mainTexName, current->GetGlyphTexture());

    GfxDevice& device = GetGfxDevice();
    float savedView[16], savedWorld[16];
    std::copy(device.GetViewMatrix(), device.GetViewMatrix() + 16, savedView);
    std::copy(device.GetWorldMatrix(), device.GetWorldMatrix() + 16, savedWorld);
    const Vector2f offset = mesh.GetTextOffset(textRect);
    const float s = current->GetGridScale();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(offset.x, offset.y, 0));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(1 / s, 1 / s, 1));
    // Glyph positions are in the font's grid units: dividing by the grid scale and then shifting
    // to the text offset places them, so with scale 2 a glyph at grid (20, 10) lands at offset
    // plus (10, 5).
    view *= scale;
    device.SetViewMatrix(view.GetPtr());
    for (int pass = 0, passes = material->GetPassCount(); pass < passes; ++pass)
        if (const VertexChannelBindings* bindings = material->SetPass(pass))
            mesh.Render(*bindings);
    // Both matrices are restored so later GUI draws see the ones in place before the text.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void GUIStyle::DrawContent(const Rectf& rect, const UTF16Text& text, Texture* image, const GUIStyleState& state) const
{
    const GUIContentPlacement placement = PlaceContent(rect, text, image);
    const Rectf content = padding.Remove(rect);
    const ColorRGBAf textColor = DisabledAware(Multiply(Multiply(state.textColor, gColor), gContentColor));
    const ColorRGBAf imageTint = DisabledAware(Multiply(gColor, gContentColor));
    auto draw = [&] {
        // Text is drawn before the image, and only when PlaceContent gave a text rect.
        if (placement.textRect.width > 0)
            if (TextMeshGenerator2* mesh = GetGeneratedText(text, rect, image))
                DrawTextMesh(*mesh, placement.textRect, textColor);
        if (placement.imageRect.width > 0)
            DrawGUITextureNoBorders(placement.imageRect, image, ConvertToColorRGBA8(imageTint), GetBlendMaterial());
    };
    // Clipping happens only when the style asks for it and the content is larger than the padded
    // rect; the clip rect is that padded rect shifted by contentOffset and clipOffset.
    const bool overflows = placement.contentSize.x > content.width || placement.contentSize.y > content.height;
    if (clipping != 0 && overflows)
        WithClipRect(Rectf(content.x + contentOffset.x + clipOffset.x, content.y + contentOffset.y + clipOffset.y,
                           content.width, content.height),
                     draw);
    else
        draw();
}

void GUIStyle::Draw(const Rectf& rect, const UTF16Text& text, Texture* image, bool isHover, bool isActive, bool on,
                    bool hasKeyboardFocus) const
{
    // Edges are floored here, sizes in DrawWithTextSelection.
    const Rectf r = PrepareRect(rect, false);
    const GUIStyleState& state = SelectState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(r, state);
    DrawContent(r, text, image, state);
}

std::vector<Rectf> GUIStyle::CalculateSelectionRects(const Rectf& content, const Vector2f& p1, const Vector2f& p2,
                                                     float lineHeight) const
{
    std::vector<Rectf> rects;
    if (p1.y == p2.y)
    {
        // Same line: one rect from p1 to p2, one pixel wider so the end column is covered.
        rects.emplace_back(p1.x, p1.y, p2.x - p1.x + 1, lineHeight);
        return rects;
    }
    rects.emplace_back(p1.x, p1.y, content.x + content.width - p1.x, lineHeight);
    rects.emplace_back(content.x, p1.y + lineHeight, content.width, p2.y - p1.y - lineHeight);
    // A selection ending at the start of a line adds no last-line rect.
    if (p2.x != content.x)
        rects.emplace_back(content.x, p2.y, p2.x - content.x + 1, lineHeight);
    return rects;
}

void GUIStyle::DrawCursor(const Rectf& rect, const UTF16Text& text, Texture* image, int index,
                          const ColorRGBAf& cursorColor) const
{
    if (!gEnabled)
        return;
    Vector2f position = GetCursorPixelPosition(rect, text, image, index);
    // Removes the clipOffset GetCursorPixelPosition added, leaving the caret offset only by
    // contentOffset; it is one pixel wide and a line tall.
    position.x -= clipOffset.x;
    position.y -= clipOffset.y;
    DrawGUITextureNoBorders(Rectf(position.x, position.y, 1, GetLineHeight()), GetWhiteTexture(),
                            ConvertToColorRGBA8(Multiply(cursorColor, gColor)), GetBlendMaterial());
}

void GUIStyle::DrawTextSelection(const Rectf& rect, const UTF16Text& text, Texture* image, int first, int last,
                                 const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    if (!gEnabled)
        return;
    auto draw = [&] {
        if (first == last)
        {
            Vector2f position = GetCursorPixelPosition(rect, text, image, first);
            position.x -= clipOffset.x;
            position.y -= clipOffset.y;
            // A caret after the last character at or beyond the rect's right edge moves one pixel
            // left.
            if (first == text.length && position.x >= rect.x + rect.width)
                position.x -= 1;
            DrawGUITextureNoBorders(Rectf(position.x, position.y, 1, GetLineHeight()), GetWhiteTexture(),
                                    ConvertToColorRGBA8(Multiply(cursorColor, gColor)), GetBlendMaterial());
            return;
        }
        // The ends are ordered, so a backward selection draws the same as a forward one.
        const int low = std::min(first, last), high = std::max(first, last);
        Vector2f p1 = GetCursorPixelPosition(rect, text, image, low);
        Vector2f p2 = GetCursorPixelPosition(rect, text, image, high);
        p1 = Vector2f(p1.x - clipOffset.x, p1.y - clipOffset.y);
        p2 = Vector2f(p2.x - clipOffset.x, p2.y - clipOffset.y);
        const ColorRGBA8 color = ConvertToColorRGBA8(Multiply(selectionColor, gColor));
        for (const Rectf& r : CalculateSelectionRects(padding.Remove(rect), p1, p2, GetLineHeight()))
            DrawGUITextureNoBorders(r, GetWhiteTexture(), color, GetBlendMaterial());
    };
    if (clipping != 0)
    {
        Rectf content = padding.Remove(rect);
        // Here the padded rect is intersected with the current clip before the offsets shift it,
        // and it replaces the clip outright.
        content.Intersect(GetGUIClipRect());
        content.x += contentOffset.x + clipOffset.x;
        content.y += contentOffset.y + clipOffset.y;
        const Rectf previous = GetGUIClipRect();
        SetGUIClipTextureMatrix(content);
        draw();
        SetGUIClipTextureMatrix(previous);
    }
    else
        draw();
}

void GUIStyle::DrawCompositionUnderline(const Rectf& rect, const UTF16Text& text, Texture* image, int first, int last,
                                        const ColorRGBAf& color) const
{
    if (!gEnabled)
        return;
    const Rectf content = padding.Remove(rect);
    const float lineHeight = GetLineHeight();
    const float thickness = std::max(0.03f * lineHeight, 1.0f);
    Vector2f p = GetCursorPixelPosition(rect, text, image, first);
    const Vector2f end = GetCursorPixelPosition(rect, text, image, last);
    const ColorRGBA8 tint = ConvertToColorRGBA8(DisabledAware(Multiply(Multiply(color, gColor), gContentColor)));
    // Each line above the end's line is underlined to the content's right edge, then the next line
    // starts at the content's left edge, ceil(lineHeight) lower.
    while (end.y - p.y > 0.01f)
    {
        DrawGUITextureNoBorders(Rectf(p.x, p.y + 0.95f * lineHeight - thickness, content.x + content.width + 1 - p.x,
                                      thickness),
                                GetWhiteTexture(), tint, GetBlendMaterial());
        p = Vector2f(content.x, p.y + std::ceil(lineHeight));
    }
    // The last piece runs to one pixel past the end position, near the bottom of the line at 0.95
    // of its height.
    DrawGUITextureNoBorders(Rectf(p.x, p.y + 0.95f * lineHeight - thickness, end.x + 1 - p.x, thickness),
                            GetWhiteTexture(), tint, GetBlendMaterial());
}

void GUIStyle::DrawWithTextSelection(const Rectf& rect, const UTF16Text& text, Texture* image, bool isHover,
                                     bool isActive, bool on, bool hasKeyboardFocus, bool composition, int first,
                                     int last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    // Size is floored here, edges in Draw.
    const Rectf r = PrepareRect(rect, true);
    const GUIStyleState& state = SelectState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(r, state);
    if (hasKeyboardFocus)
    {
        if (composition)
        {
            DrawCompositionUnderline(r, text, image, first, last, state.textColor);
            first = last;
        }
        DrawTextSelection(r, text, image, first, last, cursorColor, selectionColor);
    }
    // Content comes last so text sits on top of the selection and caret.
    DrawContent(r, text, image, state);
}

Vector2f GUIStyle::CalcSize(const UTF16Text& text, Texture* image) const
{
    // Both fixed sizes return early, without measuring text.
    if (fixedWidth != 0 && fixedHeight != 0)
        return Vector2f(fixedWidth, fixedHeight);
    Vector2f textSize(0, 0);
    if (text.length > 0 && imagePosition != kImageOnly)
        if (TextMeshGenerator2* mesh = GetGeneratedText(text, Rectf(), image))
            textSize = mesh->GetSize();
    float iw = 0, ih = 0;
    if (image && imagePosition != kTextOnly)
    {
        iw = float(image->GetDataWidth());
        ih = float(image->GetDataHeight());
    }
    float width = 0, height = 0;
    switch (imagePosition)
    {
    case kImageLeft:
        width = iw + textSize.x;
        height = std::max(ih, textSize.y);
        break;
    case kImageAbove:
        width = std::max(iw, textSize.x);
        height = ih + textSize.y;
        break;
    case kImageOnly:
        width = iw;
        height = ih;
        break;
    case kTextOnly:
        width = textSize.x;
        height = textSize.y;
        break;
    default:
        break;
    }
    // Empty text with no image still takes one line, except for image-only styles.
    if (text.length == 0 && !image && imagePosition != kImageOnly)
        height = GetLineHeight();
    // Padding is added only along an axis without a fixed size.
    return Vector2f(fixedWidth != 0 ? fixedWidth : width + padding.left + padding.right,
                    fixedHeight != 0 ? fixedHeight : height + padding.top + padding.bottom);
}

float GUIStyle::GetLineHeight() const
{
    Font* current = GetCurrentFont();
    // Rounded line spacing for the style's font size; 0 without a font.
    return current ? Round(current->GetLineSpacing(fontSize)) : 0.0f;
}

Vector2f GUIStyle::GetCursorPixelPosition(const Rectf& rect, const UTF16Text& text, Texture* image, int index) const
{
    TextMeshGenerator2* mesh = GetGeneratedText(text, rect, image);
    if (!mesh)
        return Vector2f(0, 0);
    const Vector2f position = mesh->GetCursorPosition(padding.Remove(rect), index);
    // Adds contentOffset and clipOffset to the generator's position within the padded rect; (0, 0)
    // when no mesh is made.
    return Vector2f(position.x + contentOffset.x + clipOffset.x, position.y + contentOffset.y + clipOffset.y);
}

int GUIStyle::GetCursorStringIndex(const Rectf& rect, const UTF16Text& text, Texture* image, const Vector2f& point) const
{
    TextMeshGenerator2* mesh = GetGeneratedText(text, rect, image);
    if (!mesh)
        return 0;
    // Subtracts the same offsets GetCursorPixelPosition adds, so the two round-trip; index 0 when
    // no mesh is made.
    return mesh->GetCursorIndexAtPosition(
        padding.Remove(rect), Vector2f(point.x - contentOffset.x - clipOffset.x, point.y - contentOffset.y - clipOffset.y));
}
