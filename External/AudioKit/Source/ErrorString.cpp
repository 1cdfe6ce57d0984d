/*
 * Maps a result code to a fixed English sentence through a single switch, with no state and no
 * allocation, so it can be called from any thread.
 */
#include "External/AudioKit/AudioKit.h"

// The answer is a string literal and never null: the caller may keep the pointer and must not free
// it.
const char* FMOD_ErrorString(FMOD_RESULT result)
{
    switch (result)
    {
    case FMOD_OK: return "No errors.";
    case FMOD_ERR_INTERNAL: return "An error occurred that should not happen inside the audio kit. ";
    case FMOD_ERR_CHANNEL_ALLOC: return "No channel is free and none may be taken for this sound. ";
    case FMOD_ERR_FILE_BAD: return "Error loading file. ";
    case FMOD_ERR_FILE_NOTFOUND: return "File not found. ";
    case FMOD_ERR_INITIALIZED: return "Cannot call this command after System::init. ";
    case FMOD_ERR_UNINITIALIZED: return "This command needs an initialized system. ";
    case FMOD_ERR_MEMORY: return "Not enough memory or resources. ";
    case FMOD_ERR_UNSUPPORTED: return "The audio kit does not support this feature. ";
    case FMOD_ERR_INVALID_POSITION: return "The position is beyond the end of the sound. ";
    case FMOD_ERR_FILE_COULDNOTSEEK: return "Media was not seekable to the requested position. ";
    case FMOD_ERR_FILE_EOF: return "End of file reached while reading. ";
    case FMOD_ERR_FORMAT: return "Unsupported file or audio format. ";
    case FMOD_ERR_INVALID_HANDLE: return "An invalid object handle was used. ";
    case FMOD_ERR_INVALID_PARAM: return "An invalid parameter was passed to this function. ";
    case FMOD_ERR_NOTREADY: return "The data is not ready yet. ";
    case FMOD_ERR_OUTPUT_INIT: return "Error initializing output device. ";
    }
    // Reached by a value that has no case above, such as an integer cast to the enum. A new result
    // code falls through to here until it gets its own case.
    return "Unknown error.";
}
