// libpng, loaded when the first image is decoded or encoded or the first
// frame is saved, rather than when a process starts: mapping and relocating
// it costs every start, and a player's first frame reads no PNG. The
// functions below carry libpng's own names and forward to the library, so
// the image code calls libpng as usual; without the library its failure
// answers come back (no read or write structure is made, nothing reads as a
// PNG, no file is written) and a line says why.
#include <png.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{
// The name carries the library's ABI number, so a libpng with another interface is not picked up.
// The function types used below come from the png.h this was compiled with, and the two have to
// agree.
const char kLibraryName[] = "libpng16.so.16";

// The handle is never closed, so the function pointers that the forwarders keep stay valid until
// the process ends.
void* Library()
{
    static std::once_flag once;
    static void* library = nullptr;
    // Threads that get here together wait until the first has finished loading, so none reads the
    // handle too early. A failed load counts as done as well: it is not tried again, and its line
    // is printed once.
    std::call_once(once, [] {
        // RTLD_NOW resolves the library's functions here, so an unresolved one fails the load
        // instead of stopping a decode halfway. RTLD_LOCAL keeps the library's names out of the
        // global scope, where the forwarders' equal names may be.
        library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            // dlerror clears its message when asked, so it is called once and kept; a null must
            // not reach the %s.
            const char* why = dlerror();
            std::fprintf(stderr, "Images: cannot load %s (%s); no PNG is read or written\n", kLibraryName, why ? why : "unknown reason");
        }
    });
    return library;
}

// The library's function <name>, looked up once; null without the library.
#define QUARN_PNG_FUNCTION(name)                                                                 \
    static const auto function = [] {                                                            \
        void* library = Library();                                                               \
        return library ? reinterpret_cast<decltype(&::name)>(dlsym(library, #name)) : nullptr; \
    }()
} // namespace

extern "C" {

png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn)
{
    // The pointer is a static of this one function: the first call looks it up and later calls
    // reuse it, null included. The lookup goes through the library's handle, so it finds libpng's
    // function and not this forwarder of the same name.
    QUARN_PNG_FUNCTION(png_create_read_struct);
    // Null is also libpng's own answer when it cannot make the structure, so a caller's usual
    // check ends the decode before any other forwarder is needed.
    return function ? function(user_png_ver, error_ptr, error_fn, warn_fn) : nullptr;
}

png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn)
{
    QUARN_PNG_FUNCTION(png_create_write_struct);
    return function ? function(user_png_ver, error_ptr, error_fn, warn_fn) : nullptr;
}

png_infop png_create_info_struct(png_const_structrp png_ptr)
{
    QUARN_PNG_FUNCTION(png_create_info_struct);
    // As with the two structures above, null reads as a failed allocation.
    return function ? function(png_ptr) : nullptr;
}

void png_destroy_read_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr, png_infopp end_info_ptr_ptr)
{
    QUARN_PNG_FUNCTION(png_destroy_read_struct);
    // Without the library no structure was ever made, so there is nothing to free; the caller's
    // pointers are then left as they are, not set to null.
    if (function)
        function(png_ptr_ptr, info_ptr_ptr, end_info_ptr_ptr);
}

void png_destroy_write_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr)
{
    QUARN_PNG_FUNCTION(png_destroy_write_struct);
    if (function)
        function(png_ptr_ptr, info_ptr_ptr);
}

png_uint_32 png_get_IHDR(png_const_structrp png_ptr, png_const_inforp info_ptr, png_uint_32* width, png_uint_32* height, int* bit_depth, int* color_type, int* interlace_method, int* compression_method, int* filter_method)
{
    QUARN_PNG_FUNCTION(png_get_IHDR);
    // With 0 the output parameters stay unwritten, so a caller must test the result before it uses
    // width or height.
    return function ? function(png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method, compression_method, filter_method) : 0;
}

png_uint_32 png_get_gAMA(png_const_structrp png_ptr, png_const_inforp info_ptr, double* file_gamma)
{
    QUARN_PNG_FUNCTION(png_get_gAMA);
    // 0 is also the answer for an image without a gamma chunk; file_gamma is not written then.
    return function ? function(png_ptr, info_ptr, file_gamma) : 0;
}

png_voidp png_get_io_ptr(png_const_structrp png_ptr)
{
    QUARN_PNG_FUNCTION(png_get_io_ptr);
    return function ? function(png_ptr) : nullptr;
}

png_uint_32 png_get_valid(png_const_structrp png_ptr, png_const_inforp info_ptr, png_uint_32 flag)
{
    QUARN_PNG_FUNCTION(png_get_valid);
    // 0 says that the chunk asked about is not there.
    return function ? function(png_ptr, info_ptr, flag) : 0;
}

void png_image_free(png_imagep image)
{
    QUARN_PNG_FUNCTION(png_image_free);
    if (function)
        function(image);
}

void png_read_end(png_structrp png_ptr, png_inforp info_ptr)
{
    QUARN_PNG_FUNCTION(png_read_end);
    if (function)
        function(png_ptr, info_ptr);
}

void png_read_info(png_structrp png_ptr, png_inforp info_ptr)
{
    QUARN_PNG_FUNCTION(png_read_info);
    // On an error libpng may leave by longjmp to the caller's setjmp, straight through this frame.
    // That works because the forwarders hold no object with a destructor; adding one, such as a
    // lock or a string, would break it.
    if (function)
        function(png_ptr, info_ptr);
}

