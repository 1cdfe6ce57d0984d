// The leak checker of a sanitizer run (the Makefile's options) survives a
// loaded library whose thread-local block starts 16 bytes into a page, as
// the GL driver's compiler library's block does now and then in the players
// that draw: the checker once read the allocator's chunk header there as the
// block's bounds and died scanning them as the process ended.

#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

TEST(LeakCheckerThreadLocal, ABlockSixteenBytesIntoAPageIsScannedWithoutAFault)
{
    const PlayerRun run = RunPlayerProcess(QUARN_LOADED_TLS_PROBE, {}, 120.0);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    // Otherwise the probe never made the case this test is about.
    EXPECT_NE(run.out.find("thread-local block at page offset 16\n"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("LeakSanitizer has encountered a fatal error"), std::string::npos) << run.err;
}
