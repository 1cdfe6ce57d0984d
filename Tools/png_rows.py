"""PNG files from rows of pixels, for the content generators (standard library only).

A row is a list of RGB or RGBA tuples, top row first; every pixel of an image
has the same number of channels. The same rows always give the same bytes.
"""
import struct
import zlib


def png_bytes(rows):
    width, height = len(rows[0]), len(rows)
    channels = len(rows[0][0])
    colour_type = {3: 2, 4: 6}[channels]
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write_png(path, rows):
    with open(path, "wb") as f:
        f.write(png_bytes(rows))
