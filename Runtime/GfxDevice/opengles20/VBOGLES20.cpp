/*
 * Feeds vertex and index data to the ES 2.0 device. File-wide caches of attribute enables,
 * attribute pointers and buffer bindings let every set-up path skip GL calls whose state is
 * already in place. GLES2VBO keeps a CPU copy of its interleaved vertices, placed kLeadingBytes
 * in. It uploads that copy into one buffer, or three rotated by LockForWrite for dynamic data, and
 * keeps vertex array objects per set of read channels. DynamicGLES2VBO hands out CPU chunk storage
 * through GetChunk and ReleaseChunk, then streams it into one buffer at DrawChunk. ReleaseBuffers
 * and RestoreBuffers rebuild GL objects from the retained copies, and ResetVertexAttributesGLES20
 * drops the caches when GL state changed behind them.
 */
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace HostGL::GLES2;

namespace
{
// Vertices start this many bytes into every buffer. A channel at offset 0 would become a null
// pointer, which the set-up code treats as an absent channel.
const int kLeadingBytes = 32;
// Quads drawn from one shared index list: 16380 quads, 65520 vertices.
const int kMaxQuadsPerDraw = 16380;

// The arguments last passed to VertexAttribPointer for one location. valid stays false until the
// first call, so that first call is never skipped.
struct AttributePointer
{
    const void* pointer;
    unsigned buffer;
    int size;
    unsigned type;
    int stride;
    bool valid;
};

// What GL holds for the vertex array object in use (the default one unless a buffer's object is
// being filled) and the array-buffer binding, which is not part of a vertex array object.
struct AttributeState
{
    uint32_t enabled = 0;
    AttributePointer pointers[16] = {};
    // -1 means unknown: no buffer name equals it, so the next bind always reaches GL.
    long elementBuffer = -1;
};
AttributeState gAttributes;
// Tracked outside AttributeState because the array-buffer binding is not saved and restored with a
// vertex array object.
long gArrayBuffer = -1;

const HostGL::Functions& GL()
{
    return GLES20();
}

// Capped at 16 because the enabled bitmask and the pointer array hold 16 locations.
int MaxAttributes()
{
    const int max = gGraphicsCaps.maxVertexAttribs;
    return max < 16 ? max : 16;
}

// Reaches GL only when the cached bit differs from the request, then flips that bit.
void EnableAttribute(int location, bool on)
{
    const uint32_t bit = 1u << location;
    if (((gAttributes.enabled & bit) != 0) == on)
        return;
    if (on)
        GL().EnableVertexAttribArray(location);
    else
        GL().DisableVertexAttribArray(location);
    gAttributes.enabled ^= bit;
}

// The bound array buffer is part of the key. The same offset pointer names different data in a
// different buffer.
void AttributePointerCached(int location, int size, unsigned type, bool normalized, int stride, const void* pointer)
{
    AttributePointer& cached = gAttributes.pointers[location];
    const unsigned buffer = unsigned(gArrayBuffer < 0 ? 0 : gArrayBuffer);
    if (cached.valid && cached.pointer == pointer && cached.buffer == buffer && cached.size == size &&
        cached.type == type && cached.stride == stride)
        return;
    GL().VertexAttribPointer(location, size, type, normalized ? kTrue : kFalse, stride, pointer);
    cached = {pointer, buffer, size, type, stride, true};
}

struct ChannelFormat
{
    int components;
    unsigned type;
};
// Components and type per source channel, indexed by channel number. The colour channel's unsigned
// bytes are passed normalized at the attribute set-up.
const ChannelFormat kChannelFormats[kVertexChannelCount] = {
    {3, kFloat}, {3, kFloat}, {4, kUnsignedByte}, {2, kFloat}, {2, kFloat}, {4, kFloat}};

// Position, colour and normal have fixed locations. Every other slot is taken as a
// texture-coordinate slot and mapped relative to kShaderInputTexCoord0.
int LocationOfTarget(int slot)
{
    if (slot == kShaderInputVertex)
        return kGLES20AttribVertex;
    if (slot == kShaderInputColor)
        return kGLES20AttribColor;
    if (slot == kShaderInputNormal)
        return kGLES20AttribNormal;
    return kGLES20AttribTexCoord0 + (slot - kShaderInputTexCoord0);
}

// True only when the colour input is bound, reads the colour channel, and the layout holds that
// channel.
bool ColorTargetReadsColor(const VertexChannelBindings& bindings, const ChannelLayoutGLES20& layout)
{
    return (bindings.GetTargetMask() & (1u << kShaderInputColor)) &&
           bindings.GetSource(kShaderInputColor) == kVertexChannelColor && layout.channels[kVertexChannelColor];
}

// Present channels are packed in channel-index order at running offsets, and absent ones stay
// null. For example, with channels 0 and 2, channel 0 sits at base and channel 2 at base plus the
// size of channel 0.
ChannelLayoutGLES20 InterleavedLayout(const uint8_t* base, uint32_t mask)
{
    ChannelLayoutGLES20 layout;
    layout.mask = mask;
    layout.stride = GetVertexStrideForMask(mask);
    int offset = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (mask & (1u << c))
        {
            layout.channels[c] = base + offset;
            offset += GetVertexChannelSize(c);
        }
    return layout;
}

// Moves each present channel by the same byte count. Null channels stay null, so they still read
// as absent.
ChannelLayoutGLES20 OffsetLayout(const ChannelLayoutGLES20& layout, size_t bytes)
{
    ChannelLayoutGLES20 moved = layout;
    for (const uint8_t*& channel : moved.channels)
        if (channel)
            channel += bytes;
    return moved;
}

// Queried once; the result is kept in the static for the rest of the run.
bool ElementIndexUintSupported()
{
    static const bool supported = IsGLExtensionSupported("GL_OES_element_index_uint");
    return supported;
}

void AddDrawStatistics(int primitives, int vertices)
{
    if (!IsGfxDevice())
        return;
    GfxDeviceStats& stats = GetGfxDevice().GetFrameStats();
    ++stats.drawCalls.values[GfxDeviceStats::kStatDrawCalls];
    stats.drawCalls.values[GfxDeviceStats::kStatPrimitives] += primitives;
    stats.drawCalls.values[GfxDeviceStats::kStatVertices] += vertices;
}

// Adds to two adjacent counters: slot counts uploads and slot + 1 totals their bytes.
void CountUpload(int slot, size_t bytes)
{
    if (!IsGfxDevice())
        return;
    GfxDeviceStats& stats = GetGfxDevice().GetFrameStats();
    ++stats.drawBatches.values[slot];
    stats.drawBatches.values[slot + 1] += int(bytes);
}
}

