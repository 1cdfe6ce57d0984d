#pragma once

// Tag and layer names. Game objects carry a tag number (0 "Untagged") and a
// layer index (0 to 31, a bit of 32-bit layer masks); these process-wide
// tables turn names into numbers and back. The default tags and built-in layers
// are registered at start-up; the TagManager, a global manager read from the
// global settings, adds the project's own tags (numbered from 20000) and the
// names of layers 8 to 31.
//
// Main thread only; the tables are not guarded. They live for the process and
// stay when the TagManager object is destroyed.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/Word.h"

#include <string>
#include <vector>

enum
{
    kUntaggedTag = 0,
    kMainCameraTag = 5,
    // The project's tag at position i of the stored list has number 20000 + i.
    kFirstUserTag = 20000,
    kLastUserTag = 30000,
    kNumLayers = 32,
    kFirstUserLayer = 8,
};

class TagManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager, 78)
public:
    TagManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // Enters the tag in both tag tables. A name or number already present keeps
    // its first entry; the duplicate is reported as a log message.
    static void RegisterTag(UInt32 number, const std::string& name);
    // Enters the layer name; a name or a layer already named keeps its first
    // entry, reported as a log message. Indexes outside 0 to 31 do nothing.
    static void RegisterLayer(int index, const std::string& name);
    // Empties the tables and registers the default tags and built-in layers.
    static void RegisterDefaultTagsAndLayers();

    // Reading replaces the tables: defaults first, then the stored tags
    // (20000 + position, empty names included) and the names of layers 8 to
    // 31 (the stored names of layers 0 to 7 are ignored). Writing stores the
    // tags 20000 to 30000 ending with one empty name.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~TagManager() override = default;
};

// The tag's name; one process-wide empty string when the number has none.
const std::string& TagToString(UInt32 number);
// The tag's number; -1 when the name is not registered.
int StringToTag(const std::string& name);
// The layer's index; -1 when the name is not registered.
int LayerNameToIndex(const std::string& name);
// The name of layer index (0 to 31); empty when unnamed or out of range.
const std::string& LayerToString(int index);

// The stored tags: the names of 20000 to 30000 in number order, ending with an
// empty name (one is added unless the last is empty).
std::vector<std::string> GetUserTagsForWriting();

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    std::vector<std::string> tags;
    if (!transfer.IsReading())
        tags = GetUserTagsForWriting();
    transfer.Transfer(tags, "tags", 0x800);

    std::string layers[kNumLayers];
    for (int i = 0; i < kNumLayers; ++i)
    {
        layers[i] = LayerToString(i);
        const bool builtin = i < kFirstUserLayer;
        const std::string name = Format(builtin ? "Builtin Layer %d" : "User Layer %d", i);
        transfer.Transfer(layers[i], name.c_str(), builtin ? 0x810 : 0x800);
    }

    if (transfer.IsReading())
    {
        RegisterDefaultTagsAndLayers();
        for (std::size_t i = 0; i < tags.size(); ++i)
            RegisterTag(kFirstUserTag + static_cast<UInt32>(i), tags[i]);
        for (int i = kFirstUserLayer; i < kNumLayers; ++i)
            RegisterLayer(i, layers[i]);
    }
}
