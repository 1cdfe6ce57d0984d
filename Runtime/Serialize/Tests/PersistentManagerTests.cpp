// The persistent manager on the main thread: paths and file indexes, the
// instance-ID remapper, writing files with references inside a file and to
// another file, loading them back on demand, and detaching objects.
#include "Runtime/Serialize/Tests/PersistentSceneFixture.h"

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

TEST(PersistentManagerPaths, LetterCaseNamesOneFileAndTheFirstSpellingIsKept)
{
    PersistentFixture fixture;
    PersistentManager& manager = fixture.Manager();
    // The flag decides what happens to an unknown path: true registers it under the next index,
    // false looks it up and gives -1. A known path gives its index either way.
    const int index = manager.InsertPathName("Data/Level1", true);
    EXPECT_EQ(index, manager.InsertPathName("data/level1", true));
    EXPECT_EQ(index, manager.InsertPathName("DATA/LEVEL1", false));
    EXPECT_EQ("Data/Level1", manager.GetPathNameAt(index));
    EXPECT_EQ(-1, manager.InsertPathName("other", false));
    EXPECT_EQ(index + 1, manager.InsertPathName("other", true));
    EXPECT_EQ("other", manager.GetFileIdentifierAt(index + 1).pathName);
    EXPECT_FALSE(manager.IsStreamLoaded("never registered"));
    EXPECT_EQ(-1, manager.InsertPathName("never registered", false));
}

TEST(PersistentManagerPaths, RemapsIgnoreLetterCaseAndKeepTheFirstTarget)
{
    PersistentFixture fixture;
    PersistentManager& manager = fixture.Manager();
    // The second call differs only in letter case, so it names the same entry and its target is
    // dropped. An empty target, further down, removes the entry, and the path resolves into the
    // fixture's folder again.
    manager.SetPathRemap("library/quarn default resources", "/bundle/Data/quarn default resources");
    manager.SetPathRemap("Library/Quarn Default Resources", "/elsewhere");
    EXPECT_EQ("/bundle/Data/quarn default resources", manager.RemapPathName("LIBRARY/quarn default RESOURCES"));
    EXPECT_EQ(fixture.PathOf("level0"), manager.RemapPathName("level0"));
    EXPECT_EQ("/absolute/level0", manager.RemapPathName("/absolute/level0"));
    manager.SetPathRemap("LIBRARY/QUARN DEFAULT RESOURCES", "");
    EXPECT_EQ(fixture.PathOf("library/quarn default resources"), manager.RemapPathName("library/quarn default resources"));
}

TEST(PersistentManagerIDs, CountUpByTwoAndJumpAfterTheReset)
{
    PersistentFixture fixture;
    PersistentManager& manager = fixture.Manager();
    // New IDs are even and go up by 2 across files: a:1 gets 2, b:1 gets 4, a:2 gets 6. A pair
    // seen before gets its old ID, whatever the letter case of the path.
    EXPECT_EQ(2, manager.InstanceIDFromPathAndLocalID("a", 1));
    EXPECT_EQ(4, manager.InstanceIDFromPathAndLocalID("b", 1));
    EXPECT_EQ(6, manager.InstanceIDFromPathAndLocalID("a", 2));
    EXPECT_EQ(2, manager.InstanceIDFromPathAndLocalID("A", 1));
    for (int i = 3; i <= 19; ++i)
        manager.InstanceIDFromPathAndLocalID("a", i);
    EXPECT_EQ(40, manager.GetRemapper().GetHighestInstanceID());
    manager.ResetInstanceIDCounters();
    // The reset lifts the counter from 40 to 10000, and the next pair gets 10002, well clear of
    // the IDs handed out before.
    EXPECT_EQ(10002, manager.InstanceIDFromPathAndLocalID("c", 1));
    // Run-time IDs moved below -10000.
    Object* runtime = MakeFixtureAsset("runtime");
    EXPECT_LE(runtime->GetInstanceID(), -10002);
    EXPECT_EQ("a", manager.GetPathName(6));
    EXPECT_EQ("", manager.GetPathName(8000));
}

