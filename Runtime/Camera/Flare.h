#pragma once
// Lens flares: textured screen-facing quads strung along the line from a source's screen point
// through the screen centre. A `Flare` asset lists the quads; `LensFlare` shows one at its game
// object; `FlareLayer` asks for flares on its camera. Only the layer can be created in this
// system: the asset and the component keep their stored layouts for data that names them.
#include <vector>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Texture;

struct FlareElement
{
    DECLARE_SERIALIZE_NO_PPTR(FlareElement)
    unsigned int m_ImageIndex = 0;
    float m_Position = 0;  // 0 at the source, 1 at the screen centre
    float m_Size = 0.5f;   // percent of the view
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 0);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;
};

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", 0x800);
    transfer.Transfer(m_Position, "m_Position", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor", 0);
    transfer.Transfer(m_Rotate, "m_Rotate", 0);
    transfer.Transfer(m_Zoom, "m_Zoom", 0);
    transfer.Transfer(m_Fade, "m_Fade", 0);
    transfer.Align();
}

// The image rectangle (u from u0 to u1, v from v0 to v1, v counted from the texture's top) of an
// image index in a texture layout, inset by half a texel (hx, hy).
struct FlareImageRect
{
    float u0, u1, v0, v1;
};
FlareImageRect GetFlareImageRect(int layout, unsigned int imageIndex, float hx, float hy);

// What one flare draws: its elements cut from a texture laid out as given.
struct FlareDescription
{
    const FlareElement* elements = nullptr;
    int elementCount = 0;
    int textureLayout = 0;
    float halfTexelU = 0;
    float halfTexelV = 0;
};

// Writes 4 vertices an element for a flare at view-space point p with brightness b (fog already
// applied) and the source's colour.
void BuildFlareQuads(const FlareDescription& flare, const Vector3f& p, float brightness, const ColorRGBAf& sourceColor,
                     bool swapRedBlue, GUITextureVertex* out);

class Flare : public NamedObject
{
    REGISTER_DERIVED_CLASS(Flare, NamedObject)
    DECLARE_OBJECT_SERIALIZE(Flare)
public:
    Flare(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Flare() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    Texture* GetTexture() const;
    // Draws the flare with the pass already applied.
    void Render(const Vector3f& viewPoint, float brightness, const ColorRGBAf& sourceColor,
                const VertexChannelBindings& bindings);

    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout = 0;
    std::vector<FlareElement> m_Elements;
    bool m_UseFog = true;

private:
    float m_HalfTexelU = -1;
    float m_HalfTexelV = -1;
};

class LensFlare : public Behaviour
{
    REGISTER_DERIVED_CLASS(LensFlare, Behaviour)
    DECLARE_OBJECT_SERIALIZE(LensFlare)
public:
    LensFlare(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LensFlare() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;
    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;

    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 0);
    float m_Brightness = 1;
    BitField m_IgnoreLayers;
    bool m_Directional = false;

private:
    void PushData();
    int m_Handle = -1;
};

class FlareLayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(FlareLayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE(FlareLayer)
public:
    FlareLayer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~FlareLayer() override;

    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;
};
