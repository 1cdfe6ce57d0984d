#pragma once

// Sizing, interleaving and transforming vertex channels, for the vertex
// buffers and for meshes batched on the processor. Any thread.

#include "Runtime/GfxDevice/VBO.h"

#include <cstdint>

class Matrix4x4f;

// Bytes of one element of a channel: 12, 12, 4, 8, 8, 16 (0 outside).
int GetVertexChannelSize(int channel);
// Sum of the sizes of the present channels times the vertex count.
int GetVertexDataSize(const VBOVertexData& data);

// Copies the present channels of source, vertex by vertex in VertexChannel
// order, into destination (GetVertexDataSize bytes) and returns the stride.
// The 22 layouts that position-first (or normal-first) meshes have are
// supported; for any other (a colour first, texture coordinates and tangents
// without a normal ...) nothing is copied and the result is 0. Colours are
// swapped to B, G, R, A when the GPU wants them so.
int InterleaveVertexChannels(const VBOVertexData& source, uint8_t* destination);

// Transforms count vertices of one interleaved source (all pointers step by
// stride; null for absent parts; positions must be there) into a packed
// destination: position by matrix, normal and tangent xyz by its upper 3x3,
// colour, uv0 and uv1 copied, tangent w copied, in that order. Sources laid
// out in channel order go through the strided kernels (the point with its
// translation added first); the others vertex by vertex through
// Matrix4x4f::MultiplyPoint3 (translation last).
void TransformVerticesStrided(const uint8_t* positions, const uint8_t* normals, const uint8_t* colors, const uint8_t* uv0, const uint8_t* uv1,
    const uint8_t* tangents, uint8_t* destination, const Matrix4x4f& matrix, int count, int stride);

// TransformVerticesStrided's choice for one source, made once for a caller
// that transforms the same vertices many times (a batch of one sprite mesh):
// the kernel and where it reads, or no kernel for the vertex-by-vertex path.
struct StridedTransformPlan
{
    typedef void (*Kernel)(const void*, const void*, const void*, const Matrix4x4f*, void*, int32_t);
    typedef void (*TangentKernel)(const void*, const void*, const void*, const Matrix4x4f*, void*, int32_t, const void*);
    Kernel kernel = nullptr;
    TangentKernel tangentKernel = nullptr;
    const uint8_t* positions = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* copied = nullptr;
    const uint8_t* tangents = nullptr;
    int stride = 0;

    bool HasKernel() const { return kernel != nullptr || tangentKernel != nullptr; }
    // The same bytes as TransformVerticesStrided with the planned arguments.
    void Run(uint8_t* destination, const Matrix4x4f& matrix) const
    {
        if (tangentKernel != nullptr)
            tangentKernel(positions, end, copied, &matrix, destination, stride, tangents);
        else
            kernel(positions, end, copied, &matrix, destination, stride);
    }
};
// Fills plan for TransformVerticesStrided's arguments; false (and no kernel)
// when count is not positive, positions are absent or the layout goes
// vertex by vertex.
bool PlanStridedTransform(const uint8_t* positions, const uint8_t* normals, const uint8_t* colors, const uint8_t* uv0, const uint8_t* uv1,
    const uint8_t* tangents, int count, int stride, StridedTransformPlan& plan);