TEST(PersistentManagerIDs, PreallocatedRangeResolvesWithoutMapEntries)
{
    PersistentFixture fixture;
    Remapper& remapper = fixture.Manager().GetRemapper();
    remapper.RaiseHighestInstanceID(1000);
    int first = 0;
    // Reserves IDs for file 7 by arithmetic: local identifier n gets first + 2 * n, so 5 gets 1002
    // + 10 = 1012, which also becomes the highest ID. The second argument is thus the largest
    // identifier, not a count.
    ASSERT_TRUE(remapper.SetPreallocatedRange(7, 5, first));
    EXPECT_EQ(1002, first);
    EXPECT_EQ(1012, remapper.GetHighestInstanceID());
    EXPECT_EQ(1012, remapper.GetOrCreateInstanceID(7, 5));
    // The ID above came from the range by calculation, so no map entry was made; the way back from
    // 1012 to file 7, identifier 5 works without an entry too.
    EXPECT_EQ(0u, remapper.GetMappedCount());
    SerializedObjectIdentifier identifier;
    ASSERT_TRUE(remapper.InstanceIDToLocalIdentifier(1012, identifier));
    EXPECT_EQ(7, identifier.fileIndex);
    EXPECT_EQ(5, identifier.localIdentifierInFile);
    // Identifiers outside the block (a damaged reference) get IDs of their own
    // instead of landing on other objects' IDs.
    EXPECT_EQ(1014, remapper.GetOrCreateInstanceID(7, 6));
    EXPECT_EQ(1016, remapper.GetOrCreateInstanceID(7, -3));
    EXPECT_EQ(1018, remapper.GetOrCreateInstanceID(8, 5));
    // Ends the lookup by calculation: 1012 is unknown now and the output is set to file -1. The
    // pairs that were given their own entries, like 1014, stay known.
    remapper.ClearPreallocatedRange();
    EXPECT_FALSE(remapper.InstanceIDToLocalIdentifier(1012, identifier));
    EXPECT_EQ(-1, identifier.fileIndex);
    ASSERT_TRUE(remapper.InstanceIDToLocalIdentifier(1014, identifier));
    EXPECT_EQ(6, identifier.localIdentifierInFile);
}

TEST(PersistentManagerIDs, TheIDSpaceIsNeverOverrun)
{
    PersistentFixture fixture;
    Remapper& remapper = fixture.Manager().GetRemapper();
    LogCapture log;
    // The counter is kept even: INT_MAX - 100 is odd, so it settles at INT_MAX - 99.
    remapper.RaiseHighestInstanceID(INT_MAX - 100);
    int first = 0;
    // Starting at INT_MAX - 97, identifier 50 would need INT_MAX + 3. In the second call even
    // doubling the argument would overflow an int. Both are refused before the counter moves, as
    // the highest ID below shows.
    EXPECT_FALSE(remapper.SetPreallocatedRange(3, 50, first));
    EXPECT_FALSE(remapper.SetPreallocatedRange(3, INT_MAX, first));
    EXPECT_EQ(2, log.Count("would run past the persistent instance-ID space"));
    EXPECT_FALSE(remapper.IsPreallocatedRangeActive());
    EXPECT_EQ(INT_MAX - 99, remapper.GetHighestInstanceID());

    remapper.RaiseHighestInstanceID(INT_MAX - 3);
    // INT_MAX - 1 is the last even int. The next request has no ID left and gets 0, the null
    // reference, while a pair that has an ID can still be looked up.
    EXPECT_EQ(INT_MAX - 1, remapper.GetOrCreateInstanceID(1, 1));
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID(1, 2));
    EXPECT_EQ(1, log.Count("instance-ID space is used up"));
    EXPECT_EQ(INT_MAX - 1, remapper.GetOrCreateInstanceID(1, 1));
}

