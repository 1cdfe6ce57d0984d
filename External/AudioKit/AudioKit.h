#pragma once
// The audio kit: the interface the audio subsystem (Runtime/Audio) plays through.
// Behind it is a software mixer of our own. Its output goes to a real device
// through OpenAL (one streaming source), to a WAV file, or nowhere (the no-sound
// output), the last two also without real-time pacing for offline renders.
//
// Every call returns an FMOD_RESULT (FMOD_OK is 0); FMOD_ErrorString gives its text.
// Tests of the kit's callers can watch and fail calls through AudioKitTestHook.h.
//
// Threads. Every call may be made from any thread. The mixer runs on a thread
// of its own for the real-time outputs and inside System::update for the
// non-real-time ones; streams are decoded on a streamer thread (or inside
// System::update for the non-real-time outputs). One lock, the DSP lock, guards
// all mixer state: every call takes it for its duration, System::lockDSP holds
// it across calls, and the mixer takes it for each block it mixes. The mixing
// loop allocates nothing.
//
// Callbacks and the threads they run on:
// - the 3D rolloff callback: on the thread of the call that moved something
//   (Channel::set3DAttributes, set3DMinMaxDistance, setMode, System::playSound,
//   System::update), with the DSP lock held; it may call back into the kit;
// - the system callback: inside System::update, without the DSP lock;
// - the PCM read callback and the file callbacks: inside System::createSound,
//   System::playSound and Channel::setPosition (a stream is primed there), on
//   the streamer thread, and inside System::update for the non-real-time
//   outputs. They must not wait for the DSP lock.
//
// Where the kit does less than callers may expect (each is said again where it
// applies):
// - Output is mono for FMOD_SPEAKERMODE_MONO and stereo for every other speaker
//   mode; quad, surround, 5.1 and 7.1 are accepted and mixed as stereo, Pro
//   Logic is plain stereo without surround encoding. Sounds with more than two
//   channels are downmixed to stereo when they are opened. Drivers report no
//   capability bits and a stereo speaker mode.
// - The device output ignores its extra driver data: there is no audio
//   category or speaker routing to set on this platform.
// - There are no hardware voices, no system decoder and no virtual voices:
//   FMOD_SOUND_TYPE_AUDIOQUEUE always answers FMOD_ERR_FORMAT; a compressed
//   sample (FMOD_CREATECOMPRESSEDSAMPLE) is decoded into memory like a sample;
//   a channel taken by a more important sound is gone, not parked.
// - The file buffer size of System::setStreamBufferSize is kept and reported
//   but has no effect: streams read through the decoder's own buffering.
// - 3D gains (the rolloff callback's included) are clamped to 0 to 1.
// - The placed reverbs are heard from 3D channels only, sent before their
//   groups' volumes and effects; their output joins the master group.
// - Reverb properties: the pans, echo, modulation, air absorption and room
//   rolloff members are kept but not heard (see FMOD_REVERB_PROPERTIES).
// - The error-text table covers the codes of FMOD_RESULT below; any other code
//   answers "Unknown error.".
// - FMOD_CREATESOUNDEXINFO::cbsize must be sizeof(FMOD_CREATESOUNDEXINFO) on the
//   platform the kit is built for (not a fixed byte count).

#include <cstddef>

// ---------------------------------------------------------------------------
// Result codes

enum FMOD_RESULT
{
    FMOD_OK = 0,
    FMOD_ERR_INTERNAL = 2,            // the kit met a state it should never be in
    FMOD_ERR_CHANNEL_ALLOC = 3,       // no free channel, and none of lower importance to take
    FMOD_ERR_FILE_BAD = 4,            // the data could not be read
    FMOD_ERR_FILE_NOTFOUND = 5,
    FMOD_ERR_INITIALIZED = 6,         // only allowed before System::init
    FMOD_ERR_UNINITIALIZED = 7,       // only allowed after System::init
    FMOD_ERR_MEMORY = 8,
    FMOD_ERR_UNSUPPORTED = 9,
    FMOD_ERR_INVALID_POSITION = 11,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,  // the position cannot be reached
    FMOD_ERR_FILE_EOF = 22,           // end of file (a short read)
    FMOD_ERR_FORMAT = 25,             // unsupported file or audio format
    FMOD_ERR_INVALID_HANDLE = 36,     // the object is gone: a channel that ended or was stopped
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_NOTREADY = 56,           // data not there yet; asked again later
    FMOD_ERR_OUTPUT_INIT = 62,        // the output device could not be opened
};

