// Tests for Tests/test_skips.py to pick by GTEST_FILTER: one passes, one
// skips for the reason QUARN_SKIP_PROBE_REASON gives.

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
const char* PlantedReason()
{
    const char* reason = std::getenv("QUARN_SKIP_PROBE_REASON");
    return reason != nullptr ? reason : "no planted reason";
}
}

TEST(SkipProbe, Passes)
{
    SUCCEED();
}

TEST(SkipProbe, SkipsForThePlantedReason)
{
    GTEST_SKIP() << PlantedReason();
}
