// Every kind of file the content names, with a folder, a file that cannot be
// read or an empty file in its place: the build stops with one error that
// names the file (and never aborts, as a stream's failure once made it), or,
// where an empty file is a fine source, builds.
//
// Tests run as root, whom no file's permissions keep out, so a file that
// cannot be read is made two other ways: a link that leads round in a circle
// (opening it fails) and a link to /proc/self/mem (a regular file whose first
// read fails).

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace SourceFileFaultTests
{
const char* const kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

enum class Fault
{
    kFolder,
    kCircularLink,
    kUnreadableFile,
    kEmptyFile,
};

struct SourceKind
{
    const char* name;
    // The file in question, relative to the content folder.
    const char* file;
    // What stands beside it: the sources that name it.
    std::map<std::string, std::string> content;
    // What the one error says of an empty file; null when an empty file is a
    // fine source of the kind.
    const char* empty;
};

// An asset group whose one object a level keeps (through the resource
// manager), so that its source is read.
std::map<std::string, std::string> KeptAsset(const std::string& entry)
{
    return { { "Assets/Group.json", R"({ "objects": [ )" + entry + " ] }" },
             { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "kept": "Assets/Group:Kept" } })" } };
}

std::vector<SourceKind> Kinds()
{
    return {
        { "the build settings", "BuildSettings.json", {}, "syntax error while parsing value" },
        { "a level", "Scenes/A.json", {}, "syntax error while parsing value" },
        { "a settings manager", "Settings/TagManager.json", {}, "syntax error while parsing value" },
        { "an asset group", "Assets/Group.json", {}, "syntax error while parsing value" },
        { "a shader", "Shaders/Plain.shader", {}, "Shaders/Plain.shader" },
        { "the text table", "Text/literals.json", {}, "not valid JSON" },
        { "the service settings", "Services.json", {}, "syntax error while parsing value" },
        { "a texture's image", "Textures/t.png",
          KeptAsset(R"({ "class": "Texture2D", "name": "Kept", "m_Name": "Kept", "source": "Textures/t.png", "m_TextureFormat": 5 })"),
          "is not a PNG that can be read" },
        { "a texture's drawing", "Art/d.svg",
          KeptAsset(R"({ "class": "Texture2D", "name": "Kept", "m_Name": "Kept", "source": "Art/d.svg", "m_TextureFormat": 5 })"),
          "its XML has no root element" },
        { "a sound", "Sounds/s.wav", KeptAsset(R"({ "class": "AudioClip", "name": "Kept", "m_Name": "Kept", "source": "Sounds/s.wav" })"),
          "is empty" },
        { "music's notes", "Sounds/m.abc",
          KeptAsset(R"({ "class": "AudioClip", "name": "Kept", "m_Name": "Kept", "music": { "abc": "Sounds/m.abc", "bars": 4 } })"),
          "no meter" },
        { "a text", "Texts/t.txt", KeptAsset(R"({ "class": "TextAsset", "name": "Kept", "m_Name": "Kept", "source": "Texts/t.txt" })"),
          nullptr },
        { "a font", "Fonts/f.ttf",
          { { "Assets/Group.json", R"({ "objects": [
                { "class": "Texture2D", "name": "Glyphs", "m_Name": "Glyphs", "m_TextureFormat": 1 },
                { "class": "Font", "name": "Kept", "m_Name": "Kept", "source": "Fonts/f.ttf", "pixelSize": 16, "m_Texture": "Glyphs" } ] })" },
            { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "kept": "Assets/Group:Kept" } })" } },
          "as a font" },
    };
}

// Makes the fault at path; the words its error holds.
std::string MakeFault(const std::filesystem::path& path, Fault fault, const SourceKind& kind)
{
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::path other = path;
    other += ".other";
    switch (fault)
    {
    case Fault::kFolder:
        std::filesystem::create_directory(path);
        return "is not a regular file (a folder)";
    case Fault::kCircularLink:
        std::filesystem::create_symlink(other, path);
        std::filesystem::create_symlink(path, other);
        return "could not be opened (Too many levels of symbolic links)";
    case Fault::kUnreadableFile:
        std::filesystem::create_symlink("/proc/self/mem", path);
        return "could not be read (Input/output error)";
    case Fault::kEmptyFile:
        std::ofstream(path, std::ios::binary);
        return kind.empty != nullptr ? kind.empty : "";
    }
    return std::string();
}

TEST_F(DataBuilderTest, EveryKindOfSourceFileThatIsAFolderUnreadableOrEmptyIsNamedInOneError)
{
    const std::map<std::string, std::string> base = {
        { "BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })" },
        { "Scenes/A.json", R"({ "gameObjects": [] })" },
        { "Settings/TagManager.json", R"({ "class": "TagManager" })" },
        { "Text/literals.json", R"({ "Greetings": { "Hello": "Hello" } })" },
        { "Services.json", R"({ "friends": { "baseUrl": "https://127.0.0.1:9" } })" },
        { "Shaders/Plain.shader", R"(Shader "Plain" { SubShader { Pass { Color (1,1,1,1) } } })" },
    };
    for (const SourceKind& kind : Kinds())
    {
        for (Fault fault : { Fault::kFolder, Fault::kCircularLink, Fault::kUnreadableFile, Fault::kEmptyFile })
        {
            SCOPED_TRACE(std::string(kind.name) + ", fault " + std::to_string(static_cast<int>(fault)));
            for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_Content.Path()))
                std::filesystem::remove_all(entry.path());
            WriteContent(base);
            WriteContent(kind.content);
            const std::filesystem::path path = m_Content / kind.file;
            std::filesystem::remove(path);
            const std::string words = MakeFault(path, fault, kind);
            const bool built = Build();
            if (fault == Fault::kEmptyFile && kind.empty == nullptr)
            {
                EXPECT_TRUE(built) << AllErrors();
                continue;
            }
            EXPECT_FALSE(built);
            ASSERT_EQ(m_Messages.errors.size(), 1u) << AllErrors();
            const std::string& error = m_Messages.errors[0];
            EXPECT_NE(error.find(kind.file), std::string::npos) << error;
            EXPECT_NE(error.find(words), std::string::npos) << error;
        }
    }
}
} // namespace SourceFileFaultTests
