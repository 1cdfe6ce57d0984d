#pragma once

// The binary reader fed arbitrary bytes, shared by the libFuzzer target
// (fuzz/binary_read) and the test that replays its saved corpus.
//
// Input: one option byte (bit 0 swaps the byte order), then the object's bytes,
// read as a SerializeFixtureData from a store that holds them followed by a
// neighbouring object. Whatever the bytes, the read must not crash, must not
// read the neighbour, and an object that reads successfully must write, read
// and write again to identical bytes. A broken promise aborts (the fuzzer's
// signal); otherwise the result is 0.

#include "Runtime/Serialize/Tests/SerializeFixture.h"

#include <cstdlib>

inline int FuzzBinaryReadFixture(const UInt8* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    const int options = (data[0] & 1) ? kSwapEndianess : kNoTransferOptions;
    const int objectSize = static_cast<int>(size - 1);

    // The object, then a neighbour whose bytes no read may return.
    std::vector<UInt8> store(data + 1, data + size);
    store.resize(store.size() + 64, 0xEE);
    MemoryCacher cache(store);

    SerializeFixtureData object;
    BinaryReadTransfer reader(options);
    reader.Init(cache, 0, objectSize);
    object.Transfer(reader);
    const int end = reader.End();
    if (reader.DidReadFail())
        return 0;
    if (end > objectSize)
        abort();

    // A successful read describes an object the streams agree on.
    std::vector<UInt8> first = WriteToBytes(object);
    SerializeFixtureData again;
    if (!ReadFromBytes(again, first))
        abort();
    if (WriteToBytes(again) != first)
        abort();
    return 0;
}