TEST(PersistentManagerWriting, WritesAndReadsBackEqualObjectsAcrossTwoFiles)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();

    // Dereferencing loads on demand: the node, then across files.
    PPtr<FileFixtureNode> first = PPtr<FileFixtureNode>::FromInstanceID(manager.InstanceIDFromPathAndLocalID("level0", 1));
    ExpectSceneLoaded(first);

    FileFixtureNode* node = first;
    // The object was made by loading and not by WriteScene: it was checked once before it was
    // awoken, and the awake mode says that it came from a file.
    EXPECT_EQ(kAwakeLoadedFromFile, node->m_AwakeMode);
    EXPECT_EQ(1, node->m_CheckCount);
    EXPECT_TRUE(node->m_CheckedBeforeAwake);
    EXPECT_EQ(kCreateObjectDefault, node->m_CreationMode);
    EXPECT_TRUE(node->IsPersistent());

    // One external reference per referenced file, however many references.
    manager.Lock();
    // The file is fetched between Lock and Unlock, and externals is a reference into it, so it has
    // to be used before Unlock.
    const std::vector<FileIdentifier>& externals = manager.GetSerializedFile("level0")->GetExternalRefs();
    ASSERT_EQ(1u, externals.size());
    EXPECT_EQ("shared.assets", externals[0].pathName);
    EXPECT_EQ("level0", manager.GetSerializedFile("shared.assets")->GetExternalRefs().at(0).pathName);
    manager.Unlock();
}

TEST(PersistentManagerWriting, FilesOfEitherByteOrderReferToEachOther)
{
    PersistentFixture fixture;
    // Here shared.assets is written in swapped byte order and level0 in the machine's own. The
    // first metadata byte records this, 1 for swapped and 0 for not, and is what the two checks
    // below read.
    WriteScene(fixture, kSwapEndianess, 0);
    EXPECT_EQ(1, LoadBytes(fixture.PathOf("shared.assets"))[ReadLayout(LoadBytes(fixture.PathOf("shared.assets"))).metadataStart]);
    EXPECT_EQ(0, LoadBytes(fixture.PathOf("level0"))[ReadLayout(LoadBytes(fixture.PathOf("level0"))).metadataStart]);
    fixture.Restart();
    ExpectSceneLoaded(PPtr<FileFixtureNode>::FromInstanceID(fixture.Manager().InstanceIDFromPathAndLocalID("level0", 1)));
}

TEST(PersistentManagerWriting, RewritingAFileKeepsWhatWasNotLoaded)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    // Add an object to shared.assets without loading the two stored there.
    FileFixtureAsset* added = MakeFixtureAsset("added");
    // Without an identifier the object gets the next free one in the file. Identifiers 1 and 2 are
    // stored there, so it becomes 3 even though neither of them was loaded.
    ASSERT_TRUE(manager.MakeObjectPersistent(added->GetInstanceID(), "shared.assets"));
    // The rewrite has to carry over objects 1 and 2 from the old file's bytes, as there are no
    // loaded objects to write them from.
    ASSERT_TRUE(manager.WriteFile("shared.assets"));
    fixture.Restart();

    fixture.Manager().Lock();
    std::vector<SInt32> ids;
    fixture.Manager().GetSerializedFile("shared.assets")->GetAllFileIDs(ids);
    fixture.Manager().Unlock();
    EXPECT_EQ((std::vector<SInt32>{ 1, 2, 3 }), ids);
    PPtr<FileFixtureAsset> rock = PPtr<FileFixtureAsset>::FromInstanceID(fixture.Manager().InstanceIDFromPathAndLocalID("shared.assets", 1));
    PPtr<FileFixtureAsset> third = PPtr<FileFixtureAsset>::FromInstanceID(fixture.Manager().InstanceIDFromPathAndLocalID("shared.assets", 3));
    ASSERT_NE(nullptr, rock.Resolve());
    EXPECT_EQ("rock", rock->m_Name);
    ASSERT_NE(nullptr, third.Resolve());
    EXPECT_EQ("added", third->m_Name);
    // Its reference into level0 survived the rewrite.
    EXPECT_EQ(fixture.Manager().InstanceIDFromPathAndLocalID("level0", 2), rock->m_Link.GetInstanceID());
}

