// Random bytes as shader source: scanner, grammar and parse driver.
//   build/fuzz/fuzz_matscript fuzz/corpus/matscript
#include "External/matscript/Library/Tests/MatscriptFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzMatscriptSource(data, size);
}