uint32_t GetEnabledAttributesGLES20()
{
    return gAttributes.enabled;
}

// Compared as long so that the -1 "unknown" state never matches a real name.
void BindBuffersGLES20(unsigned arrayBuffer, unsigned elementBuffer)
{
    if (gArrayBuffer != long(arrayBuffer))
    {
        GL().BindBuffer(kArrayBuffer, arrayBuffer);
        gArrayBuffer = arrayBuffer;
    }
    if (gAttributes.elementBuffer != long(elementBuffer))
    {
        GL().BindBuffer(kElementArrayBuffer, elementBuffer);
        gAttributes.elementBuffer = elementBuffer;
    }
}

// The full reset unbinds any vertex array object and disables the position, normal and colour
// locations and the texture-coordinate locations without consulting the cache. It then marks every
// cache entry unknown. The short form disables only the locations the cache shows enabled. Nothing
// happens when the GL entry points are not loaded.
void ResetVertexAttributesGLES20(bool full)
{
    const HostGL::Functions& gl = GL();
    if (!gl.DisableVertexAttribArray)
        return;
    if (full)
    {
        if (gGraphicsCaps.hasVertexArrayObjects && gl.BindVertexArrayOES)
            gl.BindVertexArrayOES(0);
        const int max = MaxAttributes();
        const int units = gGraphicsCaps.maxTextureUnits < 8 ? gGraphicsCaps.maxTextureUnits : 8;
        for (int location : {0, 2, 1})
            if (location < max)
                gl.DisableVertexAttribArray(location);
        for (int i = 0; i < units; ++i)
            if (kGLES20AttribTexCoord0 + i < max)
                gl.DisableVertexAttribArray(kGLES20AttribTexCoord0 + i);
        gAttributes = AttributeState();
        gArrayBuffer = -1;
        return;
    }
    for (int location = 0; location < 16; ++location)
        if (gAttributes.enabled & (1u << location))
            EnableAttribute(location, false);
}