TEST(PersistentManagerWriting, RefusesToGiveOneIdentifierTwoObjects)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    LogCapture log;
    FileFixtureAsset* a = MakeFixtureAsset("a");
    FileFixtureAsset* b = MakeFixtureAsset("b");
    // Stored in the file already, though not loaded.
    EXPECT_FALSE(manager.MakeObjectPersistent(a->GetInstanceID(), "shared.assets", 2));
    EXPECT_TRUE(manager.MakeObjectPersistent(a->GetInstanceID(), "new.assets", 4));
    // Identifier 4 is taken by a, although new.assets has not been written yet; the claim counts
    // from the moment of MakeObjectPersistent.
    EXPECT_FALSE(manager.MakeObjectPersistent(b->GetInstanceID(), "new.assets", 4));
    // A negative identifier is refused, and so is an instance ID that belongs to no object. With
    // the two clashes that makes four reports.
    EXPECT_FALSE(manager.MakeObjectPersistent(b->GetInstanceID(), "new.assets", -1));
    EXPECT_FALSE(manager.MakeObjectPersistent(-123456, "new.assets", 5));
    EXPECT_EQ(4, log.Count("Can not store object"));
    EXPECT_TRUE(manager.MakeObjectPersistent(b->GetInstanceID(), "new.assets"));
    EXPECT_EQ("new.assets", manager.GetPathName(b->GetInstanceID()));
    EXPECT_TRUE(b->IsPersistent());

    // A reference to an object stored nowhere is written as null, with a warning.
    FileFixtureAsset* unsaved = MakeFixtureAsset("unsaved");
    a->m_Link = unsaved;
    EXPECT_TRUE(manager.WriteFile("new.assets"));
    EXPECT_EQ(1, log.Count("which is stored in no file, is written to \"new.assets\" as null"));
}

TEST(PersistentManagerLoading, StoredReferencesResolveByFileAndPath)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    // Node 1's m_Asset (a PPtr<FileFixtureAsset>) now names node 2, its
    // m_Next has path 0 in file 1, and its first other names file 5.
    std::vector<UInt8> bytes = LoadBytes(fixture.PathOf("level0"));
    const SInt32 start = FindObjectInfo(bytes, 1).byteStart;
    ASSERT_GT(start, 0);
    // Three pairs of file index and path: m_Asset becomes (0, 2), m_Next (1, 0) and the first of
    // the others (5, 1). File 0 is the file itself and higher numbers are its external references,
    // of which there is one here, so 5 names nothing.
    const SInt32 words[6] = { 0, 2, 1, 0, 5, 1 };
    // A stored reference takes 8 bytes. The first copy covers the two at offsets 0 and 8; the
    // count at offset 16 is left alone, so m_Others still has two elements, and the second copy
    // hits the first of them at 20.
    memcpy(&bytes[start], words, 16);
    memcpy(&bytes[start + 20], words + 4, 8); // after the others' count
    ASSERT_TRUE(SaveBytes(fixture.PathOf("level0"), bytes));
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();

    FileFixtureNode* node = PPtr<FileFixtureNode>::FromInstanceID(manager.InstanceIDFromPathAndLocalID("level0", 1));
    ASSERT_NE(nullptr, node);
    const int secondNode = manager.InstanceIDFromPathAndLocalID("level0", 2);
    // A reference to an object of another class is no reference of its type...
    EXPECT_EQ(secondNode, node->m_Asset.GetInstanceID());
    EXPECT_EQ(nullptr, node->m_Asset.Resolve());
    // ... though the object loads and is what it is.
    EXPECT_NE(nullptr, dynamic_cast<FileFixtureNode*>(PPtr<Object>::FromInstanceID(secondNode).Resolve()));
    // Path 0 and an unlisted file both read as instance ID 0, so such a reference becomes null
    // instead of pointing at a wrong object.
    EXPECT_EQ(0, node->m_Next.GetInstanceID());
    ASSERT_EQ(2u, node->m_Others.size());
    EXPECT_EQ(0, node->m_Others[0].GetInstanceID());
}

