// Random bytes as a serialized file: header, metadata and object data.
//   build/fuzz/fuzz_serialized_file fuzz/corpus/serialized_file
#include "Runtime/Serialize/Tests/SerializedFileFuzzEntry.h"

// The fixture's classes: this target's only other source.
#include "Runtime/Serialize/Tests/SerializedFileFixture.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSerializedFile(data, size);
}
