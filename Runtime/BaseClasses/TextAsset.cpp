/*
 * Checks whether bytes are well-formed UTF-8 and stores text in an asset according to the answer.
 * SetScriptChecked keeps valid text unchanged; invalid text is rebuilt from its low bytes unless
 * the caller asks to keep it.
 */
#include "Runtime/BaseClasses/TextAsset.h"

bool IsValidUTF8(const char* bytes, std::size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < length)
    {
        const unsigned char lead = p[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        int continuations;
        unsigned int codePoint;
        unsigned int minimum;
        if ((lead & 0xE0) == 0xC0)
        {
            continuations = 1;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            continuations = 2;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            continuations = 3;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        }
        else
            return false;
        // Counts the lead byte too: with 2 bytes left, a lead that needs 2 continuations is
        // rejected before p[i + k] can read past the end.
        if (length - i <= static_cast<std::size_t>(continuations))
            return false;
        for (int k = 1; k <= continuations; ++k)
        {
            const unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (c & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(continuations) + 1;
    }
    return true;
}

bool TextAsset::SetScriptChecked(const std::string& text, bool keepAsIs)
{
    m_Script = text;
    // The check is the one scripts apply when they turn the text into a
    // string; it runs first even when the text is kept as it is.
    const bool valid = IsValidUTF8(text.data(), text.size());
    if (valid || keepAsIs)
        return true;
    m_Script.clear();
    for (char c : text)
    {
        // Without the cast, a signed char such as 0xC3 would be negative and pass the test.
        if (static_cast<unsigned char>(c) <= 126)
            m_Script.push_back(c);
    }
    return true;
}

const std::string& TextAsset::GetScriptName() const
{
    // Static, so the returned reference stays valid after the call.
    static const std::string empty;
    return empty;
}

IMPLEMENT_OBJECT_CLASS(TextAsset)
