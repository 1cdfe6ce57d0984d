#!/usr/bin/env python3
# Writes the C++ table of the glyphs (to the path given, by default
# ScreenFont.cpp in the working folder); the build runs it: the glyphs of printable ASCII in the
# two faces the platform's own screens draw with (SystemScreen.h), rendered by
# FreeType (reached through ctypes, so nothing beyond the library itself is
# needed) from DejaVu Sans (Debian's fonts-dejavu-core, Bitstream Vera
# licence: glyph images may be embedded and shipped). Coverage is kept in 16
# steps, one hexadecimal digit a pixel ('.' for none), a string per glyph
# row, so the table reads as the letters it holds. The output is the same on
# every run with the same font files.
import ctypes
import ctypes.util
import os
import sys

FACES = [
    # (name in the table, font file, pixel size)
    ("Body", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 11),
    ("Title", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 15),
]
FIRST, LAST = 32, 126

FT_Long = ctypes.c_long
FT_Pos = ctypes.c_long


class FT_Generic(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("finalizer", ctypes.c_void_p)]


class FT_BBox(ctypes.Structure):
    _fields_ = [("xMin", FT_Pos), ("yMin", FT_Pos), ("xMax", FT_Pos), ("yMax", FT_Pos)]


class FT_Bitmap(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_uint), ("width", ctypes.c_uint), ("pitch", ctypes.c_int),
                ("buffer", ctypes.POINTER(ctypes.c_ubyte)), ("num_grays", ctypes.c_ushort),
                ("pixel_mode", ctypes.c_ubyte), ("palette_mode", ctypes.c_ubyte), ("palette", ctypes.c_void_p)]


class FT_Glyph_Metrics(ctypes.Structure):
    _fields_ = [(name, FT_Pos) for name in ("width", "height", "horiBearingX", "horiBearingY", "horiAdvance",
                                            "vertBearingX", "vertBearingY", "vertAdvance")]


class FT_Vector(ctypes.Structure):
    _fields_ = [("x", FT_Pos), ("y", FT_Pos)]


class FT_GlyphSlotRec(ctypes.Structure):
    _fields_ = [("library", ctypes.c_void_p), ("face", ctypes.c_void_p), ("next", ctypes.c_void_p),
                ("glyph_index", ctypes.c_uint), ("generic", FT_Generic), ("metrics", FT_Glyph_Metrics),
                ("linearHoriAdvance", FT_Long), ("linearVertAdvance", FT_Long), ("advance", FT_Vector),
                ("format", ctypes.c_uint), ("bitmap", FT_Bitmap), ("bitmap_left", ctypes.c_int),
                ("bitmap_top", ctypes.c_int)]


class FT_FaceRec(ctypes.Structure):
    _fields_ = [("num_faces", FT_Long), ("face_index", FT_Long), ("face_flags", FT_Long), ("style_flags", FT_Long),
                ("num_glyphs", FT_Long), ("family_name", ctypes.c_char_p), ("style_name", ctypes.c_char_p),
                ("num_fixed_sizes", ctypes.c_int), ("available_sizes", ctypes.c_void_p),
                ("num_charmaps", ctypes.c_int), ("charmaps", ctypes.c_void_p), ("generic", FT_Generic),
                ("bbox", FT_BBox), ("units_per_EM", ctypes.c_ushort), ("ascender", ctypes.c_short),
                ("descender", ctypes.c_short), ("height", ctypes.c_short), ("max_advance_width", ctypes.c_short),
                ("max_advance_height", ctypes.c_short), ("underline_position", ctypes.c_short),
                ("underline_thickness", ctypes.c_short), ("glyph", ctypes.POINTER(FT_GlyphSlotRec))]


FT_LOAD_RENDER = 0x4
ft = ctypes.CDLL(ctypes.util.find_library("freetype") or "libfreetype.so.6")
library = ctypes.c_void_p()
assert ft.FT_Init_FreeType(ctypes.byref(library)) == 0


def render(path, size):
    face = ctypes.POINTER(FT_FaceRec)()
    assert ft.FT_New_Face(library, path.encode(), 0, ctypes.byref(face)) == 0, path
    assert ft.FT_Set_Pixel_Sizes(face, 0, size) == 0
    glyphs = []
    for code in range(FIRST, LAST + 1):
        assert ft.FT_Load_Char(face, code, FT_LOAD_RENDER) == 0, code
        slot = face.contents.glyph.contents
        bitmap = slot.bitmap
        rows = []
        for y in range(bitmap.rows):
            row = ""
            for x in range(bitmap.width):
                value = bitmap.buffer[y * bitmap.pitch + x]
                level = (value * 15 + 127) // 255
                row += "." if level == 0 else "%x" % level
            rows.append(row)
        glyphs.append((code, (slot.advance.x + 32) >> 6, slot.bitmap_left, slot.bitmap_top, rows))
    ascent = max(g[3] for g in glyphs)
    descent = max(len(g[4]) - g[3] for g in glyphs)
    ft.FT_Done_Face(face)
    return ascent, descent, glyphs


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


out = []
out.append("// Written by Platform/App/make_screen_font.py at build time; change it there.")
out.append("// Printable ASCII in the faces of the platform's own screens, from DejaVu")
out.append("// Sans (Bitstream Vera licence). A glyph's rows hold its coverage in 16")
out.append("// steps, one hexadecimal digit a pixel, '.' for none.")
out.append('#include "Platform/App/ScreenFont.h"')
out.append("")
out.append("namespace")
out.append("{")
faces = []
for name, path, size in FACES:
    ascent, descent, glyphs = render(path, size)
    faces.append((name, ascent, descent))
    out.append("// %s: %s at %d pixels." % (name, os.path.basename(path), size))
    out.append("const char* const k%sRows[] = {" % name)
    for code, advance, left, top, rows in glyphs:
        # A comment ending in a backslash would swallow the row after it.
        out.append("    // %s" % {32: "space", 92: "backslash"}.get(code, chr(code)))
        for row in rows:
            out.append("    %s," % quoted(row))
    out.append("};")
    out.append("const ScreenGlyph k%sGlyphs[] = {" % name)
    first_row = 0
    for code, advance, left, top, rows in glyphs:
        width = len(rows[0]) if rows else 0
        out.append("    { %d, %d, %d, %d, %d, %d }," % (advance, left, top, width, len(rows), first_row))
        first_row += len(rows)
    out.append("};")
    out.append("")
out.append("} // namespace")
out.append("")
for name, ascent, descent in faces:
    out.append("const ScreenFont& Screen%sFont()" % name)
    out.append("{")
    out.append("    static const ScreenFont font { %d, %d, %d, k%sGlyphs, k%sRows };" % (ascent, descent, FIRST, name, name))
    out.append("    return font;")
    out.append("}")
    out.append("")
output = sys.argv[1] if len(sys.argv) > 1 else "ScreenFont.cpp"
with open(output + ".tmp", "w") as f:
    f.write("\n".join(out).rstrip("\n") + "\n")
os.replace(output + ".tmp", output)
