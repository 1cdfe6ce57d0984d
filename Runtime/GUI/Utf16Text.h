#pragma once

// 16-bit text: the UTF-8 to UTF-16 conversion that text layouts run on engine
// strings, and Utf16Text, the value in which the immediate-mode GUI hands a
// managed string's characters to the cached text meshes. Layouts treat every
// unit on its own, surrogate halves included. Main thread; no shared state.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/GrowableArray.h"

#include <string>

typedef struct _MonoString MonoString;

// A run of 16-bit units, either a view of storage someone else owns or an
// owned copy. Moves carry ownership; an empty text is (null, 0, not owned).
struct Utf16Text
{
    UInt16* chars = nullptr;
    int length = 0;
    bool owned = false;

    Utf16Text() = default;
    Utf16Text(const UInt16* units, int count) : chars(const_cast<UInt16*>(units)), length(units != nullptr && count > 0 ? count : 0) {}
    Utf16Text(const Utf16Text&) = delete;
    Utf16Text& operator=(const Utf16Text&) = delete;
    Utf16Text(Utf16Text&& other) noexcept;
    Utf16Text& operator=(Utf16Text&& other) noexcept;
    ~Utf16Text();

    // A view of the managed string's own characters, valid only while the
    // string is (the internal call that made it). Null or empty: empty.
    static Utf16Text FromScriptString(MonoString* text);
    // An owned copy of other's units; empty for an empty source.
    static Utf16Text Copy(const Utf16Text& other);
    // Same length and the same units.
    static bool Equals(const Utf16Text& a, const Utf16Text& b);
};

// How a decode ended.
enum Utf8DecodeResult
{
    kUtf8Complete,
    // The input ended inside a sequence that could still have become well
    // formed; that sequence was not converted.
    kUtf8InputExhausted,
    // A code point needed two units and one unit of room was left.
    kUtf8OutputFull,
    kUtf8IllFormed,
};

// Decodes up to outCapacity units from bytes; unitCount gets the units written.
Utf8DecodeResult DecodeUtf8(const char* bytes, int byteCount, UInt16* out, int outCapacity, int& unitCount);

// Converts byteCount bytes into out, which must have room for byteCount units
// (always enough). Ill-formed input anywhere writes nothing: unitCount 0 and
// false. A sequence cut off by the end of the input is dropped; the rest is
// converted and the answer is true.
bool Utf8ToUtf16(const char* bytes, int byteCount, UInt16* out, int& unitCount);
// The same on a string, into an array sized to the units written.
bool Utf8StringToUtf16(const std::string& text, GrowableArray<UInt16>& out);
