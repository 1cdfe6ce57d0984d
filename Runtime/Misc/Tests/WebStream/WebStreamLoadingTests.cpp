// A web stream whose owner registers its files: each level's serialized
// files open in the persistent manager, read from the stream's memory blocks,
// as soon as the level is complete.

#include "Runtime/Misc/QuarnWebStream.h"
#include "Runtime/Misc/Tests/WebStream/WebStreamContainer.h"
#include "Runtime/Serialize/Tests/PersistentSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace WebStreamTest::WebStreamLoadingTests
{

TEST(WebStreamLoading, CompleteLevelsOpenTheirFilesFromMemory)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    auto bytesOf = [&](const char* name) {
        const std::vector<UInt8> bytes = LoadBytes(fixture.PathOf(name));
        return std::string(bytes.begin(), bytes.end());
    };
    const std::vector<ContainedFile> files = { { "shared.assets", bytesOf("shared.assets") }, { "level0", bytesOf("level0") } };
    ASSERT_FALSE(files[0].bytes.empty());
    ASSERT_FALSE(files[1].bytes.empty());
    fixture.Restart();
    // Only the stream has them now.
    std::remove(fixture.PathOf("shared.assets").c_str());
    std::remove(fixture.PathOf("level0").c_str());
    PersistentManager& manager = fixture.Manager();

    QuarnWebStream* stream = new QuarnWebStream(nullptr, 0);
    stream->Retain();
    stream->SetRegisterFiles(true);
    const std::string container = MakeContainer(files, { 2 });
    stream->FeedDownloadedData(reinterpret_cast<const UInt8*>(container.data()), container.size(), true);
    stream->WaitForDecoder();
    ASSERT_EQ(stream->GetError(), nullptr);
    EXPECT_TRUE(stream->IsReady());
    EXPECT_TRUE(manager.IsStreamLoaded("shared.assets"));
    EXPECT_TRUE(manager.IsStreamLoaded("level0"));
    ExpectSceneLoaded(PPtr<FileFixtureNode>::FromInstanceID(manager.InstanceIDFromPathAndLocalID("level0", 1)));

    // The files read the stream's blocks: they go before the stream does.
    PersistentFixture::DeleteAllObjects();
    manager.UnloadStream("level0");
    manager.UnloadStream("shared.assets");
    stream->Release();
}
} // namespace WebStreamTest::WebStreamLoadingTests
