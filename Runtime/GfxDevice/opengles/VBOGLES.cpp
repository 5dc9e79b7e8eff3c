/*
 * Feeds vertex data to the fixed-function client arrays of ES 1.1. The GLESClientArrays functions
 * keep one shared shadow of the GL state: enabled arrays, each array's pointer with the buffer it
 * was set under, the client texture unit, the bound array buffer and the bound vertex-array
 * object. Repeated set-ups can then skip GL calls, and Reset returns everything to a known state.
 * GLESVBO keeps an interleaved CPU copy of its vertices, uploads it to a static GL buffer when one
 * can be made, records layouts into vertex-array objects keyed by the channels drawn, and draws
 * from index memory its owner keeps. DynamicGLESVBO serves one chunk at a time from growable
 * malloc'd areas (GetChunk, fill, ReleaseChunk, DrawChunk) and always draws from client memory
 * with array buffer 0.
 */
#include "Runtime/GfxDevice/opengles/VBOGLES.h"

#include <cstdlib>
#include <cstring>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
using namespace HostGLES1;

// Bit mask of the client arrays GL has enabled in the currently bound vertex-array object, using
// kVertexBit, kColorBit, kNormalBit and TexCoordBit(unit).
uint32_t gEnabledArrays = 0;
int gSetupCount = 0;

// What GL holds for the client arrays outside vertex-array objects; unknown after Reset.
struct ArrayPointer
{
    Int size = 0;
    Enum type = 0;
    Sizei stride = 0;
    const void* pointer = nullptr;
    Uint buffer = 0;
    bool known = false;
};
enum
{
    kVertexSlot,
    kColorSlot,
    kNormalSlot,
    kFirstTexCoordSlot,
    kSlotCount = kFirstTexCoordSlot + 8
};
ArrayPointer gPointers[kSlotCount];
// The three shadows are int64 so that -1 can mean unknown without colliding with any 32-bit GL
// name.
constexpr int64_t kUnknown = -1;
int64_t gClientUnit = kUnknown;
int64_t gArrayBuffer = kUnknown;
int64_t gVertexArray = kUnknown;

void ForgetPointers()
{
    for (ArrayPointer& p : gPointers)
        p.known = false;
}

void SetClientUnit(const Functions& gl, int unit)
{
    // Only texture-coordinate pointers and texture-coordinate array toggles depend on the
    // client-active unit, so callers switch it just before those calls.
    if (gClientUnit == unit)
        return;
    gl.ClientActiveTexture(kTexture0 + Enum(unit));
    gClientUnit = unit;
}

bool Holds(int slot, Int size, Enum type, Sizei stride, const void* pointer)
{
    const ArrayPointer& p = gPointers[slot];
    // When a buffer is bound the pointer is an offset into it, so the buffer is part of the key:
    // the same offset in another buffer is different data. While the array buffer is unknown,
    // nothing matches.
    return p.known && gArrayBuffer >= 0 && p.size == size && p.type == type && p.stride == stride &&
           p.pointer == pointer && p.buffer == Uint(gArrayBuffer);
}

// Sets an array's pointer unless GL holds these values already (the bound array buffer is part
// of them).
void SetPointer(const Functions& gl, int slot, Int size, Enum type, Sizei stride, const void* pointer)
{
    if (Holds(slot, size, type, stride, pointer))
        return;
    if (slot == kVertexSlot)
        gl.VertexPointer(size, type, stride, pointer);
    else if (slot == kColorSlot)
        gl.ColorPointer(size, type, stride, pointer);
    else if (slot == kNormalSlot)
        gl.NormalPointer(type, stride, pointer);
    else
        gl.TexCoordPointer(size, type, stride, pointer);
    // If the array buffer is unknown, the entry is stored as unknown, so the next call with these
    // values sets the pointer again.
    gPointers[slot] = ArrayPointer{size, type, stride, pointer, Uint(gArrayBuffer < 0 ? 0 : gArrayBuffer), gArrayBuffer >= 0};
}

// Component count and GL type per vertex channel, indexed by channel number: index 2 is four
// unsigned bytes and all the others are floats.
const int kComponentCounts[kVertexChannelCount] = {3, 3, 4, 2, 2, 4};
const Enum kComponentTypes[kVertexChannelCount] = {kFloat, kFloat, HostGL::kUnsignedByte, kFloat, kFloat, kFloat};

