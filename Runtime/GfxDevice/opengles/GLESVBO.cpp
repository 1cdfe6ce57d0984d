/*
 * Keeps vertex data as one interleaved client copy, with a GL buffer filled from it where the
 * memory mode asks for one, and draws indexed triangles or strips through the fixed-function
 * client arrays. UpdateVertexData interleaves the channels and records their addresses or buffer
 * offsets in m_Streams; DrawElements passes these to SetupVertexArrays and issues the draw. The
 * free functions share the mirror s_ArrayState and skip calls that would change nothing, so array
 * state altered by other means calls for InvalidateVertexArrayState. Indices are not copied:
 * m_Streams holds the caller's pointer, which must outlive the draws that use it.
 */
#include "GLESVBO.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/VertexStreams.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
VertexArrayState s_ArrayState;

int VBOTextureUnitCount()
{
    // Kept within 1..8: a reported 0 still leaves texture coordinate set 0 drawable, and 16
    // becomes 8.
    return std::clamp(gGpuCapabilities.maxTextureUnits, 1, 8);
}

// By VertexChannel: what GL is told of a channel's elements.
const int kComponents[kVertexChannelCount] = { 3, 3, 4, 2, 2, 4 };
const GLenum kTypes[kVertexChannelCount] = { GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE, GL_FLOAT, GL_FLOAT, GL_FLOAT };

GLsizei ChannelStride(const VBOVertexData& streams, int channel)
{
    // A zero stride means tightly packed, so a channel of 12-byte elements gets stride 12.
    return streams.strides[channel] ? streams.strides[channel] : GetVertexChannelSize(channel);
}

// The targets the bindings want, without those fed by a missing channel.
uint32_t WantedTargets(const ChannelBindings& bindings, uint32_t missingChannels)
{
    uint32_t wanted = bindings.GetTargetMask();
    if (missingChannels == 0)
        return wanted;
    // Walks a copy of the mask while clearing bits in the result. If wanted is binary 1101 and
    // target 2 is fed by a missing channel, 1001 is left.
    for (uint32_t targets = wanted; targets != 0; targets &= targets - 1)
    {
        const int target = __builtin_ctz(targets);
        const int source = bindings.GetSource(target);
        if (source >= 0 && (missingChannels & (1u << source)))
            wanted &= ~(1u << target);
    }
    return wanted;
}

// A present channel: an address (or a buffer offset, which may be 0, with a stride).
bool IsPresent(const VBOVertexData& streams, int channel)
{
    return streams.channels[channel] != nullptr || streams.strides[channel] != 0;
}

uint32_t AbsentChannels(const VBOVertexData& streams)
{
    uint32_t absent = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (!IsPresent(streams, channel))
            absent |= 1u << channel;
    }
    return absent;
}
}

VertexArrayState& GetVertexArrayState()
{
    return s_ArrayState;
}

// Sends nothing to GL; it only forgets, for use when GL may no longer match the mirror.
void InvalidateVertexArrayState()
{
    s_ArrayState = VertexArrayState();
}

void BindArrayBuffer(unsigned buffer)
{
    if (s_ArrayState.arrayBuffer == static_cast<int>(buffer))
        return;
    gGL.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    s_ArrayState.arrayBuffer = static_cast<int>(buffer);
}

// Does nothing where the driver has no vertex array objects, so callers need no test of their own.
// Binding does not update the mask and known bits, which describe the enabled arrays of the bound
// object; DrawElements saves and restores them around its use of an object.
void BindVertexArray(unsigned array)
{
    if (!gGpuCapabilities.hasVertexArrayObjects || s_ArrayState.vertexArray == static_cast<int>(array))
        return;
    gGL.glBindVertexArrayOES(array);
    s_ArrayState.vertexArray = static_cast<int>(array);
}

