#pragma once

// The visibility-data decoder fed arbitrary bytes, shared by the libFuzzer
// target (fuzz/pvs_decode) and the test that replays its saved corpus.
//
// Input: one byte with the length of the static renderer array, then the
// encoded data. Whatever the bytes, decoding must not crash, read outside them
// or hang; refused data must say why; and decoded data must answer every query
// from inside its block, with visible objects inside the static array. A broken
// promise aborts (the fuzzer's signal); otherwise the result is 0.

#include "Runtime/BaseClasses/PVSVisibilityData.h"

#include <cstdlib>
#include <string>
#include <vector>

inline int FuzzPVSDecode(const UInt8* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    const size_t staticObjectCount = data[0];
    // Exactly the encoded bytes on the heap, so that the sanitizer sees any read past them.
    const std::vector<UInt8> bytes(data + 1, data + size);

    PVSDecodeStatus status = kPVSMalformed;
    std::string error;
    PVSVisibilityDataPtr decoded = PVSDecodeStream(bytes.data(), bytes.size(), staticObjectCount, status, error);
    if (!decoded)
    {
        if (status == kPVSDecoded || (status == kPVSMalformed && error.empty()))
            abort();
        return 0;
    }
    if (status != kPVSDecoded)
        abort();

    const PVSVisibilityData& pvs = *decoded;
    const Vector3f& lo = pvs.m_BoundsMin;
    const Vector3f& hi = pvs.m_BoundsMax;
    const Vector3f middle = lo * 0.5f + hi * 0.5f;
    const Vector3f positions[] = { lo, hi, middle, Vector3f(lo.x, hi.y, middle.z), hi + Vector3f(1, 1, 1) };

    std::vector<int> cells = { -1, 0, 1, static_cast<int>(pvs.m_RowCount) - 1, static_cast<int>(pvs.m_RowCount) };
    for (const Vector3f& position : positions)
        cells.push_back(PVSFindViewCell(pvs, position));

    for (int cell : cells)
    {
        const int count = PVSCountVisibleObjects(pvs, cell);
        if (count < 0 || static_cast<UInt32>(count) > pvs.m_ObjectCount)
            abort();
        std::vector<int> visible(static_cast<size_t>(count));
        if (PVSGetVisibleObjects(pvs, cell, visible.data()) != count)
            abort();
        for (int position : visible)
        {
            if (position < 0 || static_cast<size_t>(position) >= staticObjectCount)
                abort();
        }
        const int lastIndex = static_cast<int>(pvs.m_ColumnCount < 64 ? pvs.m_ColumnCount : 64);
        for (int index = -1; index <= lastIndex; ++index)
            PVSIsVisible(pvs, index, cell);
        PVSIsBoxVisible(pvs, cell, lo, hi);
        PVSIsBoxVisible(pvs, cell, lo, middle);
        PVSIsBoxVisible(pvs, cell, middle, hi);
        PVSIsBoxVisible(pvs, cell, middle, middle);
    }
    return 0;
}
