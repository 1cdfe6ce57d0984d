/*
 * Checks the reading of touch scripts from text to result: a good script becomes a seed, a list of
 * events in frame order, a list of shots and the last frame, while a bad one gives a single
 * message with the file and line. The tests parse strings directly, except for one that loads a
 * missing file and one that replays a directory of saved inputs through the fuzzer's entry. A
 * further test checks that naming a script in the environment settings leads to a headless run. No
 * state is shared between the tests; each parse gets a fresh script and error string.
 */
#include "Platform/App/PlatformSettings.h"
#include "Platform/App/Tests/TouchScriptFuzzEntry.h"
#include "Platform/App/TouchScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(TouchScript, ReadsEveryKindOfRow)
{
    // The rows also carry the awkward forms: a comment after a row, an empty line, a carriage
    // return before the line end, a fraction, a point outside the window (-1) and the highest
    // finger, 15. Frames may repeat across kinds of row, as 2, 3 and 4 do, but not go back.
    const std::string text = "# a tap, a swipe and a key\n"
                             "seed 42\n"
                             "0 0 down 10 20   # finger 0 touches\n"
                             "\n"
                             "2 0 up 10 20\n"
                             "shot 2 after-tap\n"
                             "3 15 down 0.5 -1\n"
                             "3 15 move 100 -1\n"
                             "key 4 304 down\n"
                             "4 15 up 200 7\r\n"
                             "key 9 304 up\n";
    TouchScript script;
    std::string error;
    ASSERT_TRUE(ParseTouchScript(text, "tap.touches", script, error)) << error;
    EXPECT_TRUE(script.hasSeed);
    EXPECT_EQ(script.seed, 42u);
    // The last frame comes from a key row here, so it is not taken from touches alone.
    EXPECT_EQ(script.lastFrame, 9u);
    // Seven of the rows are events; the seed and the shot are kept apart. The check has to stop
    // the test on a mismatch, since the loop below indexes the expected table by the number of
    // parsed events.
    ASSERT_EQ(script.events.size(), 7u);
    using Type = PlatformEvent::Type;
    struct Expected
    {
        uint64_t frame;
        Type type;
        int pointer;
        float x, y;
        int key;
        bool down;
    };
    // Key rows compare only key and down, touch rows only pointer and point, so the remaining
    // columns are fillers.
    const Expected expected[] = {
        { 0, Type::PointerDown, 0, 10, 20, 0, false },
        { 2, Type::PointerUp, 0, 10, 20, 0, false },
        { 3, Type::PointerDown, 15, 0.5f, -1, 0, false },
        { 3, Type::PointerMove, 15, 100, -1, 0, false },
        { 4, Type::Key, 0, 0, 0, 304, true },
        { 4, Type::PointerUp, 15, 200, 7, 0, false },
        { 9, Type::Key, 0, 0, 0, 304, false },
    };
    for (size_t i = 0; i < script.events.size(); ++i)
    {
        SCOPED_TRACE(i);
        const ScriptedEvent& row = script.events[i];
        EXPECT_EQ(row.afterFrames, expected[i].frame);
        EXPECT_EQ(row.event.type, expected[i].type);
        if (row.event.type == Type::Key)
        {
            EXPECT_EQ(row.event.key, expected[i].key);
            EXPECT_EQ(row.event.down, expected[i].down);
        }
        else
        {
            EXPECT_EQ(row.event.pointer, expected[i].pointer);
            EXPECT_EQ(row.event.location.x, expected[i].x);
            EXPECT_EQ(row.event.location.y, expected[i].y);
        }
    }
    ASSERT_EQ(script.shots.size(), 1u);
    EXPECT_EQ(script.shots[0].frameNumber, 3u); // the frame presented after two
    EXPECT_EQ(script.shots[0].name, "after-tap");
}

