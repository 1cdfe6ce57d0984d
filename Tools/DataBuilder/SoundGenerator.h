#pragma once

// AudioClip assets whose sound the tool makes at build time, from a recipe
// the clip's entry gives under one of three keys, instead of a "source" file:
//
//   "synth":  { "synth": ["0.1", "sine", "660-990"],     sox's synth effect: its arguments
//               "effects": ["fade", "q", "0", "0.1", "0.04"],   further sox effects (optional)
//               "peakDb": -1.5 }                         the peak it is normalised to (optional)
//   "speech": { "text": "Nice one!", "voice": "en-us+f3", "wordsPerMinute": 165, "pitch": 55,
//               "maxSeconds": 5.6, "peakDb": -1.5 }      spoken by espeak-ng, silence trimmed
//                                                        from both ends; longer than maxSeconds
//                                                        (optional) fails the build
//   "music":  { "abc": "Sounds/Music/Menu.abc", "bars": 8, "peakDb": -2 }
//                                                        ABC notes through abc2midi and
//                                                        fluidsynth (General MIDI sound font),
//                                                        cut to exactly that many whole bars of
//                                                        the tune's meter (M:) and tempo (Q:)
//
// Every output is a 16-bit mono 22,050 Hz WAV file whose peak is at most
// peakDb (-1.5 dBFS unless given; never above -1). The programs run from
// argument vectors, never through a shell; every sox call takes -R, so that
// its dither is the same on every run and a recipe always gives the same
// bytes. Outputs are kept in a cache folder under the SHA-256 of the kind,
// the recipe, the files it names, the programs' argument vectors and the
// Debian versions of the packages that make it: an unchanged recipe runs
// nothing.

#include "Tools/DataBuilder/OrderedJson.h"

#include <cstddef>
#include <string>

constexpr int kGeneratedSoundRate = 22050;
constexpr double kGeneratedSoundDefaultPeakDb = -1.5;

// The recipe key an entry gives ("synth", "speech" or "music"), or null when
// it gives none. error is set when it gives more than one.
const char* FindSoundRecipeKey(const Json& fields, std::string& error);

// Makes (or finds in cacheFolder, which is created when missing) the WAV of
// the recipe under key; files the recipe names are relative to contentRoot.
// wavPath is the cached file. fromCache, when given, tells whether nothing ran.
bool GenerateSound(const std::string& key, const Json& recipe, const std::string& contentRoot,
                   const std::string& cacheFolder, std::string& wavPath, std::string& error, bool* fromCache = nullptr);

struct WavInfo
{
    int format = 0; // 1 for PCM
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::size_t frames = 0;
    double peakDb = -1000.0; // of the loudest sample, dBFS (16-bit PCM only)
};

// Reads a WAV file's format and, for 16-bit PCM, its peak.
bool ReadWavInfo(const std::string& path, WavInfo& info, std::string& error);

// The frames of one bar of an ABC tune at sampleRate, from its header's
// meter ("M:3/4", "M:C", "M:C|") and tempo ("Q:1/4=120"). False with error
// set when either is missing or a bar is no whole number of frames.
bool AbcBarFrames(const std::string& abcText, int sampleRate, std::size_t& frames, std::string& error);