// Enables each bound input whose source channel is in the layout and not flagged missing. It then
// feeds position or normal data to texture-generating units, and last disables every location
// enabled before but not wanted by this draw. Locations at or above the attribute limit are
// skipped.
void SetupAttributesGLES20(const VertexChannelBindings& bindings, const ChannelLayoutGLES20& layout,
                           uint32_t missingChannels)
{
    const uint32_t targetMask = bindings.GetTargetMask();
    const int max = MaxAttributes();
    uint32_t wanted = 0;
    static const int kTargets[] = {kShaderInputVertex, kShaderInputColor, kShaderInputNormal, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int slot : kTargets)
    {
        const int location = LocationOfTarget(slot);
        if (location >= max)
            continue;
        const int source = bindings.GetSource(slot);
        // Sources outside the channel range are rejected before they index the layout.
        const bool on = (targetMask & (1u << slot)) && source >= 0 && source < kVertexChannelCount &&
                        layout.channels[source] && !(missingChannels & (1u << source));
        if (on)
        {
            EnableAttribute(location, true);
            AttributePointerCached(location, kChannelFormats[source].components, kChannelFormats[source].type,
                                   source == kVertexChannelColor, layout.stride, layout.channels[source]);
            wanted |= 1u << location;
        }
    }
    // Units that generate coordinates read positions or normals through their coordinate attribute.
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        const int units = gGraphicsCaps.maxTextureUnits < 8 ? gGraphicsCaps.maxTextureUnits : 8;
        const uint32_t sources = bindings.GetSourceMask();
        const bool positions = device.IsPositionRequiredForTexGen() && (sources & kVertexChannelMaskVertex) &&
                               layout.channels[kVertexChannelVertex];
        const bool normals = device.IsNormalRequiredForTexGen() && (sources & kVertexChannelMaskNormal) &&
                             layout.channels[kVertexChannelNormal];
        // Position takes precedence: a unit needing both gets the vertex channel through its
        // coordinate attribute.
        for (int unit = 0; unit < units && (positions || normals); ++unit)
        {
            const int location = kGLES20AttribTexCoord0 + unit;
            if (location >= max)
                break;
            int channel = -1;
            if (positions && device.IsPositionRequiredForTexUnit(unit))
                channel = kVertexChannelVertex;
            else if (normals && device.IsNormalRequiredForTexUnit(unit))
                channel = kVertexChannelNormal;
            if (channel < 0)
                continue;
            EnableAttribute(location, true);
            // Three floats from the chosen channel, at the same stride as the other attributes.
            AttributePointerCached(location, 3, kFloat, false, layout.stride, layout.channels[channel]);
            wanted |= 1u << location;
        }
    }
    // Runs after both loops, so an attribute a previous draw left enabled cannot read stale
    // pointers here.
    for (int location = 0; location < 16; ++location)
        if ((gAttributes.enabled & (1u << location)) && !(wanted & (1u << location)))
            EnableAttribute(location, false);
}

// Mask bits are attribute locations. Each location up to the limit is enabled or disabled to match
// its bit, and its pointer is picked by location. Colour is passed as normalized bytes.
void SetupImmediateAttributesGLES20(uint32_t mask, const ImmediateAttributePointers& p, int stride)
{
    for (int location = 0; location < MaxAttributes(); ++location)
    {
        const bool on = (mask & (1u << location)) != 0;
        EnableAttribute(location, on);
        if (!on)
            continue;
        if (location == kGLES20AttribVertex)
            AttributePointerCached(location, 3, kFloat, false, stride, p.position);
        else if (location == kGLES20AttribNormal)
            AttributePointerCached(location, 3, kFloat, false, stride, p.normal);
        else if (location == kGLES20AttribColor)
            AttributePointerCached(location, 4, kUnsignedByte, true, stride, p.color);
        else if (location - kGLES20AttribTexCoord0 < 8)
            AttributePointerCached(location, p.texCoordSizes[location - kGLES20AttribTexCoord0], kFloat, false, stride,
                                   p.texCoords[location - kGLES20AttribTexCoord0]);
    }
}

// ---- GLES2VBO ----

GLES2VBO::GLES2VBO() = default;

GLES2VBO::~GLES2VBO()
{
    ReleaseBuffers();
}

// Deletes the objects in both maps, clears the last-used shortcut, and marks the objects valid
// again, since no object now refers to an old buffer.
void GLES2VBO::DropVertexArrayObjects()
{
    const HostGL::Functions& gl = GL();
    for (VAOMap* map : {&m_IndexedVAOs, &m_ClientIndexVAOs})
    {
        for (auto& entry : *map)
            if (gl.DeleteVertexArraysOES)
                gl.DeleteVertexArraysOES(1, &entry.second);
        map->clear();
    }
    m_LastVAOMap = nullptr;
    m_LastVAO = 0;
    m_VAOsValid = true;
}

ChannelLayoutGLES20 GLES2VBO::LayoutOver(const uint8_t* vertexBase) const
{
    return InterleavedLayout(vertexBase, m_ChannelMask);
}

