#pragma once

// Vertex arrays on OpenGL ES. For now only the reset of the client arrays that
// the state cache reset and every draw path end with; the vertex buffers
// themselves build on it.
//
// Main thread only, with the context current.

// Unbinds any vertex array object (when the driver has them) and disables the
// vertex, colour and normal arrays and the texture coordinate array of every
// texture unit the GPU has.
void ResetVertexArrays();