// The text for a result code, ending in a space as messages append it directly.
// Never null; "Unknown error." for a code not listed above.
const char* FMOD_ErrorString(FMOD_RESULT result);

// ---------------------------------------------------------------------------
// Plain types

typedef unsigned int FMOD_MODE;
typedef unsigned int FMOD_TIMEUNIT;
typedef unsigned int FMOD_CAPS;
typedef unsigned int FMOD_INITFLAGS;
typedef unsigned int FMOD_DEBUGLEVEL;
typedef int FMOD_CHANNELINDEX;

struct FMOD_VECTOR
{
    float x, y, z;
};

// Sound mode bits: how a sound is opened and how its channels play.
#define FMOD_LOOP_OFF                 0x00000001u  // play once
#define FMOD_LOOP_NORMAL              0x00000002u  // loop the whole sound
#define FMOD_2D                       0x00000008u  // not positioned
#define FMOD_3D                       0x00000010u  // positioned, attenuated, panned from the listener
#define FMOD_SOFTWARE                 0x00000040u  // accepted; every voice is software-mixed
#define FMOD_CREATESTREAM             0x00000080u  // decode while playing; one channel at a time
#define FMOD_CREATECOMPRESSEDSAMPLE   0x00000200u  // accepted; decoded into memory like a sample
#define FMOD_OPENUSER                 0x00000400u  // PCM from FMOD_CREATESOUNDEXINFO::pcmreadcallback
#define FMOD_OPENMEMORY               0x00000800u  // name_or_data points at the data; exinfo->length bytes (copied)
#define FMOD_OPENRAW                  0x00001000u  // headerless PCM described by exinfo
#define FMOD_MPEGSEARCH               0x00008000u  // accepted; MPEG lengths are always exact
#define FMOD_IGNORETAGS               0x02000000u  // accepted; tags are never read
#define FMOD_3D_CUSTOMROLLOFF         0x04000000u  // 3D gain from the system's rolloff callback

// Time units of lengths and positions.
#define FMOD_TIMEUNIT_MS              0x00000001u  // milliseconds
#define FMOD_TIMEUNIT_PCM             0x00000002u  // sample frames
#define FMOD_TIMEUNIT_PCMBYTES        0x00000004u  // frames × channels × bytes per sample of the source format
#define FMOD_TIMEUNIT_RAWBYTES        0x00000008u  // bytes of the encoded data

#define FMOD_CAPS_NONE                0x00000000u
#define FMOD_INIT_NORMAL              0x00000000u

#define FMOD_CHANNEL_FREE             (-1)  // any free channel
#define FMOD_CHANNEL_REUSE            (-2)  // the slot of the handle passed in *channel (what still plays there starts over)

enum FMOD_OUTPUTTYPE
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,     // the OpenAL device
    FMOD_OUTPUTTYPE_OPENAL = 1,         // the OpenAL device, chosen explicitly
    FMOD_OUTPUTTYPE_NOSOUND = 2,        // mixes in real time, output discarded
    FMOD_OUTPUTTYPE_WAVWRITER = 3,      // mixes in real time into a WAV file
    FMOD_OUTPUTTYPE_NOSOUND_NRT = 4,    // mixes one DSP buffer per System::update, output discarded
    FMOD_OUTPUTTYPE_WAVWRITER_NRT = 5,  // mixes one DSP buffer per System::update into a WAV file
};

enum FMOD_SPEAKERMODE
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_PROLOGIC = 7,
};

// The kind of encoded data. Only the values listed exist; the suggested type of
// FMOD_CREATESOUNDEXINFO is a hint, the data itself decides.
enum FMOD_SOUND_TYPE
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,     // also other formats the decoder reads (FLAC, Ogg Vorbis, ...)
    FMOD_SOUND_TYPE_AIFF = 2,
    FMOD_SOUND_TYPE_GCADPCM = 9,     // not decodable
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_USER = 19,       // PCM from a read callback
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
    FMOD_SOUND_TYPE_XMA = 22,        // not decodable
    FMOD_SOUND_TYPE_AUDIOQUEUE = 24, // a system decoder: there is none, always FMOD_ERR_FORMAT
};