// Copies the channels interleaved into the retained copy after the leading bytes, then fills every
// buffer with that same copy. The first fill or a size change reallocates the store; otherwise the
// store is overwritten in place. The vertex array objects are dropped because their pointers
// describe the old layout.
void GLES2VBO::SetVertexData(const VBOSourceData& source)
{
    const HostGL::Functions& gl = GL();
    if (!gl.GenBuffers)
        return;
    const unsigned usage = m_Dynamic ? kDynamicDraw : kStaticDraw;
    // Three stores for dynamic data, rotated by LockForWrite, so a write can go to a store that
    // the last draw did not read.
    const int bufferCount = m_Dynamic ? 3 : 1;
    const size_t size = GetInterleavedVertexSize(source) + kLeadingBytes;
    const bool sizeChanged = size != m_VertexDataSize;
    m_VertexCopy.assign(size, 0);
    m_Stride = CopyVertexChannelsInterleaved(source, m_VertexCopy.data() + kLeadingBytes);
    m_ChannelMask = GetChannelMaskOfSource(source);
    m_VertexCount = source.vertexCount;
    m_VertexDataSize = size;
    const bool create = m_VertexBuffers[0] == 0;
    if (create)
        gl.GenBuffers(bufferCount, m_VertexBuffers);
    for (int i = 0; i < bufferCount; ++i)
    {
        // Keeps the cached element binding as it is while each vertex buffer is bound in turn.
        BindBuffersGLES20(m_VertexBuffers[i], unsigned(gAttributes.elementBuffer < 0 ? 0 : gAttributes.elementBuffer));
        if (create || sizeChanged)
            gl.BufferData(kArrayBuffer, long(size), m_VertexCopy.data(), usage);
        else
            gl.BufferSubData(kArrayBuffer, 0, long(size), m_VertexCopy.data());
        CountUpload(GfxDeviceStats::kStatVertexBufferUploads, size);
    }
    m_CurrentBuffer = 0;
    BindBuffersGLES20(0, unsigned(gAttributes.elementBuffer < 0 ? 0 : gAttributes.elementBuffer));
    DropVertexArrayObjects();
}

void GLES2VBO::SetIndexData(const VBOSourceData& source)
{
    const HostGL::Functions& gl = GL();
    if (!gl.GenBuffers)
        return;
    if (!m_IndexBuffer)
        gl.GenBuffers(1, &m_IndexBuffer);
    const size_t size = GetIndexDataSize(source);
    // The element binding belongs to the vertex array object in use: fill it outside any object.
    if (gGraphicsCaps.hasVertexArrayObjects && gl.BindVertexArrayOES)
        DropVertexArrayObjects();
    // Keeps the array binding as it is. Only the element binding changes here.
    BindBuffersGLES20(unsigned(gArrayBuffer < 0 ? 0 : gArrayBuffer), m_IndexBuffer);
    gl.BufferData(kElementArrayBuffer, long(size), source.indices, kStaticDraw);
    CountUpload(GfxDeviceStats::kStatIndexBufferUploads, size);
    m_IndexDataSize = size;
    // Keeps the caller's index pointer itself. RestoreBuffers uploads again from it, so that
    // memory must outlive this object.
    m_Indices = source.indices;
    m_IndexSize = source.indexSize;
    m_IndexCount = source.indexCount;
}

