// Sounds the tool generates: bar lengths of ABC tunes, the recipes it refuses,
// the same bytes from the same recipe (and nothing run the second time), the
// build's check of a line's length, and the game's own clips as the sound
// manager's rules need them.

#include "Tools/DataBuilder/ContentProject.h"
#include "Tools/DataBuilder/GeneratedFileCache.h"
#include "Tools/DataBuilder/SoundGenerator.h"
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace
{
// Where the build keeps the sounds it generates (QUARN_SOUND_CACHE_DIR of the build).
std::string FileBytes(const std::string& path)
{
    // Binary mode keeps the bytes exactly as stored, which the comparison of two WAV files relies
    // on. A file that cannot be opened yields an empty string here, not an error.
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// One tune header and what AbcBarFrames has to make of it. The header holds the M: and Q: lines
// alone; the test puts the rest of the tune round it.
struct BarCase
{
    const char* header;
    std::size_t frames; // 0: an error
    // Compared in full, so a header that is accepted must leave the error text empty.
    const char* error;
};

// Frames are the beats in a bar times 60 / tempo times 22050. 3/4 at 90 quarters a minute lasts 3
// * 60 / 90 = 2 s, so 44100; 6/8 counted in 3/8 at 60 holds two beats, also 2 s. C stands for 4/4
// and C| for 2/2, and the C row also has CRLF line ends. At 13 quarters a minute a 4/4 bar would
// need 5292000 / 13 frames, which leaves a remainder of 12.
const BarCase kBarCases[] = {
    { "M:4/4\nQ:1/4=120\n", 44100, "" },
    { "M:3/4\nQ:1/4=90\n", 44100, "" },
    { "M:C|\nQ:1/2=60\n", 44100, "" },
    { "M:C\r\nQ:1/4=240\r\n", 22050, "" },
    { "M:6/8\nQ:3/8=60\n", 44100, "" },
    { "Q:1/4=120\n", 0, "no meter: the header needs \"M:<beats>/<unit>\"" },
    { "M:4/4\nQ:120\n", 0, "no tempo: the header needs \"Q:<n>/<d>=<per minute>\"" },
    { "M:4/4\nQ:1/4=13\n", 0, "a bar at this tempo is no whole number of samples at 22050 Hz" },
};

TEST(SoundGenerator, BarsFollowTheTunesMeterAndTempo)
{
    for (const BarCase& c : kBarCases)
    {
        std::size_t frames = 0;
        std::string error;
        // The same four notes follow whichever header is tried, so the expected length can come
        // only from the meter and tempo.
        const std::string text = std::string("X:1\nT:t\n") + c.header + "K:C\nCDEF|\n";
        EXPECT_EQ(AbcBarFrames(text, kGeneratedSoundRate, frames, error), c.frames != 0) << c.header;
        EXPECT_EQ(frames, c.frames) << c.header;
        EXPECT_EQ(error, c.error) << c.header;
    }
}

// The key names the kind of recipe, and the recipe is the JSON that would stand under that key in
// a clip. That is why a synth recipe has a second "synth" inside it, for sox's arguments.
struct RecipeErrorCase
{
    const char* key;
    const char* recipe;
    const char* error;
};

// The recipes are well-formed JSON with one mistake apiece, so the message shows which check
// answered. A peak of -0.5 is refused for being above -1, and a voice shaped like a command-line
// option is refused as no voice name. The path that climbs out of the content folder must be
// reported as such, not as a missing file.
const RecipeErrorCase kRecipeErrorCases[] = {
    { "synth", R"({ "synth": ["0.1", "sine", "440"], "gain": 2 })", "synth: unknown key \"gain\" (a recipe takes \"synth\", \"effects\", \"peakDb\")" },
    { "synth", R"({ "effects": ["fade", "q", "0", "0.1"] })", "synth.synth: expected the arguments of sox's synth effect" },
    { "synth", R"({ "synth": ["0.1", {"wave": "sine"}] })", "synth.synth: expected texts or numbers, got {\"wave\":\"sine\"}" },
    { "synth", R"({ "synth": ["0.1", "sine", "440"], "peakDb": -0.5 })", "synth.peakDb: at most -1 dBFS" },
    { "synth", R"(["0.1", "sine"])", "synth: expected an object (the recipe)" },
    { "speech", R"({ "text": "" })", "speech.text: expected the line to speak" },
    { "speech", R"({ "text": "Hi", "voice": "-w/tmp/x" })", "speech.voice: expected an espeak-ng voice name" },
    { "speech", R"({ "text": "Hi", "wordsPerMinute": 20 })", "speech: wordsPerMinute runs from 80 to 450, pitch from 0 to 99" },
    { "music", R"({ "abc": "Sounds/None.abc", "bars": 4 })", "music.abc: Sounds/None.abc is missing (in the content folder)" },
    { "music", R"({ "abc": "../outside.abc", "bars": 4 })", "music.abc: ../outside.abc is no path inside the content folder" },
    { "music", R"({ "abc": "Sounds/Tune.abc", "bars": 0 })", "music.bars: expected the number of whole bars to keep (1 or more)" },
    { "music", R"({ "abc": "Sounds/NoTempo.abc", "bars": 2 })", "music.abc: Sounds/NoTempo.abc: no tempo: the header needs \"Q:<n>/<d>=<per minute>\"" },
    { "noise", R"({})", "no sound recipe is called \"noise\"" },
};

TEST(SoundGenerator, MalformedRecipesAreRefusedBeforeAnythingRuns)
{
    ScratchFolder content;
    // Tune.abc has a good header, so the row with 0 bars fails on its bar count alone; NoTempo.abc
    // lacks only the Q: line.
    content.Write("Sounds/Tune.abc", "X:1\nM:4/4\nQ:1/4=120\nK:C\nCDEF|\n");
    content.Write("Sounds/NoTempo.abc", "X:1\nM:4/4\nK:C\nCDEF|\n");
    ScratchFolder cache;
    for (const RecipeErrorCase& c : kRecipeErrorCases)
    {
        std::string wav;
        std::string error;
        EXPECT_FALSE(GenerateSound(c.key, Json::parse(c.recipe), content.Path(), cache.Path(), wav, error)) << c.recipe;
        EXPECT_EQ(error, c.error) << c.recipe;
    }
    std::string error;
    // Both recipes are empty objects: the refusal rests on two recipe keys standing together,
    // before their contents matter.
    EXPECT_EQ(FindSoundRecipeKey(Json::parse(R"({ "synth": {}, "music": {} })"), error), nullptr);
    EXPECT_EQ(error, "give one recipe, not both \"synth\" and \"music\"");
}

TEST(SoundGenerator, ARecipeGivesTheSameBytesEveryTimeAndRunsOnce)
{
    // Noise too: sox seeds its generator alike under -R.
    const auto recipe = Json::parse(R"({ "synth": ["0.1", "pinknoise"], "effects": ["fade", "q", "0.01", "0.1", "0.05"], "peakDb": -3 })");
    ScratchFolder content;
    // Two cache folders, so the second generation cannot find the first one's entry and really has
    // to make the sound again.
    ScratchFolder first;
    ScratchFolder second;
    std::string a, b, error;
    // Starts as true so that the check below proves GenerateSound wrote false to it.
    bool cached = true;
    // The counts are shared beyond this test, so they are cleared before the first sound to make
    // the totals below exact.
    ResetGeneratedFileCounts();
    ASSERT_TRUE(GenerateSound("synth", recipe, content.Path(), first.Path(), a, error, &cached)) << error;
    EXPECT_FALSE(cached);
    ASSERT_TRUE(GenerateSound("synth", recipe, content.Path(), second.Path(), b, error)) << error;
    EXPECT_EQ(FileBytes(a), FileBytes(b));

    std::string again;
    // Back to the first folder with an unchanged recipe: the entry is found, and the path returned
    // is the same as before.
    ASSERT_TRUE(GenerateSound("synth", recipe, content.Path(), first.Path(), again, error, &cached)) << error;
    EXPECT_TRUE(cached);
    // Made twice, once in each folder, and reused once by the third call.
    EXPECT_EQ(again, a);
    // Sounds count with the drawings in the build's "regenerates nothing" check.
    EXPECT_EQ(2, GetGeneratedFileCounts().made);
    EXPECT_EQ(1, GetGeneratedFileCounts().reused);
    // No work folder is left beside the entries.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(first.Path()))
    {
        EXPECT_EQ(".wav", entry.path().extension()) << entry.path();
        ++entries;
    }
    EXPECT_EQ(1, entries);

    WavInfo info;
    ASSERT_TRUE(ReadWavInfo(a, info, error)) << error;
    // Format 1 is plain PCM in a WAV header.
    EXPECT_EQ(info.format, 1);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.bitsPerSample, 16);
    // 0.1 s at 22050 Hz.
    EXPECT_EQ(info.frames, 2205u);
    EXPECT_NEAR(info.peakDb, -3.0, 0.05);

    // A changed recipe is a new sound, not the cached one.
    auto louder = recipe;
    // Only the peak differs, so a cache entry must depend on the recipe's level as well as on its
    // synth arguments.
    louder["peakDb"] = -2;
    std::string other;
    ASSERT_TRUE(GenerateSound("synth", louder, content.Path(), first.Path(), other, error, &cached)) << error;
    EXPECT_FALSE(cached);
    EXPECT_NE(other, a);
}

// A clip's recipe in a build: the clip is made, and a line longer than its
// limit stops the build naming the clip.
TEST_F(DataBuilderTest, ClipsFromRecipesAndALineTooLongStopsTheBuild)
{
    // The speaker refers to both clips, so the level keeps them and their recipes are run.
    const std::string scene = R"({ "gameObjects": [ { "m_Name": "Speaker", "components": [ { "class": "Transform" },
        { "class": "AudioSource", "m_audioClip": "Assets/Sounds:Hello" }, { "class": "AudioSource", "m_audioClip": "Assets/Sounds:Beep" } ] } ] })";
    WriteContent({ { "BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })" },
                   { "Scenes/A.json", scene },
                   { "Assets/Sounds.json", R"({ "objects": [
                        { "class": "AudioClip", "name": "Beep", "m_Name": "Beep", "synth": { "synth": ["0.05", "sine", "880"] } },
                        { "class": "AudioClip", "name": "Hello", "m_Name": "Hello", "speech": { "text": "Hello there, player one.", "maxSeconds": 8 } } ] })" } });
    ASSERT_TRUE(Build()) << AllErrors();

    // Only the asset group is rewritten; the settings and the scene stay from the first build. It
    // holds two separate mistakes, and the one build has to report both.
    WriteContent({ { "Assets/Sounds.json", R"({ "objects": [
                        { "class": "AudioClip", "name": "Beep", "m_Name": "Beep", "synth": { "synth": ["0.05", "sine", "880"] }, "source": "x.wav" },
                        { "class": "AudioClip", "name": "Hello", "m_Name": "Hello", "speech": { "text": "Hello there, player one.", "maxSeconds": 0.5 } } ] })" } });
    EXPECT_FALSE(Build());
    EXPECT_TRUE(HasError("\"Beep\" (AudioClip): give a \"source\" file or the recipe \"synth\", not both")) << AllErrors();
    // A pattern, because the measured length depends on how the speech comes out; the limit and
    // the advice are fixed text.
    const std::regex tooLong("\"Hello\" \\(AudioClip\\): speech: the line lasts [0-9.]+ s, longer than its maxSeconds 0.5: shorten the text or speak it faster");
    EXPECT_TRUE(std::regex_search(AllErrors(), tooLong)) << AllErrors();
}

