// A web stream's header and LZMA body, arriving in pieces.
//   build/fuzz/fuzz_web_stream fuzz/corpus/web_stream
#include "Runtime/Misc/Tests/WebStream/WebStreamFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzWebStream(data, size);
}