// Sample formats; integer PCM is little-endian and signed (8-bit too).
enum FMOD_SOUND_FORMAT
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

enum FMOD_DELAYTYPE
{
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,  // start on this mixer-clock sample
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,    // stop on this mixer-clock sample
};

enum FMOD_SYSTEM_CALLBACKTYPE
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,  // devices came or went, or ours was lost
};

// DSP effect types and their parameters. Frequencies in Hz, times in ms unless
// said otherwise, levels in millibels (mB, 1/100 dB) where said, mixes as linear gains.
enum FMOD_DSP_TYPE
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_LOWPASS = 3,     // 2nd-order (12 dB per octave) resonant low-pass
    FMOD_DSP_TYPE_HIGHPASS = 5,    // 2nd-order (12 dB per octave) resonant high-pass
    FMOD_DSP_TYPE_ECHO = 6,        // delay line with feedback
    FMOD_DSP_TYPE_DISTORTION = 8,  // soft-clipping waveshaper
    FMOD_DSP_TYPE_CHORUS = 12,     // three modulated delay taps
    FMOD_DSP_TYPE_SFXREVERB = 18,  // our reverb, with the parameters of FMOD_REVERB_PROPERTIES
};

enum FMOD_DSP_LOWPASS
{
    FMOD_DSP_LOWPASS_CUTOFF = 0,     // 10 to 22000 (capped just below half the mixer rate), default 5000
    FMOD_DSP_LOWPASS_RESONANCE = 1,  // Q, 1 to 10, default 1
};

enum FMOD_DSP_HIGHPASS
{
    FMOD_DSP_HIGHPASS_CUTOFF = 0,     // 10 to 22000 (capped just below half the mixer rate), default 5000
    FMOD_DSP_HIGHPASS_RESONANCE = 1,  // Q, 1 to 10, default 1
};

enum FMOD_DSP_ECHO
{
    FMOD_DSP_ECHO_DELAY = 0,        // 10 to 5000 ms, default 500
    FMOD_DSP_ECHO_DECAYRATIO = 1,   // 0 to 1: gain of each repeat against the one before, default 0.5
    FMOD_DSP_ECHO_MAXCHANNELS = 2,  // reserved: accepted and ignored
    FMOD_DSP_ECHO_DRYMIX = 3,       // 0 to 1, default 1
    FMOD_DSP_ECHO_WETMIX = 4,       // 0 to 1, default 1
};

enum FMOD_DSP_DISTORTION
{
    FMOD_DSP_DISTORTION_LEVEL = 0,  // 0 (clean) to 1 (hard), default 0.5
};

// Tap 1 goes to the left output, tap 2 to the right, tap 3 to both (all three to
// a mono output); the taps' LFOs are 120 degrees apart.
enum FMOD_DSP_CHORUS
{
    FMOD_DSP_CHORUS_DRYMIX = 0,    // 0 to 1, default 0.5
    FMOD_DSP_CHORUS_WETMIX1 = 1,   // 0 to 1, default 0.5
    FMOD_DSP_CHORUS_WETMIX2 = 2,   // 0 to 1, default 0.5
    FMOD_DSP_CHORUS_WETMIX3 = 3,   // 0 to 1, default 0.5
    FMOD_DSP_CHORUS_DELAY = 4,     // 0.1 to 100 ms, default 40
    FMOD_DSP_CHORUS_RATE = 5,      // 0 to 20 Hz, default 0.8
    FMOD_DSP_CHORUS_DEPTH = 6,     // 0 to 1: swing of the delay as a fraction of it, default 0.03
    FMOD_DSP_CHORUS_FEEDBACK = 7,  // 0 to 1, default 0
};