// Bit 0x10 names no array. Setup reads target bit 0x10 as "every texture unit". Texture-coordinate
// bits start at 0x20, so unit 7 is 0x1000.
constexpr uint32_t kVertexBit = 0x2, kColorBit = 0x4, kNormalBit = 0x8;
constexpr uint32_t TexCoordBit(int unit)
{
    return 0x20u << unit;
}

// The source channel a pass feeds into a texture unit: its own binding, else the all-units one.
int TexCoordSource(const VertexChannelBindings& bindings, int unit)
{
    const int own = bindings.GetSource(kShaderInputTexCoord0 + unit);
    return own >= 0 ? own : bindings.GetSource(kShaderInputTexCoordAll);
}

int DeviceUnitCount()
{
    const int units = gGraphicsCaps.maxTextureUnits;
    // Clamped to 1..8 to match the eight texture-coordinate slots; for example, a cap of 0 gives 1
    // and a cap of 16 gives 8.
    return units < 1 ? 1 : units > 8 ? 8 : units;
}
}

namespace GLESClientArrays
{
uint32_t GetEnabledMask()
{
    return gEnabledArrays;
}

int GetSetupCount()
{
    return gSetupCount;
}

void SetEnabledMask(uint32_t mask)
{
    gEnabledArrays = mask;
}

void BindArrayBuffer(GfxDeviceGLES& device, Uint buffer)
{
    if (gArrayBuffer == int64_t(buffer))
        return;
    device.GL1().BindBuffer(kArrayBuffer, buffer);
    gArrayBuffer = buffer;
}

void BindVertexArray(GfxDeviceGLES& device, Uint name)
{
    if (gVertexArray == int64_t(name))
        return;
    device.GL1().BindVertexArray(name);
    // The arrays' pointers belong to the object bound: the cache only follows the default one.
    ForgetPointers();
    gVertexArray = name;
}

void BufferDeleted(Uint buffer)
{
    // A deleted buffer that was bound leaves 0 bound in GL. Pointers recorded under that name
    // become unknown, so a new buffer that reuses the name is not taken for the old data.
    if (gArrayBuffer == int64_t(buffer))
        gArrayBuffer = 0;
    for (ArrayPointer& p : gPointers)
        if (p.buffer == buffer)
            p.known = false;
}

void SetupImmediate(GfxDeviceGLES& device, const ImmediateVertex* vertices, int units)
{
    const Functions& gl = device.GL1();
    // Immediate vertices live in client memory, so no array buffer may stay bound, or GL would
    // read the pointers as offsets into it.
    BindArrayBuffer(device, 0);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(vertices);
    const Sizei stride = sizeof(ImmediateVertex);
    // Immediate mode always uses position, normal and colour, plus texture coordinates for units
    // 0..units-1.
    uint32_t wanted = kVertexBit | kNormalBit | kColorBit;
    for (int unit = 0; unit < units; ++unit)
        wanted |= TexCoordBit(unit);
    auto toggle = [&](uint32_t bit, Enum array) {
        const bool on = (wanted & bit) != 0;
        if (on != ((gEnabledArrays & bit) != 0))
            on ? gl.EnableClientState(array) : gl.DisableClientState(array);
    };
    toggle(kVertexBit, kVertexArray);
    SetPointer(gl, kVertexSlot, 3, kFloat, stride, base + offsetof(ImmediateVertex, position));
    toggle(kNormalBit, kNormalArray);
    SetPointer(gl, kNormalSlot, 3, kFloat, stride, base + offsetof(ImmediateVertex, normal));
    toggle(kColorBit, kColorArray);
    SetPointer(gl, kColorSlot, 4, HostGL::kUnsignedByte, stride, base + offsetof(ImmediateVertex, color));
    // All eight units are visited so that units at or above `units` get their arrays disabled. A
    // unit already in the wanted state with a matching pointer is skipped without changing the
    // client unit.
    for (int unit = 0; unit < 8; ++unit)
    {
        const uint32_t bit = TexCoordBit(unit);
        const bool on = (wanted & bit) != 0;
        // Each unit's coordinates are two floats, 8 bytes apart within ImmediateVertex.texCoords.
        const void* pointer = base + offsetof(ImmediateVertex, texCoords) + 8 * unit;
        if (on == ((gEnabledArrays & bit) != 0) && (!on || Holds(kFirstTexCoordSlot + unit, 2, kFloat, stride, pointer)))
            continue;
        SetClientUnit(gl, unit);
        toggle(bit, kTextureCoordArray);
        if (on)
            SetPointer(gl, kFirstTexCoordSlot + unit, 2, kFloat, stride, pointer);
    }
    gEnabledArrays = wanted;
}

void Setup(GfxDeviceGLES& device, const VertexChannelBindings& bindings, void* const channels[kVertexChannelCount],
           uint32_t availableChannels, int stride, uint32_t missingChannels)
{
    const Functions& gl = device.GL1();
    // Target bit 0x10 is dropped from the mask and replaced by the bits of all eight units.
    uint32_t needed = bindings.GetTargetMask() & ~0x10u;
    if (bindings.GetTargetMask() & 0x10u)
        for (int unit = 0; unit < 8; ++unit)
            needed |= TexCoordBit(unit);
    // Channels the caller marks missing are never enabled, even when the bindings target them.
    if (missingChannels & kVertexChannelMaskVertex)
        needed &= ~kVertexBit;
    if (missingChannels & kVertexChannelMaskColor)
        needed &= ~kColorBit;
    if (missingChannels & kVertexChannelMaskNormal)
        needed &= ~kNormalBit;
    if (missingChannels & kVertexChannelMaskUV0)
        needed &= ~TexCoordBit(0);
    if (missingChannels & kVertexChannelMaskUV1)
        needed &= ~TexCoordBit(1);
    ++gSetupCount;

    auto source = [&](int slot) { return bindings.GetSource(slot); };
    // Offset 0 into a bound buffer is a null pointer: presence comes from the mask, not the pointer.
    auto present = [&](int channel) {
        return channel >= 0 && channel < kVertexChannelCount && (availableChannels & (1u << channel)) != 0;
    };
    auto channelPointer = [&](int channel) -> const void* { return channels[channel]; };
    auto toggle = [&](uint32_t bit, Enum array, bool on) {
        if (on && !(gEnabledArrays & bit))
            gl.EnableClientState(array);
        else if (!on && (gEnabledArrays & bit))
            gl.DisableClientState(array);
    };

    {
        const int channel = source(kShaderInputVertex);
        const bool on = (needed & kVertexBit) && present(channel);
        toggle(kVertexBit, kVertexArray, on);
        // A disabled array has its bit cleared from needed, so gEnabledArrays ends up matching
        // exactly what GL has enabled.
        if (on)
            SetPointer(gl, kVertexSlot, kComponentCounts[channel], kComponentTypes[channel], stride, channelPointer(channel));
        else
            needed &= ~kVertexBit;
    }
    {
        const int channel = source(kShaderInputColor);
        const bool on = (needed & kColorBit) && present(channel);
        toggle(kColorBit, kColorArray, on);
        if (on)
            SetPointer(gl, kColorSlot, kComponentCounts[channel], kComponentTypes[channel], stride, channelPointer(channel));
        else
            needed &= ~kColorBit;
    }
    {
        const int channel = source(kShaderInputNormal);
        const bool on = (needed & kNormalBit) && present(channel);
        toggle(kNormalBit, kNormalArray, on);
        if (on)
            SetPointer(gl, kNormalSlot, 3, kComponentTypes[channel], stride, channelPointer(channel));
        else
            needed &= ~kNormalBit;
    }
    // At least two units are visited even when the caps report fewer; for example, maxTextureUnits
    // 1 still visits units 0 and 1.
    const int units = DeviceUnitCount() > 2 ? DeviceUnitCount() : 2;
    for (int unit = 0; unit < units; ++unit)
    {
        const uint32_t bit = TexCoordBit(unit);
        const int channel = TexCoordSource(bindings, unit);
        const bool on = (needed & bit) && present(channel);
        if (!on)
            needed &= ~bit;
        // Off and already disabled means no GL call and no client-unit switch.
        if (!on && !(gEnabledArrays & bit))
            continue;
        // Already enabled with identical values: skipped as well.
        if (on && (gEnabledArrays & bit) &&
            Holds(kFirstTexCoordSlot + unit, kComponentCounts[channel], kComponentTypes[channel], stride, channelPointer(channel)))
            continue;
        SetClientUnit(gl, unit);
        toggle(bit, kTextureCoordArray, on);
        if (on)
            SetPointer(gl, kFirstTexCoordSlot + unit, kComponentCounts[channel], kComponentTypes[channel], stride,
                       channelPointer(channel));
    }
    gEnabledArrays = needed;

    // Generated coordinates: positions or normals go in as 3-component coordinates, which the
    // texture matrix set before the draw turns into the generated ones.
    auto feed = [&](bool required, bool (GfxDeviceGLES::*unitNeeds)(int) const, int channel) {
        // Feeds only when the device needs generated coordinates, the channel is present in the
        // data, and the bindings use that channel as a source.
        if (!required || !present(channel) || !(bindings.GetSourceMask() & (1u << channel)))
            return;
        for (int unit = 0; unit < DeviceUnitCount(); ++unit)
        {
            if (!(device.*unitNeeds)(unit))
                continue;
            SetClientUnit(gl, unit);
            if (!(gEnabledArrays & TexCoordBit(unit)))
                gl.EnableClientState(kTextureCoordArray);
            // This replaces whatever coordinate pointer the loop above set for the unit, and
            // enables the unit's array even if the bindings did not ask for it.
            SetPointer(gl, kFirstTexCoordSlot + unit, 3, kFloat, stride, channels[channel]);
            gEnabledArrays |= TexCoordBit(unit);
        }
    };
    feed(device.IsPositionRequiredForTexGen(), &GfxDeviceGLES::IsPositionRequiredForTexUnit, kVertexChannelVertex);
    feed(device.IsNormalRequiredForTexGen(), &GfxDeviceGLES::IsNormalRequiredForTexUnit, kVertexChannelNormal);
}

void Reset(GfxDeviceGLES& device)
{
    const Functions& gl = device.GL1();
    // Binding object 0 makes the disables below act on the default object, which is the one the
    // cache follows.
    if (gl.BindVertexArray && gGraphicsCaps.gles11HasVertexArrayObjects)
        gl.BindVertexArray(0);
    gVertexArray = 0;
    gl.DisableClientState(kVertexArray);
    gl.DisableClientState(kColorArray);
    gl.DisableClientState(kNormalArray);
    for (int unit = 0; unit < DeviceUnitCount(); ++unit)
    {
        gl.ClientActiveTexture(kTexture0 + unit);
        gl.DisableClientState(kTextureCoordArray);
    }
    // The loop leaves the last device unit client-active, so the shadow records that unit.
    gClientUnit = DeviceUnitCount() - 1;
    // Reset binds no array buffer, so the binding stays unknown and the next BindArrayBuffer
    // always reaches GL.
    gArrayBuffer = kUnknown;
    ForgetPointers();
    gEnabledArrays = 0;
}
}

