// Random bytes into the decoder of a level's visibility data and its queries.
//   build/fuzz/fuzz_pvs_decode fuzz/corpus/pvs_decode
#include "Runtime/BaseClasses/Tests/PVSDecodeFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzPVSDecode(data, size);
}