TEST(PersistentManagerLoading, ClosingAndReopeningKeepsTheIDs)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    const int id = manager.InstanceIDFromPathAndLocalID("level0", 2);
    ASSERT_NE(nullptr, PPtr<Object>::FromInstanceID(id).Resolve());
    EXPECT_TRUE(manager.IsStreamLoaded("level0"));
    // Closing the file must not forget its IDs, or references held by loaded objects would go
    // astray. The path is matched without regard to letter case here too.
    manager.UnloadStream("LEVEL0");
    EXPECT_FALSE(manager.IsStreamLoaded("level0"));
    EXPECT_EQ(id, manager.InstanceIDFromPathAndLocalID("level0", 2));
    // Asking for a class ID opens a closed file again; -1 stands both for an identifier that the
    // file lacks and for a file that is missing.
    EXPECT_EQ(FileFixtureNode::GetClassIDStatic(), manager.GetClassIDOfLocalID("level0", 2));
    EXPECT_TRUE(manager.IsStreamLoaded("level0"));
    EXPECT_EQ(-1, manager.GetClassIDOfLocalID("level0", 3));
    EXPECT_EQ(-1, manager.GetClassIDOfLocalID("missing", 1));
}

TEST(PersistentManagerLoading, UnloadingUnusedFilesKeepsMemoryFiles)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    std::vector<UInt8> memoryFile = LoadBytes(fixture.PathOf("level0"));
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    ASSERT_TRUE(SaveBytes(fixture.PathOf("copy"), memoryFile));
    for (const char* path : { "level0", "shared.assets", "copy" })
    {
        EXPECT_NE(-1, manager.GetClassIDOfLocalID(path, 1));
        EXPECT_TRUE(manager.IsStreamLoaded(path));
    }
    // Hands the file's bytes over as a list of blocks. It stays in scope until after the stream
    // has been unloaded, so the pointers remain valid that long.
    MemoryFile blocks(memoryFile);
    manager.Lock();
    ASSERT_TRUE(manager.LoadStreamFromMemory("downloaded", blocks.Pointers(), 0, static_cast<int>(memoryFile.size())));
    manager.Unlock();
    EXPECT_TRUE(manager.IsFileInLoadedSet("downloaded"));

    testing::internal::CaptureStdout();
    manager.UnloadNonDirtyStreams();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The three unloaded files are level0, shared.assets and copy; the one left is downloaded,
    // which was loaded from memory and has no file on disk here to open again.
    EXPECT_NE(std::string::npos, printed.find("Unloading 3 Unused Serialized files (Serialized files now loaded: 1 / Dirty serialized files: 0)\n")) << printed;
    EXPECT_TRUE(manager.IsStreamLoaded("downloaded"));
    EXPECT_FALSE(manager.IsStreamLoaded("level0"));
    manager.UnloadStream("downloaded");
    EXPECT_FALSE(manager.IsFileInLoadedSet("downloaded"));
}

