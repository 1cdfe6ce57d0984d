#pragma once

// A preferences file of arbitrary bytes, shared by the libFuzzer target
// (fuzz/fuzz_preferences.cpp) and the test that replays its saved corpus.
//
// The bytes become the file in a scratch folder of the input's own; the store
// loads it. Whatever the bytes: no crash or stack overflow; a file the store
// could not read is moved aside whole, byte for byte; a file it read saves
// and reads back without error. A broken promise aborts (the fuzzer's
// signal); otherwise the result is 0.

#include "Platform/Preferences/PreferencesStore.h"
#include "cmake/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline int FuzzPreferencesFile(const unsigned char* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Made and removed with each input, so no input sees another's files.
    const ScratchFolder folder("prefs-fuzz");
    const std::string path = folder / "preferences.json";
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }

    PreferencesStore store(path);
    std::string value;
    int32_t number = 0;
    store.GetStringForm("", value);
    store.GetIntForm("a", number);
    if (!store.GetLoadError().empty())
    {
        std::ifstream kept(path + ".damaged", std::ios::binary);
        const std::string keptText((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        if (keptText != text || std::filesystem::exists(path))
            abort();
        return 0;
    }
    store.SetInt("fuzz check", 1);
    std::string saveError;
    if (!store.Save(saveError))
        abort();
    PreferencesStore reloaded(path);
    if (!reloaded.GetLoadError().empty() || !reloaded.GetIntForm("fuzz check", number) || number != 1)
        abort();
    return 0;
}
