#pragma once

// Vertex arrays on OpenGL ES: the process-wide mirror of the client arrays
// the device has enabled, shared by every draw path (vertex buffers, the
// dynamic buffer, the immediate mode), so each draw enables and disables only
// what changes.
//
// Main thread only, with the context current.

#include <cstdint>

// Input targets of a draw, numbered as channel bindings number them; the
// client-array mask has bit (1 << target) set for each enabled array.
enum VertexArrayTarget
{
    kTargetVertex = 1,
    kTargetColor = 2,
    kTargetNormal = 3,
    kTargetTexCoord0 = 5, // units 0..7 are targets 5..12
};

// What the device knows of GL's client-array state; -1 means unknown.
struct VertexArrayState
{
    uint32_t mask = 0;    // enabled client arrays, by target bit
    uint32_t known = 0;   // the target bits whose state the mask tells
    int clientUnit = -1;  // glClientActiveTexture unit
    int arrayBuffer = -1; // GL_ARRAY_BUFFER binding
    int vertexArray = -1; // bound vertex array object
};
VertexArrayState& GetVertexArrayState();
// Everything unknown: the next reset disables every array. The state cache
// reset starts with it.
void InvalidateVertexArrayState();

// Binds, calling GL only on a change. BindVertexArray does nothing without
// vertex array objects.
void BindArrayBuffer(unsigned buffer);
void BindVertexArray(unsigned array);
void SetClientActiveTexture(int unit);
// Enables or disables the array of one target (for texture coordinates
// making its unit the client-active one), calling GL only on a change.
void SetClientArray(int target, bool enabled);

// Unbinds any vertex array object and disables every enabled client array;
// the mask becomes 0.
void ResetVertexArrays();