// GLESVBO

GLESVBO::GLESVBO(GfxDeviceGLES& device) : m_Device(device) {}

GLESVBO::~GLESVBO()
{
    ReleaseBuffers();
}

void GLESVBO::SetVertexData(const VBOSourceData& source)
{
    // The vector is reallocated only when the size changes; the copy below overwrites every byte
    // either way.
    const size_t size = GetInterleavedVertexSize(source);
    if (size != m_Vertices.size())
        std::vector<uint8_t>(size).swap(m_Vertices);
    // When there are no vertices, the stride is still derived from the channel mask.
    m_Stride = size ? CopyVertexChannelsInterleaved(source, m_Vertices.data()) : GetVertexStrideForMask(GetChannelMaskOfSource(source));

    // Channel offsets within a vertex, kept in the pointer slots (null for absent channels is
    // told apart from offset 0 by the source's mask).
    const uint32_t mask = GetChannelMaskOfSource(source);
    size_t offset = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        // A present channel's offset is the sum of the sizes of the present channels numbered
        // below it.
        m_Layout.channels[c] = (mask & (1u << c)) ? reinterpret_cast<void*>(offset) : nullptr;
        if (mask & (1u << c))
            offset += size_t(GetVertexChannelSize(c));
    }
    std::memcpy(m_Layout.channelFormats, source.channelFormats, sizeof m_Layout.channelFormats);
    m_Layout.vertexCount = source.vertexCount;
    m_ChannelMask = mask;

    const Functions& gl = m_Device.GL1();
    // The buffer is created on first use. If GenBuffers yields 0, the vertices stay in the CPU
    // copy alone, and DrawIndexed points straight into it.
    if (m_Buffer == 0)
        gl.GenBuffers(1, &m_Buffer);
    if (m_Buffer == 0)
        return;
    // The vertex-array objects recorded the previous buffer contents and layout, so they are
    // dropped and rebuilt on the next draws.
    Upload();
    DropVertexArrays();
}