TEST(PersistentManagerLoading, DestroyingALoadedObjectDetachesItFromItsFile)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    const int id = manager.InstanceIDFromPathAndLocalID("level0", 2);
    Object* node = PPtr<Object>::FromInstanceID(id).Resolve();
    ASSERT_NE(nullptr, node);
    EXPECT_TRUE(manager.IsObjectAvailable(id));
    DeleteObjectLowLevel(node);
    EXPECT_EQ("", manager.GetPathName(id));
    EXPECT_FALSE(manager.IsObjectAvailable(id));
    EXPECT_EQ(nullptr, PPtr<Object>::FromInstanceID(id).Resolve());
    // The file keeps the slot as destroyed: a new reference to it finds nothing.
    const int again = manager.InstanceIDFromPathAndLocalID("level0", 2);
    // The old ID was given up with the object, so the same path and identifier get a fresh one.
    // The slot itself reads as class -1, and the file is dirty because its contents have changed.
    EXPECT_NE(id, again);
    EXPECT_EQ(nullptr, PPtr<Object>::FromInstanceID(again).Resolve());
    EXPECT_EQ(-1, manager.GetClassIDOfLocalID("level0", 2));
    manager.Lock();
    EXPECT_TRUE(manager.GetSerializedFile("level0")->IsDirty());
    manager.Unlock();

    // Mode 0 forgets the object without marking the file.
    Object* first = PPtr<Object>::FromInstanceID(manager.InstanceIDFromPathAndLocalID("level0", 1)).Resolve();
    ASSERT_NE(nullptr, first);
    manager.MakeObjectUnpersistent(first->GetInstanceID(), 0);
    EXPECT_FALSE(first->IsPersistent());
    EXPECT_EQ(FileFixtureNode::GetClassIDStatic(), manager.GetClassIDOfLocalID("level0", 1));
}

TEST(PersistentManagerLoading, AvailabilityFollowsTheFileAndTheRegistry)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    EXPECT_TRUE(manager.IsObjectAvailable(manager.InstanceIDFromPathAndLocalID("shared.assets", 2)));
    EXPECT_TRUE(IsObjectAvailable(manager.InstanceIDFromPathAndLocalID("shared.assets", 2)));
    // Of the refused IDs, the first names an identifier that the file lacks, the second a missing
    // file, and 123456 was not given out at all.
    EXPECT_FALSE(manager.IsObjectAvailable(manager.InstanceIDFromPathAndLocalID("shared.assets", 3)));
    EXPECT_FALSE(manager.IsObjectAvailable(manager.InstanceIDFromPathAndLocalID("no such file", 1)));
    EXPECT_FALSE(manager.IsObjectAvailable(123456));
}

TEST(PersistentManagerLoading, ReloadReadsTheStoredDataAgain)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    FileFixtureNode* node = PPtr<FileFixtureNode>::FromInstanceID(manager.InstanceIDFromPathAndLocalID("level0", 1));
    ASSERT_NE(nullptr, node);
    node->m_Value = 99;
    // Reads into the same object, so the pointer stays valid and the edit to 99 is lost. The
    // object is checked and awoken again, which makes both counts 2.
    EXPECT_TRUE(manager.ReloadFromDisk(node));
    EXPECT_EQ(1, node->m_Value);
    EXPECT_EQ(2, node->m_AwakeCount);
    EXPECT_EQ(2, node->m_CheckCount);

    LogCapture log;
    // This node was not given a file, whereas lost below has a path but its file was not written;
    // the two failures are reported in different words.
    EXPECT_FALSE(manager.ReloadFromDisk(MakeFixtureNode(5)));
    EXPECT_EQ(1, log.Count("Trying to reload asset from disk that is not stored on disk"));
    FileFixtureNode* lost = MakeFixtureNode(6);
    manager.MakeObjectPersistent(lost->GetInstanceID(), "never written");
    EXPECT_FALSE(manager.ReloadFromDisk(lost));
    EXPECT_EQ(1, log.Count("Trying to reload asset but can't find object on disk"));
}

