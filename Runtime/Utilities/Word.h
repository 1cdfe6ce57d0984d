#pragma once

// String helpers. Case mapping is ASCII only: bytes outside 'A'-'Z' and
// 'a'-'z' are never changed.

#include <cstdarg>
#include <string>

inline char ToLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char ToUpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

std::string ToLower(const std::string& s);
std::string ToUpper(const std::string& s);
void ToUpperInPlace(std::string& s);

// Compares a and b after lower-casing each character: the difference of the
// first pair of lower-cased characters that differ (as signed chars), 0 when the
// strings are equal through the terminator.
int StrICmp(const char* a, const char* b);

// Whether s starts with prefix (compares strlen (prefix) bytes).
bool BeginsWith(const char* s, const char* prefix);
bool BeginsWith(const std::string& s, const char* prefix);

// printf-style formatting into a string. The result is cut to its first
// kMaxFormattedLength characters.
const int kMaxFormattedLength = 10239;
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatString(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// The same as FormatString.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One integer through a printf format such as "%i"; at most 254 characters.
std::string FormatInt(int value, const char* format);

// atol of s: 0 when s does not start with a number.
long StringToInt(const std::string& s);

// a followed by b.
std::string ConcatCStrings(const char* a, const char* b);
