// Random bytes as shader source: the shader language's scanner, grammar and
// parse driver, then the runtime's construction of what parsed.
//   fuzz-build/fuzz/fuzz_matscript fuzz/corpus/matscript
#include "Runtime/Shaders/Tests/ShaderSourceFuzzEntry.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Shaders that fail log why; the fuzzer needs none of it.
void DropLog(const std::string&, const std::string&, LogType)
{
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetLogCallback(&DropLog, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzShaderSource(data, size);
}