TEST(PersistentManagerLoading, AnObjectThatFailsToReadIsNotLoaded)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    // The table entry of node 2 now claims 4 bytes fewer than were written, so reading the node
    // runs out of its range.
    ASSERT_TRUE(ChangeObjectSize(fixture.PathOf("level0"), 2, -4));
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    LogCapture log;
    const int id = manager.InstanceIDFromPathAndLocalID("level0", 2);
    EXPECT_EQ(nullptr, manager.LoadObject(id));
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(1, log.Count("could not be read; it is not loaded"));
    // The object is still there in the file (not marked destroyed) and the
    // other objects load.
    EXPECT_TRUE(manager.IsObjectAvailable(id));
    EXPECT_NE(nullptr, manager.LoadObject(manager.InstanceIDFromPathAndLocalID("level0", 1)));
    // A reference that reaches for it again (one cached while it was read,
    // then left pointing at nothing) finds nothing, and the fault is not
    // named twice.
    EXPECT_EQ(nullptr, manager.LoadObject(id));
    EXPECT_EQ(nullptr, PPtr<Object>::FromInstanceID(id).Resolve());
    EXPECT_EQ(1, log.Count("could not be read; it is not loaded"));
}

TEST(PersistentManagerLoading, TheResourcesFileHidesItsObjects)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    // Both names lead to the same file on disk, so the different hide flags below can come only
    // from the name the object was asked for under.
    manager.SetPathRemap(kResourcesLibraryPath, fixture.PathOf("shared.assets"));
    Object* builtIn = PPtr<Object>::FromInstanceID(manager.InstanceIDFromPathAndLocalID("Library/Quarn Default Resources", 1)).Resolve();
    ASSERT_NE(nullptr, builtIn);
    EXPECT_EQ(15, builtIn->GetHideFlags());
    Object* plain = PPtr<Object>::FromInstanceID(manager.InstanceIDFromPathAndLocalID("shared.assets", 1)).Resolve();
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0, plain->GetHideFlags());
}

TEST(PersistentManagerLoading, ResourceImagesAreReadAndGoWithTheirFile)
{
    PersistentFixture fixture;
    PersistentManager& manager = fixture.Manager();
    FileFixtureSamples* samples = static_cast<FileFixtureSamples*>(Object::Produce(FileFixtureSamples::GetClassIDStatic()));
    // The samples live in the image: 3 floats from byte offset 4, which skips the first float, so
    // 0.25, 0.5 and 0.75 are expected.
    samples->m_ImageCount = 3;
    samples->m_ImageOffset = 4;
    ASSERT_TRUE(manager.MakeObjectPersistent(samples->GetInstanceID(), "sounds.assets", 1));
    ASSERT_TRUE(manager.WriteFile("sounds.assets"));
    const float values[4] = { 0.0f, 0.25f, 0.5f, 0.75f };
    // The image is found by its name, the path of the serialized file plus .resourceImage. No GPU
    // image is written, so that one is null after loading.
    ASSERT_TRUE(WriteWholeFile(values, sizeof(values), fixture.PathOf("sounds.assets.resourceImage")));
    fixture.Restart();

    FileFixtureSamples* loaded = PPtr<FileFixtureSamples>::FromInstanceID(fixture.Manager().InstanceIDFromPathAndLocalID("sounds.assets", 1));
    ASSERT_NE(nullptr, loaded);
    fixture.Manager().Lock();
    EXPECT_NE(nullptr, fixture.Manager().GetSerializedFile("sounds.assets")->GetResourceImage(kResourceImage));
    EXPECT_EQ(nullptr, fixture.Manager().GetSerializedFile("sounds.assets")->GetResourceImage(kGPUResourceImage));
    fixture.Manager().Unlock();
    fixture.Manager().UnloadStream("sounds.assets");
    // The image is gone with its file; the samples are the object's own.
    ASSERT_EQ(3u, loaded->m_Samples.size());
    EXPECT_EQ(0.25f, loaded->m_Samples[0]);
    EXPECT_EQ(0.75f, loaded->m_Samples[2]);
}