// Selects the unit that texture coordinate enables and pointers act on. GL keeps it apart from the
// active texture unit, which the state cache mirrors.
void SetClientActiveTexture(int unit)
{
    if (s_ArrayState.clientUnit == unit)
        return;
    gGL.glClientActiveTexture(GL_TEXTURE0 + unit);
    s_ArrayState.clientUnit = unit;
}

static GLenum ClientArrayOfTarget(int target)
{
    switch (target)
    {
    case kVertexTargetPosition: return GL_VERTEX_ARRAY;
    case kVertexTargetColor: return GL_COLOR_ARRAY;
    case kVertexTargetNormal: return GL_NORMAL_ARRAY;
    default: return GL_TEXTURE_COORD_ARRAY;
    }
}

void SetClientArray(int target, bool enabled)
{
    // A bit in mask means something only while the same bit is set in known; an array of unknown
    // state is sent to GL whichever way it is to be set.
    const uint32_t bit = 1u << target;
    if ((s_ArrayState.known & bit) && ((s_ArrayState.mask & bit) != 0) == enabled)
        return;
    if (target >= kVertexTargetTexCoord0)
        SetClientActiveTexture(target - kVertexTargetTexCoord0);
    if (enabled)
        gGL.glEnableClientState(ClientArrayOfTarget(target));
    else
        gGL.glDisableClientState(ClientArrayOfTarget(target));
    s_ArrayState.known |= bit;
    s_ArrayState.mask = enabled ? s_ArrayState.mask | bit : s_ArrayState.mask & ~bit;
}

void SetClientArrayPointer(int target, int size, unsigned type, int stride, const void* pointer)
{
    // Pointers are state of the bound vertex array object: only those of the
    // default one (also where the driver has no such objects) are mirrored.
    // A pointer into a buffer is not: deleting the buffer detaches it in GL,
    // and a new buffer may come back under the same name.
    const bool intoObject = gGpuCapabilities.hasVertexArrayObjects && s_ArrayState.vertexArray != 0;
    const bool clientMemory = s_ArrayState.arrayBuffer == 0 && !intoObject;
    ClientArrayPointer& mirror = s_ArrayState.pointers[target];
    // Same address with new contents needs no call either, because GL reads client memory at draw
    // time.
    if (clientMemory && mirror.known && mirror.pointer == pointer && mirror.size == size && mirror.type == type && mirror.stride == stride)
        return;
    switch (target)
    {
    case kVertexTargetPosition: gGL.glVertexPointer(size, type, stride, pointer); break;
    case kVertexTargetColor: gGL.glColorPointer(size, type, stride, pointer); break;
    case kVertexTargetNormal: gGL.glNormalPointer(type, stride, pointer); break;
    default:
        SetClientActiveTexture(target - kVertexTargetTexCoord0);
        gGL.glTexCoordPointer(size, type, stride, pointer);
        break;
    }
    // A call into a known object other than the default leaves the default's pointers.
    if (intoObject && s_ArrayState.vertexArray > 0)
        return;
    // For a pointer into a buffer, or with an unknown object bound, clientMemory is false. The
    // entry is then stored as not known, so the next client address for this target is sent even
    // if it looks the same.
    mirror = ClientArrayPointer { pointer, size, type, stride, clientMemory };
}

void ResetVertexArrays()
{
    // The default object comes first, so that the disables below land in it and not in an object
    // some buffer still uses.
    BindVertexArray(0);
    const int lastTarget = kVertexTargetTexCoord0 + VBOTextureUnitCount() - 1;
    for (int target = kVertexTargetPosition; target <= lastTarget; ++target)
    {
        if (target != kVertexTargetNormal + 1)
            SetClientArray(target, false);
    }
}

// Writes 6 * quadCount entries. Quad 1 has base 4 and gives 5, 6, 4, 6, 7, 4. Up to 16384 quads
// fit, as the last index is then 65535.
void FillQuadIndices(uint16_t* indices, int quadCount)
{
    for (int quad = 0; quad < quadCount; ++quad, indices += 6)
    {
        const uint16_t base = static_cast<uint16_t>(quad * 4);
        indices[0] = base + 1;
        indices[1] = base + 2;
        indices[2] = base;
        indices[3] = base + 2;
        indices[4] = base + 3;
        indices[5] = base;
    }
}

