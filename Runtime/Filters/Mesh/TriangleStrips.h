#pragma once

// Triangle strips inside submeshes. Strip triangle i is formed by indices i,
// i+1, i+2; it is degenerate (and not a triangle) when two of them are equal.
// Odd positions have their first two indices swapped so that every triangle
// keeps the strip's winding; the parity counts degenerate positions too.

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>
#include <vector>

// Non-degenerate triangles of the strip; 0 below 3 indices.
int CountStripTriangles(const UInt16* indices, size_t count);
int CountStripTriangles(const UInt32* indices, size_t count);

// Appends the strip's triangles to list as a triangle list.
void AppendStripAsTriangles(const UInt16* indices, size_t count, std::vector<UInt32>& list);
void AppendStripAsTriangles(const UInt32* indices, size_t count, std::vector<UInt32>& list);
