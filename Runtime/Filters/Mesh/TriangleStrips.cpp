/*
 * Counts the triangles in index strips and unrolls strips into triangle lists, with shared
 * templates behind the 16-bit and 32-bit forms. Both skip windows with a repeated index, so an
 * append adds three indices per counted triangle.
 */
#include "Runtime/Filters/Mesh/TriangleStrips.h"

namespace
{

template<class T>
bool IsDegenerate(T a, T b, T c)
{
    return a == b || a == c || b == c;
}

template<class T>
int CountTriangles(const T* indices, size_t count)
{
    int triangles = 0;
    // Adding to i instead of subtracting from the unsigned count keeps strips shorter than three
    // from wrapping.
    for (size_t i = 0; i + 2 < count; ++i)
    {
        if (!IsDegenerate(indices[i], indices[i + 1], indices[i + 2]))
            ++triangles;
    }
    return triangles;
}

template<class T>
void AppendTriangles(const T* indices, size_t count, std::vector<UInt32>& list)
{
    list.reserve(list.size() + 3 * count);
    for (size_t i = 0; i + 2 < count; ++i)
    {
        const UInt32 a = indices[i];
        const UInt32 b = indices[i + 1];
        const UInt32 c = indices[i + 2];
        if (IsDegenerate(a, b, c))
            continue;
        // Odd windows swap two indices to keep the winding: 0 1 2 3 gives 0 1 2 and 2 1 3. Skipped
        // windows still count towards the parity.
        if ((i & 1) == 0)
            list.insert(list.end(), { a, b, c });
        else
            list.insert(list.end(), { b, a, c });
    }
}

} // namespace

int CountStripTriangles(const UInt16* indices, size_t count)
{
    return CountTriangles(indices, count);
}

int CountStripTriangles(const UInt32* indices, size_t count)
{
    return CountTriangles(indices, count);
}

void AppendStripAsTriangles(const UInt16* indices, size_t count, std::vector<UInt32>& list)
{
    AppendTriangles(indices, count, list);
}

void AppendStripAsTriangles(const UInt32* indices, size_t count, std::vector<UInt32>& list)
{
    AppendTriangles(indices, count, list);
}