void GLESVBO::Upload()
{
    const Functions& gl = m_Device.GL1();
    GLESClientArrays::BindArrayBuffer(m_Device, m_Buffer);
    gl.BufferData(kArrayBuffer, Sizeiptr(m_Vertices.size()), m_Vertices.data(), kStaticDraw);
    // Binding 0 afterwards leaves no buffer bound for client-memory draws that skip a bind.
    GLESClientArrays::BindArrayBuffer(m_Device, 0);
    m_Device.CountBufferUpload(static_cast<int>(m_Vertices.size()));
}

void GLESVBO::SetIndexData(const VBOSourceData& source)
{
    // The owner's index memory is drawn directly: it must stay alive and unchanged until the next call.
    m_Layout.indices = source.indices;
    m_Layout.indexSize = source.indexSize;
    m_Layout.indexCount = source.indexCount;
}

void GLESVBO::DrawSubmesh(const VertexChannelBindings& bindings, size_t firstByte, int indexCount, bool strip,
                          int triangleCount, int, int vertexCount, uint32_t missingChannels)
{
    if (!m_Layout.indices)
        return;
    // firstByte is a byte offset into the owner's index memory, not an index count.
    DrawIndexed(bindings, static_cast<const uint8_t*>(m_Layout.indices) + firstByte, indexCount, strip, triangleCount,
                vertexCount, missingChannels);
}