// Units and ranges as the members of FMOD_REVERB_PROPERTIES.
enum FMOD_DSP_SFXREVERB
{
    FMOD_DSP_SFXREVERB_DRYLEVEL = 0,          // mB, -10000 to 0, default 0
    FMOD_DSP_SFXREVERB_ROOM = 1,              // mB, -10000 to 0, default -10000
    FMOD_DSP_SFXREVERB_ROOMHF = 2,            // mB, -10000 to 0, default 0
    FMOD_DSP_SFXREVERB_ROOMROLLOFFFACTOR = 3, // 0 to 10, default 10; kept, not heard
    FMOD_DSP_SFXREVERB_DECAYTIME = 4,         // s, 0.1 to 20, default 1
    FMOD_DSP_SFXREVERB_DECAYHFRATIO = 5,      // 0.1 to 2, default 0.5
    FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL = 6,  // mB, -10000 to 1000, default -10000
    FMOD_DSP_SFXREVERB_REFLECTIONSDELAY = 7,  // s, 0 to 0.3, default 0.02
    FMOD_DSP_SFXREVERB_REVERBLEVEL = 8,       // mB, -10000 to 2000, default 0
    FMOD_DSP_SFXREVERB_REVERBDELAY = 9,       // s, 0 to 0.1, default 0.04
    FMOD_DSP_SFXREVERB_DIFFUSION = 10,        // %, 0 to 100, default 100
    FMOD_DSP_SFXREVERB_DENSITY = 11,          // %, 0 to 100, default 100
    FMOD_DSP_SFXREVERB_HFREFERENCE = 12,      // Hz, 20 to 20000, default 5000
    FMOD_DSP_SFXREVERB_ROOMLF = 13,           // mB, -10000 to 0, default 0
    FMOD_DSP_SFXREVERB_LFREFERENCE = 14,      // Hz, 20 to 10000, default 250
};

// ---------------------------------------------------------------------------
// Reverb properties, for 3D reverbs (Reverb) and the presets below. Levels in
// millibels, times in seconds, frequencies in Hz, Diffusion and Density in %.
// Heard: Room, RoomHF, RoomLF, DecayTime, DecayHFRatio (values above 1 act as
// 1), Reflections, ReflectionsDelay, Reverb, ReverbDelay, HFReference,
// LFReference, Diffusion, Density. Kept but not heard: DecayLFRatio, the pans,
// the echo and modulation members, AirAbsorptionHF, RoomRolloffFactor, Flags.
struct FMOD_REVERB_PROPERTIES
{
    int Environment;           // -1 for the off preset, the preset's index - 1 for the others
    int Room;                  // -10000 to 0: overall level of the room effect
    int RoomHF;                // -10000 to 0: its level at HFReference against the mid level
    int RoomLF;                // -10000 to 0: its level at LFReference against the mid level
    float DecayTime;           // 0.1 to 20: time for the late reverb to fall by 60 dB
    float DecayHFRatio;        // 0.1 to 2: high-frequency decay time against DecayTime
    float DecayLFRatio;        // 0.1 to 2
    int Reflections;           // -10000 to 1000: early reflections against Room
    float ReflectionsDelay;    // 0 to 0.3: first reflection after the direct sound
    float ReflectionsPan[3];
    int Reverb;                // -10000 to 2000: late reverb against Room
    float ReverbDelay;         // 0 to 0.1: late reverb after the first reflection
    float ReverbPan[3];
    float EchoTime;
    float EchoDepth;
    float ModulationTime;
    float ModulationDepth;
    float AirAbsorptionHF;     // mB per metre
    float HFReference;         // 20 to 20000
    float LFReference;         // 20 to 1000
    float RoomRolloffFactor;   // 0 to 10
    float Diffusion;           // 0 to 100: echo density of the late reverb
    float Density;             // 0 to 100: modal density of the late reverb
    unsigned int Flags;        // bit 0: the high-frequency decay is limited by air absorption
};

