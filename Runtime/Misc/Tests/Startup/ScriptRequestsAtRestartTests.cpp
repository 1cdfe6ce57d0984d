// What a script asks of the application during one engine start (a
// screenshot of the coming frame, a frame rate) is that start's: a script's
// quit frame may ask and end before the frame is drawn, and the next start in
// the same process (the scripting tests' suites, a program that restarts its
// engine) must begin as a new process does, with no request of the one before.

#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/Player/PlayerState.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

TEST(ScriptRequestsAtRestartTest, ARequestOfOneEngineStartIsGoneAtTheNext)
{
    // (what the script asked, what the next start must find)
    struct Case
    {
        const char* name;
        std::function<void()> ask;
        std::function<void()> expectFresh;
    };
    const std::vector<Case> cases = {
        { "a screenshot asked for and not yet taken", [] { QueueScreenshotCapture("left-over.png"); },
          [] {
              // The next start's first frame: with no request pending it
              // neither reads the screen nor says it could not.
              LogCapture log;
              CaptureScreenshotIfRequested();
              EXPECT_TRUE(log.Take().empty());
          } },
        { "a frame rate", [] { SetTargetFrameRate(24); }, [] { EXPECT_EQ(GetTargetFrameRate(), -1); } },
    };
    // Twice each: the second start asks again, and its request must end
    // with it as the first one's did.
    for (const Case& c : cases)
        for (int start = 1; start <= 2; ++start)
        {
            SCOPED_TRACE(std::string(c.name) + ", start " + std::to_string(start));
            c.ask();
            CleanupEngine();
            c.expectFresh();
        }
}
