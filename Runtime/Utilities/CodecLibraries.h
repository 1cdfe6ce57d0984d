#pragma once

// libjpeg and liblzma, opened when the first JPEG image or LZMA stream is
// decoded (LazyLibrary.h): a start decodes neither. The decoders call the
// libraries' functions as usual; they ask first whether the library could be
// opened, and without it give up as on bad data (the log says why once).

// Opens libjpeg if it is not open yet; whether it is.
bool LoadJpegLibrary();
// Opens liblzma if it is not open yet; whether it is.
bool LoadLzmaLibrary();