// The game's clips, from the committed content through the build tree's
// cache (which the data build has filled): what the sound manager's numbers
// need, in the one format, with headroom, the music in whole bars.
TEST(GameSounds, EffectsVoicesAndTracksAsTheSoundManagerNeedsThem)
{
    ContentProject project;
    BuildMessages messages;
    ASSERT_TRUE(LoadContentProject(std::string(QUARN_SOURCE_DIR) + "/Content", project, messages)) << AllErrors(messages);
    // The pointers lead into project.objects, so the project must stay alive and unchanged while
    // the map is in use.
    std::map<std::string, const ObjectSource*> clips;
    for (const ObjectSource& object : project.objects)
    {
        if (object.className == "AudioClip")
            clips[object.name] = &object;
    }
    // Longest allowed seconds by voice number: Voice0, Voice2 and Voice1.
    const std::map<int, double> introductionLimits = { { 0, 5.6 }, { 2, 4.3 }, { 1, 9.26 } };
    struct Expected
    {
        const char* prefix;
        int count;
        const char* key;
        int stream;
    };
    // Names count from 0, so these are Effect0 to Effect7, Voice0 to Voice44, and Track0 and
    // Track1. A clip missing from the content fails by name.
    for (const Expected& kind : { Expected{ "Effect", 8, "synth", 0 }, Expected{ "Voice", 45, "speech", 0 }, Expected{ "Track", 2, "music", 2 } })
    {
        for (int i = 0; i < kind.count; ++i)
        {
            const std::string name = kind.prefix + std::to_string(i);
            SCOPED_TRACE(name);
            // Must stop here when the clip is absent: the lookup below would insert a null pointer
            // and then follow it.
            ASSERT_EQ(clips.count(name), 1u);
            const Json& fields = clips[name]->fields;
            ASSERT_TRUE(fields.contains(kind.key));
            // The fallbacks, -1 here and true below, are values the test rejects, so a field left
            // out fails like a wrong one.
            EXPECT_EQ(fields.value("m_Stream", -1), kind.stream);
            EXPECT_EQ(fields.value("m_3D", true), false);

            std::string wav, error;
            ASSERT_TRUE(GenerateSound(kind.key, fields[kind.key], project.root, QUARN_BUILD_DIR "/content-cache/sounds", wav, error)) << error;
            WavInfo info;
            ASSERT_TRUE(ReadWavInfo(wav, info, error)) << error;
            EXPECT_EQ(info.format, 1);
            EXPECT_EQ(info.channels, 1);
            EXPECT_EQ(info.sampleRate, 22050);
            EXPECT_EQ(info.bitsPerSample, 16);
            EXPECT_LE(info.peakDb, -1.0);
            EXPECT_GT(info.peakDb, -20.0) << "nearly silent";
            const double seconds = static_cast<double>(info.frames) / info.sampleRate;
            // The key is tested too because effects and tracks also have numbers 0 and 1. Making
            // it a std::string compares the text, not two pointers.
            if (kind.key == std::string("speech") && introductionLimits.count(i) != 0)
            {
                // The recipe must carry the very same limit, so the build's own length check
                // guards it as well; the next line measures the finished clip.
                EXPECT_EQ(fields["speech"].value("maxSeconds", 0.0), introductionLimits.at(i));
                EXPECT_LE(seconds, introductionLimits.at(i));
            }
            if (kind.key == std::string("music"))
            {
                std::size_t bar = 0;
                const std::string abc = FileBytes(project.root + "/" + fields["music"]["abc"].get<std::string>());
                ASSERT_TRUE(AbcBarFrames(abc, info.sampleRate, bar, error)) << error;
                // No partial bar may remain at the end. Four bars of 4/4 at 120 quarters a minute,
                // for example, must be exactly 4 * 44100 = 176400 frames, which is also just the 8
                // s asked for below.
                EXPECT_EQ(info.frames, bar * fields["music"]["bars"].get<std::size_t>());
                EXPECT_GE(seconds, 8.0);
            }
        }
    }
}
} // namespace
