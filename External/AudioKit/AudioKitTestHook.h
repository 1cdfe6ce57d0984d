#pragma once
// A seam for tests of the kit's callers: a hook that sees the start-up and
// routing calls a caller makes and can make any of them fail, so that every
// failure path of the caller can be taken on purpose.
//
// The hook runs at the start of each call below, after the call checked its
// arguments, with the call's name and a context; any answer but FMOD_OK is
// returned by the call, which then does nothing. Calls and contexts:
//   "FMOD_System_Create"              null
//   "System::setOutput"               const int* (the FMOD_OUTPUTTYPE)
//   "System::getNumDrivers"           int*: a hook that answers FMOD_OK after
//                                     writing a count of 0 or more there makes
//                                     the call report that many drivers
//   "System::getDriverCaps"           const int* (the driver)
//   "System::setDriver"               const int* (the driver)
//   "System::setSpeakerMode"          const int* (the FMOD_SPEAKERMODE)
//   "System::setSoftwareFormat"       const int* (the sample rate)
//   "System::setDSPBufferSize"        const unsigned int[2] (length, count)
//   "System::setStreamBufferSize"     const unsigned int[2] (size, unit)
//   "System::init"                    the extradriverdata pointer
//   "System::setCallback"             null
//   "System::set3DRolloffCallback"    null
//   "System::getMasterChannelGroup"   null
//   "System::createChannelGroup"      the name (may be null)
//   "ChannelGroup::addGroup"          the group added
//   "ChannelGroup::addDSP"            the DSP added
//   "DSP::remove"                     the DSP
//   "DSP::setParameter"               const float[2] (the index, the value)
//   "DSP::release"                    the DSP
//   "Reverb::release"                 the reverb
//   "System::createReverb"            null
// The hook runs on the calling thread, without the DSP lock. One hook for the
// process; null removes it. Never installed outside tests.

#include "External/AudioKit/AudioKit.h"

typedef FMOD_RESULT (*AudioKitTestHook)(const char* call, const void* context);

void AudioKitSetTestHook(AudioKitTestHook hook);