void GLESVBO::DrawWithIndices(const VertexChannelBindings& bindings, const void* indices, int indexCount, bool strip,
                              int triangleCount, int, int, int vertexCount, uint32_t missingChannels)
{
    DrawIndexed(bindings, indices, indexCount, strip, triangleCount, vertexCount, missingChannels);
}

void GLESVBO::DrawIndexed(const VertexChannelBindings& bindings, const void* indices, int indexCount, bool strip,
                          int triangleCount, int vertexCount, uint32_t missingChannels)
{
    if (!indices || indexCount <= 0)
        return;
    const Functions& gl = m_Device.GL1();
    // Enabling arrays inside a vertex-array object changes the shared mask. The mask of the
    // default object is saved here and restored after the draw.
    const uint32_t rememberedMask = GLESClientArrays::GetEnabledMask();
    // Vertex-array objects are used only when there is a GL buffer, no generated coordinates are
    // fed (they depend on device state at draw time), and the bindings use the default layout. The
    // key is the set of source channels minus the missing ones.
    bool useVertexArrays = gGraphicsCaps.gles11HasVertexArrayObjects && gl.BindVertexArray && m_Buffer != 0 &&
                                 !m_Device.IsPositionRequiredForTexGen() && !m_Device.IsNormalRequiredForTexGen() &&
                                 bindings.IsDefaultLayout();
    bool needSetup = true;
    if (useVertexArrays)
    {
        const uint32_t key = bindings.GetSourceMask() & ~missingChannels;
        auto it = m_VertexArrays.find(key);
        if (it != m_VertexArrays.end())
        {
            GLESClientArrays::BindVertexArray(m_Device, it->second);
            needSetup = false;
        }
        else
        {
            // The default object is bound first so that, if GenVertexArrays yields no name, the
            // plain set-up below runs against the default object.
            GLESClientArrays::BindVertexArray(m_Device, 0);
            Uint name = 0;
            gl.GenVertexArrays(1, &name);
            if (name == 0)
                useVertexArrays = false;  // no object to record into: plain set-up
            else
            {
                m_VertexArrays[key] = name;
                // A new object starts with every array disabled: record the whole set-up into it.
                GLESClientArrays::SetEnabledMask(0);
                GLESClientArrays::BindVertexArray(m_Device, name);
            }
        }
    }
    else if (gGraphicsCaps.gles11HasVertexArrayObjects && gl.BindVertexArray)
        GLESClientArrays::BindVertexArray(m_Device, 0);

    if (needSetup)
    {
        GLESClientArrays::BindArrayBuffer(m_Device, m_Buffer);
        void* pointers[kVertexChannelCount];
        // With a GL buffer the pointers are offsets into it; without one, into the retained copy.
        const uintptr_t base = m_Buffer ? 0 : reinterpret_cast<uintptr_t>(m_Vertices.data());
        for (int c = 0; c < kVertexChannelCount; ++c)
            pointers[c] = (m_ChannelMask & (1u << c)) ? reinterpret_cast<void*>(base + reinterpret_cast<uintptr_t>(m_Layout.channels[c]))
                                                      : nullptr;
        if (m_Buffer == 0)
            GLESClientArrays::BindArrayBuffer(m_Device, 0);
        GLESClientArrays::Setup(m_Device, bindings, pointers, m_ChannelMask, m_Stride, missingChannels);
    }

    Enum type = kUnsignedShort;
    // 32-bit indices go to GL unchanged only when the unsigned-int index extension is present.
    if (m_Layout.indexSize == 4 && gGraphicsCaps.gles11HasUintIndices)
        type = kUnsignedInt;
    else if (m_Layout.indexSize == 4)
    {
        // Without the extension ES 1.1 draws 16-bit indices only: narrow them, which a mesh whose
        // indices all fit allows; any other is not drawn.
        m_NarrowIndices.resize(size_t(indexCount));
        const uint8_t* wide = static_cast<const uint8_t*>(indices);
        for (int i = 0; i < indexCount; ++i)
        {
            uint32_t index;
            std::memcpy(&index, wide + size_t(i) * 4, 4);
            // The first index above 65535 stops the draw. The vertex-array state is then restored
            // the same way a finished draw restores it.
            if (index > 0xFFFF)
            {
                ErrorString("32-bit mesh indices above 65535 are not supported by this device; the mesh is not drawn");
                if (useVertexArrays)
                {
                    GLESClientArrays::BindVertexArray(m_Device, 0);
                    GLESClientArrays::SetEnabledMask(rememberedMask);
                }
                return;
            }
            // m_NarrowIndices is reused between draws and grows to the largest index count seen.
            m_NarrowIndices[size_t(i)] = uint16_t(index);
        }
        indices = m_NarrowIndices.data();
    }
    m_Device.BeforeDrawCall(false);
    gl.DrawElements(strip ? kTriangleStrip : kTriangles, indexCount, type, indices);
    m_Device.AddDrawStatistics(triangleCount, vertexCount);

    if (useVertexArrays)
    {
        GLESClientArrays::BindVertexArray(m_Device, 0);
        GLESClientArrays::SetEnabledMask(rememberedMask);
    }
}

