#include "Runtime/Utilities/VersionNumber.h"

namespace
{
// The release type's bits 13-15 of the packed number.
unsigned ReleaseBits(char letter)
{
    switch (letter)
    {
    case 'd':
    case 'D':
        return 0x2000u;
    case 'a':
    case 'A':
        return 0x4000u;
    case 'b':
    case 'B':
        return 0x6000u;
    case 'f':
    case 'F':
    case 'r':
    case 'R':
        return 0x8000u;
    default:
        return 0u;
    }
}

// The units digit of a field as one hexadecimal digit. A character that was
// no digit can make the field negative or large; the mask keeps it from
// spilling into its neighbours.
unsigned Digit(int value)
{
    return static_cast<unsigned>(value % 10) & 0xFu;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

int VersionStringToNumber(const char* s)
{
    if (s == nullptr || s[0] == '\0')
        return 0;

    int major = s[0] - '0';
    const char* next = s + 1;
    if (IsDigit(*next))
    {
        major = major * 10 + (*next - '0');
        ++next;
    }

    int minor = 0;
    int patch = 0;
    char letter = 'r';
    int build = 0;
    bool hasLetter = false;

    // major [. minor [. patch]] [letter build]
    if (*next != '\0')
    {
        if (*next != '.')
            hasLetter = true;
        else if (*++next != '\0')
        {
            minor = *next - '0';
            ++next;
            if (*next != '\0')
            {
                if (*next != '.')
                    hasLetter = true;
                else if (*++next != '\0')
                {
                    patch = *next - '0';
                    ++next;
                    hasLetter = *next != '\0';
                }
            }
        }
    }

    if (hasLetter)
    {
        letter = *next++;
        for (int digits = 0; digits < 3 && *next != '\0'; ++digits, ++next)
            build = build * 10 + (*next - '0');
    }

    const unsigned packed = Digit(major / 10) << 28 | Digit(major) << 24 | Digit(minor) << 20 | Digit(patch) << 16 |
                            ReleaseBits(letter) | Digit(build / 100) << 8 | Digit(build / 10) << 4 | Digit(build);
    return static_cast<int>(packed);
}
