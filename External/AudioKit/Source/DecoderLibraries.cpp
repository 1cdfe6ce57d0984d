// libsndfile, libvorbisfile and libopenmpt, each loaded when the first sound needs decoding
// rather than when a process starts. Between them they pull in a dozen
// codec libraries (FLAC, Vorbis, Opus, MP3, ...) whose mapping and
// relocations every process that links the audio kit would pay for, and a
// player's first level may play no sound at all. The functions below carry
// the libraries' own names and forward to them, so the decoders call them as
// usual; without a library its failure answers come back (no file opens, no
// module is recognised) and a line says why.
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "External/AudioKit/Source/LazyLibrary.h"

namespace
{
// One handle per library, so a missing one silences only its own formats. The number in each file
// name is the library's binary interface version and has to agree with the headers this code is
// compiled against.
AudioKit::LazyLibrary gSndfile { "Audio decoding", "libsndfile.so.1", "sound files do not decode" };
AudioKit::LazyLibrary gVorbisfile { "Audio decoding", "libvorbisfile.so.3", "Ogg Vorbis sounds do not decode" };
AudioKit::LazyLibrary gOpenmpt { "Audio decoding", "libopenmpt.so.0", "tracker modules do not decode" };
} // namespace

extern "C" {

// C linkage and a signature identical to the header's make ordinary calls land here. Without the
// library sfinfo stays as the caller left it, so only the null result tells of the failure.
SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* sfvirtual, int mode, SF_INFO* sfinfo, void* user_data)
{
    // The macro supplies the local `function`, which is tested for null before each use; the
    // symbol name given has to match the wrapper around it.
    QUARN_LAZY_FUNCTION(gSndfile, sf_open_virtual);
    return function ? function(sfvirtual, mode, sfinfo, user_data) : nullptr;
}

// Counts are frames, not single floats. The fallback 0 looks the same as the end of the data.
sf_count_t sf_readf_float(SNDFILE* sndfile, float* ptr, sf_count_t frames)
{
    QUARN_LAZY_FUNCTION(gSndfile, sf_readf_float);
    return function ? function(sndfile, ptr, frames) : 0;
}

// The fallback is -1 because 0 is a valid result, the position of the first frame.
sf_count_t sf_seek(SNDFILE* sndfile, sf_count_t frames, int whence)
{
    QUARN_LAZY_FUNCTION(gSndfile, sf_seek);
    return function ? function(sndfile, frames, whence) : -1;
}

// Nonzero means failure here; without the library no open succeeded, so there is no handle to
// leak.
int sf_close(SNDFILE* sndfile)
{
    QUARN_LAZY_FUNCTION(gSndfile, sf_close);
    return function ? function(sndfile) : SF_ERR_UNRECOGNISED_FORMAT;
}

int ov_open_callbacks(void* datasource, OggVorbis_File* vf, const char* initial, long ibytes, ov_callbacks callbacks)
{
    QUARN_LAZY_FUNCTION(gVorbisfile, ov_open_callbacks);
    return function ? function(datasource, vf, initial, ibytes, callbacks) : OV_ENOTVORBIS;
}

int ov_clear(OggVorbis_File* vf)
{
    QUARN_LAZY_FUNCTION(gVorbisfile, ov_clear);
    return function ? function(vf) : 0;
}

// Null has to be checked for before the rate or channel count is read through the result.
vorbis_info* ov_info(OggVorbis_File* vf, int link)
{
    QUARN_LAZY_FUNCTION(gVorbisfile, ov_info);
    return function ? function(vf, link) : nullptr;
}

// The fallback is negative, so test the sign before storing the total in an unsigned frame count,
// where it would become a huge length.
ogg_int64_t ov_pcm_total(OggVorbis_File* vf, int i)
{
    QUARN_LAZY_FUNCTION(gVorbisfile, ov_pcm_total);
    return function ? function(vf, i) : OV_EINVAL;
}

// Zero is success, unlike sf_seek, whose result is a position.
int ov_pcm_seek(OggVorbis_File* vf, ogg_int64_t pos)
{
    QUARN_LAZY_FUNCTION(gVorbisfile, ov_pcm_seek);
    return function ? function(vf, pos) : OV_EINVAL;
}

// A negative value keeps failure apart from 0, the end of the stream; pcm_channels is then not
// written.
long ov_read_float(OggVorbis_File* vf, float*** pcm_channels, int samples, int* bitstream)
{
    QUARN_LAZY_FUNCTION(gVorbisfile, ov_read_float);
    return function ? function(vf, pcm_channels, samples, bitstream) : OV_EINVAL;
}

size_t openmpt_probe_file_header_get_recommended_size(void)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_probe_file_header_get_recommended_size);
    return function ? function() : 0;
}

// The error result is nonzero, so callers must compare with the success constant, not test for
// truth. The fallback leaves error and error_message unwritten.
int openmpt_probe_file_header(uint64_t flags, const void* data, size_t size, uint64_t filesize, openmpt_log_func logfunc, void* loguser,
                              openmpt_error_func errfunc, void* erruser, int* error, const char** error_message)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_probe_file_header);
    return function ? function(flags, data, size, filesize, logfunc, loguser, errfunc, erruser, error, error_message)
                    : OPENMPT_PROBE_FILE_HEADER_RESULT_ERROR;
}

void openmpt_log_func_silent(const char* message, void* user)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_log_func_silent);
    if (function)
        function(message, user);
}

int openmpt_error_func_ignore(int error, void* user)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_error_func_ignore);
    return function ? function(error, user) : OPENMPT_ERROR_FUNC_RESULT_NONE;
}

openmpt_module* openmpt_module_create_from_memory2(const void* filedata, size_t filesize, openmpt_log_func logfunc, void* loguser,
                                                   openmpt_error_func errfunc, void* erruser, int* error, const char** error_message,
                                                   const openmpt_module_initial_ctl* ctls)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_module_create_from_memory2);
    return function ? function(filedata, filesize, logfunc, loguser, errfunc, erruser, error, error_message, ctls) : nullptr;
}

// No module can have been created without the library, so doing nothing loses nothing.
void openmpt_module_destroy(openmpt_module* mod)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_module_destroy);
    if (function)
        function(mod);
}

double openmpt_module_get_duration_seconds(openmpt_module* mod)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_module_get_duration_seconds);
    return function ? function(mod) : 0.0;
}

// A non-null result belongs to the caller and goes back through openmpt_free_string, not free or
// delete.
const char* openmpt_module_get_metadata(openmpt_module* mod, const char* key)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_module_get_metadata);
    return function ? function(mod, key) : nullptr;
}

void openmpt_free_string(const char* str)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_free_string);
    if (function)
        function(str);
}

// count is in stereo frames, so 512 needs room for 1024 floats; 0 reads as the module's end.
size_t openmpt_module_read_interleaved_float_stereo(openmpt_module* mod, int32_t samplerate, size_t count, float* interleaved_stereo)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_module_read_interleaved_float_stereo);
    return function ? function(mod, samplerate, count, interleaved_stereo) : 0;
}

// The result is the position reached, so the fallback 0.0 cannot be told from a seek to the start.
double openmpt_module_set_position_seconds(openmpt_module* mod, double seconds)
{
    QUARN_LAZY_FUNCTION(gOpenmpt, openmpt_module_set_position_seconds);
    return function ? function(mod, seconds) : 0.0;
}

} // extern "C"