void GLESVBO::FillPointers(VBOSourceData& out, uint8_t* base) const
{
    // The layout is copied, then each present channel's stored offset becomes a pointer into base;
    // absent channels get null.
    out = m_Layout;
    for (int c = 0; c < kVertexChannelCount; ++c)
        out.channels[c] = (m_ChannelMask & (1u << c)) ? base + reinterpret_cast<size_t>(m_Layout.channels[c]) : nullptr;
}

bool GLESVBO::LockForWrite(VBOSourceData& outSource)
{
    // Writes go into the CPU copy; the GL buffer receives them only at Unlock.
    if (m_Buffer)
        GLESClientArrays::BindArrayBuffer(m_Device, m_Buffer);
    FillPointers(outSource, m_Vertices.data());
    m_IsLocked = true;
    return true;
}

int GLESVBO::LockForRead(VBOSourceData& outSource)
{
    LockForWrite(outSource);
    // The read flag makes Unlock skip the re-upload. The returned value is the vertex stride.
    m_ReadLocked = true;
    return m_Stride;
}

void GLESVBO::Unlock()
{
    m_IsLocked = false;
    if (m_ReadLocked)
        m_ReadLocked = false;
    else if (m_Buffer)
    {
        const Functions& gl = m_Device.GL1();
        GLESClientArrays::BindArrayBuffer(m_Device, m_Buffer);
        // The whole vertex copy is uploaded again, whatever part was changed.
        gl.BufferData(kArrayBuffer, Sizeiptr(m_Vertices.size()), m_Vertices.data(), kStaticDraw);
        m_Device.CountBufferUpload(static_cast<int>(m_Vertices.size()));
    }
    GLESClientArrays::BindArrayBuffer(m_Device, 0);
}

