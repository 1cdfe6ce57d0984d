#pragma once

// Engine and content versions ("3.3.0f4": major 3, minor 3, patch 0, release
// type f, build 4) packed into one 32-bit number whose order is the order of
// the versions, so that versions compare as plain integers.
//
// The number reads as hexadecimal digits, most significant first: the major
// version's tens and units, the minor's and the patch's units, then the release
// type (0x2000 "d" development < 0x4000 "a" alpha < 0x6000 "b" beta < 0x8000
// "f" / "r" final; 0 for any other letter) and the build's hundreds, tens and
// units: "3.3.0f4" is 0x03308004, "2.7a1" 0x02704001. A version without a
// release letter ("1.6.0") is final. Letters count in either case; a fourth
// build digit is ignored.

#include <string>

// Any string gives a number (the empty string 0); characters where a digit is
// expected are not checked, but each field stays within its own digit.
int VersionStringToNumber(const char* version);
inline int VersionStringToNumber(const std::string& version) { return VersionStringToNumber(version.c_str()); }