// Draws indexed triangles or a strip. A vertex array object is used when the binding set and
// device state allow, either reused from the map or created and filled on first use. Otherwise the
// attributes are set up directly on the default object. indices is a byte offset when indexBuffer
// is non-zero, and a client pointer otherwise.
void GLES2VBO::DrawIndexed(unsigned indexBuffer, const void* indices, int indexCount, bool strip, int indexSize,
                           const VertexChannelBindings& bindings, uint32_t missingChannels, VAOMap* vaos,
                           int primitiveCount, int vertexCount)
{
    if (indexCount <= 0)
        return;
    // 16-bit indices by default. 4-byte indices need the element_index_uint extension, otherwise
    // the draw is refused with an error.
    unsigned indexType = kUnsignedShort;
    if (indexSize == 4)
    {
        if (!ElementIndexUintSupported())
        {
            ErrorString("32-bit mesh indices are not supported by this device; the mesh is not drawn");
            return;
        }
        indexType = kUnsignedInt;
    }
    GfxDeviceGLES20* device = GetGLES20Device();
    if (!device)
        return;
    const HostGL::Functions& gl = GL();
    const unsigned vertexBuffer = m_VertexBuffers[m_CurrentBuffer];
    // LockForWrite clears the flag when the current buffer changes. The objects still point at the
    // old buffer and must go.
    if (!m_VAOsValid)
        DropVertexArrayObjects();
    // Whether the colour input reads a colour channel the buffer has (the layout is not needed for it).
    const bool colorPresent = (bindings.GetTargetMask() & (1u << kShaderInputColor)) &&
                              bindings.GetSource(kShaderInputColor) == kVertexChannelColor &&
                              (m_ChannelMask & (1u << kVertexChannelColor));

    bool usedVAO = false;
    // The default object's cached state while a new object is filled (rare: not built per draw).
    std::unique_ptr<AttributeState> savedDefault;
    // Texture-coordinate generation feeds attributes from device state that the key does not hold,
    // so those draws always take the direct path.
    if (gGraphicsCaps.hasVertexArrayObjects && vaos && vertexBuffer && bindings.IsDefaultLayout() &&
        !device->IsPositionRequiredForTexGen() && !device->IsNormalRequiredForTexGen())
    {
        usedVAO = true;
        // The key is the channels the bindings read that the buffer actually has. Bindings reading
        // absent channels share one object.
        const uint32_t key = bindings.GetSourceMask() & m_ChannelMask;
        // Consecutive draws of a buffer mostly use one channel set: try the last object before the map.
        unsigned vao = 0;
        if (m_LastVAOMap == vaos && m_LastVAOKey == key)
            vao = m_LastVAO;
        else if (auto found = vaos->find(key); found != vaos->end())
            vao = found->second;
        if (vao)
        {
            m_LastVAOMap = vaos;
            m_LastVAOKey = key;
            m_LastVAO = vao;
            gl.BindVertexArrayOES(vao);
            device->SetVertexColorPresent(colorPresent);
            device->BeforeDrawCall(false);
            // The object already holds the attribute pointers and the element binding, so set-up
            // is skipped.
            goto draw;
        }
        gl.GenVertexArraysOES(1, &vao);
        (*vaos)[key] = vao;
        savedDefault = std::make_unique<AttributeState>(gAttributes);
        gAttributes = AttributeState();
        gAttributes.elementBuffer = 0;
        gl.BindVertexArrayOES(vao);
    }
    device->SetVertexColorPresent(colorPresent);
    BindBuffersGLES20(vertexBuffer, indexBuffer);
    // Channel pointers are offsets into the bound buffer, starting at kLeadingBytes.
    SetupAttributesGLES20(bindings, LayoutOver(reinterpret_cast<const uint8_t*>(uintptr_t(kLeadingBytes))),
                          missingChannels);
    device->BeforeDrawCall(false);
draw:
    gl.DrawElements(strip ? kTriangleStrip : kTriangles, indexCount, indexType, indices);
    device->AddDrawStatistics(primitiveCount, vertexCount);
    if (usedVAO)
    {
        // Unbinding returns to the default object, and the saved cache describes that object
        // again.
        gl.BindVertexArrayOES(0);
        // Filling an object left the default object's state as it was.
        if (savedDefault)
            gAttributes = *savedDefault;
    }
}

void GLES2VBO::DrawSubmesh(const VertexChannelBindings& bindings, size_t firstByte, int indexCount, bool strip,
                           int triangleCount, int, int vertexCount, uint32_t missingChannels)
{
    // firstByte becomes a byte offset into the bound index buffer.
    DrawIndexed(m_IndexBuffer, reinterpret_cast<const void*>(firstByte), indexCount, strip, m_IndexSize, bindings,
                missingChannels, m_VAOsValid ? &m_IndexedVAOs : nullptr, triangleCount, vertexCount);
}

void GLES2VBO::DrawWithIndices(const VertexChannelBindings& bindings, const void* indices, int indexCount, bool strip,
                               int triangleCount, int, int, int vertexCount, uint32_t missingChannels)
{
    // Buffer 0 makes the indices client memory, always read as 16-bit.
    DrawIndexed(0, indices, indexCount, strip, 2, bindings, missingChannels,
                m_VAOsValid ? &m_ClientIndexVAOs : nullptr, triangleCount, vertexCount);
}

// Deletes the vertex array objects and the buffers but keeps the CPU copies, so RestoreBuffers can
// rebuild from them.
void GLES2VBO::ReleaseBuffers()
{
    const HostGL::Functions& gl = GL();
    if (!gl.DeleteBuffers)
        return;
    DropVertexArrayObjects();
    for (unsigned& buffer : m_VertexBuffers)
        if (buffer)
        {
            gl.DeleteBuffers(1, &buffer);
            buffer = 0;
        }
    if (m_IndexBuffer)
    {
        gl.DeleteBuffers(1, &m_IndexBuffer);
        m_IndexBuffer = 0;
    }
    // Deleted names may be handed out again: the cached bindings must not match them.
    BindBuffersGLES20(0, 0);
}

