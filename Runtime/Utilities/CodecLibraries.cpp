/*
 * Defines the libjpeg and liblzma entry points itself and forwards each call to the real function
 * in a library opened at run time. Two LazyLibrary objects hold the open state, and the Load
 * functions let a decoder find out beforehand whether its calls will reach anything. Each wrapper
 * gets its target from QUARN_LAZY_FUNCTION as a local named function, and tests it for null before
 * the call.
 */
#include "Runtime/Utilities/CodecLibraries.h"

#include "Runtime/Utilities/LazyLibrary.h"

#include <cstdio>

#include <jpeglib.h>
#include <lzma.h>

namespace
{
// The number in a library's name is its ABI version. It has to agree with the headers compiled in
// here, since the caller's structures are passed through unchanged.
LazyLibrary gJpeg { "libjpeg.so.62", "JPEG images do not decode" };
LazyLibrary gLzma { "liblzma.so.5", "LZMA web streams do not decode" };
} // namespace

bool LoadJpegLibrary()
{
    return gJpeg.Load();
}

bool LoadLzmaLibrary()
{
    return gLzma.Load();
}

// The decoders call these only once the library is open; without it the
// answers are the libraries' own for failure.
extern "C" {

struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* err)
{
    QUARN_LAZY_FUNCTION(gJpeg, jpeg_std_error);
    // Without the library err comes back as it was passed, with no handlers filled in, so
    // LoadJpegLibrary has to succeed before a decoder relies on them.
    return function ? function(err) : err;
}

void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, size_t structsize)
{
    QUARN_LAZY_FUNCTION(gJpeg, jpeg_CreateDecompress);
    if (function)
        function(cinfo, version, structsize);
}

void jpeg_destroy_decompress(j_decompress_ptr cinfo)
{
    QUARN_LAZY_FUNCTION(gJpeg, jpeg_destroy_decompress);
    if (function)
        function(cinfo);
}

int jpeg_read_header(j_decompress_ptr cinfo, boolean require_image)
{
    QUARN_LAZY_FUNCTION(gJpeg, jpeg_read_header);
    // JPEG_SUSPENDED differs from JPEG_HEADER_OK, so a caller that tests for the latter stops
    // here.
    return function ? function(cinfo, require_image) : JPEG_SUSPENDED;
}

boolean jpeg_start_decompress(j_decompress_ptr cinfo)
{
    QUARN_LAZY_FUNCTION(gJpeg, jpeg_start_decompress);
    return function ? function(cinfo) : FALSE;
}

JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines)
{
    QUARN_LAZY_FUNCTION(gJpeg, jpeg_read_scanlines);
    return function ? function(cinfo, scanlines, max_lines) : 0;
}

boolean jpeg_finish_decompress(j_decompress_ptr cinfo)
{
    QUARN_LAZY_FUNCTION(gJpeg, jpeg_finish_decompress);
    return function ? function(cinfo) : FALSE;
}

boolean jpeg_resync_to_restart(j_decompress_ptr cinfo, int desired)
{
    QUARN_LAZY_FUNCTION(gJpeg, jpeg_resync_to_restart);
    return function ? function(cinfo, desired) : FALSE;
}

lzma_ret lzma_properties_decode(lzma_filter* filter, const lzma_allocator* allocator, const uint8_t* props, size_t props_size) noexcept
{
    QUARN_LAZY_FUNCTION(gLzma, lzma_properties_decode);
    // Anything but LZMA_OK tells the caller that the filter's options were not filled in.
    return function ? function(filter, allocator, props, props_size) : LZMA_PROG_ERROR;
}

lzma_ret lzma_raw_decoder(lzma_stream* strm, const lzma_filter* filters) noexcept
{
    QUARN_LAZY_FUNCTION(gLzma, lzma_raw_decoder);
    return function ? function(strm, filters) : LZMA_PROG_ERROR;
}

lzma_ret lzma_code(lzma_stream* strm, lzma_action action) noexcept
{
    QUARN_LAZY_FUNCTION(gLzma, lzma_code);
    return function ? function(strm, action) : LZMA_PROG_ERROR;
}

// A stream is ended whether or not it ever decoded: one that did not needs
// no library, so ending it opens none.
void lzma_end(lzma_stream* strm) noexcept
{
    if (!gLzma.IsLoaded())
        return;
    QUARN_LAZY_FUNCTION(gLzma, lzma_end);
    if (function)
        function(strm);
}
}
