// Random bytes into the binary reader of a record with every field kind.
//   build/fuzz/fuzz_binary_read fuzz/corpus/binary_read
#include "Runtime/Serialize/Tests/BinaryReadFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzBinaryReadFixture(data, size);
}