// The standard environment presets. Off has every level at -10000; the others
// are the published environment reverb presets as OpenAL ships them (in
// efx-presets.h, same order), with gains turned into millibels
// (2000 × log10 of the gain) and diffusion and density into percent.
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_OFF = { -1, -10000, -10000, 0, 1.0f, 1.0f, 1.0f, -10000, 0.0f, {0.0f, 0.0f, 0.0f}, -10000, 0.0f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -5.0f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x0 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_GENERIC = { 0, -1000, -100, 0, 1.49f, 0.83f, 1.0f, -2602, 0.007f, {0.0f, 0.0f, 0.0f}, 200, 0.011f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_PADDEDCELL = { 1, -1000, -6000, 0, 0.17f, 0.1f, 1.0f, -1204, 0.001f, {0.0f, 0.0f, 0.0f}, 207, 0.002f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 17.15f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_ROOM = { 2, -1000, -454, 0, 0.4f, 0.83f, 1.0f, -1646, 0.002f, {0.0f, 0.0f, 0.0f}, 53, 0.003f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 42.87f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_BATHROOM = { 3, -1000, -1200, 0, 1.49f, 0.54f, 1.0f, -370, 0.007f, {0.0f, 0.0f, 0.0f}, 1030, 0.011f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 17.15f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_LIVINGROOM = { 4, -1000, -6000, 0, 0.5f, 0.1f, 1.0f, -1376, 0.003f, {0.0f, 0.0f, 0.0f}, -1104, 0.004f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 97.66f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_STONEROOM = { 5, -1000, -300, 0, 2.31f, 0.64f, 1.0f, -711, 0.012f, {0.0f, 0.0f, 0.0f}, 83, 0.017f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_AUDITORIUM = { 6, -1000, -476, 0, 4.32f, 0.59f, 1.0f, -789, 0.02f, {0.0f, 0.0f, 0.0f}, -289, 0.03f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_CONCERTHALL = { 7, -1000, -500, 0, 3.92f, 0.7f, 1.0f, -1230, 0.02f, {0.0f, 0.0f, 0.0f}, -2, 0.029f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_CAVE = { 8, -1000, 0, 0, 2.91f, 1.3f, 1.0f, -602, 0.015f, {0.0f, 0.0f, 0.0f}, -302, 0.022f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x0 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_ARENA = { 9, -1000, -698, 0, 7.24f, 0.33f, 1.0f, -1166, 0.02f, {0.0f, 0.0f, 0.0f}, 16, 0.03f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_HANGAR = { 10, -1000, -1000, 0, 10.05f, 0.23f, 1.0f, -602, 0.02f, {0.0f, 0.0f, 0.0f}, 198, 0.03f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_CARPETTEDHALLWAY = { 11, -1000, -4000, 0, 0.3f, 0.1f, 1.0f, -1831, 0.002f, {0.0f, 0.0f, 0.0f}, -1630, 0.03f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 42.87f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_HALLWAY = { 12, -1000, -300, 0, 1.49f, 0.59f, 1.0f, -1219, 0.007f, {0.0f, 0.0f, 0.0f}, 441, 0.011f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 36.45f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_STONECORRIDOR = { 13, -1000, -237, 0, 2.7f, 0.79f, 1.0f, -1214, 0.013f, {0.0f, 0.0f, 0.0f}, 395, 0.02f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_ALLEY = { 14, -1000, -270, 0, 1.49f, 0.86f, 1.0f, -1204, 0.007f, {0.0f, 0.0f, 0.0f}, -4, 0.011f, {0.0f, 0.0f, 0.0f}, 0.125f, 0.95f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 30.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_FOREST = { 15, -1000, -3300, 0, 1.49f, 0.54f, 1.0f, -2560, 0.162f, {0.0f, 0.0f, 0.0f}, -229, 0.088f, {0.0f, 0.0f, 0.0f}, 0.125f, 1.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 30.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_CITY = { 16, -1000, -800, 0, 1.49f, 0.67f, 1.0f, -2273, 0.007f, {0.0f, 0.0f, 0.0f}, -1691, 0.011f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 50.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_MOUNTAINS = { 17, -1000, -2501, 0, 1.49f, 0.21f, 1.0f, -2781, 0.3f, {0.0f, 0.0f, 0.0f}, -1434, 0.1f, {0.0f, 0.0f, 0.0f}, 0.25f, 1.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 27.0f, 100.0f, 0x0 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_QUARRY = { 18, -1000, -1000, 0, 1.49f, 0.83f, 1.0f, -10000, 0.061f, {0.0f, 0.0f, 0.0f}, 500, 0.025f, {0.0f, 0.0f, 0.0f}, 0.125f, 0.7f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_PLAIN = { 19, -1000, -2000, 0, 1.49f, 0.5f, 1.0f, -2466, 0.179f, {0.0f, 0.0f, 0.0f}, -1926, 0.1f, {0.0f, 0.0f, 0.0f}, 0.25f, 1.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 21.0f, 100.0f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_PARKINGLOT = { 20, -1000, 0, 0, 1.65f, 1.5f, 1.0f, -1363, 0.008f, {0.0f, 0.0f, 0.0f}, -1153, 0.012f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 100.0f, 0x0 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_SEWERPIPE = { 21, -1000, -1000, 0, 2.81f, 0.14f, 1.0f, 429, 0.014f, {0.0f, 0.0f, 0.0f}, 1023, 0.021f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 80.0f, 30.71f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_UNDERWATER = { 22, -1000, -4000, 0, 1.49f, 0.1f, 1.0f, -449, 0.007f, {0.0f, 0.0f, 0.0f}, 1700, 0.011f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 1.18f, 0.348f, -4.97f, 5000.0f, 250.0f, 0.0f, 100.0f, 36.45f, 0x1 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_DRUGGED = { 23, -1000, 0, 0, 8.39f, 1.39f, 1.0f, -115, 0.002f, {0.0f, 0.0f, 0.0f}, 985, 0.03f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 1.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 50.0f, 42.87f, 0x0 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_DIZZY = { 24, -1000, -400, 0, 17.23f, 0.56f, 1.0f, -1713, 0.02f, {0.0f, 0.0f, 0.0f}, -613, 0.03f, {0.0f, 0.0f, 0.0f}, 0.25f, 1.0f, 0.81f, 0.31f, -4.97f, 5000.0f, 250.0f, 0.0f, 60.0f, 36.45f, 0x0 };
inline constexpr FMOD_REVERB_PROPERTIES FMOD_PRESET_PSYCHOTIC = { 25, -1000, -151, 0, 7.56f, 0.91f, 1.0f, -626, 0.02f, {0.0f, 0.0f, 0.0f}, 774, 0.03f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 4.0f, 1.0f, -4.97f, 5000.0f, 250.0f, 0.0f, 50.0f, 6.25f, 0x0 };

// ---------------------------------------------------------------------------
// Callbacks and sound creation info

namespace FMOD { class System; class Sound; class Channel; class ChannelGroup; class DSP; class DSPConnection; class Reverb; }

// Device changes; see System::setCallback. data1 and data2 are null for the one
// type there is.
typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2);
// The gain (0 to 1; values outside are clamped, NaN is 0) of a 3D channel whose
// mode has FMOD_3D_CUSTOMROLLOFF, at a distance in world units.
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD::Channel* channel, float distance);
// Fill data with exactly datalen bytes of PCM in the sound's format. Anything
// but FMOD_OK leaves the bytes unused and asks again later (the channel plays
// silence meanwhile).
typedef FMOD_RESULT (*FMOD_SOUND_PCMREADCALLBACK)(FMOD::Sound* sound, void* data, unsigned int datalen);
// File access for sounds read through callbacks. name is the name_or_data
// pointer given to createSound; *userdata set by open comes back to the others.
typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
// A short read answers FMOD_ERR_FILE_EOF with *bytesread set.
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);

// Everything zero means "not given".
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;                             // sizeof(FMOD_CREATESOUNDEXINFO)
    unsigned int length;                    // bytes: of the data in memory (required), of the file region
                                            // (0: to the end), of the PCM of a user sound (0 for an endless stream)
    unsigned int fileoffset;                // bytes: where the data starts in the file
    int numchannels;                        // raw and user sounds: 1 or more (above 2 is downmixed)
    int defaultfrequency;                   // raw and user sounds: samples per second
    FMOD_SOUND_FORMAT format;               // raw and user sounds
    unsigned int decodebuffersize;          // streams: frames decoded at a time (default 8192)
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;  // with FMOD_OPENUSER
    FMOD_SOUND_TYPE suggestedsoundtype;     // a hint; see FMOD_SOUND_TYPE
    FMOD_FILE_OPENCALLBACK useropen;        // all four, or none
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    void* userdata;                         // becomes the sound's user data
    const unsigned int* systemdecoderpolicy; // 0: a system decoder may be used, 1: software only.
                                            // Accepted; there is no system decoder.
};

// ---------------------------------------------------------------------------
// Entry points

// level 0: the kit prints nothing; any other level: failures of the output
// device are printed to stderr.
FMOD_RESULT FMOD_Debug_SetLevel(FMOD_DEBUGLEVEL level);
// A new system, not initialised; released with System::release. At most 16 live at once.
FMOD_RESULT FMOD_System_Create(FMOD::System** system);

namespace FMOD
{

// The objects below are handles: never constructed or deleted by callers. Sound,
// ChannelGroup, DSP and Reverb handles stay valid until released (or until
// System::close, which releases everything the system made except the master
// group). A Channel handle is valid while its channel plays or is paused;
// once the sound ended or the channel was stopped or taken for another sound,
// every call on it answers FMOD_ERR_INVALID_HANDLE.

class System
{
public:
    FMOD_RESULT release();

    // Before init.
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    // Drivers of the current output. For the OpenAL device: the devices OpenAL
    // lists, or none when its default device cannot be opened; for the other
    // outputs one driver that stands for them.
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen);
    FMOD_RESULT getDriverCaps(int id, FMOD_CAPS* caps, int* minfrequency, int* maxfrequency, FMOD_SPEAKERMODE* controlpanelspeakermode);
    // After init this moves the output to another device (the system callback's
    // answer to a device change); when that device cannot be opened the mixer
    // goes on without sound and FMOD_ERR_OUTPUT_INIT is returned.
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);
    // samplerate 8000 to 192000 (default 44100); format and numoutputchannels
    // are accepted for the record: the mixer works in float and its channel
    // count follows the speaker mode.
    FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels);
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels);
    // bufferlength: frames mixed at a time, 16 to 16384 (default 1024);
    // numbuffers: device buffers queued, 2 to 16 (default 4).
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
    FMOD_RESULT getStreamBufferSize(unsigned int* filebuffersize, FMOD_TIMEUNIT* filebuffersizetype);
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);

    // maxchannels 1 to 4000. extradriverdata: for the WAV writers the output
    // file's path (const char*, required); ignored by the other outputs.
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    // Stops the mixer and the output and releases every sound, channel, group
    // (but the master group), DSP and reverb. init may be called again.
    FMOD_RESULT close();
    // Once per frame: applies the 3D settings to every 3D channel, checks the
    // device, and, for the non-real-time outputs, decodes streams and mixes one
    // DSP buffer.
    FMOD_RESULT update();

    // doppler scale (0 to 10), distance factor (world units per metre), rolloff
    // scale of the built-in 3D rolloff (0 to 10).
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    // Listener 0 only. Null pointers leave a value as it is. Coordinates are
    // left-handed (x right, y up, z forward by default); forward and up are
    // unit vectors. Velocities in world units per second. Heard from the next update.
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up);

    // Opens a sound: name_or_data is a path, the data (FMOD_OPENMEMORY), the
    // name handed to the file callbacks, or null (FMOD_OPENUSER). Decoding of
    // a sample happens here, without holding the DSP lock. WAV, AIFF, MPEG and
    // the other formats libsndfile reads; tracker modules (MOD, S3M, XM, IT and
    // others) through libopenmpt, rendered in stereo at 44100 Hz. A sample
    // holds at most 2^26 frames (about 25 minutes at 44100 Hz); longer data
    // answers FMOD_ERR_MEMORY and wants FMOD_CREATESTREAM.
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    // A new group under the master group. name may be null.
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createReverb(Reverb** reverb);
    // A channel at the sound's start with its defaults, in the master group.
    // A stream plays on one channel at a time: playing it again stops the
    // channel it played on. When every channel is taken, the least important
    // one (highest priority number, then the oldest) gives way when it is not
    // more important than the sound's default priority.
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT getChannelsPlaying(int* channels);

    // The mixer clock: output sample frames mixed since init.
    FMOD_RESULT lockDSP();
    FMOD_RESULT unlockDSP();
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
    // Moves the mixer clock, for offline renders and tests; scheduled starts
    // and ends keep their absolute clock values.
    FMOD_RESULT setDSPClock(unsigned int hi, unsigned int lo);

protected:
    System() = default;
    ~System() = default;
};

class Sound
{
public:
    FMOD_RESULT release();  // stops its channels first
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);  // 0 for an endless stream
    // The type of the data, the format of its samples (MPEG and modules: PCM16),
    // the channel count it plays with (1 or 2) and bits per sample of the format.
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
    // What a new channel starts with: frequency in Hz, volume 0 to 1, pan -1 to 1, priority 0 (most important) to 255.
    FMOD_RESULT setDefaults(float frequency, float volume, float pan, int priority);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    // Loop and 2D/3D bits of new channels (a group is changed when one of its bits is given).
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    // Never takes the DSP lock: safe inside the PCM read callback.
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Sound() = default;
    ~Sound() = default;
};

class Channel
{
public:
    FMOD_RESULT stop();
    // A paused channel is not mixed and keeps its position.
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    // True while the channel exists (paused or waiting for its start included);
    // false, with FMOD_ERR_INVALID_HANDLE, once it ended.
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT setVolume(float volume);          // 0 to 1 (clamped)
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    // Playback rate in Hz; negative plays backwards (samples only; a stream
    // played backwards is silent and holds its place).
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setPan(float pan);                // -1 (left) to 1 (right), clamped
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT setPriority(int priority);        // 0 (most important) to 255, clamped
    FMOD_RESULT getPriority(int* priority);
    // Loop, 2D/3D and FMOD_3D_CUSTOMROLLOFF bits; a group is changed when one of its bits is given.
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);  // FMOD_ERR_INVALID_POSITION past the end
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
    // A 64-bit mixer-clock sample as two words. The start is sample-exact:
    // channels given the same start begin on the same output sample.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);  // null: the master group
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    FMOD_RESULT getCurrentSound(Sound** sound);

    // 3D settings are kept for every channel and heard while its mode is 3D.
    // pos and vel in world units and units per second; null leaves a value as it is.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    // Built-in rolloff: full gain up to mindistance, then mindistance over the
    // distance (scaled by the rolloff scale), held beyond maxdistance. 0 <= min <= max.
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    FMOD_RESULT set3DDopplerLevel(float level);   // 0 to 5, clamped
    FMOD_RESULT get3DDopplerLevel(float* level);
    // Angles in degrees, 0 to 360 (outside at least inside); outside volume 0 to 1.
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT get3DConeSettings(float* insideconeangle, float* outsideconeangle, float* outsidevolume);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    // 0: panned as a 2D sound (its pan), 1: panned from its place around the listener.
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT get3DPanLevel(float* level);
    // Degrees, 0 to 360: how far apart the two channels of a stereo sound are
    // placed (180 and above: fully apart). Mono sounds are not spread.
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT get3DSpread(float* angle);

protected:
    Channel() = default;
    ~Channel() = default;
};

// A submix: its channels and child groups are summed, run through its DSPs in
// the order they were added, then scaled by its volume into its parent.
class ChannelGroup
{
public:
    // Its channels and child groups move to the master group. The master group
    // itself is not released (it belongs to the system): FMOD_OK, nothing happens.
    FMOD_RESULT release();
    // Moves group (and what hangs under it) under this one.
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);  // null for the master group
    FMOD_RESULT setVolume(float volume);  // 0 or more
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    // Appends dsp to this group's chain (taking it from any other chain first).
    // Connections are not modelled: *connection, when asked for, is set to null.
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getName(char* name, int namelen);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP
{
public:
    FMOD_RESULT release();  // removes it from its chain first
    FMOD_RESULT remove();   // from the chain it is in, if any
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    // Values outside a parameter's range are clamped (see FMOD_DSP_TYPE).
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value);
    FMOD_RESULT getNumParameters(int* numparams);
    FMOD_RESULT getType(FMOD_DSP_TYPE* type);

protected:
    DSP() = default;
    ~DSP() = default;
};

class DSPConnection;

// A reverb placed in the world. Every 3D channel sends to one shared reverb
// whose properties are the active reverbs' properties weighted by where the
// listener is: weight 1 within mindistance, falling linearly to 0 at
// maxdistance. With no weight at all there is no reverb. Its output joins the
// master group.
class Reverb
{
public:
    FMOD_RESULT release();
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance);
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT setActive(bool active);  // new reverbs are active
    FMOD_RESULT getActive(bool* active);

protected:
    Reverb() = default;
    ~Reverb() = default;
};

} // namespace FMOD
