#pragma once

// The glyphs the platform's own screens draw their text with (SystemScreen.h):
// printable ASCII in two faces, as coverage tables compiled into the player,
// so a screen needs neither a font file nor the game's data. The build writes
// their source with make_screen_font.py, beside this header.

// One glyph, in pixels: how far the pen moves, where its bitmap's top-left
// corner lies from the pen on the baseline (left to the right, top upwards),
// the bitmap's size and its first row in the face's row table.
struct ScreenGlyph
{
    int advance;
    int left;
    int top;
    int width;
    int height;
    int firstRow;
};

struct ScreenFont
{
    int ascent;   // pixels above the baseline that the tallest glyph reaches
    int descent;  // pixels below it that the deepest one reaches
    int firstCode;
    const ScreenGlyph* glyphs; // codes firstCode to 126
    const char* const* rows;   // a string a row: '.' or a hexadecimal coverage digit a pixel

    // The glyph of a character; characters outside the table draw as '?'.
    const ScreenGlyph& Glyph(char c) const
    {
        const int code = static_cast<unsigned char>(c);
        return glyphs[(code >= firstCode && code <= 126 ? code : '?') - firstCode];
    }
    // Coverage 0 to 255 of the glyph's bitmap pixel (x, y), y from its top row.
    int Coverage(const ScreenGlyph& glyph, int x, int y) const
    {
        const char digit = rows[glyph.firstRow + y][x];
        const int level = digit == '.' ? 0 : digit <= '9' ? digit - '0' : digit - 'a' + 10;
        return level * 17;
    }
    int LineHeight() const { return ascent + descent; }
    // The width in pixels of a text on one line.
    int Measure(const char* text) const
    {
        int width = 0;
        for (; *text != '\0'; ++text)
            width += Glyph(*text).advance;
        return width;
    }
};

// DejaVu Sans at 11 pixels: rows, headings, hints.
const ScreenFont& ScreenBodyFont();
// DejaVu Sans Bold at 15 pixels: a screen's title.
const ScreenFont& ScreenTitleFont();
