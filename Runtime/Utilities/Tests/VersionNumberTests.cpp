#include "Runtime/Utilities/VersionNumber.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(VersionNumber, PacksEachFieldIntoItsDigits)
{
    const struct
    {
        const char* version;
        unsigned packed;
    } cases[] = {
        { "3.3.0f4", 0x03308004u },
        { "3.2.0a1", 0x03204001u },
        { "2.7a1", 0x02704001u },     // no patch
        { "1.6.0", 0x01608000u },     // no letter: final
        { "3", 0x03008000u },
        { "3.2", 0x03208000u },
        { "3.", 0x03008000u },        // ends after a dot
        { "3.2.", 0x03208000u },
        { "12.3.4b12", 0x12346012u }, // two-digit major
        { "3.0.0d345", 0x03002345u },
        { "3.0.0x7", 0x03000007u },   // an unknown release letter
        { "3.0.0F1", 0x03008001u },
        { "3.0.0R1", 0x03008001u },
        { "3.0.0f1234", 0x03008123u }, // a fourth build digit is ignored
        { "3f2", 0x03008002u },       // a letter straight after the major
        { "", 0u },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(static_cast<int>(c.packed), VersionStringToNumber(c.version));
    }
}

TEST(VersionNumber, LaterVersionsPackToLargerNumbers)
{
    // Each one strictly before the next.
    const std::vector<const char*> ordered = {
        "1.6.0", "2.7d9", "2.7a1", "2.7a2", "2.7b1", "2.7f1", "3.0.0a1", "3.2.0a1", "3.2.0b1", "3.2.0f1", "3.3.0f4", "10.0.0a1",
    };
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
    {
        SCOPED_TRACE(ordered[i]);
        EXPECT_LT(VersionStringToNumber(ordered[i]), VersionStringToNumber(ordered[i + 1]));
    }
    EXPECT_EQ(VersionStringToNumber("3.2.0f1"), VersionStringToNumber("3.2.0r1"));
    EXPECT_EQ(VersionStringToNumber("3.2.0f1"), VersionStringToNumber("3.2.0F1"));
    EXPECT_EQ(VersionStringToNumber("3.2.0r0"), VersionStringToNumber("3.2.0"));
}

TEST(VersionNumber, CharactersThatAreNoDigitsStayInsideTheirField)
{
    // "x" in the major's place is 72 as a "digit": 7 and 2; the dots of a
    // two-digit minor are read as a letter and a build; nothing reaches the
    // neighbouring fields' bits.
    EXPECT_EQ(0x72008000, VersionStringToNumber("x"));
    const int packed = VersionStringToNumber("3.12.0");
    EXPECT_EQ(0x03100000, packed & 0xFFFFF000);
    EXPECT_EQ(0, packed & 0x1000);
}

} // namespace
