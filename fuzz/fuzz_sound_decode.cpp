// Sound bytes into the audio kit's decoders, read to the end.
//   build/fuzz/fuzz_sound_decode fuzz/corpus/sound_decode
#include "External/AudioKit/Tests/SoundDecodeFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSoundDecode(data, size);
}
