/*
 * Checks how the services' JSON file is loaded, searched and refused. The loading tests write
 * small files to a scratch folder, load them by path and compare the values, error or problem that
 * come back. Find walks the values by a dotted path and gives null where the path leads nowhere.
 * LoadShared hands later callers the reading already made for a path, and QUARN_SERVICES supplies
 * a path through PlatformSettings.
 */
#include "Platform/App/PlatformSettings.h"
#include "Platform/App/ServiceSettings.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
std::filesystem::path WriteFile(const std::string& name, const std::string& text)
{
    return TestScratchFolder().Write(name, text);
}
} // namespace

TEST(ServiceSettings, ReadsAnObjectAndFindsDottedPaths)
{
    const std::filesystem::path path = WriteFile("good.json", R"({"scoreboard":{"enabled":true,"players":[1]},"a.b":2})");
    const ServiceSettings settings = ServiceSettings::Load(path.string());
    EXPECT_EQ("", settings.error);
    EXPECT_EQ(path.string(), settings.path);
    EXPECT_EQ(true, settings.Find("scoreboard.enabled"));
    EXPECT_TRUE(settings.Find("scoreboard.players").is_array());
    EXPECT_TRUE(settings.Find("scoreboard.missing").is_null());
    // Stepping below a value that is not an object gives null rather than throwing.
    EXPECT_TRUE(settings.Find("scoreboard.enabled.deeper").is_null());
    // The empty path does not stand for the whole document.
    EXPECT_TRUE(settings.Find("").is_null());
    std::filesystem::remove(path);
}

TEST(ServiceSettings, MissingAndBrokenFilesGiveEmptySettings)
{
    // A file that is not there counts as no settings, without an error; one that exists but cannot
    // be used does set error.
    const ServiceSettings missing = ServiceSettings::Load("/nonexistent/Services.json");
    EXPECT_EQ("", missing.error);
    EXPECT_TRUE(missing.values.is_object() && missing.values.empty());
    // Cut-off JSON, valid JSON whose root is not an object, and an empty file.
    for (const char* text : { "{\"gameCenter\": ", "[1, 2]", "" })
    {
        const std::filesystem::path path = WriteFile("bad.json", text);
        const ServiceSettings broken = ServiceSettings::Load(path.string());
        EXPECT_NE("", broken.error) << text;
        EXPECT_TRUE(broken.values.is_object() && broken.values.empty()) << text;
        EXPECT_TRUE(broken.Find("scoreboard.enabled").is_null());
        std::filesystem::remove(path);
    }
}

// The data tool and the services' stand-in read the same file by the same
// rule: what one of them refuses, the player refuses too, in words that name
// what is wrong.
TEST(ServiceSettings, AFileTheOtherReadersRefuseIsRefusedAndSaysWhy)
{
    // A key may repeat in sibling or nested objects but not within one object, at whatever depth.
    // 1e999 is refused because it is beyond a double's range. A leading byte order mark and a
    // trailing line comment are accepted.
    const struct
    {
        const char* text;
        const char* problem; // null: read
    } cases[] = {
        { R"({"friends": {"appId": "a", "appId": "b"}})", R"(is not JSON (the key "appId" is given twice in one object))" },
        { R"({"friends": {}, "friends": {}})", R"(is not JSON (the key "friends" is given twice in one object))" },
        { R"({"friends": {"appId": "a"}, "chatter": {"appId": "a"}, "x": [{"k": 1}, {"k": 2}]})", nullptr },
        { R"({"friends": {"friends": {"appId": "a"}, "appId": "b"}})", nullptr },
        { R"({"x": [{"k": 1, "k": 2}]})", R"(is not JSON (the key "k" is given twice in one object))" },
        { R"({"friends": {"timeoutSeconds": 1e999}})", "is not JSON (number overflow parsing '1e999')" },
        { "\xEF\xBB\xBF{\"friends\": {}} // the end, without a newline", nullptr },
    };
    for (const auto& c : cases)
    {
        const std::filesystem::path path = WriteFile("rule.json", c.text);
        const ServiceSettings settings = ServiceSettings::Load(path.string());
        EXPECT_EQ(c.problem ? c.problem : "", settings.problem) << c.text;
        // Every readable row holds at least one key, so non-empty values mean the file was read.
        EXPECT_EQ(c.problem == nullptr, settings.values.is_object() && !settings.values.empty()) << c.text;
        std::filesystem::remove(path);
    }
}

TEST(ServiceSettings, QuarnServicesNamesTheFile)
{
    const PlatformSettings set = PlatformSettings::FromEnvironment(
        [](const char* name) -> const char* { return std::string(name) == "QUARN_SERVICES" ? "/tmp/other.json" : nullptr; });
    EXPECT_EQ("/tmp/other.json", set.servicesFile);
    const PlatformSettings unset = PlatformSettings::FromEnvironment([](const char*) -> const char* { return nullptr; });
    EXPECT_EQ("", unset.servicesFile);
}

TEST(ServiceSettings, SharedLoadsParseEachPathOnce)
{
    const std::filesystem::path first = WriteFile("shared-a.json", R"({"network":{"proxy":{"port":1}}})");
    const std::filesystem::path broken = WriteFile("shared-b.json", "[1]");
    const std::shared_ptr<const ServiceSettings> a = ServiceSettings::LoadShared(first.string());
    // The second reader gets the first reading even after the file changed.
    WriteFile("shared-a.json", R"({"network":{"proxy":{"port":2}}})");
    // Compares the pointers, not the contents: both calls must return the same object.
    EXPECT_EQ(a, ServiceSettings::LoadShared(first.string()));
    // Port 1 comes from the first text; a fresh reading would give 2.
    EXPECT_EQ(1, a->Find("network.proxy.port"));
    const std::shared_ptr<const ServiceSettings> b = ServiceSettings::LoadShared(broken.string());
    EXPECT_NE(a, b);
    EXPECT_NE("", b->error);
    // As with Load, a missing file is not an error here.
    EXPECT_EQ("", ServiceSettings::LoadShared("/nonexistent/Services.json")->error);
    std::filesystem::remove(first);
    std::filesystem::remove(broken);
}
