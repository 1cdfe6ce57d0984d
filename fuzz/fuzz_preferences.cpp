// A player preferences file of arbitrary bytes.
//   build/fuzz/fuzz_preferences fuzz/corpus/preferences
#include "Platform/Preferences/Tests/PreferencesFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzPreferencesFile(data, size);
}