// Works on the vertex array object and array buffer bound at the time of the call. The caller must
// bind the buffer first: with one bound, the stream pointers are read as offsets into it, with
// none as client addresses.
void SetupVertexArrays(const ChannelBindings& bindings, const VBOVertexData& streams, uint32_t missingChannels)
{
    const int unitCount = VBOTextureUnitCount();
    // The targets this device draws: position, colour, normal, and the
    // texture coordinates of its units.
    const uint32_t drawable = (1u << kVertexTargetPosition) | (1u << kVertexTargetColor) | (1u << kVertexTargetNormal)
        | (((1u << unitCount) - 1u) << kVertexTargetTexCoord0);
    // With two units the texture part of drawable is (1 << 2) - 1 = 3, the bits of units 0 and 1.
    // A binding for a higher unit is dropped here.
    const uint32_t wanted = WantedTargets(bindings, missingChannels) & drawable;

    // Off first what is on (or unknown) and not wanted.
    VertexArrayState& arrays = GetVertexArrayState();
    for (uint32_t targets = (arrays.mask | ~arrays.known) & ~wanted & drawable; targets != 0; targets &= targets - 1)
        SetClientArray(__builtin_ctz(targets), false);

    for (uint32_t targets = wanted; targets != 0; targets &= targets - 1)
    {
        const int target = __builtin_ctz(targets);
        const int source = bindings.GetSource(target);
        const GLsizei stride = ChannelStride(streams, source);
        const void* pointer = streams.channels[source];
        SetClientArray(target, true);
        SetClientArrayPointer(target, kComponents[source], kTypes[source], stride, pointer);
    }

    // Emulated texture coordinate generation: positions or normals as
    // three-component coordinates of the units that generate from them.
    const GfxDevice& device = *gGfxDevice;
    if (!device.HasTexGenPositionUnits() && !device.HasTexGenNormalUnits())
        return;
    // Coordinates are generated only from a channel that the bindings use and the buffer holds;
    // otherwise the unit's array stays as the loops above left it.
    const uint32_t sources = bindings.GetSourceMask() & ~missingChannels;
    struct Feed
    {
        bool any;
        int channel;
        bool (GfxDevice::*uses)(int) const;
    };
    const Feed feeds[] = {
        { device.HasTexGenPositionUnits(), kVertexChannelVertex, &GfxDevice::IsTexGenPositionUnit },
        { device.HasTexGenNormalUnits(), kVertexChannelNormal, &GfxDevice::IsTexGenNormalUnit },
    };
    for (const Feed& feed : feeds)
    {
        if (!feed.any || !(sources & (1u << feed.channel)) || !IsPresent(streams, feed.channel))
            continue;
        for (int unit = 0; unit < unitCount; ++unit)
        {
            if (!(device.*feed.uses)(unit))
                continue;
            // Replaces any coordinates the bindings gave this unit. Should a unit be in both
            // feeds, the normals win, because their feed comes second.
            SetClientArray(kVertexTargetTexCoord0 + unit, true);
            SetClientArrayPointer(kVertexTargetTexCoord0 + unit, 3, GL_FLOAT, ChannelStride(streams, feed.channel), streams.channels[feed.channel]);
        }
    }
}

GLESVBO::~GLESVBO()
{
    UnloadBuffers();
}

// Reads only which channels the layout has, not their addresses, and lays them out in channel
// order, which must match what InterleaveVertexChannels writes. Present channels of 12, 12 and 4
// bytes get offsets 0, 12 and 24 from base; a null base yields buffer offsets. Indices are left
// out, so callers put them back.
VBOVertexData GLESVBO::MakeInterleavedStreams(const VBOVertexData& layout, uint8_t* base, int stride)
{
    VBOVertexData streams;
    int offset = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (!IsPresent(layout, channel))
            continue;
        streams.channels[channel] = base + offset;
        // In a buffer the first channel has offset 0, a null pointer; this stride is what still
        // marks it as present.
        streams.strides[channel] = static_cast<int16_t>(stride);
        offset += GetVertexChannelSize(channel);
    }
    streams.vertexCount = layout.vertexCount;
    return streams;
}

