#pragma once

// A small scene in two files, written through the persistent manager, and
// the checks that it loaded back equal:
//
//     shared.assets: 1 "rock" asset, linking (strongly) to level0's node 2
//                    2 "moss" asset
//     level0:        1 node: asset rock, next node 2, others [moss, itself]
//                    2 node: asset moss, next node 1

#include "Runtime/Serialize/Tests/SerializedFileFixture.h"

#include <gtest/gtest.h>

// Writes the scene; options per file (kSwapEndianess writes it big-endian).
inline void WriteScene(PersistentFixture& fixture, int sharedOptions = 0, int levelOptions = 0)
{
    PersistentManager& manager = fixture.Manager();
    FileFixtureAsset* rock = MakeFixtureAsset("rock", { 1, 2, 3 }, 0.5f);
    FileFixtureAsset* moss = MakeFixtureAsset("moss", {}, 2.0f);
    moss->m_Flag = true;
    FileFixtureNode* first = MakeFixtureNode(1);
    FileFixtureNode* second = MakeFixtureNode(2);
    first->m_Asset = rock;
    first->m_Next = second;
    first->m_Others = { PPtr<Object>(moss), PPtr<Object>(first) };
    second->m_Asset = moss;
    second->m_Next = first;
    rock->m_Link = second;
    EXPECT_TRUE(manager.MakeObjectPersistent(rock->GetInstanceID(), "shared.assets", 1));
    EXPECT_TRUE(manager.MakeObjectPersistent(moss->GetInstanceID(), "shared.assets", 2));
    EXPECT_TRUE(manager.MakeObjectPersistent(first->GetInstanceID(), "level0", 1));
    EXPECT_TRUE(manager.MakeObjectPersistent(second->GetInstanceID(), "level0"));
    EXPECT_TRUE(manager.WriteFile("shared.assets", sharedOptions));
    EXPECT_TRUE(manager.WriteFile("level0", levelOptions));
}

// Follows every reference from level0's node 1 and checks the objects.
inline void ExpectSceneLoaded(PPtr<FileFixtureNode> firstPointer)
{
    FileFixtureNode* first = firstPointer;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, first->m_Value);
    FileFixtureNode* second = first->m_Next;
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, second->m_Value);
    EXPECT_EQ(first, second->m_Next.Resolve());

    FileFixtureAsset* rock = first->m_Asset;
    ASSERT_NE(nullptr, rock);
    EXPECT_EQ("rock", rock->m_Name);
    EXPECT_EQ((std::vector<int>{ 1, 2, 3 }), rock->m_Values);
    EXPECT_EQ(0.5f, rock->m_Scale);
    EXPECT_FALSE(rock->m_Flag);
    EXPECT_EQ(second, rock->m_Link.Resolve());

    FileFixtureAsset* moss = second->m_Asset;
    ASSERT_NE(nullptr, moss);
    EXPECT_EQ("moss", moss->m_Name);
    EXPECT_TRUE(moss->m_Values.empty());
    EXPECT_EQ(2.0f, moss->m_Scale);
    EXPECT_TRUE(moss->m_Flag);
    EXPECT_EQ(nullptr, moss->m_Link.Resolve());

    ASSERT_EQ(2u, first->m_Others.size());
    EXPECT_EQ(moss, first->m_Others[0].Resolve());
    EXPECT_EQ(first, first->m_Others[1].Resolve());
}
