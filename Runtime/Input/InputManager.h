#pragma once

// The input manager's quit request: set by a script's quit (and by the quit
// preparation), cleared by a script's cancel; the shell ends the process after
// a frame in which it is set. The rest of the input manager (axes, keys, the
// cursor, the text-field flag) grows here.
//
// Main thread only.

bool IsQuitRequested();
void SetQuitRequested(bool requested);