bool GLESVBO::GetLayout(VBOSourceData& outSource) const
{
    FillPointers(outSource, const_cast<uint8_t*>(m_Vertices.data()));
    return true;
}

void GLESVBO::ReleaseBuffers()
{
    if (m_Buffer)
    {
        m_Device.GL1().DeleteBuffers(1, &m_Buffer);
        GLESClientArrays::BufferDeleted(m_Buffer);
    }
    m_Buffer = 0;
    DropVertexArrays();
}

void GLESVBO::RestoreBuffers()
{
    const Functions& gl = m_Device.GL1();
    // Makes a fresh buffer name and uploads the retained CPU copy into it; if GenBuffers yields 0,
    // nothing is uploaded.
    gl.GenBuffers(1, &m_Buffer);
    if (m_Buffer == 0)
        return;
    Upload();
    DropVertexArrays();
}

void GLESVBO::DropVertexArrays()
{
    const Functions& gl = m_Device.GL1();
    // Without vertex-array object support the map is only cleared.
    if (!gGraphicsCaps.gles11HasVertexArrayObjects || !gl.BindVertexArray)
    {
        m_VertexArrays.clear();
        return;
    }
    // Object 0 is bound before deleting, so the cache never holds a deleted object as bound.
    GLESClientArrays::BindVertexArray(m_Device, 0);
    for (const auto& entry : m_VertexArrays)
        gl.DeleteVertexArrays(1, &entry.second);
    m_VertexArrays.clear();
}

// DynamicGLESVBO

DynamicGLESVBO::DynamicGLESVBO(GfxDeviceGLES& device) : m_Device(device)
{
    // Starting sizes in bytes; GetChunk grows the areas with realloc and never shrinks them.
    m_VertexCapacity = 32768;
    m_VertexArea = static_cast<uint8_t*>(std::malloc(m_VertexCapacity));
    m_IndexCapacity = 8096;
    m_IndexArea = static_cast<uint8_t*>(std::malloc(m_IndexCapacity));
}

DynamicGLESVBO::~DynamicGLESVBO()
{
    std::free(m_VertexArea);
    std::free(m_IndexArea);
    delete[] m_QuadIndices;
}

bool DynamicGLESVBO::GetChunk(uint32_t channelMask, int maxVertices, int maxIndices, ChunkRenderMode mode,
                              void** outVertices, void** outIndices)
{
    m_ChunkOpen = true;
    m_Mode = mode;
    m_ChunkChannelMask = channelMask;
    m_ChunkStride = GetVertexStrideForMask(channelMask);
    // A chunk with no maximum still reserves 8 bytes. Any size that is not a multiple of 8 gets 4
    // added; for example, 36 becomes 40.
    size_t vertexBytes = maxVertices > 0 ? size_t(m_ChunkStride) * size_t(maxVertices) : 8;
    if (vertexBytes % 8)
        vertexBytes += 4;
    if (vertexBytes > m_VertexCapacity)
    {
        // If realloc fails, false is returned and the old area stays valid, though the chunk is
        // already marked open.
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(m_VertexArea, vertexBytes));
        if (!grown)
            return false;
        m_VertexArea = grown;
        m_VertexCapacity = vertexBytes;
    }
    if (outVertices)
        *outVertices = m_VertexArea;
    if (outIndices)
        *outIndices = nullptr;
    // Only indexed modes get an index area, at 2 bytes per index; in every other mode *outIndices
    // stays null.
    if ((mode == kChunkTriangles || mode == kChunkIndexedStrip) && maxIndices > 0)
    {
        const size_t indexBytes = size_t(maxIndices) * 2;
        if (indexBytes > m_IndexCapacity)
        {
            uint8_t* grown = static_cast<uint8_t*>(std::realloc(m_IndexArea, indexBytes));
            if (!grown)
                return false;
            m_IndexArea = grown;
            m_IndexCapacity = indexBytes;
        }
        if (outIndices)
            *outIndices = m_IndexArea;
    }
    return true;
}