// After a lost context the old names are gone: they are zeroed and the object maps cleared without
// any delete calls, and the binding caches are set to unknown. The buffers are then created again
// from the retained vertex copy and the kept index pointer.
void GLES2VBO::RestoreBuffers()
{
    const HostGL::Functions& gl = GL();
    if (!gl.GenBuffers)
        return;
    for (unsigned& buffer : m_VertexBuffers)
        buffer = 0;
    m_IndexBuffer = 0;
    m_IndexedVAOs.clear();
    m_ClientIndexVAOs.clear();
    m_LastVAOMap = nullptr;
    m_LastVAO = 0;
    gArrayBuffer = -1;
    gAttributes.elementBuffer = -1;
    // Only a copy whose size matches the recorded size is uploaded again.
    if (m_VertexDataSize > 0 && m_VertexCopy.size() == m_VertexDataSize)
    {
        const int count = m_Dynamic ? 3 : 1;
        gl.GenBuffers(count, m_VertexBuffers);
        for (int i = 0; i < count; ++i)
        {
            BindBuffersGLES20(m_VertexBuffers[i], 0);
            gl.BufferData(kArrayBuffer, long(m_VertexDataSize), m_VertexCopy.data(),
                          m_Dynamic ? kDynamicDraw : kStaticDraw);
            CountUpload(GfxDeviceStats::kStatVertexBufferUploads, m_VertexDataSize);
        }
    }
    if (m_IndexDataSize > 0 && m_Indices)
    {
        gl.GenBuffers(1, &m_IndexBuffer);
        BindBuffersGLES20(0, m_IndexBuffer);
        gl.BufferData(kElementArrayBuffer, long(m_IndexDataSize), m_Indices, kStaticDraw);
        CountUpload(GfxDeviceStats::kStatIndexBufferUploads, m_IndexDataSize);
    }
    m_CurrentBuffer = 0;
    BindBuffersGLES20(0, 0);
}

void GLES2VBO::FillSourceLayout(const uint8_t* vertexBase, VBOSourceData& out) const
{
    out = VBOSourceData();
    const ChannelLayoutGLES20 layout = InterleavedLayout(vertexBase, m_ChannelMask);
    for (int c = 0; c < kVertexChannelCount; ++c)
        out.channels[c] = const_cast<uint8_t*>(layout.channels[c]);
    out.indices = const_cast<void*>(m_Indices);
    out.indexSize = m_IndexSize;
    out.indexCount = m_IndexCount;
    out.vertexCount = m_VertexCount;
}

bool GLES2VBO::LockForWrite(VBOSourceData& outSource)
{
    // Writes go to the retained copy, which is uploaded again at unlock; the copy stays, so the
    // buffer can be rebuilt after a lost context.
    const int count = m_Dynamic ? 3 : 1;
    // The rotation runs 0, 1, 2, 0 with three buffers and stays at 0 with one. A change of buffer
    // invalidates the vertex array objects.
    const int next = (m_CurrentBuffer + 1) % count;
    if (next != m_CurrentBuffer)
        m_VAOsValid = false;
    m_CurrentBuffer = next;
    // Without vertex data the caller gets an empty source, yet the lock still counts.
    if (m_VertexCopy.size() < size_t(kLeadingBytes))
    {
        outSource = VBOSourceData();
        m_IsLocked = true;
        return true;
    }
    FillSourceLayout(m_VertexCopy.data() + kLeadingBytes, outSource);
    m_IsLocked = true;
    return true;
}

// A read lock uploads nothing. A write lock uploads the whole retained copy, leading bytes
// included, into the current buffer and then unbinds it.
void GLES2VBO::Unlock()
{
    m_IsLocked = false;
    if (m_ReadLocked)
    {
        m_ReadLocked = false;
        return;
    }
    const unsigned buffer = m_VertexBuffers[m_CurrentBuffer];
    if (!buffer || m_VertexCopy.empty())
        return;
    BindBuffersGLES20(buffer, unsigned(gAttributes.elementBuffer < 0 ? 0 : gAttributes.elementBuffer));
    GL().BufferSubData(kArrayBuffer, 0, long(m_VertexCopy.size()), m_VertexCopy.data());
    CountUpload(GfxDeviceStats::kStatVertexBufferUploads, m_VertexCopy.size());
    BindBuffersGLES20(0, unsigned(gAttributes.elementBuffer < 0 ? 0 : gAttributes.elementBuffer));
}

