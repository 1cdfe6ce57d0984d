#pragma once

// Font assets rasterised from a TrueType file with FreeType. A Font entry of
// an asset group names the file and the size with the tool's own keys:
//
//   "source"      the font file, relative to the content folder, or an
//                 absolute path (a font that a system package installs)
//   "pixelSize"   the size the glyphs are rendered at, in pixels (1 to 256)
//   "characters"  the characters to render, as UTF-8 text (code points up to
//                 U+FFFF); printable ASCII when left out
//   "outline"     bitmap fonts only: a ring of that many pixels (1 to 8) round
//                 every glyph, in "outlineColor" ("#RRGGBB", black when left
//                 out), the glyph itself staying white; each advance grows by it
//
// The glyphs are packed into the Alpha8 Texture2D that the entry's
// "m_Texture" names (filled here, whatever its own entry says), one pixel
// apart; each glyph's quad hangs from the top of its line, the line spacing
// is the face's line height and the kerning pairs are the face's, all in
// pixels of that size. Codes are stored less "m_AsciiStartOffset".

#include "Tools/DataBuilder/JsonObjectTransfer.h"

#include <string>

class Font;
class Texture2D;

struct FontSource
{
    std::string path;
    int pixelSize = 0;
    std::u32string characters;
    int outline = 0;
    unsigned char outlineColor[3] = { 0, 0, 0 };
};

// Whether fields carry a font source; moves its keys out of fields into
// source. False with error set for a malformed key.
bool ExtractFontSource(Json& fields, FontSource& source, bool& present, std::string& error);

// Rasterises source into font and its texture, after the font's stored
// fields were filled. False with error set when the file cannot be read, the
// texture is missing or the glyphs do not fit.
bool FillFontFromTrueType(Font& font, const FontSource& source, const std::string& contentRoot, std::string& error);

// The toolkit's bitmap fonts: rasterises source (codes 0 to 255) into texture
// as an RGBA32 atlas, white with the coverage as alpha, and writes the glyph
// definition text that BitmapFont.LoadDefinition reads.
bool MakeBitmapFontDefinition(const FontSource& source, const std::string& contentRoot, Texture2D& texture, std::string& definition, std::string& error);
