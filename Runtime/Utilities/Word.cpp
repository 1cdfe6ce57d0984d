/*
 * Implements the string helpers on top of the C library. The case functions map one byte at a time
 * through ToLowerChar and ToUpperChar, independent of the locale. Both variadic formatters pass
 * their arguments to VFormatString, which holds the one length limit they share.
 */
#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string ToLower(const std::string& s)
{
    std::string result(s);
    for (char& c : result)
        c = ToLowerChar(c);
    return result;
}

std::string ToUpper(const std::string& s)
{
    std::string result(s);
    ToUpperInPlace(result);
    return result;
}

void ToUpperInPlace(std::string& s)
{
    for (char& c : s)
        c = ToUpperChar(c);
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // The cast fixes the order of bytes above 0x7F, which sort before ASCII even on platforms
        // where plain char is unsigned.
        const signed char ca = static_cast<signed char>(ToLowerChar(*a));
        const signed char cb = static_cast<signed char>(ToLowerChar(*b));
        if (ca != cb)
            return ca - cb;
        // The two bytes are equal here, so one test covers both terminators; strings of different
        // length have already returned at the shorter one's end.
        if (ca == 0)
            return 0;
    }
}

bool BeginsWith(const char* s, const char* prefix)
{
    // strncmp stops at the terminator of s, so an s shorter than prefix gives false, and an empty
    // prefix gives true.
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool BeginsWith(const std::string& s, const char* prefix)
{
    return BeginsWith(s.c_str(), prefix);
}

std::string VFormatString(const char* format, va_list args)
{
    char buffer[kMaxFormattedLength + 1];
    // The size includes the terminator, so at most kMaxFormattedLength characters are kept and the
    // rest is dropped without an error.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return std::string(buffer);
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormatString(format, args);
    va_end(args);
    return result;
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormatString(format, args);
    va_end(args);
    return result;
}

std::string FormatInt(int value, const char* format)
{
    char buffer[255];
    // The format is the caller's own literal, one integer conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buffer, sizeof(buffer), format, value);
#pragma GCC diagnostic pop
    buffer[254] = '\0';
    return std::string(buffer);
}

long StringToInt(const std::string& s)
{
    return std::atol(s.c_str());
}

std::string ConcatCStrings(const char* a, const char* b)
{
    const size_t lengthA = std::strlen(a);
    const size_t lengthB = std::strlen(b);
    std::string result;
    // Reserving the full length first lets both appends run without growing the string again.
    result.reserve(lengthA + lengthB);
    result.append(a, lengthA);
    result.append(b, lengthB);
    return result;
}