// A current buffer of 0 means no GL store exists for it, for example after a lost context.
bool GLES2VBO::NeedsRestore() const
{
    return m_VertexBuffers[m_CurrentBuffer] == 0;
}

// Returns the stride, or 0 with an empty source when there is nothing after the leading bytes.
int GLES2VBO::LockForRead(VBOSourceData& outSource)
{
    m_IsLocked = true;
    m_ReadLocked = true;
    if (m_VertexCopy.size() <= size_t(kLeadingBytes))
    {
        outSource = VBOSourceData();
        return 0;
    }
    FillSourceLayout(m_VertexCopy.data() + kLeadingBytes, outSource);
    return m_Stride;
}

bool GLES2VBO::GetLayout(VBOSourceData& outSource) const
{
    outSource = VBOSourceData();
    outSource.indices = const_cast<void*>(m_Indices);
    outSource.indexSize = m_IndexSize;
    outSource.indexCount = m_IndexCount;
    return true;
}

int GLES2VBO::GetDeviceMemorySize() const
{
    return int(m_VertexDataSize + m_IndexDataSize);
}

// ---- DynamicGLES2VBO ----

// The chunk's vertices start kLeadingBytes into the storage, where they start in the stream buffer
// too: an attribute at offset 0 would read as absent (a null pointer) to the attribute set-up.
DynamicGLES2VBO::DynamicGLES2VBO()
{
    // 32768 vertex bytes after the leading bytes. A failed allocation leaves the capacity at 0, so
    // the first GetChunk grows the storage.
    m_Storage = static_cast<uint8_t*>(std::malloc(kLeadingBytes + 32768));
    m_Vertices = m_Storage ? m_Storage + kLeadingBytes : nullptr;
    m_VertexCapacity = m_Storage ? 32768 : 0;
    m_Indices = static_cast<uint16_t*>(std::malloc(8096));
    m_IndexCapacity = m_Indices ? 8096 : 0;
}

DynamicGLES2VBO::~DynamicGLES2VBO()
{
    if (m_StreamBuffer != 0 && GL().DeleteBuffers)
        GL().DeleteBuffers(1, &m_StreamBuffer);
    std::free(m_Storage);
    std::free(m_Indices);
}

// Negative counts are refused, and a request for 0 vertices reserves room for 8. When the vertex
// bytes are not a multiple of 8, 4 are added, so 3 vertices of stride 12 make 36 bytes and grow to
// 40. Storage only grows; a failed growth closes the chunk and keeps the old storage.
bool DynamicGLES2VBO::GetChunk(uint32_t channelMask, int maxVertices, int maxIndices, ChunkRenderMode mode,
                               void** outVertices, void** outIndices)
{
    if (maxVertices < 0 || maxIndices < 0)
        return false;
    m_ChunkOpen = true;
    m_Mode = mode;
    if (maxVertices == 0)
        maxVertices = 8;
    m_ChunkChannelMask = channelMask;
    m_ChunkStride = GetVertexStrideForMask(channelMask);
    size_t vertexBytes = size_t(m_ChunkStride) * size_t(maxVertices);
    if (vertexBytes % 8 != 0)
        vertexBytes += 4;
    if (vertexBytes > m_VertexCapacity)
    {
        void* grown = std::realloc(m_Storage, kLeadingBytes + vertexBytes);
        if (!grown)
        {
            m_ChunkOpen = false;
            return false;
        }
        m_Storage = static_cast<uint8_t*>(grown);
        m_Vertices = m_Storage + kLeadingBytes;
        m_VertexCapacity = vertexBytes;
    }
    *outVertices = m_Vertices;
    if (outIndices)
        *outIndices = nullptr;
    // Strips are drawn as arrays and quads from the shared index list, so neither gets an index
    // array.
    if (maxIndices != 0 && mode != kChunkTriangleStrip && mode != kChunkQuads)
    {
        const size_t indexBytes = size_t(maxIndices) * 2;
        if (indexBytes > m_IndexCapacity)
        {
            void* grown = std::realloc(m_Indices, indexBytes);
            if (!grown)
            {
                m_ChunkOpen = false;
                return false;
            }
            m_Indices = static_cast<uint16_t*>(grown);
            m_IndexCapacity = indexBytes;
        }
        if (outIndices)
            *outIndices = m_Indices;
    }
    return true;
}

