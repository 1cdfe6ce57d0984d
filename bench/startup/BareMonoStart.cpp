// A baseline of the start-up benchmark, without any engine code: the process
// starts the managed runtime as the player does, loads every assembly of the
// Managed folder given as its argument (the engine's and the game's), says so
// on its output and stops the runtime.

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/image.h>
#include <mono/metadata/mono-config.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const std::string managed = argv[1];
    mono_set_assemblies_path(managed.c_str());
    mono_config_parse(nullptr);
    MonoDomain* domain = mono_jit_init_version("Bare Root Domain", "v4.0.30319");
    if (domain == nullptr)
        return 1;
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(managed))
    {
        if (entry.path().extension() != ".dll")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        MonoImage* image = mono_image_open_from_data_full(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &status, 0);
        if (image == nullptr || status != MONO_IMAGE_OK)
            return 1;
        if (mono_assembly_load_from_full(image, entry.path().c_str(), &status, 0) == nullptr)
            return 1;
        ++loaded;
    }
    std::printf("loaded %d\n", loaded);
    std::fflush(stdout);
    mono_jit_cleanup(domain);
    return 0;
}
