#pragma once

// A small list font for text tests, included by path: every printable ASCII
// glyph advances `advance` font units, hangs one line below the pen and has a
// texture rectangle of its own; the line spacing is `lineSpacing`. The caller
// deletes the font.

#include "Runtime/Filters/Misc/Font.h"

inline Font* NewTestFont(float advance = 10.0f, float lineSpacing = 16.0f)
{
    Font* font = static_cast<Font*>(Object::Produce(Font::GetClassIDStatic()));
    font->SetDefaults();
    font->m_GridFont = false;
    font->m_LineSpacing = lineSpacing;
    for (int c = 32; c < 127; ++c)
    {
        CharacterInfo glyph;
        glyph.index = c;
        glyph.width = advance;
        glyph.vert = Rectf(0.0f, 0.0f, advance, -lineSpacing);
        glyph.uv = Rectf(static_cast<float>(c % 16) / 16.0f, static_cast<float>(c / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
        font->m_CharacterRects.push_back(glyph);
    }
    font->Awake(kAwakeLoadedFromFile);
    return font;
}
