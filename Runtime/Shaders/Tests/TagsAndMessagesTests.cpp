// Shader tags (case-insensitive ids shared by names and values) and the
// ordered, de-duplicated message list of a parse.

#include "External/matscript/Library/ShaderMessageList.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The expected ids follow the order of first registration (LightMode 0, Queue 1, Transparent 2),
// so these calls cannot be reordered, and no tag may have been registered earlier in the process.
TEST(ShaderTags, NamesAndValuesShareOneCaseInsensitiveRegistry)
{
    EXPECT_EQ(ShaderTagNameToID("LightMode"), 0) << "a fresh registry starts at 0";
    EXPECT_EQ(ShaderTagNameToID("Queue"), 1);
    EXPECT_EQ(ShaderTagNameToID("Transparent"), 2);
    // Looking up a known tag in another case adds nothing, which is why id 3 is still unknown
    // below.
    EXPECT_EQ(ShaderTagNameToID("LIGHTMODE"), 0);
    EXPECT_EQ(ShaderTagNameToID("queue"), 1);
    EXPECT_EQ(ShaderTagIDToName(0), "LightMode") << "the case of the first registration";
    EXPECT_EQ(ShaderTagIDToName(2), "Transparent");
    EXPECT_EQ(ShaderTagIDToName(-1), "<unknown tag>");
    EXPECT_EQ(ShaderTagIDToName(3), "<unknown tag>");

    // An id taken before the cleanup must not be kept: 0 named LightMode until here and names
    // queue two lines on.
    CleanupShaderTags();
    EXPECT_EQ(ShaderTagIDToName(0), "<unknown tag>");
    EXPECT_EQ(ShaderTagNameToID("queue"), 0) << "ids start again at 0";
    EXPECT_EQ(ShaderTagIDToName(0), "queue");
}

TEST(ShaderMessageList, MessagesAreOrderedByLineThenTextAndKeptOnce)
{
    ShaderMessageList list;
    EXPECT_FALSE(list.HasErrors());
    list.AddError("Parse error: syntax error", 12);
    list.AddError("Parse error: syntax error", 12);
    list.AddError("Parse error: syntax error", 12, true);
    // Added in reverse text order, so a list that merely kept insertion order within a line would
    // fail.
    list.AddError("b later text", 3, true);
    list.AddError("a earlier text", 3, true);
    list.AddError("No subshaders can run on this graphics card", -1, true);
    list.AddError("Invalid channel binding (0 to 5)", 0);

    // Flattened to strings so that one comparison checks order, severity, text and count together.
    std::vector<std::string> texts;
    for (const ShaderMessage& message : list.GetMessages())
        texts.push_back(std::to_string(message.line) + (message.warning ? " w " : " e ") + message.text);
    EXPECT_EQ(texts, (std::vector<std::string> {
        "-1 w No subshaders can run on this graphics card",
        "0 e Invalid channel binding (0 to 5)",
        "3 w a earlier text",
        "3 w b later text",
        "12 e Parse error: syntax error",
    })) << "the error added first stays; a warning of the same text and line is dropped";
    EXPECT_TRUE(list.HasErrors());

    ShaderMessageList warnings;
    warnings.AddError("hello", 4, true);
    EXPECT_FALSE(warnings.HasErrors());
    warnings.Clear();
    EXPECT_TRUE(warnings.IsEmpty());
}