TEST(TouchScript, MistakesNameTheFileAndLine)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* error; // the whole message
    };
    const Case cases[] = {
        { "unknown row", "tap 0 0\n", "s.touches:1: unknown row \"tap\"" },
        { "short touch row", "# c\n0 0 down 1\n", "s.touches:2: a touch row is: frame finger phase x y" },
        { "frame not a number", "0x 0 down 1 1\n", "s.touches:1: \"0x\" is not a frame" },
        { "negative frame", "key -1 32 down\n", "s.touches:1: \"-1\" is not a frame" },
        { "frames going back", "5 0 down 1 1\n4 0 up 1 1\n", "s.touches:2: frame 4 goes back (the row before is at frame 5)" },
        { "back across kinds", "shot 9 a\nkey 8 32 down\n", "s.touches:2: frame 8 goes back (the row before is at frame 9)" },
        { "finger out of range", "0 16 down 1 1\n", "s.touches:1: finger \"16\" is not 0 to 15" },
        { "finger negative", "0 -1 down 1 1\n", "s.touches:1: finger \"-1\" is not 0 to 15" },
        { "move without down", "0 0 move 1 1\n", "s.touches:1: finger 0 move without down" },
        { "up without down", "0 3 down 1 1\n1 3 up 1 1\n2 3 up 1 1\n", "s.touches:3: finger 3 up without down" },
        { "down twice", "0 1 down 1 1\n1 1 down 1 1\n", "s.touches:2: finger 1 is already down" },
        { "unknown phase", "0 0 press 1 1\n", "s.touches:1: unknown phase \"press\" (down, move or up)" },
        { "bad point", "0 0 down 1 nan\n", "s.touches:1: \"1 nan\" is not a window point" },
        { "key code 0", "key 0 0 down\n", "s.touches:1: key code \"0\" is not 1 to 529" },
        { "key code too big", "key 0 530 down\n", "s.touches:1: key code \"530\" is not 1 to 529" },
        { "key phase", "key 0 32 held\n", "s.touches:1: unknown phase \"held\" (down or up)" },
        { "shot name with a path", "shot 1 ../menu\n", "s.touches:1: shot name \"../menu\" is not letters, digits, '_', '-' and '.'" },
        { "shot name twice", "shot 1 a\nshot 2 a\n", "s.touches:2: shot name \"a\" is used twice" },
        { "seed junk", "seed 12a\n", "s.touches:1: a seed row is: seed n (0 to 4294967295)" },
        { "seed too big", "seed 4294967296\n", "s.touches:1: a seed row is: seed n (0 to 4294967295)" },
        { "second seed", "seed 1\nseed 1\n", "s.touches:2: a second seed" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TouchScript script;
        std::string error;
        EXPECT_FALSE(ParseTouchScript(c.text, "s.touches", script, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(TouchScript, AFileThatCannotBeReadIsNamed)
{
    TouchScript script;
    std::string error;
    EXPECT_FALSE(LoadTouchScript("/nonexistent/quarn.touches", script, error));
    // Nothing was read, so this message carries the path but no line number.
    EXPECT_EQ(error, "/nonexistent/quarn.touches is missing");
}

TEST(TouchScript, TheSettingChoosesAHeadlessRun)
{
    const PlatformSettings settings = PlatformSettings::FromEnvironment([](const char* name) -> const char* {
        const std::string key = name;
        return key == "QUARN_TOUCH_SCRIPT" ? "play.touches" : key == "DISPLAY" ? ":0" : nullptr;
    });
    EXPECT_EQ(settings.touchScript, "play.touches");
    EXPECT_TRUE(settings.headless);
    EXPECT_TRUE(settings.warnings.empty());
}

// Every input the fuzzer saved goes through the same entry: none may abort.
TEST(TouchScriptFuzzCorpus, TouchScriptsParseOrNameTheirLine)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUARN_SOURCE_DIR "/fuzz/corpus/touch_script"))
    {
        // Binary mode keeps the saved bytes as they are, carriage returns and zero bytes included.
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0, FuzzTouchScript(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) << entry.path();
        ++count;
    }
    // An empty directory would otherwise pass without having tested a single input.
    EXPECT_GT(count, 0);
}