void png_read_rows(png_structrp png_ptr, png_bytepp row, png_bytepp display_row, png_uint_32 num_rows)
{
    QUARN_PNG_FUNCTION(png_read_rows);
    // Without the library the row buffers keep whatever they held, and no result tells the caller
    // so.
    if (function)
        function(png_ptr, row, display_row, num_rows);
}

void png_read_update_info(png_structrp png_ptr, png_inforp info_ptr)
{
    QUARN_PNG_FUNCTION(png_read_update_info);
    if (function)
        function(png_ptr, info_ptr);
}

void png_set_IHDR(png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width, png_uint_32 height, int bit_depth, int color_type, int interlace_method, int compression_method, int filter_method)
{
    QUARN_PNG_FUNCTION(png_set_IHDR);
    if (function)
        function(png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method, compression_method, filter_method);
}

void png_set_compression_level(png_structrp png_ptr, int level)
{
    QUARN_PNG_FUNCTION(png_set_compression_level);
    if (function)
        function(png_ptr, level);
}

void png_set_expand(png_structrp png_ptr)
{
    QUARN_PNG_FUNCTION(png_set_expand);
    if (function)
        function(png_ptr);
}

void png_set_filler(png_structrp png_ptr, png_uint_32 filler, int flags)
{
    QUARN_PNG_FUNCTION(png_set_filler);
    if (function)
        function(png_ptr, filler, flags);
}

void png_set_gamma(png_structrp png_ptr, double screen_gamma, double override_file_gamma)
{
    QUARN_PNG_FUNCTION(png_set_gamma);
    if (function)
        function(png_ptr, screen_gamma, override_file_gamma);
}

void png_set_gray_to_rgb(png_structrp png_ptr)
{
    QUARN_PNG_FUNCTION(png_set_gray_to_rgb);
    if (function)
        function(png_ptr);
}

int png_set_interlace_handling(png_structrp png_ptr)
{
    QUARN_PNG_FUNCTION(png_set_interlace_handling);
    // The answer is the number of passes over the rows: 7 for an interlaced image, 1 for a plain
    // one. The fallback of 1 keeps a caller's pass loop at a single round.
    return function ? function(png_ptr) : 1;
}

jmp_buf* png_set_longjmp_fn(png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size)
{
    QUARN_PNG_FUNCTION(png_set_longjmp_fn);
    // The png_jmpbuf macro of png.h expands to a call of this function and dereferences its
    // result. The null must therefore not be reached that way: a caller has to give up at the null
    // read or write structure, before its setjmp.
    return function ? function(png_ptr, longjmp_fn, jmp_buf_size) : nullptr;
}

void png_set_packing(png_structrp png_ptr)
{
    QUARN_PNG_FUNCTION(png_set_packing);
    if (function)
        function(png_ptr);
}

void png_set_read_fn(png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr read_data_fn)
{
    QUARN_PNG_FUNCTION(png_set_read_fn);
    // Only the registration passes through here; the library then calls read_data_fn directly, and
    // the callback gets io_ptr back through png_get_io_ptr.
    if (function)
        function(png_ptr, io_ptr, read_data_fn);
}

void png_set_strip_16(png_structrp png_ptr)
{
    QUARN_PNG_FUNCTION(png_set_strip_16);
    if (function)
        function(png_ptr);
}

void png_set_swap_alpha(png_structrp png_ptr)
{
    QUARN_PNG_FUNCTION(png_set_swap_alpha);
    if (function)
        function(png_ptr);
}

void png_set_write_fn(png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr write_data_fn, png_flush_ptr output_flush_fn)
{
    QUARN_PNG_FUNCTION(png_set_write_fn);
    if (function)
        function(png_ptr, io_ptr, write_data_fn, output_flush_fn);
}

int png_sig_cmp(png_const_bytep sig, size_t start, size_t num_to_check)
{
    QUARN_PNG_FUNCTION(png_sig_cmp);
    // 0 would mean that the signature matches, as with memcmp, so the fallback has to be nonzero.
    return function ? function(sig, start, num_to_check) : 1;
}

void png_write_end(png_structrp png_ptr, png_inforp info_ptr)
{
    QUARN_PNG_FUNCTION(png_write_end);
    if (function)
        function(png_ptr, info_ptr);
}

void png_write_info(png_structrp png_ptr, png_const_inforp info_ptr)
{
    QUARN_PNG_FUNCTION(png_write_info);
    if (function)
        function(png_ptr, info_ptr);
}

void png_write_row(png_structrp png_ptr, png_const_bytep row)
{
    QUARN_PNG_FUNCTION(png_write_row);
    if (function)
        function(png_ptr, row);
}

int png_image_write_to_file(png_imagep image, const char* file, int convert_to_8bit, const void* buffer, png_int_32 row_stride, const void* colormap)
{
    QUARN_PNG_FUNCTION(png_image_write_to_file);
    if (function)
        return function(image, file, convert_to_8bit, buffer, row_stride, colormap);
    // The caller finds the reason where libpng puts its own. The text takes 26 characters and its
    // terminator; sizeof measures the array inside the structure and so bounds the write. The
    // result 0, not the message, is what marks the failure.
    std::snprintf(image->message, sizeof(image->message), "cannot load %s", kLibraryName);
    return 0;
}

// Only libpng's own reading and writing report errors, from inside the
// library: it is loaded whenever this is called.
void png_error(png_const_structrp png_ptr, png_const_charp error_message)
{
    QUARN_PNG_FUNCTION(png_error);
    if (function)
        function(png_ptr, error_message);
    // png.h declares this function as never returning, so control must not run off its end when
    // the lookup gave null.
    std::abort();
}
}