// Replaces the vertex data and carries the current indices over. When allocation or interleaving
// fails, m_Stride stays 0, which the draw and map methods take to mean there is nothing to use.
void GLESVBO::UpdateVertexData(const VBOVertexData& data)
{
    VBOVertexData layout = data;
    layout.channels[kVertexChannelTangent] = nullptr; // never kept on this device
    layout.strides[kVertexChannelTangent] = 0;
    const VBOVertexData indices = m_Streams;
    // The array objects hold pointers of the old layout and would go on drawing with them.
    ClearVertexArrayObjects();

    const int size = std::max(GetVertexDataSize(layout), 0);
    // An equal size reuses the allocation; any other replaces it, so m_ClientSize stays the exact
    // byte count handed to glBufferData.
    if (size != m_ClientSize)
    {
        m_Client.reset(size > 0 ? static_cast<uint8_t*>(std::malloc(size)) : nullptr);
        m_ClientSize = m_Client ? size : 0;
    }
    m_Stride = 0;
    auto keepIndicesOnly = [&] {
        m_Streams = VBOVertexData();
        m_Streams.indices = indices.indices;
        m_Streams.bytesPerIndex = indices.bytesPerIndex;
        m_Streams.indexCount = indices.indexCount;
    };
    if (size > 0 && !m_Client)
    {
        ErrorString("Out of memory for a vertex buffer; nothing is drawn from it");
        keepIndicesOnly();
        return;
    }
    const int stride = InterleaveVertexChannels(layout, m_Client.get());
    if (stride == 0)
    {
        // Uploading the unfilled copy would draw garbage: draw nothing instead.
        ErrorString("Vertex layout cannot be interleaved (the channels a vertex buffer takes start with the position or the normal); nothing is drawn from it");
        keepIndicesOnly();
        return;
    }
    m_Stride = stride;

    // Without a GL buffer the streams are addresses in the client copy;
    // with one, offsets into the buffer.
    if (m_MemoryMode != kMemoryClientOnly && m_Buffer == 0)
        gGL.glGenBuffers(1, &m_Buffer);
    // If GL gave no buffer name, m_Buffer is still 0 and the streams become client addresses, so
    // the data can be drawn all the same.
    const bool inBuffer = m_MemoryMode != kMemoryClientOnly && m_Buffer != 0;
    m_Streams = MakeInterleavedStreams(layout, inBuffer ? nullptr : m_Client.get(), stride);
    m_Streams.indices = indices.indices;
    m_Streams.bytesPerIndex = indices.bytesPerIndex;
    m_Streams.indexCount = indices.indexCount;
    if (inBuffer)
        Upload();
}

void GLESVBO::Upload()
{
    BindArrayBuffer(m_Buffer);
    gGL.glBufferData(GL_ARRAY_BUFFER, m_ClientSize, m_Client.get(), GL_STATIC_DRAW);
    // A buffer left bound would make GL read later client addresses as offsets into it.
    BindArrayBuffer(0);
}

void GLESVBO::UpdateIndexData(const VBOVertexData& data)
{
    m_Streams.indices = data.indices;
    m_Streams.bytesPerIndex = data.bytesPerIndex;
    m_Streams.indexCount = data.indexCount;
}

void GLESVBO::DrawIndexed(const ChannelBindings& bindings, int indexByteOffset, int indexCount, bool strip, int, int, int, uint32_t missingChannels)
{
    if (m_Streams.indices == nullptr)
        return;
    // The offset counts bytes, hence the step through a byte pointer: 12 starts at the seventh
    // 16-bit index.
    DrawElements(bindings, reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(m_Streams.indices) + indexByteOffset), indexCount,
        strip, missingChannels);
}