void DynamicGLESVBO::ReleaseChunk(int vertexCount, int indexCount)
{
    m_ChunkOpen = false;
    m_ReleasedVertexCount = vertexCount;
    m_ReleasedIndexCount = indexCount;
    const bool indexed = m_Mode == kChunkTriangles || m_Mode == kChunkIndexedStrip;
    // An empty release clears the mask, which makes the next DrawChunk return without drawing.
    if (vertexCount <= 0 || (indexed && indexCount <= 0))
    {
        m_ChunkChannelMask = 0;
        return;
    }
    // Channels are laid out one after another from the start of the vertex area. Each pointer is
    // its channel's place in the first vertex, and the stride steps through the rest.
    size_t offset = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (m_ChunkChannelMask & (1u << c))
        {
            m_Channels[c] = m_VertexArea + offset;
            offset += size_t(GetVertexChannelSize(c));
        }
        else
            m_Channels[c] = nullptr;
    }
}

// 16380 quads need 65520 vertices, so the highest index, 65519, fits in 16 bits. The 98280-entry
// table is built once, on the first quad draw.
void DynamicGLESVBO::BuildQuadIndices()
{
    // 16380 quads: v+1, v+2, v, v+2, v+3, v for each first vertex v.
    m_QuadIndices = new uint16_t[16380 * 6];
    uint16_t* out = m_QuadIndices;
    // For v = 0 this emits 1, 2, 0 and 2, 3, 0: the quad's two triangles.
    for (int v = 0; v < 16380 * 4; v += 4)
        for (int offset : {1, 2, 0, 2, 3, 0})
            *out++ = static_cast<uint16_t>(v + offset);
}

void DynamicGLESVBO::DrawChunk(const VertexChannelBindings& bindings, int triangleCount)
{
    if (m_ChunkChannelMask == 0)
        return;
    const Functions& gl = m_Device.GL1();
    // Chunks are read from client memory, so the default vertex-array object and array buffer 0
    // must be bound.
    if (gGraphicsCaps.gles11HasVertexArrayObjects && gl.BindVertexArray)
        GLESClientArrays::BindVertexArray(m_Device, 0);
    GLESClientArrays::BindArrayBuffer(m_Device, 0);
    // The channels the bindings read but the chunk does not contain are passed as missing, so
    // their arrays stay disabled.
    GLESClientArrays::Setup(m_Device, bindings, m_Channels, m_ChunkChannelMask, m_ChunkStride, bindings.GetSourceMask() & ~m_ChunkChannelMask);
    m_Device.BeforeDrawCall(false);
    switch (m_Mode)
    {
    case kChunkTriangles:
        gl.DrawElements(kTriangles, m_ReleasedIndexCount, kUnsignedShort, m_IndexArea);
        break;
    case kChunkTriangleStrip:
        gl.DrawArrays(kTriangleStrip, 0, m_ReleasedVertexCount);
        break;
    case kChunkQuads:
    {
        if (!m_QuadIndices)
            BuildQuadIndices();
        // Larger chunks are drawn in pieces the 16-bit quad list can address.
        for (int first = 0; first < m_ReleasedVertexCount; first += 16380 * 4)
        {
            const int vertices = std::min(m_ReleasedVertexCount - first, 16380 * 4);
            if (first > 0)
            {
                void* shifted[kVertexChannelCount];
                for (int c = 0; c < kVertexChannelCount; ++c)
                    shifted[c] = m_Channels[c] ? static_cast<uint8_t*>(m_Channels[c]) + size_t(first) * m_ChunkStride : nullptr;
                GLESClientArrays::Setup(m_Device, bindings, shifted, m_ChunkChannelMask, m_ChunkStride,
                                        bindings.GetSourceMask() & ~m_ChunkChannelMask);
            }
            // Integer division drops a trailing partial quad: 4483 vertices draw 1120 quads.
            gl.DrawElements(kTriangles, (vertices / 4) * 6, kUnsignedShort, m_QuadIndices);
        }
        break;
    }
    case kChunkIndexedStrip:
        gl.DrawElements(kTriangleStrip, m_ReleasedIndexCount, kUnsignedShort, m_IndexArea);
        break;
    }
    // Statistics are added once per chunk, with the caller's triangle count and the released
    // vertex count.
    m_Device.AddDrawStatistics(triangleCount, m_ReleasedVertexCount);
}
