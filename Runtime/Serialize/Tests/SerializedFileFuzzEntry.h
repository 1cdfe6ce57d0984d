#pragma once

// The serialized-file loader fed arbitrary bytes, shared by the libFuzzer
// target (fuzz/fuzz_serialized_file.cpp) and the test that replays its saved
// corpus.
//
// Input: one option byte, then the file. With bit 0 set the metadata checksum
// is recomputed first, so that the fuzzer also reaches the object table and
// the objects' data instead of stopping at the checksum. The file is opened
// from memory under a fresh persistent manager and every object in it is
// loaded on the main thread (with the references it makes inside the file),
// then everything is destroyed. Whatever the bytes, nothing may crash or read
// outside the file; AddressSanitizer in the fuzz build and the sanitizer test
// build is the judge.

#include "Runtime/Serialize/Tests/SerializedFileFixture.h"
#include "Runtime/Utilities/File.h"

inline int FuzzSerializedFile(const UInt8* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    EnsureFileFixtureClasses();
    std::vector<UInt8> bytes(data + 1, data + size);
    if (data[0] & 1)
        RepairMetadataChecksum(bytes);
    // No other file is ever opened: the base path names nothing.
    SetBasePath("/nonexistent/quarn-fuzz");
    PathNamePersistentManager manager(0, 2);
    LoadEveryObjectFromMemory("fuzz.assets", bytes);
    return 0;
}
