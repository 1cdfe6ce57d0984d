// Image bytes into a texture through the PNG and JPEG decoders.
//   build/fuzz/fuzz_image_decode fuzz/corpus/image_decode
#include "Runtime/Graphics/Tests/ImageFuzzEntry.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
void RegisterImageFuzzClasses()
{
    RegisterObjectClass<Texture2D>();
}

// Every refused image logs why; the fuzzer needs none of it.
void DropLog(const std::string&, const std::string&, LogType)
{
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterImageFuzzClasses, kSetUpRegistryOnly);
    SetLogCallback(&DropLog, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzImageIntoTexture(data, size);
}
