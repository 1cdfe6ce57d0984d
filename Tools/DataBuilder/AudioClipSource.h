#pragma once

// AudioClip assets whose sound comes from a file in the content folder: an
// entry names it as "source" ("Sounds/chime.wav", relative to the content
// folder). WAV, AIFF, MP3, Ogg and tracker modules (MOD, S3M, XM, IT): the
// file's bytes become the clip's data as they are, and the audio kit, which
// plays them in the player, tells the clip's sound type and sample format.
// The entry's own "m_3D" and "m_Stream" stay as it gives them; a clip with
// "m_Stream" 2 is stored in its file's streaming resource image.

#include <string>

class AudioClip;

// Fills clip (whose other fields are already applied) from the sound file at
// path. False with error set when the file cannot be read or the kit cannot
// play what it holds.
bool FillAudioClipFromFile(AudioClip& clip, const std::string& path, std::string& error);