void GLESVBO::DrawCustomIndexed(const ChannelBindings& bindings, const uint16_t* indices, int indexCount, bool strip, int, int, int, int,
    uint32_t missingChannels)
{
    DrawElements(bindings, indices, indexCount, strip, missingChannels);
}

// Uses one of three setups: a vertex array object already made for this set of targets, a new one
// filled during this draw, or the arrays of the default object.
void GLESVBO::DrawElements(const ChannelBindings& bindings, const uint16_t* indices, int count, bool strip, uint32_t missingChannels)
{
    if (m_Stride == 0 || indices == nullptr || count <= 0)
        return;
    // A channel the buffer does not hold is never drawn from.
    missingChannels |= AbsentChannels(m_Streams);
    const unsigned buffer = m_MemoryMode == kMemoryClientOnly ? 0 : m_Buffer;
    GfxDevice& device = *gGfxDevice;
    VertexArrayState& arrays = GetVertexArrayState();
    // Only the enabled set is put back afterwards; the pointer mirror is
    // left out of the copy, as this runs per draw.
    const uint32_t outsideMask = arrays.mask, outsideKnown = arrays.known;
    bool vertexArrayBound = false;
    bool setUp = false;
    // The key below names only the targets, not the channels feeding them. Remapped bindings or
    // generated coordinates could therefore need different pointers under the same key, and they
    // take the default object instead.
    if (gGpuCapabilities.hasVertexArrayObjects && buffer != 0 && bindings.IsDirect() && !device.HasTexGenPositionUnits()
        && !device.HasTexGenNormalUnits())
    {
        const uint32_t key = WantedTargets(bindings, missingChannels);
        auto found = m_VertexArrays.find(key);
        if (found != m_VertexArrays.end())
        {
            BindVertexArray(found->second);
            vertexArrayBound = setUp = true;
        }
        else
        {
            // If no object can be made, the setup below goes into the default object and the draw
            // still happens.
            BindVertexArray(0);
            GLuint array = 0;
            gGL.glGenVertexArraysOES(1, &array);
            if (array != 0)
            {
                m_VertexArrays[key] = array;
                BindVertexArray(array);
                // A new object has every array disabled.
                arrays.mask = 0;
                // With each array known to be off, SetupVertexArrays sends just the enables this
                // object needs.
                arrays.known = ~0u;
                vertexArrayBound = true;
            }
        }
    }
    else
        BindVertexArray(0);
    // An object found in the map already holds its enables and pointers, and each pointer
    // remembers its buffer, so nothing has to be bound or set.
    if (!setUp)
    {
        BindArrayBuffer(buffer);
        SetupVertexArrays(bindings, m_Streams, missingChannels);
    }
    device.BeforeDrawCall();
    // The indices are a client address, which GL accepts only while no element array buffer is
    // bound. They are read as 16-bit whatever bytesPerIndex says.
    gGL.glDrawElements(strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
    if (vertexArrayBound)
    {
        BindVertexArray(0);
        // The default object's enables did not change while the other was bound, so the saved bits
        // describe it again.
        arrays.mask = outsideMask;
        arrays.known = outsideKnown;
    }
}

// Drops the client copy and the index pointer as well, so ReloadBuffers cannot bring the data
// back; it has to be supplied again. A second call finds nothing left to delete.
void GLESVBO::UnloadBuffers()
{
    ClearVertexArrayObjects();
    if (m_Buffer != 0)
    {
        gGL.glDeleteBuffers(1, &m_Buffer);
        // GL unbinds a deleted buffer.
        if (GetVertexArrayState().arrayBuffer == static_cast<int>(m_Buffer))
            GetVertexArrayState().arrayBuffer = 0;
        m_Buffer = 0;
    }
    m_Client.reset();
    m_ClientSize = 0;
    m_Stride = 0;
    m_Streams = VBOVertexData();
}

// Makes a GL buffer again from the client copy, if the mode is kMemoryGLBuffer, none exists and
// there is data. If no name can be had, the streams stay as they were.
void GLESVBO::ReloadBuffers()
{
    ClearVertexArrayObjects();
    if (m_MemoryMode != kMemoryGLBuffer || m_Buffer != 0 || m_Stride == 0)
        return;
    gGL.glGenBuffers(1, &m_Buffer);
    if (m_Buffer == 0)
        return;
    const VBOVertexData streams = m_Streams;
    // Only the set of present channels is taken from the old streams; their addresses give way to
    // offsets from 0.
    m_Streams = MakeInterleavedStreams(streams, nullptr, m_Stride);
    m_Streams.indices = streams.indices;
    m_Streams.bytesPerIndex = streams.bytesPerIndex;
    m_Streams.indexCount = streams.indexCount;
    Upload();
}

// Gives out addresses in the client copy, not GL memory; changes reach the GL buffer in
// UnmapVertexStream. Returns false and leaves out untouched when there is no data.
bool GLESVBO::MapVertexStreamForWrite(VBOVertexData& out)
{
    if (m_Stride == 0)
        return false;
    if (m_Buffer != 0)
        BindArrayBuffer(m_Buffer);
    // With a GL buffer m_Streams holds offsets, which a caller could not write through, so the
    // addresses are rebuilt on the client copy.
    out = m_Buffer != 0 ? MakeInterleavedStreams(m_Streams, m_Client.get(), m_Stride) : m_Streams;
    out.indices = m_Streams.indices;
    out.bytesPerIndex = m_Streams.bytesPerIndex;
    out.indexCount = m_Streams.indexCount;
    m_Mapped = true;
    return true;
}

bool GLESVBO::MapVertexStreamForRead(VBOVertexData& out)
{
    if (m_Stride == 0)
        return false;
    out = m_Buffer != 0 ? MakeInterleavedStreams(m_Streams, m_Client.get(), m_Stride) : m_Streams;
    out.indices = m_Streams.indices;
    out.bytesPerIndex = m_Streams.bytesPerIndex;
    out.indexCount = m_Streams.indexCount;
    m_Mapped = true;
    // Makes UnmapVertexStream skip the upload. A write mapping must be unmapped before a read
    // mapping is opened, or its changes would not be sent.
    m_MappedForRead = true;
    return true;
}

void GLESVBO::UnmapVertexStream()
{
    m_Mapped = false;
    if (m_MappedForRead)
    {
        m_MappedForRead = false;
        return;
    }
    if (m_Buffer != 0)
    {
        BindArrayBuffer(m_Buffer);
        // Size and layout are unchanged, so the offsets held by the vertex array objects stay
        // valid and the objects are kept.
        gGL.glBufferData(GL_ARRAY_BUFFER, m_ClientSize, m_Client.get(), GL_STATIC_DRAW);
    }
    BindArrayBuffer(0);
}

// True whenever the mode wants a GL buffer and there is none, which includes the time after
// UnloadBuffers.
bool GLESVBO::IsVertexBufferLost() const
{
    return m_Buffer == 0 && m_MemoryMode != kMemoryClientOnly;
}

// With a GL buffer the channels are offsets, not readable addresses; MapVertexStreamForRead gives
// those. Returns true even when there is no data.
bool GLESVBO::GetVertexStreamInfo(VBOVertexData& out) const
{
    out = m_Streams;
    return true;
}

void GLESVBO::ClearVertexArrayObjects()
{
    if (!gGpuCapabilities.hasVertexArrayObjects || m_VertexArrays.empty())
        return;
    // Deleting the bound object would make GL fall back to the default one without the mirror
    // noticing.
    BindVertexArray(0);
    for (const auto& entry : m_VertexArrays)
        gGL.glDeleteVertexArraysOES(1, &entry.second);
    m_VertexArrays.clear();
}
