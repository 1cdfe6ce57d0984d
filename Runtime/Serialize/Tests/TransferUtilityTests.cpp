/*
 * Checks copying one object's serialized state into another, remapping the instance IDs held in
 * its references, and collecting the objects it strongly refers to. Every test builds a
 * PersistentFixture first, then makes objects and hands them to the function under test. The copy
 * test goes on to write objects into a byte vector and read them back, once with no bytes and once
 * with the end cut off. The collecting test walks objects made in memory, then repeats the walk
 * over a scene written to files and reopened, so that loading is covered too.
 */
#include "Runtime/Serialize/TransferUtility.h"

#include "Runtime/Serialize/Tests/PersistentSceneFixture.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

TEST(TransferUtility, CopySerializedDataCopiesTheStateAndAwakesTheCopyAsNew)
{
    PersistentFixture fixture;
    FileFixtureAsset* target = MakeFixtureAsset("target");
    FileFixtureNode* source = MakeFixtureNode(12);
    source->m_Asset = target;
    // One reference that resolves and one null, so the vector comparison below covers both.
    source->m_Others = { PPtr<Object>(target), PPtr<Object>() };
    // Source and copy both start with hide flags set, so the 0 expected below can come neither
    // from the source nor from the copy's old value.
    source->SetHideFlags(kHideFlagsDontSave);
    FileFixtureNode* copy = MakeFixtureNode(0);
    copy->SetHideFlags(kHideFlagsHideAndDontSave);

    LogCapture log;
    CopySerializedData(*source, *copy);
    EXPECT_EQ(12, copy->m_Value);
    EXPECT_EQ(target, copy->m_Asset.Resolve());
    EXPECT_EQ(source->m_Others, copy->m_Others);
    EXPECT_EQ(0, copy->GetHideFlags());
    EXPECT_EQ(kAwakeCreatedAtRunTime, copy->m_AwakeMode);
    EXPECT_EQ(0, log.Total());

    // A class without fields writes nothing, and that is no error.
    Object* empty = Object::Produce(FileFixtureEmpty::GetClassIDStatic());
    // The three stale bytes show that writing replaces the vector's contents: appending nothing
    // would leave them in place.
    std::vector<UInt8> bytes = { 1, 2, 3 };
    WriteObjectToMemory(*empty, bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(ReadObjectFromMemory(*empty, bytes));
    EXPECT_EQ(0, log.Total());

    // A read past the bytes is reported; the object keeps what was read.
    WriteObjectToMemory(*source, bytes);
    // Losing the last four bytes leaves the start of the data whole, so m_Asset still resolves
    // although the read as a whole fails.
    bytes.resize(bytes.size() - 4);
    FileFixtureNode* truncated = MakeFixtureNode(0);
    EXPECT_FALSE(ReadObjectFromMemory(*truncated, bytes));
    EXPECT_EQ(1, log.Count("Error while reading serialized data."));
    EXPECT_EQ(target, truncated->m_Asset.Resolve());
}

TEST(TransferUtility, RemapFollowsTheTableTheFlagsAndTheOptions)
{
    PersistentFixture fixture;
    FileFixtureAsset* stored = MakeFixtureAsset("stored");
    fixture.Manager().MakeObjectPersistent(stored->GetInstanceID(), "stored.assets");
    const int inTable = -500;
    const int runtimeID = -502;
    const int storedID = stored->GetInstanceID();
    // Pairs of old and new ID. -500 maps to -1000, while -502 has no entry, so what happens to it
    // depends on the field and the options.
    const InstanceIDRemapTable table = { { -600, -601 }, { inTable, -1000 }, { 0, 0 } };

    struct Case
    {
        const char* name;
        // A pointer to member lets a row choose the field, because the result depends on the field
        // as well as on the options: -500 becomes -1000 in m_Plain but stays -500 in m_DontRemap.
        PPtr<Object> FileFixtureRemap::*field;
        int before;
        int options;
        int after;
    };
    const Case cases[] = {
        { "in the table", &FileFixtureRemap::m_Plain, inTable, 0, -1000 },
        { "not in the table", &FileFixtureRemap::m_Plain, runtimeID, 0, runtimeID },
        { "run-time object dropped", &FileFixtureRemap::m_Plain, runtimeID, kClearReferencesToUnsavedObjects, 0 },
        { "stored object kept", &FileFixtureRemap::m_Plain, storedID, kClearReferencesToUnsavedObjects, storedID },
        { "may drop, dropping", &FileFixtureRemap::m_MayDrop, inTable, kDropMayDropReferences, 0 },
        { "may drop, not dropping", &FileFixtureRemap::m_MayDrop, inTable, 0, -1000 },
        { "never remapped", &FileFixtureRemap::m_DontRemap, inTable, 0, inTable },
        { "never remapped unless dropped", &FileFixtureRemap::m_DontRemap, inTable, kDropMayDropReferences, inTable },
        { "missing cleared", &FileFixtureRemap::m_ClearMissing, runtimeID, 0, 0 },
        { "missing cleared, present mapped", &FileFixtureRemap::m_ClearMissing, inTable, 0, -1000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new object for each row keeps an ID set by an earlier row out of this one.
        FileFixtureRemap* object = static_cast<FileFixtureRemap*>(Object::Produce(FileFixtureRemap::GetClassIDStatic()));
        (object->*c.field).SetInstanceID(c.before);
        RemapObjectPPtrs(*object, table, c.options);
        EXPECT_EQ(c.after, (object->*c.field).GetInstanceID());
    }
}

TEST(TransferUtility, CollectingFollowsStrongReferencesOnceAndLoadsThem)
{
    PersistentFixture fixture;
    // Run-time objects: a and b refer to each other strongly; the node holds
    // a strongly and another node only weakly.
    FileFixtureAsset* a = MakeFixtureAsset("a");
    FileFixtureAsset* b = MakeFixtureAsset("b");
    // The cycle would keep a walk going forever if it entered objects it had already collected.
    a->m_Link = b;
    b->m_Link = a;
    FileFixtureNode* weak = MakeFixtureNode(2);
    FileFixtureNode* node = MakeFixtureNode(1);
    node->m_Asset = a;
    node->m_Next = weak;
    node->m_Others = { PPtr<Object>(weak) };
    std::set<SInt32> collected;
    CollectStrongPPtrs(*node, collected);
    // The starting object belongs to the result. The weak node is missing although two fields
    // refer to it.
    EXPECT_EQ((std::set<SInt32>{ node->GetInstanceID(), a->GetInstanceID(), b->GetInstanceID() }), collected);

    // A strongly referenced array: every element, but not their weak references.
    FileFixtureRemap* holder = static_cast<FileFixtureRemap*>(Object::Produce(FileFixtureRemap::GetClassIDStatic()));
    // The null entry and the ID without an object add nothing to the set, so the array contributes
    // one ID out of three.
    holder->m_Strong = { PPtr<Object>(weak), PPtr<Object>(), PPtr<Object>::FromInstanceID(-99999) };
    holder->m_Plain = a;
    collected.clear();
    CollectStrongPPtrs(*holder, collected);
    EXPECT_EQ((std::set<SInt32>{ holder->GetInstanceID(), weak->GetInstanceID() }), collected);

    // From a file: the strong references are loaded as they are followed.
    WriteScene(fixture);
    // The restart makes the next walk begin without the rock in memory, as the null check below
    // confirms.
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    Object* first = PPtr<Object>::FromInstanceID(manager.InstanceIDFromPathAndLocalID("level0", 1)).Resolve();
    ASSERT_NE(nullptr, first);
    const int rock = manager.InstanceIDFromPathAndLocalID("shared.assets", 1);
    const int moss = manager.InstanceIDFromPathAndLocalID("shared.assets", 2);
    const int second = manager.InstanceIDFromPathAndLocalID("level0", 2);
    // Looking up an ID does not load its object. Without this check the walk might only be meeting
    // objects that were already there.
    EXPECT_EQ(nullptr, Object::IDToPointer(rock));
    collected.clear();
    CollectStrongPPtrs(*first, collected);
    // node 1 -> rock -> node 2 (rock's link) -> moss; node 1's weak references add nothing.
    EXPECT_EQ((std::set<SInt32>{ first->GetInstanceID(), rock, second, moss }), collected);
    // The moss comes last in the chain, so its presence shows that loading went on past the first
    // reference.
    EXPECT_NE(nullptr, Object::IDToPointer(moss));
}
