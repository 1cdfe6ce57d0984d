// A touch script of arbitrary bytes.
//   build/fuzz/fuzz_touch_script fuzz/corpus/touch_script
#include "Platform/App/Tests/TouchScriptFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzTouchScript(data, size);
}