// An empty chunk, or an indexed one with no indices, clears the channel mask, and DrawChunk then
// draws nothing.
void DynamicGLES2VBO::ReleaseChunk(int vertexCount, int indexCount)
{
    m_ChunkOpen = false;
    m_ReleasedVertexCount = vertexCount;
    m_ReleasedIndexCount = indexCount;
    const bool indexed = m_Mode == kChunkTriangles || m_Mode == kChunkIndexedStrip;
    if (vertexCount <= 0 || (indexed && indexCount <= 0))
    {
        m_ChunkChannelMask = 0;
        return;
    }
    // The layout in client memory. UploadChunk returns it when there is no buffer to stream into.
    m_Layout = InterleavedLayout(m_Vertices, m_ChunkChannelMask);
}

// Uploads the released vertices into the stream buffer and returns their layout in it; without
// buffer objects the chunk is drawn from client memory.
ChannelLayoutGLES20 DynamicGLES2VBO::UploadChunk()
{
    const HostGL::Functions& gl = GL();
    if (m_StreamBuffer == 0 && gl.GenBuffers)
        gl.GenBuffers(1, &m_StreamBuffer);
    // Without buffer objects, binding 0 makes the attribute pointers client addresses.
    if (m_StreamBuffer == 0 || !gl.BufferData)
    {
        BindBuffersGLES20(0, 0);
        return m_Layout;
    }
    BindBuffersGLES20(m_StreamBuffer, 0);
    // A new store each time: the driver need not wait for draws still reading the last one.
    gl.BufferData(kArrayBuffer, long(kLeadingBytes) + long(m_ReleasedVertexCount) * long(m_Layout.stride), m_Storage,
                  kStreamDraw);
    // The same layout as offsets from the start of the stream buffer, kLeadingBytes in.
    return InterleavedLayout(reinterpret_cast<const uint8_t*>(uintptr_t(kLeadingBytes)), m_ChunkChannelMask);
}

// Streams the chunk, sets the colour flag and device state, binds the attributes, then draws
// according to the chunk's mode. Chunk indices are always 16-bit client memory.
void DynamicGLES2VBO::DrawChunk(const VertexChannelBindings& bindings, int triangleCount)
{
    if (m_ChunkChannelMask == 0)
        return;
    GfxDeviceGLES20* device = GetGLES20Device();
    if (!device)
        return;
    const HostGL::Functions& gl = GL();
    const ChannelLayoutGLES20 layout = UploadChunk();
    device->SetVertexColorPresent(ColorTargetReadsColor(bindings, layout));
    device->BeforeDrawCall(false);
    SetupAttributesGLES20(bindings, layout, 0);
    const int vertices = m_ReleasedVertexCount;
    switch (m_Mode)
    {
    case kChunkTriangles:
        gl.DrawElements(kTriangles, m_ReleasedIndexCount, kUnsignedShort, m_Indices);
        break;
    case kChunkTriangleStrip: gl.DrawArrays(kTriangleStrip, 0, vertices); break;
    case kChunkQuads:
    {
        // Built on first use and kept for the whole run: 16380 * 6 = 98280 indices. Each quad
        // v..v+3 becomes the triangles (v+1, v+2, v) and (v+2, v+3, v).
        static std::vector<uint16_t>* quadIndices = nullptr;
        if (!quadIndices)
        {
            quadIndices = new std::vector<uint16_t>();
            quadIndices->reserve(size_t(kMaxQuadsPerDraw) * 6);
            for (int q = 0; q < kMaxQuadsPerDraw; ++q)
            {
                const uint16_t v = uint16_t(q * 4);
                const uint16_t tri[6] = {uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3), v};
                quadIndices->insert(quadIndices->end(), tri, tri + 6);
            }
        }
        // The shared list covers 16380 quads: longer chunks are drawn in pieces, each from its
        // own first vertex.
        const int quads = vertices / 4;
        for (int first = 0; first < quads; first += kMaxQuadsPerDraw)
        {
            const int count = quads - first < kMaxQuadsPerDraw ? quads - first : kMaxQuadsPerDraw;
            if (first > 0)
                SetupAttributesGLES20(bindings, OffsetLayout(layout, size_t(first) * 4 * layout.stride), 0);
            gl.DrawElements(kTriangles, count * 6, kUnsignedShort, quadIndices->data());
        }
        break;
    }
    case kChunkIndexedStrip:
        gl.DrawElements(kTriangleStrip, m_ReleasedIndexCount, kUnsignedShort, m_Indices);
        break;
    }
    // Counted once for the whole chunk, even when the quads were drawn in several pieces.
    AddDrawStatistics(triangleCount, vertices);
}
