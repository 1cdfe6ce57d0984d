#pragma once

// The serialized-file loader fed arbitrary bytes, shared by the libFuzzer
// target (fuzz/fuzz_serialized_file.cpp) and the test that replays its saved
// corpus.
//
// Input: one option byte, then the file. With bit 0 set the metadata checksum
// is recomputed first, so that the fuzzer also reaches the object table and
// the objects' data instead of stopping at the checksum. The file is opened
// from memory under a fresh persistent manager and every object in it is
// loaded on the main thread (with the references it makes inside the file),
// then everything is destroyed. Whatever the bytes, nothing may crash or read
// outside the file; AddressSanitizer in the fuzz build and the sanitizer test
// build is the judge.
//
// The engine's classes are registered beside the fixture's, and every asset
// (textures, meshes, shaders, materials, clips, fonts, scripts, ...) is loaded
// and awoken as a player loads it. Scene objects and settings managers are
// left out: only a level load into a running player reads them, with its
// managers in place.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Serialize/Tests/SerializedFileFixture.h"
#include "Runtime/Utilities/File.h"

inline bool IsFuzzedAssetClass(int classID)
{
    return !Object::IsDerivedFromClassID(classID, Quarn::GameObject::GetClassIDStatic())
        && !Object::IsDerivedFromClassID(classID, Quarn::Component::GetClassIDStatic())
        && !Object::IsDerivedFromClassID(classID, GameManager::GetClassIDStatic());
}

inline void EnsureSerializedFileFuzzClasses()
{
    static bool s_EngineClasses = false;
    SetUpTestClassesOnce(s_EngineClasses, [] {
        InstallRuntimeHooks();
        RegisterAllClasses();
    }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
    EnsureFileFixtureClasses();
}

// How many objects of the input loaded; -1 when it was refused or did not open.
inline int LoadSerializedFileFuzzInput(const UInt8* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return -1;
    EnsureSerializedFileFuzzClasses();
    std::vector<UInt8> bytes(data + 1, data + size);
    if (data[0] & 1)
        RepairMetadataChecksum(bytes);
    // No other file is ever opened: the base path names nothing.
    SetBasePath("/nonexistent/quarn-fuzz");
    PathNamePersistentManager manager(0, 2);
    return LoadEveryObjectFromMemory("fuzz.assets", bytes, &IsFuzzedAssetClass);
}

// Each input leaves nothing behind that it allocated, so that the fuzzer's
// leak check after every input can run (it turns itself off for good when the
// same input, run twice, allocates more than it frees without leaking).
inline int FuzzSerializedFile(const UInt8* data, size_t size)
{
    LoadSerializedFileFuzzInput(data, size);
    // The fixture's classes log what happens to them, for the tests that read it.
    std::vector<std::string>().swap(FileFixtureEvents());
    return 0;
}
