#include "Runtime/GUI/Utf16Text.h"

#include <mono/metadata/object.h>

#include <cstdlib>
#include <cstring>
#include <utility>

Utf16Text::Utf16Text(Utf16Text&& other) noexcept
    : chars(std::exchange(other.chars, nullptr)), length(std::exchange(other.length, 0)), owned(std::exchange(other.owned, false))
{
}

Utf16Text& Utf16Text::operator=(Utf16Text&& other) noexcept
{
    if (this != &other)
    {
        std::swap(chars, other.chars);
        std::swap(length, other.length);
        std::swap(owned, other.owned);
    }
    return *this;
}

Utf16Text::~Utf16Text()
{
    if (owned)
        std::free(chars);
}

Utf16Text Utf16Text::FromScriptString(MonoString* text)
{
    if (text == nullptr)
        return Utf16Text();
    return Utf16Text(reinterpret_cast<const UInt16*>(mono_string_chars(text)), mono_string_length(text));
}

Utf16Text Utf16Text::Copy(const Utf16Text& other)
{
    Utf16Text copy;
    if (other.chars == nullptr || other.length <= 0)
        return copy;
    const size_t bytes = sizeof(UInt16) * static_cast<size_t>(other.length);
    copy.chars = static_cast<UInt16*>(std::malloc(bytes));
    if (copy.chars == nullptr)
        return Utf16Text();
    std::memcpy(copy.chars, other.chars, bytes);
    copy.length = other.length;
    copy.owned = true;
    return copy;
}

bool Utf16Text::Equals(const Utf16Text& a, const Utf16Text& b)
{
    if (a.length != b.length)
        return false;
    if (a.length == 0 || b.chars == nullptr || a.chars == nullptr)
        return a.length == 0;
    return std::memcmp(a.chars, b.chars, sizeof(UInt16) * static_cast<size_t>(a.length)) == 0;
}

namespace
{
// Bytes that follow a lead byte; leads of 5 and 6-byte forms are counted so
// that the whole form is refused as one ill-formed sequence.
int TrailingBytes(unsigned lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Whether the count bytes at p can begin a well-formed sequence: all of them
// when count is the sequence's full length.
bool IsWellFormedPrefix(const unsigned char* p, int count)
{
    const unsigned lead = p[0];
    if ((lead >= 0x80 && lead <= 0xC1) || lead >= 0xF5)
        return false;
    for (int k = 1; k < count; ++k)
    {
        const unsigned c = p[k];
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (k == 1)
        {
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
            else if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        if (c < low || c > high)
            return false;
    }
    return true;
}
} // namespace

Utf8DecodeResult DecodeUtf8(const char* bytes, int byteCount, UInt16* out, int outCapacity, int& unitCount)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    unitCount = 0;
    int i = 0;
    while (i < byteCount)
    {
        // Scores and labels are mostly ASCII: a byte below 0x80 is a whole
        // well-formed sequence of one unit.
        if (p[i] < 0x80)
        {
            if (unitCount >= outCapacity)
                return kUtf8OutputFull;
            out[unitCount++] = p[i++];
            continue;
        }
        const int trailing = TrailingBytes(p[i]);
        const int available = byteCount - i;
        if (trailing >= available)
        {
            // A cut tail is dropped only when more bytes could still have
            // completed it; bytes that can begin nothing are ill formed
            // wherever they stand.
            return IsWellFormedPrefix(p + i, available) ? kUtf8InputExhausted : kUtf8IllFormed;
        }
        if (!IsWellFormedPrefix(p + i, trailing + 1))
            return kUtf8IllFormed;
        unsigned codePoint = trailing == 0 ? p[i] : p[i] & (0x3Fu >> trailing);
        for (int k = 1; k <= trailing; ++k)
            codePoint = (codePoint << 6) | (p[i + k] & 0x3Fu);
        if (codePoint <= 0xFFFF)
        {
            if (unitCount >= outCapacity)
                return kUtf8OutputFull;
            out[unitCount++] = static_cast<UInt16>(codePoint);
        }
        else
        {
            if (unitCount + 2 > outCapacity)
                return kUtf8OutputFull;
            out[unitCount++] = static_cast<UInt16>(((codePoint - 0x10000) >> 10) + 0xD800);
            out[unitCount++] = static_cast<UInt16>((codePoint & 0x3FF) + 0xDC00);
        }
        i += trailing + 1;
    }
    return kUtf8Complete;
}

bool Utf8ToUtf16(const char* bytes, int byteCount, UInt16* out, int& unitCount)
{
    if (DecodeUtf8(bytes, byteCount, out, byteCount, unitCount) == kUtf8IllFormed)
    {
        unitCount = 0;
        return false;
    }
    return true;
}

bool Utf8StringToUtf16(const std::string& text, GrowableArray<UInt16>& out)
{
    // Every unit counted is written before the array is cut to the count.
    out.resize_uninitialized(text.size());
    // Scores and labels are mostly ASCII, where each byte is its own unit:
    // widened in one tight pass, the sequences checked only when a byte
    // turns out not to be.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    UInt16* units = out.data();
    unsigned seen = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        units[i] = bytes[i];
        seen |= bytes[i];
    }
    if (seen < 0x80)
        return true;
    int count = 0;
    const bool ok = Utf8ToUtf16(text.data(), static_cast<int>(text.size()), out.data(), count);
    out.resize(static_cast<size_t>(count));
    return ok;
}
