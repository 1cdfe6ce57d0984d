#include "Runtime/Utilities/LazyLibrary.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

// A library that is there opens on the first question and answers its
// functions; one that is not says so once, in the log, and every question
// after that answers null without trying again.
TEST(LazyLibrary, OpensOnFirstUseOrSaysOnceWhyNot)
{
    struct Case
    {
        const char* file;
        const char* function;
        bool opens;
    };
    const Case cases[] = {
        { "libz.so.1", "zlibVersion", true },
        { "libquarn-no-such-library.so.0", "zlibVersion", false },
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        LazyLibrary library(c.file, "nothing works without it");
        EXPECT_FALSE(library.IsLoaded()) << c.file;
        EXPECT_EQ(library.Find(c.function) != nullptr, c.opens) << c.file;
        EXPECT_EQ(library.Find("quarnNoSuchFunction"), nullptr) << c.file;
        EXPECT_EQ(library.Load(), c.opens) << c.file;
        EXPECT_EQ(library.IsLoaded(), c.opens) << c.file;
        const std::vector<std::string> messages = log.Take();
        ASSERT_EQ(messages.size(), c.opens ? 0u : 1u) << c.file;
        if (!c.opens)
        {
            EXPECT_NE(messages[0].find(std::string("cannot load ") + c.file), std::string::npos) << messages[0];
            EXPECT_NE(messages[0].find("nothing works without it"), std::string::npos) << messages[0];
        }
    }
}