// A file that a load cannot open is named with its fault once and not opened
// again when it lies in the unchanging folder (a build's data, which nothing
// rewrites while the player runs: every later load would fail the same way,
// and a level's assets ask for their file one by one); elsewhere it may be
// written meanwhile, and each load tries it again.
TEST(PersistentManagerLoading, ADataFileThatCannotBeOpenedIsNamedOnceAndNotTriedAgain)
{
    enum class Damage
    {
        Missing,
        Empty,
        CutShort,
    };
    struct Case
    {
        const char* name;
        Damage damage;
        bool data;
        const char* fault; // in the unchanging folder
    };
    const Case cases[] = {
        { "missing data", Damage::Missing, true, "it is missing." },
        { "empty data", Damage::Empty, true, "it is shorter than its header." },
        { "cut-short data", Damage::CutShort, true, "its header gives a file size of " },
        { "missing elsewhere", Damage::Missing, false, nullptr },
        { "empty elsewhere", Damage::Empty, false, nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PersistentFixture fixture;
        WriteScene(fixture);
        const std::vector<UInt8> intact = LoadBytes(fixture.PathOf("shared.assets"));
        std::vector<UInt8> damaged;
        // Half of the file keeps its header, so the size given there is larger than what is
        // present. For the other kinds of damage the vector stays empty.
        if (c.damage == Damage::CutShort)
            damaged.assign(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(intact.size() / 2));
        if (c.damage == Damage::Missing)
            std::remove(fixture.PathOf("shared.assets").c_str());
        else
            ASSERT_TRUE(SaveBytes(fixture.PathOf("shared.assets"), damaged));
        fixture.Restart();
        PersistentManager& manager = fixture.Manager();
        if (c.data)
            manager.SetUnchangingFolder(fixture.Folder());

        LogCapture log;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(-1, manager.GetClassIDOfLocalID("shared.assets", 1));
        // Put back: only a file outside the data is read now.
        ASSERT_TRUE(SaveBytes(fixture.PathOf("shared.assets"), intact));
        const int afterRepair = manager.GetClassIDOfLocalID("shared.assets", 1);
        if (c.data)
        {
            EXPECT_EQ(-1, afterRepair);
            // Inside the unchanging folder the repaired file stays unread, and its path is in the
            // log just once after four tries.
            EXPECT_EQ(1, log.Count("The serialized file \"" + fixture.PathOf("shared.assets") + "\" can not be loaded: " + c.fault));
            EXPECT_EQ(1, log.Count("shared.assets"));
        }
        else
        {
            EXPECT_NE(-1, afterRepair);
            // Elsewhere an empty file is reported on each of the three tries and a missing one not
            // at all; the fourth try finds the repaired file.
            EXPECT_EQ(c.damage == Damage::Empty ? 3 : 0, log.Count("can not be loaded"));
        }
    }
}

// A caller that names the file itself (a level) is told the fault instead,
// and the file is not named again by the loads after it.
TEST(PersistentManagerLoading, AFaultTakenByTheCallerIsNotNamedAgain)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    // Four bytes of 0xA5 make 2779096485 in either byte order, so the expected fault does not
    // depend on how the header is read. 40 bytes are enough to be taken as a whole header.
    ASSERT_TRUE(SaveBytes(fixture.PathOf("level0"), std::vector<UInt8>(40, 0xA5)));
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    manager.SetUnchangingFolder(fixture.Folder());
    LogCapture log;
    EXPECT_EQ("its header gives a file size of 2779096485 bytes, but 40 bytes are there", manager.FindUnreadableFault("level0"));
    // An empty string means no fault. Looking for one opens the file, and it stays loaded.
    EXPECT_EQ("", manager.FindUnreadableFault("shared.assets"));
    EXPECT_TRUE(manager.IsStreamLoaded("shared.assets"));
    EXPECT_EQ(-1, manager.GetClassIDOfLocalID("level0", 1));
    // The caller was given the fault, so neither the lookup nor the load after it logs anything
    // about level0; asking again still returns the same text.
    EXPECT_EQ(0, log.Count("level0"));
    EXPECT_EQ("its header gives a file size of 2779096485 bytes, but 40 bytes are there", manager.FindUnreadableFault("level0"));
}
